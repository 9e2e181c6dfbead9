// The goods (a17), staff (a18) and shops (a12) pages through their named controls, with their
// dialogs driven by a modal script, on SQLite and PostgreSQL.
#include "Clock.h"
#include "DataGrid.h"
#include "DateBox.h"
#include "GridPrint.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "SaveFileDialog.h"
#include "StoreFixture.h"
#include "TPageGoods.h"
#include "TPageShops.h"
#include "TPageStaff.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

// The store's clock, as installed by Desk through setServerClock. It runs two seconds behind
// workstationTime, which init() fixes as the local clock. The gap lets logRows tell which clock
// stamped a log row. In the checks below, category, goods and staff log rows carry serverTime,
// while shop log rows carry workstationTime.
const QDateTime serverTime(QDate(2026, 12, 14), QTime(9, 59, 58));
const QDateTime workstationTime(QDate(2026, 12, 14), QTime(10, 0, 0));

// The main window after a sign-in by 1001 at shop 1001, on a fresh store.
struct Desk {
    // Declared before main so it is constructed first. Members initialise in declaration order,
    // and main's constructor already reads store.folder(); swapping the two declarations would
    // hand main the folder of a fixture that is not yet built.
    StoreFixture store;
    TfrmMain main;

    // Takes the place of a sign-in. After the connection opens with the fixture's settings, folder
    // and key, it sets user 1001 before ApplyRights, so the rights applied are those of 1001. It
    // then sets shop 1001, the number the fresh store's head shop also holds. A failed connection
    // ends the whole run through qFatal with the store's error text.
    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        main.CurUserNo = 1001;
        main.ApplyRights();
        main.CurShopNo = 1001;
        main.CurShopName = QStringLiteral("总店");
        // Replaces the store's clock with the fixed serverTime, so times taken from it can be
        // matched to the second by logRows.
        main.dmm->setServerClock([] { return serverTime; });
    }

    // Presses the named button of the main window and returns the page registered under name, cast
    // to P. qobject_cast gives null when the page is missing or of another class, and the page
    // must also be the current one after the click. Any of these stops the run with qFatal rather
    // than failing one check. For example, open<TPageGoods>("fbtnItem", "a17") yields the goods
    // page.
    template <class P> P* open(const char* button, const char* name) {
        main.Button(QLatin1String(button))->click();
        auto* p = qobject_cast<P*>(main.Page(QLatin1String(name)));
        if (!p || main.CurrentPageName() != QLatin1String(name)) {
            qFatal("no page %s", name);
        }
        return p;
    }
    // count converts the first value of a one-value query to int; text passes it through StoreText
    // instead.
    int count(const QString& sql) { return store.scalar(sql).toInt(); }
    QString text(const QString& sql) { return StoreText(store.scalar(sql)); }
    // Log rows of 1001 with that remark at the given time.
    int logRows(const QString& remark, const QDateTime& at) {
        // Counts log rows of user 1001 with exactly that remark and a logDate equal to
        // DateTimeText(at), using bound values so the remark needs no quoting. Because the time is
        // compared exactly, a row stamped by the other clock, two seconds apart, is not counted.
        return ExecScalar(store.checker(),
                          QStringLiteral("SELECT count(*) FROM Applog WHERE Remark = :r AND "
                                         "UserNo = 1001 AND logDate = :d"),
                          {{QStringLiteral("r"), remark}, {QStringLiteral("d"), DateTimeText(at)}})
            .toInt();
    }
    // Counts every log row, of any user, remark or time. Comparing it before and after an action
    // shows that the action wrote no log row at all.
    int allLogRows() { return count(QStringLiteral("SELECT count(*) FROM Applog")); }
};

// Returns the text each row shows in the named field, in the grid's current order, read from the
// model's display data. Values therefore compare as shown, for example prices as "8.00". The
// column is found by field name through columnOf.
QStringList column(DataGrid* grid, const char* field) {
    QStringList values;
    const int c = grid->columnOf(QLatin1String(field));
    for (int row = 0; row < grid->rowCount(); ++row) {
        values << grid->model()->index(row, c).data().toString();
    }
    return values;
}

// Depth-first search that checks from itself before its children and returns the first item whose
// text matches exactly, or null when none does. Tree texts have the form "(selfid)Nameinfo", for
// example "(101001)美发", and the root reads "()全部类别".
QStandardItem* nodeWithText(QStandardItem* from, const QString& text) {
    if (from->text() == text) {
        return from;
    }
    for (int i = 0; i < from->rowCount(); ++i) {
        if (QStandardItem* found = nodeWithText(from->child(i), text)) {
            return found;
        }
    }
    return nullptr;
}

// The category actions N23, N24 and N25 act on the tree's current item, so every trigger below is
// preceded by this call. An unknown text stops the run with qFatal.
void selectNode(TPageGoods* page, const QString& text) {
    QStandardItem* node = nodeWithText(page->ClientListModel->invisibleRootItem(), text);
    if (!node) {
        qFatal("no node %s", qPrintable(text));
    }
    page->ClientList->setCurrentIndex(node->index());
}

