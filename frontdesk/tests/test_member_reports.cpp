// The member-sales page a21 and the member-points page a22 with their find dialog, driven through
// their named controls on a signed-in main window over a store with rows around today's edges,
// members who share a name, members without one, a member named "-1", journal rows of a card
// without a member row and a cancelled deduction; on SQLite and PostgreSQL.
#include "Cancellation.h"
#include "Clock.h"
#include "DataGrid.h"
#include "GridPrint.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "ReceiptTesting.h"
#include "SaveFileDialog.h"
#include "StoreFixture.h"
#include "TPageMemberPoints.h"
#include "TPageMemberSales.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "TfrmMemberSaleFind.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace {

const QDateTime workstationTime(QDate(2026, 12, 14), QTime(10, 31, 0));
const QString notFound = QStringLiteral("改会员卡号不存在.");

// A main window signed in as 1001 over this store (today is 2026-12-14):
//   members  101 张三, 102 张三, 103 李四, 104 (no name), 105 "" (empty name), 106 "-1";
//            card 999 has journal rows but no member row.
//   sales    101 12-13 23:59:59 剪发 1 x 30      (yesterday's last second)
//            101 12-14 00:00:00 洗发 2 x 5.50    (the day's first second)
//            104 12-14 12:00:00 修眉 1 x 8
//            105 12-14 13:00:00 洗脸 1 x 12
//            106 12-14 14:00:00 刮脸 1 x 6
//            999 12-14 15:00:00 按摩 1 x 40      (no member row)
//            103 12-14 16:00:00 美甲 1 x 20      (cancelled)
//            102 12-14 23:59:59 护理 3 x 3.33, 染发 1 x 100 (the day's last second)
//            103 12-15 00:00:00 焗油 1 x 50      (tomorrow's first second)
//   points   101 12-13 23:59:59 type 2   5       102 12-14 23:59:59 type 3 100 (a gift)
//            101 12-14 00:00:00 type 1  20       103 12-15 00:00:00 type 2 7.5
//            104 12-14 09:00:00 type 1   3       105 12-14 09:30:00 type 1 4
//            106 12-14 10:00:00 type 1   6       999 12-14 11:00:00 type 1 50
struct Desk {
    MessageRecorder unexpected; // a message no test expects never waits on screen
    StoreFixture store;
    TfrmMain main;

    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        main.dmm->setServerClock([] { return workstationTime; });
        main.CurUserNo = 1001;
        main.CurShopNo = 1001;
        main.CurShopName = QStringLiteral("总店");
        main.ApplyRights();

        DataModuleFixture& f = store.store();
        f.addCard("101", "张三");
        f.addCard("102", "张三");
        f.addCard("103", "李四");
        f.addCard("104");
        f.addCard("105");
        f.exec("UPDATE CardInfo SET Pname = '' WHERE CardNo = '105'");
        f.addCard("106", "-1");

        sale("101", "2026-12-13 23:59:59", {{"剪发", "1", "30"}});
        sale("101", "2026-12-14 00:00:00", {{"洗发", "2", "5.50"}});
        sale("104", "2026-12-14 12:00:00", {{"修眉", "1", "8"}});
        sale("105", "2026-12-14 13:00:00", {{"洗脸", "1", "12"}});
        sale("106", "2026-12-14 14:00:00", {{"刮脸", "1", "6"}});
        sale("999", "2026-12-14 15:00:00", {{"按摩", "1", "40"}});
        sale("103", "2026-12-14 16:00:00", {{"美甲", "1", "20"}}, "KF1001000077");
        sale("102", "2026-12-14 23:59:59", {{"护理", "3", "3.33"}, {"染发", "1", "100"}});
        sale("103", "2026-12-15 00:00:00", {{"焗油", "1", "50"}});
        const std::optional<Cancellation::Bill> bill =
            Cancellation::FindBill(main.dmm->cnn, Cancellation::Kind::Deduction, "KF1001000077");
        if (!bill || Cancellation::Run(*main.dmm, *bill, {1001, 1001, StoreFixture::Key}).refusal !=
                         Cancellation::Refusal::None) {
            qFatal("the deduction could not be cancelled");
        }