// Lists only the direct children of the first item with that text, in model order. Unlike
// selectNode, it returns an empty list when the text is missing, so a deleted node and a childless
// one look the same.
QStringList childTexts(TPageGoods* page, const QString& text) {
    QStringList texts;
    QStandardItem* node = nodeWithText(page->ClientListModel->invisibleRootItem(), text);
    for (int i = 0; node && i < node->rowCount(); ++i) {
        texts << node->child(i)->text();
    }
    return texts;
}

// A step that names a category and presses OK.
ModalScript::Step nameCategory(const QString& name) {
    // Each ModalScript step handles one dialog, so chaining several of these answers that many
    // dialogs in the order they open.
    return [name](TModalForm& w) {
        Type(w, "edtName", name);
        Click(w, "btnOk");
    };
}

// Writes a goods row straight into Base_table, past the page and its checks, with prices 10 and 8,
// UserMprice 0 and pinyin 'x'. The inputdate decides where the row falls in the newest-first
// listings. An empty kind leaves the goods without a category.
void addGoods(Desk& desk, const QString& barcode, const QString& name, const QString& kind,
              const QString& inputdate) {
    desk.store.store().exec(
        QStringLiteral("INSERT INTO Base_table (barcode, goodsname, ProKindId, pinyin, "
                       "inputdate, price, Mprice, UserMprice) VALUES (:b, :n, :k, 'x', :d, 10, "
                       "8, 0)"),
        {{QStringLiteral("b"), barcode},
         {QStringLiteral("n"), name},
         {QStringLiteral("k"), kind},
         {QStringLiteral("d"), inputdate}});
}

QJsonArray xlsRows(const QString& path) {
    QProcess p;
    // XLS_DUMP is the script run on the workbook to print it as JSON. A run longer than 300000 ms
    // (five minutes), or one that exits with a nonzero code, prints its error output and yields an
    // empty array, which the size checks then catch.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(XLS_DUMP), path});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        qWarning().noquote() << p.readAllStandardError();
        return {};
    }
    // Only the rows of the first sheet are returned. A reply that is not a JSON object ends up as
    // an empty array.
    const QJsonObject book = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    return book[QStringLiteral("sheets")]
        .toArray()
        .at(0)
        .toObject()[QStringLiteral("rows")]
        .toArray();
}

QString xlsCell(const QJsonArray& rows, int row, int col) {
    // Each row is an array of cells, and each cell an array whose element 1 holds the value, read
    // here as text. Rows and columns count from 0, so (1, 2) is the third cell of the first row
    // after the header.
    return rows.at(row).toArray().at(col).toArray().at(1).toVariant().toString();
}

} // namespace

// Every slot with a _data twin runs once per backend row from AddBackendRows.
// shopsExportAndPreview has no such twin and builds its own SQLite desk.
class TestGoodsPages : public QObject {
    Q_OBJECT

private slots:
    // Qt calls init before and cleanup after each test function, so each one starts with Clock
    // fixed at workstationTime.
    void init() { Clock::Fix(workstationTime); }
    void cleanup() { Clock::Fix({}); }

    void categoryTree_data() { AddBackendRows(); }
    void categoryTree();
    void goodsEditAndFind_data() { AddBackendRows(); }
    void goodsEditAndFind();
    void goodsDeleteAndRebuild_data() { AddBackendRows(); }
    void goodsDeleteAndRebuild();
    void staffPage_data() { AddBackendRows(); }
    void staffPage();
    void shopsPage_data() { AddBackendRows(); }
    void shopsPage();
    void shopInsertFailedByTheStore_data() { AddBackendRows(); }
    void shopInsertFailedByTheStore();
    void shopsExportAndPreview();
};