        points("101", 2, "5", "2026-12-13 23:59:59", "手工增加");
        points("101", 1, "20", "2026-12-14 00:00:00", "消费积分");
        points("104", 1, "3", "2026-12-14 09:00:00");
        points("105", 1, "4", "2026-12-14 09:30:00");
        points("106", 1, "6", "2026-12-14 10:00:00");
        points("999", 1, "50", "2026-12-14 11:00:00");
        points("102", 3, "100", "2026-12-14 23:59:59", "礼品");
        points("103", 2, "7.5", "2026-12-15 00:00:00", "手工增加");
    }

    // A deduction of the card at that time with its lines {goods, qty, price}.
    void sale(const QString& card, const QString& time, const QList<QStringList>& lines,
              const QString& bill = QString()) {
        DataModuleFixture& f = store.store();
        const QString mid = f.addMoneyRow(2, card, "1", time, 1001, 1001, bill);
        for (const QStringList& line : lines) {
            f.addSaleLine(mid, line[0], line[1], line[2], "小王", "1");
        }
    }

    void points(const QString& card, int type, const QString& amount, const QString& time,
                const QString& remark = QString()) {
        store.store().exec(
            "INSERT INTO Jifentable (jfDate, CardNo, jiFenShu, JifenType, "
            "JifenNoStr, Beizhu, ShopNo) VALUES (:d, :c, :p, :t, '无单号', :b, 1001)",
            {{"d", time},
             {"c", card},
             {"p", amount},
             {"t", type},
             {"b", remark.isNull() ? QVariant() : QVariant(remark)}});
    }

    TPageMemberSales& sales() {
        main.Button("fbtnMemberSale")->click();
        return *qobject_cast<TPageMemberSales*>(main.Page("a21"));
    }
    TPageMemberPoints& pointsPage() {
        main.Button("fbtnMemberJifen")->click();
        return *qobject_cast<TPageMemberPoints*>(main.Page("a22"));
    }
};

// Each row of the grid as its cells' texts joined by blanks.
QStringList listed(DataGrid* grid) {
    QStringList rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < grid->columns().size(); ++c) {
            cells << grid->model()->index(row, c).data().toString();
        }
        rows << cells.join(' ');
    }
    return rows;
}

// What the find dialog is given: a range and a card number, typed or chosen by its row in the
// member list.
struct Find {
    QString start;
    QString end;
    QString card;
    bool fromList = false;
};

ModalScript::Step fill(const Find& find) {
    return [=](TModalForm& w) {
        const QDateTime s = QDateTime::fromString(find.start, "yyyy-MM-dd HH:mm:ss");
        const QDateTime e = QDateTime::fromString(find.end, "yyyy-MM-dd HH:mm:ss");
        Control<QDateEdit>(w, "dtpSt1")->setDate(s.date());
        Control<QTimeEdit>(w, "dtpSt2")->setTime(s.time());
        Control<QDateEdit>(w, "dtpEd1")->setDate(e.date());
        Control<QTimeEdit>(w, "dtpEd2")->setTime(e.time());
        if (find.fromList) {
            // The member's row in the list (the members by card number).
            auto* list = Control<QComboBox>(w, "dblMember");
            const auto* members = qobject_cast<const StoreQuery*>(list->model());
            for (int r = 0; r < members->recordCount(); ++r) {
                if (members->text(r, "CardNo") == find.card) {
                    list->setCurrentIndex(r);
                }
            }
        } else {
            Control<QLineEdit>(w, "edtCardNo")->setText(find.card);
        }
        Click(w, "SpeedButton1");
    };
}

const Find wholeMonth(const QString& card, bool fromList = false) {
    return {"2026-12-01 00:00:00", "2026-12-31 23:59:59", card, fromList};
}
const Find today(const QString& card) {
    return {"2026-12-14 00:00:00", "2026-12-14 23:59:59", card};
}

// The cases of both reports: "entry" is the page as entering it lists it.
struct Case {
    const char* name;
    std::optional<Find> find;
};
const QList<Case> cases = {
    {"entry: today of everybody", std::nullopt},
    {"two members of one name", wholeMonth("102")},
    {"either card of the name, chosen in the list", {today("101")}},
    {"a member without a name", wholeMonth("104")},
    {"a member with an empty name", wholeMonth(" 105 ")},
    {"a member named -1", wholeMonth("106")},
    {"the cancelled deduction's member", wholeMonth("103", true)},
    {"an end on a second", {{"2026-12-13 23:59:59", "2026-12-14 00:00:00", "101"}}},
};

void addRows(const QList<QStringList>& rows, const QStringList& footers) {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<std::optional<Find>>("find");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("footer");
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (int i = 0; i < cases.size(); ++i) {
            QTest::addRow("%s, %s", backend, cases[i].name)
                << QString(backend) << cases[i].find << rows[i] << footers[i];
        }
    }
}

QJsonArray xlsRows(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(XLS_DUMP), path});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        qWarning().noquote() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput())
        .object()["sheets"]
        .toArray()
        .at(0)
        .toObject()["rows"]
        .toArray();
}

// Each spreadsheet row's cells as "type:value" ("number:11", "text:张三").
QStringList sheetRows(const QJsonArray& rows) {
    QStringList out;
    for (const QJsonValue& row : rows) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray()) {
            const QJsonArray c = cell.toArray();
            QString value = c.at(1).toVariant().toString();
            if (c.at(0).toString() == QLatin1String("number")) {
                value = QString::number(value.toDouble());
            }
            cells << c.at(0).toString() + ':' + value;
        }
        out << cells.join(' ');
    }
    return out;
}

// Runs the grid's print button with the preview printed to a PDF file; its text.
QString printedText(QToolButton* printButton, QMarginsF* margins) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preview.pdf");
    const GridPreviewHook old = SetGridPreviewHook([&](QPrintPreviewDialog& dialog) {
        dialog.show();
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        QTRY_VERIFY(preview->pageCount() > 0);
        QPrinter* printer = dialog.printer();
        *margins = printer->pageLayout().margins(QPageLayout::Millimeter);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        preview->print();
        dialog.close();
    });
    printButton->click();
    SetGridPreviewHook(old);
    return PdfText(path);
}

} // namespace

Q_DECLARE_METATYPE(std::optional<Find>)

class TestMemberReports : public QObject {
    Q_OBJECT

private slots:
    void init() { Clock::Fix(workstationTime); }
    void cleanup() { Clock::Fix({}); }

    void memberSales_data();
    void memberSales();
    void memberPoints_data();
    void memberPoints();
    void findDialog_data() { AddBackendRows(); }
    void findDialog();
    void refusalsAndCancel_data() { AddBackendRows(); }
    void refusalsAndCancel();
    void exportAndPrint_data() { AddBackendRows(); }
    void exportAndPrint();
};

// Rows: "日期 会员姓名 消费物品 数量 单位 单价 金额". Lines of a card without a member row, and the
// lines of a cancelled deduction, are never listed.
void TestMemberReports::memberSales_data() {
    const QString d1 = "2026-12-14 00:00:00 张三 洗发 2 个 5.50 11.00";
    const QString d2a = "2026-12-14 23:59:59 张三 护理 3 个 3.33 9.99";
    const QString d2b = "2026-12-14 23:59:59 张三 染发 1 个 100.00 100.00";
    const QString d0 = "2026-12-13 23:59:59 张三 剪发 1 个 30.00 30.00";
    const QString noName = "2026-12-14 12:00:00  修眉 1 个 8.00 8.00";
    const QString emptyName = "2026-12-14 13:00:00  洗脸 1 个 12.00 12.00";
    const QString minusOne = "2026-12-14 14:00:00 -1 刮脸 1 个 6.00 6.00";
    addRows(
        {
            {d1, noName, emptyName, minusOne, d2a, d2b},
            {d0, d1, d2a, d2b},
            {d1, d2a, d2b},
            {noName, emptyName},
            {noName, emptyName},
            {minusOne},
            {"2026-12-15 00:00:00 李四 焗油 1 个 50.00 50.00"},
            {d0, d1},
        },
        {"146.99", "150.99", "120.99", "20", "20", "6", "50", "41"});
}

void TestMemberReports::memberSales() {
    QFETCH(QString, backend);
    QFETCH(std::optional<Find>, find);
    QFETCH(QStringList, rows);
    QFETCH(QString, footer);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageMemberSales& page = desk.sales();
    QCOMPARE(desk.main.CurrentPageName(), QString("a21"));
    QCOMPARE(desk.main.lblTishi->text(), QString(">>会员销售记录"));
    if (find) {
        ModalScript script;
        script.then(fill(*find));
        page.ToolButton63->click();
        QCOMPARE(script.opened(), QStringList{"frmMemberSaleFind"});
    }
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(listed(page.DBGridEh9), rows);
    QCOMPARE(page.DBGridEh9->footerText(u"Amt"), footer);
}