void TestGoodsPages::categoryTree() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // On a fresh store the goods page shows no goods, and its tree holds only the root item.
    auto* page = desk.open<TPageGoods>("fbtnItem", "a17");
    QCOMPARE(page->lblGoodsTotal->text(), QString("商品数：0"));
    QCOMPARE(page->ClientListModel->rowCount(), 1);
    QCOMPARE(page->ClientListModel->item(0)->text(), QString("()全部类别"));
    MessageRecorder messages;

    // Adding under the root, then two levels down.
    {
        ModalScript script;
        // Four names for four N23 triggers. The first two, both under the root, give 101 and 102;
        // the third, under 101, gives 101001; the fourth, under 101001, gives 101001001, three
        // digits per level. The spaces around " 服务 " do not survive, as the item text "(101)服务"
        // shows.
        script.then(nameCategory(QStringLiteral(" 服务 ")))
            .then(nameCategory(QStringLiteral("商品")))
            .then(nameCategory(QStringLiteral("美发")))
            .then(nameCategory(QStringLiteral("烫发")));
        selectNode(page, QStringLiteral("()全部类别"));
        page->N23->trigger();
        page->N23->trigger();
        selectNode(page, QStringLiteral("(101)服务"));
        page->N23->trigger();
        selectNode(page, QStringLiteral("(101001)美发"));
        page->N23->trigger();
        // opened() names the form of each dialog in the order it appeared.
        QCOMPARE(script.opened(), QStringList({"Frm_ProKindNew", "Frm_ProKindNew", "Frm_ProKindNew",
                                               "Frm_ProKindNew"}));
    }
    QCOMPARE(childTexts(page, QStringLiteral("()全部类别")),
             QStringList({"(101)服务", "(102)商品"}));
    QCOMPARE(childTexts(page, QStringLiteral("(101001)美发")), QStringList({"(101001001)烫发"}));
    // One log row per added category, all four stamped with serverTime.
    QCOMPARE(desk.logRows(QStringLiteral("新增了一个类别."), serverTime), 4);
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM Prokind WHERE selfid = '101001001' "
                                       "AND parentid = '101001' AND Nameinfo = '烫发'")),
             1);

    // Too deep, empty names and a closed dialog change nothing.
    {
        ModalScript script;
        // The too-deep attempt opens no dialog, so these two steps go to the two triggers under
        // 102: a blank name with OK, and a typed name with Close. Neither adds a row.
        script.then(nameCategory(QStringLiteral("  "))).then([](TModalForm& w) {
            Type(w, "edtName", QStringLiteral("关闭"));
            Click(w, "btnClose");
        });
        // 101001001 is a third-level id, so adding below it would need a fourth level. That is
        // refused with a plain message before any dialog opens.
        selectNode(page, QStringLiteral("(101001001)烫发"));
        page->N23->trigger();
        QCOMPARE(messages.texts(), QStringList{"对不起，层数太深!,已经不能再加了，请加到上一层"});
        QVERIFY(messages.last().plainMessage);
        QVERIFY(script.opened().isEmpty());
        selectNode(page, QStringLiteral("(102)商品"));
        page->N23->trigger();
        page->N23->trigger();
        QCOMPARE(script.opened().size(), 2);
    }
    // Five rows: the root row plus the four categories added above.
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM Prokind")), 5);

    // Renaming: the dialog shows the old name.
    messages.clear();
    {
        ModalScript script;
        QString shown;
        script.then([&](TModalForm& w) {
            shown = Control<QLineEdit>(w, "edtName")->text();
            Type(w, "edtName", QStringLiteral("美容美发"));
            Click(w, "btnOk");
        });
        // The root is refused before any dialog opens, so the script's one step serves the rename
        // of 101, whose dialog first shows the old name.
        selectNode(page, QStringLiteral("()全部类别"));
        page->N24->trigger();
        QCOMPARE(messages.texts(), QStringList{"根类不能重命名"});
        selectNode(page, QStringLiteral("(101)服务"));
        page->N24->trigger();
        QCOMPARE(shown, QString("服务"));
    }
    // The tree shows the new name under the same id.
    QVERIFY(
        nodeWithText(page->ClientListModel->invisibleRootItem(), QStringLiteral("(101)美容美发")));
    QCOMPARE(desk.text(QStringLiteral("SELECT Nameinfo FROM Prokind WHERE selfid = '101'")),
             QString("美容美发"));
    QCOMPARE(desk.logRows(QStringLiteral("更改了一个类别."), serverTime), 1);

    // Deleting: not the root, not a node with children, only after Yes.
    messages.clear();
    // The root and a category with children are each refused with a message and no question. Only
    // the leaf 101001001 gets the Yes/No question.
    selectNode(page, QStringLiteral("()全部类别"));
    page->N25->trigger();
    selectNode(page, QStringLiteral("(101001)美发"));
    page->N25->trigger();
    QCOMPARE(messages.texts(), QStringList({"根类不能删除", "先删除子类"}));
    messages.clear();
    selectNode(page, QStringLiteral("(101001001)烫发"));
    page->N25->trigger(); // answered No
    QCOMPARE(messages.texts(), QStringList{"确定要删除吗？"});
    QCOMPARE(messages.last().caption, QString("确定"));
    QCOMPARE(messages.last().buttons, MessageButtons::YesNo);
    // From here the recorder answers Yes, so the repeated trigger deletes the leaf and logs it
    // once.
    messages.answer(MessageAnswer::Yes);
    page->N25->trigger();
    QVERIFY(childTexts(page, QStringLiteral("(101001)美发")).isEmpty());
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM Prokind WHERE selfid = '101001001'")),
             0);
    QCOMPARE(desk.logRows(QStringLiteral("删除了一个类别."), serverTime), 1);

    // Ids used up under a category: refused with a message, nothing added.
    desk.store.exec(QStringLiteral("INSERT INTO Prokind (selfid, parentid, Nameinfo) VALUES "
                                   "('102999', '102', '末')"));
    // 102999 is the last three-digit id under 102, so no id is left there even though 102001 is
    // free. SetUp reloads the tree so the page sees the row inserted behind it.
    page->SetUp(QStringLiteral("fbtnItem"));
    messages.clear();
    {
        ModalScript script;
        script.then(nameCategory(QStringLiteral("多余")));
        selectNode(page, QStringLiteral("(102)商品"));
        page->N23->trigger();
    }
    QCOMPARE(messages.texts(), QStringList{"类别编号已用完，不能再加了!"});
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM Prokind WHERE Nameinfo = '多余'")), 0);
}