// Rows: "日期 会员姓名 积分 备注"; a subtraction is listed negative and nets in the footer.
void TestMemberReports::memberPoints_data() {
    const QString p1 = "2026-12-14 00:00:00 张三 20 消费积分";
    const QString p2 = "2026-12-14 23:59:59 张三 -100 礼品";
    const QString p0 = "2026-12-13 23:59:59 张三 5 手工增加";
    const QString noName = "2026-12-14 09:00:00  3 ";
    const QString emptyName = "2026-12-14 09:30:00  4 ";
    const QString minusOne = "2026-12-14 10:00:00 -1 6 ";
    addRows(
        {
            {p1, noName, emptyName, minusOne, p2},
            {p0, p1, p2},
            {p1, p2},
            {noName, emptyName},
            {noName, emptyName},
            {minusOne},
            {"2026-12-15 00:00:00 李四 7.5 手工增加"},
            {p0, p1},
        },
        {"-67", "-75", "-80", "7", "7", "6", "7.5", "25"});
}

void TestMemberReports::memberPoints() {
    QFETCH(QString, backend);
    QFETCH(std::optional<Find>, find);
    QFETCH(QStringList, rows);
    QFETCH(QString, footer);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageMemberPoints& page = desk.pointsPage();
    QCOMPARE(desk.main.CurrentPageName(), QString("a22"));
    QCOMPARE(desk.main.lblTishi->text(), QString(">>会员积分记录"));
    QVERIFY(page.DBGridEh10->isReadOnly());
    if (find) {
        ModalScript script;
        script.then(fill(*find));
        page.ToolButton67->click();
        QCOMPARE(script.opened(), QStringList{"frmMemberSaleFind"});
    }
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(listed(page.DBGridEh10), rows);
    QCOMPARE(page.DBGridEh10->footerText(u"jiFenShu"), footer);
}

// The dialog opens on today, 00:00:00 to 23:59:59, with every member in its list straight from
// the data module's query; choosing a member puts the card number into the card box, and the
// confirmed texts are the picked range and the card's member name.
void TestMemberReports::findDialog() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageMemberSales& page = desk.sales();
    TfrmMemberSaleFind find(desk.main, &page);
    QStringList names;
    QString startDate, endDate, startTime, endTime, chosenCard;
    bool listIsTheQuery = false;
    {
        ModalScript script;
        script.then([&](TModalForm& w) {
            auto* list = Control<QComboBox>(w, "dblMember");
            listIsTheQuery = list->model() == desk.main.dmm->aqyCardList;
            for (int i = 0; i < list->count(); ++i) {
                names << list->itemText(i);
            }
            startDate = Control<QDateEdit>(w, "dtpSt1")->date().toString("yyyy-MM-dd");
            endDate = Control<QDateEdit>(w, "dtpEd1")->date().toString("yyyy-MM-dd");
            startTime = Control<QTimeEdit>(w, "dtpSt2")->time().toString("HH:mm:ss");
            endTime = Control<QTimeEdit>(w, "dtpEd2")->time().toString("HH:mm:ss");
            QCOMPARE(list->currentIndex(), -1);
            list->setCurrentIndex(list->findText("李四"));
            chosenCard = Control<QLineEdit>(w, "edtCardNo")->text();
            Control<QTimeEdit>(w, "dtpEd2")->setTime(QTime(18, 30, 5));
            Click(w, "SpeedButton1");
        });
        find.RunModal();
    }
    QCOMPARE(find.windowTitle(), QString("查找"));
    QVERIFY(listIsTheQuery);
    QCOMPARE(names, (QStringList{"张三", "张三", "李四", "", "", "-1"}));
    QCOMPARE(startDate, QString("2026-12-14"));
    QCOMPARE(endDate, QString("2026-12-14"));
    QCOMPARE(startTime, QString("00:00:00"));
    QCOMPARE(endTime, QString("23:59:59"));
    QCOMPARE(chosenCard, QString("103"));
    QCOMPARE(find.ResultText, QString("OK"));
    QCOMPARE(find.StartText, QString("2026-12-14 00:00:00"));
    QCOMPARE(find.EndText, QString("2026-12-14 18:30:05"));
    QCOMPARE(find.MemberText, QString("李四"));
    QCOMPARE(messages.texts(), QStringList());
}