void TestGoodsPages::goodsEditAndFind() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // Both categories exist before the page opens, so its tree and the dialog's category list are
    // built with them.
    desk.store.exec(QStringLiteral("INSERT INTO Prokind (selfid, parentid, Nameinfo) VALUES "
                                   "('101', '', '饮料')"));
    desk.store.exec(QStringLiteral("INSERT INTO Prokind (selfid, parentid, Nameinfo) VALUES "
                                   "('101001', '101', '碳酸')"));
    // An existing barcode to collide with, dated earlier than anything the store dates now.
    addGoods(desk, QStringLiteral("OLD"), QStringLiteral("旧卡"), QStringLiteral("101001"),
             QStringLiteral("2020-01-01 00:00:00"));
    // Reached from the home page's guide button as well.
    auto* page = desk.open<TPageGoods>("suiButton2", "a17");
    QCOMPARE(page->lblGoodsTotal->text(), QString("商品数：1"));
    MessageRecorder messages;

    // A new goods: the refusals first, each leaving the dialog open and nothing written.
    {
        ModalScript script;
        // The checks of one open dialog, in order: no barcode, a barcode already used by OLD, then
        // a price that does not parse and a negative one. Each refusal leaves the dialog open, and
        // only the last OK saves.
        script.then([&](TModalForm& w) {
            QCOMPARE(w.windowTitle(), QString("新增"));
            auto* kinds = Control<QComboBox>(w, "dblcProKind");
            QCOMPARE(kinds->count(), 3);
            Type(w, "edtGoodsName", QStringLiteral("VIP会员卡"));
            Click(w, "btnOk");
            QCOMPARE(messages.lastText(), QString("编号不能为空!"));
            QCOMPARE(messages.last().caption, QString("错误"));
            Type(w, "edtBarcode", QStringLiteral("OLD"));
            Click(w, "btnOk");
            QCOMPARE(messages.lastText(), QString("编号重复!"));
            Type(w, "edtBarcode", QStringLiteral("6901"));
            Type(w, "edtPrice", QStringLiteral("1.2.3"));
            Click(w, "btnOk");
            QCOMPARE(messages.lastText(), QString("价格输入错误!"));
            Type(w, "edtPrice", QStringLiteral("-1"));
            Click(w, "btnOk");
            QCOMPARE(messages.lastText(), QString("价格输入错误!"));
            QVERIFY(w.isOpen());
            Type(w, "edtPrice", QStringLiteral("12.5"));
            Type(w, "edtMprice", QString()); // empty is 0.00
            // The goods is put under 101, as the row read below confirms.
            kinds->setCurrentIndex(kinds->findText(QStringLiteral("饮料")));
            Click(w, "btnOk");
        });
        page->ToolButton38->click();
    }
    QCOMPARE(messages.lastText(), QString("保存成功."));
    QVERIFY(messages.last().plainMessage);
    // The initials keep Latin letters as they are and take the first letter of each Chinese
    // character, so "VIP会员卡" becomes "VIPhyk". The empty Mprice is stored as 0.
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM Base_table WHERE barcode = '6901' "
                                       "AND pinyin = 'VIPhyk' AND ProKindId = '101' AND price "
                                       "= 12.5 AND Mprice = 0")),
             1);
    // After the save, the new goods is the grid's current row.
    QCOMPARE(page->dgGoods->value(page->dgGoods->currentRow(), u"barcode").toString(),
             QString("6901"));
    // The new goods comes first because the listing runs newest first and OLD's inputdate is
    // older.
    QCOMPARE(column(page->dgGoods, "Mprice"), QStringList({"0.00", "8.00"}));

    // A cancelled addition is logged as well: the log records the click.
    {
        // This cancelled dialog still adds a log row, making two with the first addition, but no
        // goods row.
        ModalScript script;
        script.then([](TModalForm& w) {
            Type(w, "edtBarcode", QStringLiteral("7000"));
            Click(w, "btnCancel");
        });
        page->ToolButton38->click();
    }
    QCOMPARE(desk.logRows(QStringLiteral("点击了，添加一个消费项目."), serverTime), 2);
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM Base_table")), 2);

    // An edit by double-click on the grid: the dialog shows the row, the save keeps its id.
    {
        ModalScript script;
        script.then([](TModalForm& w) {
            QCOMPARE(w.windowTitle(), QString("修改"));
            QCOMPARE(Control<QLineEdit>(w, "edtBarcode")->text(), QString("OLD"));
            QCOMPARE(Control<QLineEdit>(w, "edtPrice")->text(), QString("10.00"));
            QCOMPARE(Control<QComboBox>(w, "dblcProKind")->currentText(), QString("碳酸"));
            Type(w, "edtGoodsName", QStringLiteral("可乐"));
            Click(w, "btnOk");
        });
        // Row 1 is OLD, below the newer 6901. The current row is set before the double-click
        // signal is emitted directly. The dialog shows the stored price 10 as "10.00" and the
        // category 101001 by its name.
        page->dgGoods->setCurrentRow(1);
        emit page->dgGoods->rowDoubleClicked(1);
    }
    // The edit recomputes the initials from the new name: 可乐 gives "kl".
    QCOMPARE(desk.text(QStringLiteral("SELECT pinyin FROM Base_table WHERE barcode = 'OLD'")),
             QString("kl"));
    QCOMPARE(desk.logRows(QStringLiteral("点击了，修改一个消费项目."), serverTime), 1);
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM Base_table")), 2);

    // The tree: a category lists its own goods and those below it; the root lists every goods.
    selectNode(page, QStringLiteral("(101)饮料"));
    // ClientListClick reloads the grid for the current tree item. 101 lists its own goods and
    // those of 101001 below it, newest first.
    page->ClientListClick();
    QCOMPARE(column(page->dgGoods, "barcode"), QStringList({"6901", "OLD"}));
    selectNode(page, QStringLiteral("(101001)碳酸"));
    page->ClientListClick();
    QCOMPARE(column(page->dgGoods, "barcode"), QStringList({"OLD"}));
    // The count label follows the listing: one goods under 101001.
    QCOMPARE(page->lblGoodsTotal->text(), QString("商品数：1"));
    // A goods with no category shows only under the root, which lifts the total to three.
    addGoods(desk, QStringLiteral("NONE"), QStringLiteral("无类别"), QString(),
             QStringLiteral("2021-01-01 00:00:00"));
    selectNode(page, QStringLiteral("()全部类别"));
    page->ClientListClick();
    QCOMPARE(page->lblGoodsTotal->text(), QString("商品数：3"));

    // The search: initials narrow at every keystroke, in any case, oldest first.
    {
        ModalScript script;
        // afterK records the row count between keystrokes, showing that the grid is filtered while
        // the dialog is still open. "K" matches both "VIPhyk" and "kl" whatever the case, and "KL"
        // then leaves only OLD.
        int afterK = -1;
        script.then([&](TModalForm& w) {
            QCOMPARE(w.windowTitle(), QString("以名称查找"));
            auto* initials = Control<QLineEdit>(w, "edtpinyin");
            QTest::keyClicks(initials, QStringLiteral("K"));
            afterK = page->dgGoods->rowCount();
            QTest::keyClicks(initials, QStringLiteral("L"));
            Click(w, "btnFind"); // the name edit is empty: the list stays
        });
        page->ToolButton44->click();
        QCOMPARE(afterK, 2); // 会员卡 (hyk) and 可乐 (kl)
    }
    QCOMPARE(column(page->dgGoods, "barcode"), QStringList({"OLD"}));
    QCOMPARE(page->lblGoodsTotal->text(), QString("商品数：3")); // the old count stays
    {
        ModalScript script;
        script.then([](TModalForm& w) {
            // A name search for "vip" matches "VIP会员卡" only, since OLD is now "可乐" and NONE is
            // "无类别".
            Type(w, "edtmohe", QStringLiteral("vip"));
            Click(w, "btnFind");
        });
        page->ToolButton44->click();
    }
    QCOMPARE(column(page->dgGoods, "barcode"), QStringList({"6901"}));
}

void TestGoodsPages::goodsDeleteAndRebuild() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // B1 to B5 are dated a day apart with B5 newest, so the grid lists them from B5 down to B1.
    for (int i = 1; i <= 5; ++i) {
        addGoods(desk, QStringLiteral("B%1").arg(i), QStringLiteral("商品%1").arg(i),
                 QStringLiteral("101"), QStringLiteral("2026-01-0%1 08:00:00").arg(i));
    }
    auto* page = desk.open<TPageGoods>("fbtnItem", "a17");
    QCOMPARE(column(page->dgGoods, "barcode"), QStringList({"B5", "B4", "B3", "B2", "B1"}));
    MessageRecorder messages;

    // Nothing selected: nothing asked, nothing deleted. No: nothing deleted either.
    page->dgGoods->selectRows({});
    // With no row selected, the delete button asks nothing.
    page->ToolButton42->click();
    QVERIFY(messages.entries().isEmpty());
    // Rows 1, 2 and 4 are B4, B3 and B1. The question is answered No, so all five rows stay.
    page->dgGoods->selectRows({1, 2, 4});
    page->ToolButton42->click();
    QCOMPARE(messages.texts(), QStringList{"真的要删除选中行吗？"});
    QCOMPARE(messages.last().caption, QString("删除"));
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM Base_table")), 5);

    // Three goods deleted, three log rows.
    messages.answer(MessageAnswer::Yes);
    // Yes removes the three, leaving B5 and B2, with one log row per deleted goods.
    page->ToolButton42->click();
    QCOMPARE(column(page->dgGoods, "barcode"), QStringList({"B5", "B2"}));
    QCOMPARE(desk.logRows(QStringLiteral("删除了一个消费项目."), serverTime), 3);
    QCOMPARE(page->dgGoods->currentRow(), 1); // row n - k = 5 - 3, counted from 1

    // The rebuild by a double click on the panel of the goods count.
    desk.store.exec(QStringLiteral("UPDATE Base_table SET pinyin = 'old', goodsname = 'VIP会员'"
                                   " WHERE barcode = 'B5'"));
    // The update above gives B5 stale initials and a new name behind the page. The rebuild
    // recomputes the initials of every row from its name, so "VIP会员" gives "VIPhy" and "商品2" keeps
    // its digit as "sp2". It writes no log row.
    const int logsBefore = desk.allLogRows();
    messages.clear();
    QTest::mouseDClick(page->lblGoodsTotal, Qt::LeftButton); // reaches its panel
    QCOMPARE(messages.texts(), QStringList{"\"商品名称\"首字母重新整理完成!"});
    QVERIFY(messages.last().plainMessage);
    QCOMPARE(desk.text(QStringLiteral("SELECT pinyin FROM Base_table WHERE barcode = 'B5'")),
             QString("VIPhy"));
    QCOMPARE(desk.text(QStringLiteral("SELECT pinyin FROM Base_table WHERE barcode = 'B2'")),
             QString("sp2"));
    QCOMPARE(desk.allLogRows(), logsBefore);

    // The printout of the grid, titled.
    int pages = 0;
    // The hook takes the place of the preview. It shows the dialog, waits with QTRY_VERIFY until
    // the preview has a page, records the page count and closes the dialog. The previous hook is
    // returned and put back after the click. The two remaining goods fit on one page.
    const GridPreviewHook old = SetGridPreviewHook([&](QPrintPreviewDialog& dialog) {
        dialog.show();
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        QTRY_VERIFY(preview->pageCount() > 0);
        pages = preview->pageCount();
        dialog.close();
    });
    page->ToolButton46->click();
    SetGridPreviewHook(old);
    QCOMPARE(pages, 1);
}