// An empty card box, a number no member has, a number that has journal rows but no member row,
// and a number with SQL in it are refused with the plain message; the dialog stays open. Cancelling
// then leaves the page as it was, on both pages.
void TestMemberReports::refusalsAndCancel() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    struct PageUnderTest {
        const char* button;
        const char* page;
        const char* query;
        const char* grid;
    };
    for (const PageUnderTest& p :
         {PageUnderTest{"fbtnMemberSale", "a21", "ToolButton63", "DBGridEh9"},
          PageUnderTest{"fbtnMemberJifen", "a22", "ToolButton67", "DBGridEh10"}}) {
        desk.main.Button(p.button)->click();
        QWidget* page = desk.main.Page(p.page);
        auto* grid = page->findChild<DataGrid*>(p.grid);
        const QStringList before = listed(grid);
        QVERIFY(!before.isEmpty());
        MessageRecorder messages;
        QList<bool> stayedOpen;
        QString resultAfterCancel = "unset";
        TfrmMemberSaleFind* seen = nullptr;
        {
            ModalScript script;
            script.then([&](TModalForm& w) {
                seen = static_cast<TfrmMemberSaleFind*>(&w);
                for (const char* typed : {"", "   ", "555", "999", "101' OR '1'='1"}) {
                    Control<QLineEdit>(w, "edtCardNo")->setText(typed);
                    Click(w, "SpeedButton1");
                    stayedOpen << w.isOpen();
                }
                QVERIFY(w.ResultText.isEmpty());
                Click(w, "SpeedButton2");
                resultAfterCancel = w.ResultText;
            });
            page->findChild<QToolButton*>(p.query)->click();
        }
        QVERIFY(seen);
        QCOMPARE(stayedOpen, QList<bool>(5, true));
        QCOMPARE(resultAfterCancel, QString());
        QCOMPARE(messages.texts(), QStringList(5, notFound));
        for (const MessageRecorder::Entry& e : messages.entries()) {
            QVERIFY(e.plainMessage);
        }
        QCOMPARE(listed(grid), before);
    }
}

// Export writes every row under the column titles, numbers as numbers, to the chosen name +
// ".xls"; nothing is written when no name is chosen. The print preview carries the report's
// title on A4 with 2 mm margins.
void TestMemberReports::exportAndPrint() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    QTemporaryDir dir;
    QString chosen;
    const SaveFileHook previous = SetSaveFileHook([&] { return chosen; });

    TPageMemberSales& sales = desk.sales();
    sales.ToolButton69->click();
    QCOMPARE(QDir(dir.path()).count(), 2u); // . and ..
    chosen = dir.filePath("sales");
    sales.ToolButton69->click();
    QCOMPARE(sheetRows(xlsRows(dir.filePath("sales.xls"))),
             (QStringList{
                 "text:日期 text:会员姓名 text:消费物品 text:数量 text:单位 text:单价 text:金额",
                 "date:2026-12-14 00:00:00 text:张三 text:洗发 number:2 text:个 number:5.5 "
                 "number:11",
                 "date:2026-12-14 12:00:00 empty: text:修眉 number:1 text:个 number:8 number:8",
                 "date:2026-12-14 13:00:00 empty: text:洗脸 number:1 text:个 number:12 "
                 "number:12",
                 "date:2026-12-14 14:00:00 text:-1 text:刮脸 number:1 text:个 number:6 number:6",
                 "date:2026-12-14 23:59:59 text:张三 text:护理 number:3 text:个 number:3.33 "
                 "number:9.99",
                 "date:2026-12-14 23:59:59 text:张三 text:染发 number:1 text:个 number:100 "
                 "number:100",
             }));
    QMarginsF margins;
    QString text = printedText(sales.ToolButton71, &margins);
    QVERIFY2(text.contains(Kc("会员销售明细表")), qPrintable(text));
    QVERIFY(text.contains("146.99"));
    QCOMPARE(margins, QMarginsF(2, 2, 2, 2));

    TPageMemberPoints& points = desk.pointsPage();
    chosen = dir.filePath("points");
    points.ToolButton73->click();
    QCOMPARE(sheetRows(xlsRows(dir.filePath("points.xls"))),
             (QStringList{
                 "text:日期 text:会员姓名 text:积分 text:备注",
                 "date:2026-12-14 00:00:00 text:张三 number:20 text:消费积分",
                 "date:2026-12-14 09:00:00 empty: number:3 empty:",
                 "date:2026-12-14 09:30:00 empty: number:4 empty:",
                 "date:2026-12-14 10:00:00 text:-1 number:6 empty:",
                 "date:2026-12-14 23:59:59 text:张三 number:-100 text:礼品",
             }));
    text = printedText(points.ToolButton75, &margins);
    QVERIFY2(text.contains(Kc("会员积分明细表")), qPrintable(text));
    QVERIFY(text.contains("-67"));
    QCOMPARE(margins, QMarginsF(2, 2, 2, 2));
    SetSaveFileHook(previous);
    QCOMPARE(messages.texts(), QStringList());
}

QTEST_MAIN(TestMemberReports)
#include "test_member_reports.moc"