void TestGoodsPages::staffPage() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // The staff page, reached from the home page's button, starts with no employees.
    auto* page = desk.open<TPageStaff>("suiButton5", "a18");
    QCOMPARE(page->DBGridEh6->rowCount(), 0);
    MessageRecorder messages;

    // With nobody listed, edit and delete do nothing.
    {
        // The script has no steps, and opened() stays empty: with no row, edit and delete open no
        // dialog and show no message.
        ModalScript script;
        page->ToolButton51->click();
        page->ToolButton53->click();
        QVERIFY(script.opened().isEmpty());
    }
    QVERIFY(messages.entries().isEmpty());

    {
        ModalScript script;
        // Sex index 1 and state index 0 are stored as 女 and 正常, as the query after the edits
        // confirms.
        script.then([](TModalForm& w) {
            QCOMPARE(w.windowTitle(), QString("新增"));
            Type(w, "edtmpNo", QStringLiteral("02"));
            Type(w, "edtmpName", QStringLiteral("小李"));
            Control<QComboBox>(w, "cbbSex")->setCurrentIndex(1);
            Control<QComboBox>(w, "cbbmpState")->setCurrentIndex(0);
            Control<DateBox>(w, "dtpWorkDate")->setDateValue(QDate(2026, 3, 1));
            Click(w, "btnSave");
        });
        page->ToolButton49->click();
    }
    QCOMPARE(messages.texts(), QStringList{"保存成功."});
    // 小王 is inserted behind the page and SetUp reloads it. Although added later, he is listed
    // before 小李.
    desk.store.exec(QStringLiteral("INSERT INTO Employee (mpNo, mpName) VALUES ('01', '小王')"));
    page->SetUp(QStringLiteral("fbtnEmployee"));
    QCOMPARE(column(page->DBGridEh6, "mpName"), QStringList({"小王", "小李"}));
    QCOMPARE(desk.logRows(QStringLiteral("进行了服务员添加操作."), serverTime), 1);

    // Edit: the dialog shows the row; a cancelled edit is logged as well.
    {
        ModalScript script;
        // Two steps for two edits of row 1, 小李. The edit button saves a phone number, then the
        // double-click opens the dialog again and cancels. Both opened dialogs are logged, so the
        // edit remark counts two.
        script
            .then([](TModalForm& w) {
                QCOMPARE(w.windowTitle(), QString("修改"));
                QCOMPARE(Control<QLineEdit>(w, "edtmpName")->text(), QString("小李"));
                QCOMPARE(Control<QComboBox>(w, "cbbSex")->currentText(), QString("女"));
                QCOMPARE(Control<DateBox>(w, "dtpWorkDate")->dateValue(), QDate(2026, 3, 1));
                Type(w, "edtTel", QStringLiteral("13800000000"));
                Click(w, "btnSave");
            })
            .then([](TModalForm& w) { Click(w, "btnCancel"); });
        page->DBGridEh6->setCurrentRow(1);
        page->ToolButton51->click();
        emit page->DBGridEh6->rowDoubleClicked(1);
    }
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM Employee WHERE mpName = '小李' AND "
                                       "tel = '13800000000' AND sex = '女' AND mpState = '正常'")),
             1);
    QCOMPARE(desk.logRows(QStringLiteral("进行了服务员资料修改操作."), serverTime), 2);

    // Delete: No keeps him; Yes deletes him and logs.
    messages.clear();
    // Row 0 is 小王. The first click is answered No and both rows remain; the second is answered
    // Yes.
    page->DBGridEh6->setCurrentRow(0);
    page->ToolButton53->click();
    QCOMPARE(messages.texts(), QStringList{"你确定要删除吗？"});
    QCOMPARE(messages.last().caption, QString("删除"));
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM Employee")), 2);
    messages.answer(MessageAnswer::Yes);
    page->ToolButton53->click();
    QCOMPARE(column(page->DBGridEh6, "mpName"), QStringList({"小李"}));
    QCOMPARE(desk.logRows(QStringLiteral("删除了一个服务员技师资料."), serverTime), 1);
}

void TestGoodsPages::shopsPage() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // A fresh store holds one shop, 总店, numbered 1001, the same number Desk signs in with.
    auto* page = desk.open<TPageShops>("fbtnShoInfo", "a12");
    QCOMPARE(column(page->DBGridEh4, "ShopName"), QStringList({"总店"}));
    MessageRecorder messages;

    // The checks in order, each keeping the dialog open with what was typed.
    {
        ModalScript script;
        // Name first, then the number, then its uniqueness. Each refusal is shown as an error
        // while the dialog stays open.
        script.then([&](TModalForm& w) {
            QCOMPARE(w.windowTitle(), QString("新增"));
            Click(w, "SpeedButton1");
            QCOMPARE(messages.lastText(), QString("店名不能为空!"));
            QCOMPARE(messages.last().caption, QString("错误"));
            QCOMPARE(messages.last().icon, MessageIcon::Error);
            Type(w, "edtShopName", QStringLiteral("东店"));
            Click(w, "SpeedButton1");
            QCOMPARE(messages.lastText(), QString("登记编号不能为空!"));
            // Digits only, four at most.
            auto* number = Control<QLineEdit>(w, "edtShopNo");
            // Typed key by key, letters are dropped and input stops at four digits. "A1x0b01"
            // yields 1, 0, 0, 1 and the trailing "234" is refused, giving "1001", the head shop's
            // number.
            QTest::keyClicks(number, QStringLiteral("A1x0b01234"));
            QCOMPARE(number->text(), QString("1001"));
            Click(w, "SpeedButton1");
            QCOMPARE(messages.lastText(), QString("登记编号重复!"));
            QCOMPARE(Control<QLineEdit>(w, "edtShopName")->text(), QString("东店"));
            QVERIFY(w.isOpen());
            // "0012" passes the checks. It is stored as the number 12, and the new row gets
            // ModifyState 'N'.
            number->setText(QStringLiteral("0012"));
            Type(w, "edtOwnerName", QStringLiteral("老王"));
            Click(w, "SpeedButton1");
        });
        page->ToolButton13->click();
    }
    QCOMPARE(messages.lastText(), QString("保存成功!"));
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Warning);
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM ShopInfo WHERE ShopNo = 12 AND "
                                       "ShopName = '东店' AND OwnerName = '老王' AND "
                                       "ModifyState = 'N'")),
             1);
    // Shop log rows are stamped with the local clock, workstationTime, not the store's.
    QCOMPARE(desk.logRows(QStringLiteral("新增一个分店档案成功"), workstationTime), 1);
    QCOMPARE(column(page->DBGridEh4, "ShopNo"), QStringList({"12", "1001"}));

    // "0012" is 12 again; a cancelled dialog writes nothing and logs nothing.
    messages.clear();
    {
        ModalScript script;
        // "12" collides with the stored "0012", since both are the number 12. SpeedButton2 then
        // closes the dialog without a save.
        script.then([&](TModalForm& w) {
            Type(w, "edtShopName", QStringLiteral("西店"));
            Type(w, "edtShopNo", QStringLiteral("12"));
            Click(w, "SpeedButton1");
            QCOMPARE(messages.lastText(), QString("登记编号重复!"));
            Click(w, "SpeedButton2");
        });
        page->ToolButton13->click();
    }
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM ShopInfo")), 2);

    // Edit: the number cannot change; "E" on a row without "N".
    desk.store.exec(QStringLiteral("UPDATE ShopInfo SET ModifyState = '' WHERE ShopNo = 1001"));
    {
        // With ModifyState cleared on 1001, the edit marks the row 'E'. A row still holding 'N'
        // keeps it, as the rules check.
        ModalScript script;
        script.then([](TModalForm& w) {
            QCOMPARE(w.windowTitle(), QString("修改"));
            // In an edit the number is shown but disabled, so the row's key cannot change.
            QVERIFY(!Control<QLineEdit>(w, "edtShopNo")->isEnabled());
            QCOMPARE(Control<QLineEdit>(w, "edtShopNo")->text(), QString("1001"));
            Type(w, "edtShopAddr", QStringLiteral("中山路1号"));
            Click(w, "SpeedButton1");
        });
        // Row 1 is 1001, below the new shop 12.
        page->DBGridEh4->setCurrentRow(1);
        page->ToolButton15->click();
    }
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM ShopInfo WHERE ShopNo = 1001 AND "
                                       "ShopAddr = '中山路1号' AND ModifyState = 'E'")),
             1);
    QCOMPARE(desk.logRows(QStringLiteral("修改一个分店档案成功"), workstationTime), 1);

    // Delete: No deletes nothing and logs nothing.
    messages.clear();
    // Row 0 is shop 12. The first click is answered No, the second Yes.
    page->DBGridEh4->setCurrentRow(0);
    page->ToolButton17->click();
    QCOMPARE(messages.texts(), QStringList{"你确定要删除？"});
    QCOMPARE(messages.last().caption, QString("删除"));
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM ShopInfo")), 2);
    QCOMPARE(desk.logRows(QStringLiteral("删除了一个分店档案"), workstationTime), 0);
    messages.answer(MessageAnswer::Yes);
    page->ToolButton17->click();
    QCOMPARE(column(page->DBGridEh4, "ShopNo"), QStringList({"1001"}));
    QCOMPARE(desk.logRows(QStringLiteral("删除了一个分店档案"), workstationTime), 1);
}

void TestGoodsPages::shopInsertFailedByTheStore() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // A trigger makes the store refuse every ShopInfo insert with the text 'no new shops'.
    // PostgreSQL needs a trigger function in plpgsql; SQLite raises ABORT inside the trigger body.
    if (backend == QLatin1String("postgresql")) {
        desk.store.exec(QStringLiteral("CREATE FUNCTION refuse_shop() RETURNS trigger AS $$ "
                                       "BEGIN RAISE EXCEPTION 'no new shops'; END $$ LANGUAGE "
                                       "plpgsql"));
        desk.store.exec(QStringLiteral("CREATE TRIGGER refuse_shop BEFORE INSERT ON ShopInfo FOR "
                                       "EACH ROW EXECUTE FUNCTION refuse_shop()"));
    } else {
        desk.store.exec(QStringLiteral("CREATE TRIGGER refuse_shop BEFORE INSERT ON ShopInfo "
                                       "BEGIN SELECT RAISE(ABORT, 'no new shops'); END"));
    }
    auto* page = desk.open<TPageShops>("fbtnShoInfo", "a12");
    MessageRecorder messages;
    bool stayedOpen = false;
    {
        ModalScript script;
        script.then([&](TModalForm& w) {
            Type(w, "edtShopName", QStringLiteral("东店"));
            Type(w, "edtShopNo", QStringLiteral("12"));
            Click(w, "SpeedButton1");
            // Read inside the step, while the dialog is still up: the store's refusal must leave
            // it open.
            stayedOpen = w.isOpen();
        });
        page->ToolButton13->click();
    }
    QVERIFY(stayedOpen);
    // Exactly one message, carrying the store's error text. No row is added, and the zero log
    // count also shows that neither Desk's setup nor opening the page writes a log row.
    QCOMPARE(messages.entries().size(), 1);
    QVERIFY(messages.lastText().contains(QLatin1String("no new shops")));
    QCOMPARE(desk.count(QStringLiteral("SELECT count(*) FROM ShopInfo")), 1);
    QCOMPARE(desk.allLogRows(), 0);
}

void TestGoodsPages::shopsExportAndPreview() {
    // SQLite only, as the slot has no backend rows. Shop 7 is added beside the head shop.
    Desk desk(QStringLiteral("sqlite"));
    desk.store.exec(QStringLiteral("INSERT INTO ShopInfo (ShopNo, ShopName, OwnerName) VALUES "
                                   "(7, '七店', '老七')"));
    auto* page = desk.open<TPageShops>("fbtnShoInfo", "a12");
    QTemporaryDir dir;
    QString chosen;
    // The hook answers the save-file dialog with whatever chosen holds at the moment of the click.
    // The previous hook is put back afterwards.
    const SaveFileHook previous = SetSaveFileHook([&] { return chosen; });
    chosen = dir.filePath(QStringLiteral("分店"));
    page->ToolButton19->click();
    // ".xls" is appended to the chosen "分店". There are three rows: the header, then 七店 and 总店.
    // Column 0 holds the shop name and column 2 the owner.
    const QJsonArray rows = xlsRows(dir.filePath(QStringLiteral("分店.xls")));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(xlsCell(rows, 0, 0), QString("店名"));
    QCOMPARE(xlsCell(rows, 0, 1), QString("登记编码"));
    QCOMPARE(xlsCell(rows, 1, 0), QString("七店"));
    QCOMPARE(xlsCell(rows, 1, 2), QString("老七"));
    QCOMPARE(xlsCell(rows, 2, 0), QString("总店"));

    // ".xls" is always appended; cancelling writes nothing.
    chosen = dir.filePath(QStringLiteral("shops.xls"));
    page->ToolButton19->click();
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("shops.xls.xls"))));
    // An empty choice counts as a cancel. The directory's entry count is compared before and after
    // the click.
    chosen.clear();
    const int files = static_cast<int>(QDir(dir.path()).count());
    page->ToolButton19->click();
    QCOMPARE(static_cast<int>(QDir(dir.path()).count()), files);
    SetSaveFileHook(previous);

    int pages = 0;
    // The same preview hook as for the goods grid; the two shops fit on one page.
    const GridPreviewHook old = SetGridPreviewHook([&](QPrintPreviewDialog& dialog) {
        dialog.show();
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        QTRY_VERIFY(preview->pageCount() > 0);
        pages = preview->pageCount();
        dialog.close();
    });
    page->ToolButton21->click();
    SetGridPreviewHook(old);
    QCOMPARE(pages, 1);
}

QTEST_MAIN(TestGoodsPages)
#include "test_goods_pages.moc"
