// The pages of points by hand (a23), member levels (a26), the points rate (a27) and gifts (a28)
// with the gift history, driven through their named controls on a signed-in main window.
#include "DataGrid.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "Sale.h"
#include "SaleCheckout.h"
#include "StoreFixture.h"
#include "TPageGifts.h"
#include "TPageLevels.h"
#include "TPagePointsByHand.h"
#include "TPagePointsRate.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

namespace {

// Every call to the desk's server clock returns this one instant, so anything the pages date or
// stamp comes out the same on each run.
const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 0));

using Entry = MessageRecorder::Entry;

// A main window signed in as 1001 at shop 1001; goods, and members: 张三 with 10 points, 李四
// reported lost, 王五 whose level row is gone.
struct Desk {
    // Declared first, so it is built before the store and the main window and destroyed after
    // them; that way it covers every message they raise.
    MessageRecorder unexpected; // a message no test expects never waits on screen
    // Must come before main: the window is built from store.folder(), and members are constructed
    // in declaration order.
    StoreFixture store;
    TfrmMain main;

    // If the connection fails the run stops with the driver's error text. It does not go on to a
    // half-built desk.
    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        // The user and shop numbers are set before ApplyRights, so the rights are worked out for
        // this operator.
        main.CurUserNo = 1001;
        main.CurShopNo = 1001;
        main.ApplyRights();
        main.dmm->setServerClock([] { return serverTime; });
        DataModuleFixture& f = store.store();
        for (const auto& g :
             QList<QStringList>{{"1001", "毛巾", "条", "15"}, {"1002", "香皂", "块", "3.5"}}) {
            f.exec("INSERT INTO Base_table (barcode, goodsname, unit, price, UserMprice) "
                   "VALUES (:b, :n, :u, :p, 0)",
                   {{"b", g[0]}, {"n", g[1]}, {"u", g[2]}, {"p", g[3]}});
        }
        // 张三 starts with one Jifentable row worth 10 points. The page tests count that row as the
        // one already present.
        f.addCard("3054211", "张三", "13800138000");
        f.addPoints(1, "3054211", "10");
        f.addCard("4001", "李四", "13911112222");
        // The card is marked lost straight in the table. The look-up tests expect it to be found
        // all the same.
        f.exec("UPDATE CardInfo SET CardState = '挂失' WHERE CardNo = '4001'");
        f.addCard("5001", "王五", "", 99);
    }

    // Clicks the toolbar button, then fetches the page by its object name. The page must really be
    // of type Page, since qobject_cast returns null otherwise and the reference would be bound
    // through null.
    template <class Page> Page& open(const char* button, const char* name) {
        main.Button(QLatin1String(button))->click();
        // Each call clicks again. Opening another page and then calling this again is how the
        // tests check what a page resets when it is shown anew.
        return *qobject_cast<Page*>(main.Page(QLatin1String(name)));
    }
    TPagePointsByHand& a23() { return open<TPagePointsByHand>("fbtnJifenChuLi", "a23"); }
    TPageLevels& a26() { return open<TPageLevels>("fbtnJinLevel", "a26"); }
    TPagePointsRate& a27() { return open<TPagePointsRate>("fbtnSetJifen", "a27"); }
    TPageGifts& a28() { return open<TPageGifts>("fbtnZs", "a28"); }

    int count(const QString& sql) { return store.scalar(sql).toInt(); }
    QString points(const QString& cardNo) {
        // A card with no points row gives an empty optional. It comes back as the text "null" so
        // comparisons show it plainly.
        const std::optional<Money> p = main.dmm->Points(cardNo);
        return p ? p->toString() : QStringLiteral("null");
    }
    QStringList log() {
        QStringList lines;
        // Remarks come back in Auid order, so a test can compare the whole list of log lines in
        // the order they were written.
        QSqlQuery q = ExecStatement(store.checker(), "SELECT Remark FROM Applog ORDER BY Auid");
        while (q.next()) {
            lines << q.value(0).toString();
        }
        // Releases the result set before the list is returned.
        q.finish();
        return lines;
    }
    // Each ctLevel row becomes "name|rate|need|memo", with the money columns at two decimals and
    // empty when null. For example, the level added in the levels test reads "金卡|0.80|100.00|".
    QStringList levels() {
        QStringList rows;
        QSqlQuery q = ExecStatement(store.checker(), "SELECT LevelName, ZkRate, NeedToLevel, "
                                                     "ctMemo FROM ctLevel ORDER BY Auid");
        while (q.next()) {
            rows << QStringList{q.value(0).toString(),
                                Money::fromVariant(q.value(1))
                                    ? Money::fromVariant(q.value(1))->toString()
                                    : "",
                                Money::fromVariant(q.value(2))
                                    ? Money::fromVariant(q.value(2))->toString()
                                    : "",
                                q.value(3).toString()}
                        .join('|');
        }
        q.finish();
        return rows;
    }
};

// A plain message shows only "plain". Any other shows caption and icon name, as in "错误/error:
// text". The icon's int value indexes the five names, so it must lie from 0 to 4.
QString describe(const Entry& e) {
    static const char* icons[] = {"none", "information", "warning", "error", "question"};
    return (e.plainMessage ? QStringLiteral("plain") : e.caption + '/' + icons[int(e.icon)]) +
           ": " + e.text;
}

QStringList said(const MessageRecorder& m) {
    QStringList out;
    for (const Entry& e : m.entries()) {
        out << describe(e);
    }
    return out;
}

// The text is set first and Return is sent to the box. It is that key press, not the text change,
// that runs the page's look-up or scan.
void enter(QLineEdit* box, const QString& text) {
    box->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Types a value into a cell of a grid, as the operator does; false when it was refused.
bool typeCell(DataGrid* grid, int row, const char* field, const QString& value) {
    QAbstractItemModel* m = grid->model();
    return m->setData(m->index(row, grid->columnOf(QLatin1String(field))), value);
}

QString cell(DataGrid* grid, int row, const char* field) {
    // Reads the cell's display text through the model's default role, for example "15.00" for a
    // price.
    return grid->model()->index(row, grid->columnOf(QLatin1String(field))).data().toString();
}

bool confirmed(TPagePointsByHand& p) {
    // The state after a member is found: the card box and Button3 are locked and Button4 is open
    // for the operation.
    return !p.edtmNo->isEnabled() && !p.Button3->isEnabled() && p.Button4->isEnabled();
}

bool lookingUp(TPagePointsByHand& p) {
    // The state before a look-up, which is the reverse of confirmed. On top of that, all four
    // display boxes must be empty, so stale values from a failed look-up would show.
    return p.edtmNo->isEnabled() && p.Button3->isEnabled() && !p.Button4->isEnabled() &&
           p.edtmName->text().isEmpty() && p.edtmTel->text().isEmpty() &&
           p.edtmJifen->text().isEmpty() && p.edtmJifenOld->text().isEmpty();
}

bool giving(TPageGifts& p) {
    // The state with a member chosen on the gifts page: the card box and Button6 are locked, while
    // saving, scanning, the pop-up delete and the history button are open.
    return !p.edtzsCardNo->isEnabled() && !p.Button6->isEnabled() && p.Button11->isEnabled() &&
           p.edtzsBarcode->isEnabled() && p.N2->isEnabled() && p.Button20->isEnabled();
}

} // namespace

class TestPointsPages : public QObject {
    Q_OBJECT

private slots:
    // Each _data slot adds the backend rows, so every test runs once per backend. A backend that
    // is not available skips its row.
    void pointsByHand_data() { AddBackendRows(); }
    void pointsByHand();
    void pointsByHandRefusals_data() { AddBackendRows(); }
    void pointsByHandRefusals();
    void pointsByHandLookUp_data() { AddBackendRows(); }
    void pointsByHandLookUp();
    void rate_data() { AddBackendRows(); }
    void rate();
    void levels_data() { AddBackendRows(); }
    void levels();
    void levelsDelete_data() { AddBackendRows(); }
    void levelsDelete();
    void gifts_data() { AddBackendRows(); }
    void gifts();
    void giftRefusalsAndFailure_data() { AddBackendRows(); }
    void giftRefusalsAndFailure();
    void saleAfterThePages_data() { AddBackendRows(); }
    void saleAfterThePages();
};

void TestPointsPages::pointsByHand() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPagePointsByHand& page = desk.a23();
    QVERIFY(lookingUp(page));
    QCOMPARE(page.ComboBox1->currentText(), QString("增加"));
    QCOMPARE(page.ComboBox1->count(), 2);

    MessageRecorder messages;
    // The spaces around the number are trimmed by the look-up, as the next checks show with
    // "3054211".
    enter(page.edtmNo, " 3054211 ");
    QVERIFY(confirmed(page));
    QCOMPARE(page.edtmNo->text(), QString("3054211"));
    QCOMPARE(page.edtmName->text(), QString("张三"));
    QCOMPARE(page.edtmTel->text(), QString("13800138000"));
    // The 10 points on the card. The old-points box shows the same figure until an operation is
    // done.
    QCOMPARE(page.edtmJifen->text(), QString("10.00"));
    QCOMPARE(page.edtmJifenOld->text(), QString("10.00"));

    // The question first; No writes nothing.
    page.edtmValue->setText("5");
    // The recorder has no answer set, so the question is declined. Nothing is written and Button4
    // stays open.
    page.Button4->click();
    QCOMPARE(said(messages),
             QStringList{"确定/none: 你确定要给会员\"张三\"操作:\"增加\"积分,5积分."});
    QCOMPARE(messages.last().buttons, MessageButtons::YesNo);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM Jifentable"), 1);
    QVERIFY(page.Button4->isEnabled());

    messages.clear();
    messages.answer(MessageAnswer::Yes);
    page.Button4->click();
    // The question comes first and is skipped with mid(1). Only the outcome message is compared.
    QCOMPARE(said(messages).mid(1), QStringList{"提示/warning: 操作成功,已经成功处理了积分."});
    // 10 held plus 5 added gives 15. The old-points box keeps the 10 read at the look-up.
    QCOMPARE(page.edtmJifen->text(), QString("15.00"));
    QCOMPARE(page.edtmJifenOld->text(), QString("10.00"));
    QVERIFY(!page.Button4->isEnabled()); // one operation per look-up
    QCOMPARE(desk.log(), QStringList{"成功操作添加或减少会员积分操作."});
    // The addition writes exactly one row of type 2 for this card.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM Jifentable WHERE JifenType = 2 AND CardNo = "
                        "'3054211'"),
             1);

    // "清空" keeps the card number and the value; "确定" starts again; a subtraction of more
    // than is held leaves the total below zero.
    page.Button5->click();
    QVERIFY(lookingUp(page));
    QCOMPARE(page.edtmNo->text(), QString("3054211"));
    QCOMPARE(page.edtmValue->text(), QString("5"));
    // Button3 looks up the card number kept in the box, which puts the page back in the confirmed
    // state.
    page.Button3->click();
    QVERIFY(confirmed(page));
    page.ComboBox1->setCurrentIndex(1);
    page.edtmValue->setText("20");
    messages.clear();
    messages.answer(MessageAnswer::Yes);
    page.Button4->click();
    QCOMPARE(messages.entries().first().text,
             QString("你确定要给会员\"张三\"操作:\"减少\"积分,20积分."));
    // 15 held minus 20 gives -5. Nothing stops the total from going below zero.
    QCOMPARE(page.edtmJifen->text(), QString("-5.00"));
    QCOMPARE(desk.points("3054211"), QString("-5.00"));

    // The operation chosen stays when the page is opened again; the boxes are emptied.
    desk.a28();
    TPagePointsByHand& again = desk.a23();
    QCOMPARE(again.ComboBox1->currentText(), QString("减少"));
    QVERIFY(lookingUp(again));
    QVERIFY(again.edtmNo->text().isEmpty());
    QVERIFY(again.edtmValue->text().isEmpty());
}

void TestPointsPages::pointsByHandRefusals() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPagePointsByHand& page = desk.a23();
    MessageRecorder messages;
    // Nothing happens before a member is confirmed.
    page.Button4->setEnabled(true);
    page.edtmValue->setText("5");
    page.Button4->click();
    QCOMPARE(said(messages), QStringList());

    enter(page.edtmNo, "3054211");
    const QString notANumber = "错误/error: “积分数”请输入不小于0、最多两位小数的数字.";
    const struct {
        const char* typed;
        QString message;
    } cases[] = {
        {"", "错误/error: 请输入要增加或减少的积分数."},
        {"   ", "错误/error: 请输入要增加或减少的积分数."},
        {"-5", notANumber},
        {"abc", notANumber},
        {"1.234", notANumber},
    };
    // Each refused value leaves Button4 open, so the operator can correct it and try again.
    for (const auto& c : cases) {
        messages.clear();
        page.edtmValue->setText(c.typed);
        page.Button4->click();
        QCOMPARE(said(messages), QStringList{c.message});
        QVERIFY(page.Button4->isEnabled());
    }
    // Only the one row from setup remains, and no log line was written by any refusal.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM Jifentable"), 1);
    QCOMPARE(desk.log(), QStringList());

    // The card got a new number on another workstation after the look-up.
    desk.store.exec("UPDATE CardInfo SET CardNo = '3054299' WHERE CardNo = '3054211'");
    messages.clear();
    messages.answer(MessageAnswer::Yes);
    page.edtmValue->setText("5");
    page.Button4->click();
    QCOMPARE(said(messages).mid(1),
             QStringList{"错误/error: 该会员卡已不存在(卡号可能已更换),请重新输入会员号."});
    QCOMPARE(desk.count("SELECT COUNT(*) FROM Jifentable"), 1);
    QCOMPARE(desk.log(), QStringList());
}

void TestPointsPages::pointsByHandLookUp() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    struct Case {
        const char* page;
        const char* typed;
        const char* name; // empty: not found
        const char* points;
    };
    const Case cases[] = {
        {"a23", "9999", "", ""},         {"a23", "5001", "", ""}, // no level row
        {"a23", "4001", "李四", "0.00"},                          // lost: found
        {"a28", "9999", "", ""},         {"a28", "5001", "", ""}, {"a28", "4001", "李四", "0.00"},
    };
    for (const Case& c : cases) {
        const QString tag = QString::fromUtf8(c.page) + ' ' + c.typed;
        // A case counts as found when its expected name is not empty.
        const bool found = *c.name != 0;
        if (QLatin1String(c.page) == QLatin1String("a23")) {
            TPagePointsByHand& p = desk.a23();
            // A name is left in the box first. lookingUp then proves that a failed look-up empties
            // it.
            enter(p.edtmName, "stale");
            enter(p.edtmNo, c.typed);
            QVERIFY2(found ? confirmed(p) : lookingUp(p), qPrintable(tag));
            QCOMPARE(p.edtmName->text(), QString::fromUtf8(c.name));
            QCOMPARE(p.edtmJifen->text(), QString::fromUtf8(c.points));
        } else {
            TPageGifts& p = desk.a28();
            enter(p.edtzsCardNo, c.typed);
            QVERIFY2(found == giving(p), qPrintable(tag));
            QVERIFY2(p.edtzsCardNo->isEnabled() != found, qPrintable(tag));
            QCOMPARE(p.edtzsName->text(), QString::fromUtf8(c.name));
            QCOMPARE(p.edtzsJifen->text(), QString::fromUtf8(c.points));
            // The gifts query opens only when a card is found, and stays closed for an unknown
            // card or one without a level row.
            QCOMPARE(desk.main.dmm->aqyZengSong->isOpen(), found);
        }
    }
    // No case in the loop raises any message, not even the unknown card 9999.
    QCOMPARE(said(messages), QStringList());
}

void TestPointsPages::rate() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPagePointsRate& page = desk.a27();
    // The rate box is read-only until Button17 starts an edit. The row in the table holds 1.00.
    QVERIFY(!page.DBEdit3->isEnabled());
    QCOMPARE(page.DBEdit3->text(), QString("1.00"));
    MessageRecorder messages;

    // Without a typed change "保存" stores nothing and says nothing.
    page.Button15->click();
    QCOMPARE(said(messages), QStringList());

    page.Button17->click();
    QVERIFY(page.DBEdit3->isEnabled());
    const struct {
        const char* typed;
        const char* message;
        const char* shown; // what the box shows afterwards
    } refused[] = {
        {"", "plain: 不能为空.", "1.00"},
        {"0", "plain: 不能小于或者等于0.", "1.00"},
        {"-1", "plain: 不能小于或者等于0.", "1.00"},
        {"abc", "plain: “每消费多少元积1分”请输入数字,最多两位小数.", "abc"},
        {"1.234", "plain: “每消费多少元积1分”请输入数字,最多两位小数.", "1.234"},
    };
    for (const auto& c : refused) {
        messages.clear();
        page.DBEdit3->clear();
        // keyClicks types key by key so the page sees a typed change; a set text would not count
        // as one.
        QTest::keyClicks(page.DBEdit3, c.typed);
        page.Button15->click();
        QCOMPARE(said(messages), QStringList{c.message});
        QCOMPARE(page.DBEdit3->text(), QString(c.shown));
        // An empty, zero or negative value puts 1.00 back and ends the edit. A non-number stays in
        // the box with the edit still on.
        QCOMPARE(page.isEditing(), QString(c.shown) != "1.00");
    }
    QCOMPARE(desk.store.scalar("SELECT COUNT(*) FROM JifenRate").toInt(), 1);
    QCOMPARE(desk.log(), QStringList());

    // "取消" drops the edit; the box stays enabled.
    page.Button16->click();
    QCOMPARE(page.DBEdit3->text(), QString("1.00"));
    QVERIFY(page.DBEdit3->isEnabled());

    messages.clear();
    page.DBEdit3->clear();
    QTest::keyClicks(page.DBEdit3, "2.5");
    page.Button15->click();
    QCOMPARE(said(messages), QStringList{"plain: 保存成功"});
    QCOMPARE(desk.log(), QStringList{"修改了会员“每元积分设置”."});
    // Compared as Money, so "2.5" typed and the stored value match whatever the column type is.
    QCOMPARE(Money::fromVariant(desk.store.scalar("SELECT JifenRate FROM JifenRate")).value(),
             Money::parse("2.5").value());
    QCOMPARE(page.DBEdit3->text(), QString("2.50"));

    // A store without the row: the page shows nothing, and "保存" puts the row back.
    desk.store.exec("DELETE FROM JifenRate");
    TPagePointsRate& again = desk.a27();
    QVERIFY(!again.DBEdit3->isEnabled());
    QCOMPARE(again.DBEdit3->text(), QString());
    again.Button17->click();
    QTest::keyClicks(again.DBEdit3, "3");
    messages.clear();
    again.Button15->click();
    QCOMPARE(said(messages), QStringList{"plain: 保存成功"});
    QCOMPARE(desk.store.scalar("SELECT COUNT(*) FROM JifenRate").toInt(), 1);
    QCOMPARE(again.DBEdit3->text(), QString("3.00"));
}

void TestPointsPages::levels() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageLevels& page = desk.a26();
    DataGrid* grid = page.DBGridEh5;
    // The one shipped level, 普通会员. The shipped table rows are taken as a baseline so later checks
    // only look at what the test added.
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(cell(grid, 0, "LevelName"), QString("普通会员"));
    QCOMPARE(grid->columnTitle(1), QString("优惠折扣"));
    MessageRecorder messages;
    const QStringList shipped = desk.levels();

    // A new row is stored when the operator moves to another row, not before.
    page.Button12->click();
    // Adding a row writes its log line at once, even though the row itself is not stored yet.
    QCOMPARE(desk.log(), QStringList{"新增了一个会员等级操作."});
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->currentRow(), 1);
    QVERIFY(typeCell(grid, 1, "LevelName", "金卡"));
    QVERIFY(typeCell(grid, 1, "ZkRate", "0.8"));
    QVERIFY(typeCell(grid, 1, "NeedToLevel", "100"));
    // The three typed cells are still held on the grid only; the table is unchanged until the
    // cursor leaves the row.
    QCOMPARE(desk.levels(), shipped);
    // Moving to row 0 stores the new row, as 金卡 at 0.80 and 100.00 with an empty memo, and clears
    // the pending row.
    grid->setCurrentRow(0);
    QCOMPARE(desk.levels(), shipped + QStringList{"金卡|0.80|100.00|"});
    QCOMPARE(page.pendingRow(), -1);

    // Typing into a cell begins an edit without a log line; "保存" stores it.
    grid->setCurrentRow(1);
    QVERIFY(typeCell(grid, 1, "ctMemo", "八折"));
    // A negative discount and a need with three decimals are both refused. Each refusal shows a
    // plain message.
    QVERIFY(!typeCell(grid, 1, "ZkRate", "-0.8"));
    QVERIFY(!typeCell(grid, 1, "NeedToLevel", "1.234"));
    QCOMPARE(said(messages), QStringList({"plain: “优惠折扣”请输入不小于0、最多两位小数的数字.",
                                          "plain: “升级需要点数”请输入数字,最多两位小数."}));
    QCOMPARE(desk.levels(), shipped + QStringList{"金卡|0.80|100.00|"});
    // Button14 stores the memo typed on the row. The typing itself added no log line.
    page.Button14->click();
    QCOMPARE(desk.levels(), shipped + QStringList{"金卡|0.80|100.00|八折"});
    QCOMPARE(desk.log(), QStringList{"新增了一个会员等级操作."});

    // "修改" logs at once; the row is stored by "保存".
    page.Button8->click();
    QVERIFY(typeCell(grid, 1, "ZkRate", "0.75"));
    page.Button14->click();
    QCOMPARE(desk.levels(), shipped + QStringList{"金卡|0.75|100.00|八折"});
    QCOMPARE(desk.log(), QStringList({"新增了一个会员等级操作.", "修改会员等级操作."}));
    messages.clear();
    page.Button14->click(); // nothing under way
    QCOMPARE(said(messages), QStringList());

    // A new row without a discount is refused when stored, and the cursor stays on it.
    page.Button12->click();
    QVERIFY(typeCell(grid, 2, "LevelName", "钻石"));
    grid->setCurrentRow(0);
    QCOMPARE(said(messages), QStringList{"plain: “优惠折扣”请输入不小于0、最多两位小数的数字."});
    QCOMPARE(grid->currentRow(), 2);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM ctLevel"), 2);

    // Left before it is stored: discarded, its log line kept.
    desk.a27();
    TPageLevels& again = desk.a26();
    QCOMPARE(again.DBGridEh5->rowCount(), 2);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM ctLevel"), 2);
    QCOMPARE(desk.log(), QStringList({"新增了一个会员等级操作.", "修改会员等级操作.",
                                      "新增了一个会员等级操作."}));
}

void TestPointsPages::levelsDelete() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // A second level that no member uses; the shipped level is the one held by the cards.
    desk.store.exec(
        "INSERT INTO ctLevel (LevelName, ZkRate, NeedToLevel) VALUES ('金卡', 0.8, 100)");
    TPageLevels& page = desk.a26();
    DataGrid* grid = page.DBGridEh5;
    MessageRecorder messages;

    // No: nothing. Held by the members: kept, and an edit under way on it is dropped. Unused:
    // deleted, logged.
    grid->setCurrentRow(0);
    // An edit on the shipped row is under way when the delete is asked.
    QVERIFY(typeCell(grid, 0, "ZkRate", "0.5"));
    // With no answer set the question is declined, and nothing is deleted.
    page.Button13->click();
    QCOMPARE(said(messages), QStringList{"删除/none: 你要删除吗？"});
    messages.clear();
    messages.answer(MessageAnswer::Yes);
    page.Button13->click();
    QCOMPARE(said(messages).mid(1), QStringList{"plain: 改类型已经被使用，不可以删除."});
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->currentRow(), 0);
    // The refused delete also dropped the edit: the cell shows the stored 1 again, not the 0.5
    // typed, and no row is pending.
    QCOMPARE(cell(grid, 0, "ZkRate"), QString("1"));
    QCOMPARE(page.pendingRow(), -1);
    grid->setCurrentRow(1);
    messages.clear();
    messages.answer(MessageAnswer::Yes);
    // The unused 金卡 row is deleted after the question. Only the shipped row with ZkRate 1 stays,
    // and one log line is written.
    page.Button13->click();
    QCOMPARE(said(messages), QStringList{"删除/none: 你要删除吗？"});
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM ctLevel"), 1);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM ctLevel WHERE ZkRate = 1"), 1);
    QCOMPARE(desk.log(), QStringList{"成功删除了一个会员等级操作."});

    // A new row not stored yet is only dropped.
    page.Button12->click();
    messages.answer(MessageAnswer::Yes);
    page.Button13->click();
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(page.pendingRow(), -1);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM ctLevel"), 1);
}

void TestPointsPages::gifts() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageGifts& page = desk.a28();
    // Before a card is chosen only the card box is open.
    QVERIFY(page.edtzsCardNo->isEnabled() && !page.Button11->isEnabled() &&
            !page.edtzsBarcode->isEnabled() && !page.N2->isEnabled() &&
            !page.Button20->isEnabled());
    MessageRecorder messages;
    enter(page.edtzsCardNo, ""); // Enter in an empty box does nothing
    QVERIFY(page.edtzsCardNo->isEnabled());
    enter(page.edtzsCardNo, "3054211");
    QVERIFY(giving(page));
    QCOMPARE(page.edtzsJifen->text(), QString("10.00"));

    DataGrid* grid = page.DBGridEh9;
    // Each known barcode adds its own line and empties the box. 1001 scanned twice gives two
    // lines, not one line of 2, so four scans make four rows.
    for (const char* code : {"1001", "1001", "1002", "1002"}) {
        enter(page.edtzsBarcode, code);
        QCOMPARE(page.edtzsBarcode->text(), QString());
    }
    // An unknown barcode keeps its text in the box and adds no line.
    enter(page.edtzsBarcode, "9999");
    QCOMPARE(said(messages), QStringList{"错误/error: 没有该产品."});
    QCOMPARE(page.edtzsBarcode->text(), QString("9999"));
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(cell(grid, 1, "GoodsName"), QString("毛巾"));
    QCOMPARE(cell(grid, 1, "Qty"), QString("1"));
    QCOMPARE(cell(grid, 1, "Danwei"), QString("条"));
    QCOMPARE(cell(grid, 1, "Price"), QString("15.00"));
    // A line not yet saved carries mid "guid". After saving, no stored line keeps it.
    QCOMPARE(desk.main.dmm->aqyZengSong->text(1, "mid"), QString("guid"));

    // Only the quantity is typed, and only as a number of at least 0.
    QVERIFY(typeCell(grid, 2, "Qty", "2"));
    QVERIFY(!typeCell(grid, 2, "Price", "1"));
    messages.clear();
    // A refused quantity leaves the earlier 2 in the cell. Price cannot be typed at all.
    QVERIFY(!typeCell(grid, 2, "Qty", "-1"));
    QCOMPARE(said(messages), QStringList{"plain: “数量”请输入不小于0、最多两位小数的数字."});
    QCOMPARE(cell(grid, 2, "Qty"), QString("2"));
    // The pop-up "删除" takes the current line without a question.
    grid->setCurrentRow(3);
    messages.clear();
    // The pop-up delete removes row 3, the second 香皂, with no question, which leaves 毛巾, 毛巾 and 香皂
    // ×2.
    page.N2->trigger();
    QCOMPARE(said(messages), QStringList());
    QCOMPARE(grid->rowCount(), 3);

    // 10 held minus 10 deducted leaves 0. The three remaining lines are stored and the page goes
    // back to asking for a card.
    page.edtzsKouJifen->setText("10");
    page.Button11->click();
    QCOMPARE(said(messages), QStringList{"保存成功/warning: 成功,赠送礼品成功!"});
    QVERIFY(page.edtzsCardNo->isEnabled() && page.edtzsCardNo->text().isEmpty());
    QVERIFY(!page.Button11->isEnabled() && !page.Button20->isEnabled());
    QVERIFY(!desk.main.dmm->aqyZengSong->isOpen());
    QCOMPARE(desk.points("3054211"), QString("0.00"));
    QCOMPARE(desk.count("SELECT COUNT(*) FROM LipinTable"), 3);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM LipinTable WHERE mid = 'guid'"), 0);
    QCOMPARE(desk.log(), QStringList()); // the give writes no log line

    // The history for the card, then for every card: one row per line, oldest first.
    desk.store.store().addPoints(1, "4001", "5");
    enter(page.edtzsCardNo, "4001");
    page.edtzsKouJifen->setText("0");
    page.Button11->click(); // no lines: no history row
    enter(page.edtzsCardNo, "4001");
    ModalScript script;
    QStringList shown;
    // Formats each history row as "card points goods qty price", in grid order.
    auto rows = [&](TModalForm& form) {
        auto* g = Control<DataGrid>(form, "DBGridEh1");
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) {
            out << QStringList{cell(g, r, "CardNo"), cell(g, r, "jiFenShu"),
                               cell(g, r, "GoodsName"), cell(g, r, "Qty"), cell(g, r, "Price")}
                       .join(' ');
        }
        return out;
    };
    // The history opens on card 4001, which has no rows. Button2 then shows every card's rows, and
    // Button1 closes the form.
    script.then([&](TModalForm& form) {
        QCOMPARE(form.windowTitle(), QString("历史记录"));
        shown << rows(form);
        Click(form, "Button2");
        shown << "--" << rows(form);
        Click(form, "Button1");
        QVERIFY(!form.isOpen());
    });
    page.Button20->click();
    QCOMPARE(script.opened(), QStringList{"frmZengsongLishi"});
    // The empty list for 4001 comes before "--". After it come the three lines given to 3054211,
    // oldest first, each carrying the whole 10.00 deducted.
    QCOMPARE(shown, QStringList({"--", "3054211 10.00 毛巾 1 15.00", "3054211 10.00 毛巾 1 15.00",
                                 "3054211 10.00 香皂 2 3.50"}));
}

void TestPointsPages::giftRefusalsAndFailure() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    TPageGifts& page = desk.a28();
    MessageRecorder messages;
    enter(page.edtzsCardNo, "3054211");
    enter(page.edtzsBarcode, "1001");
    enter(page.edtzsBarcode, "1002");

    // Two lines are on the page, so every refusal must keep both lines and leave the page in the
    // giving state.
    const QString notANumber = "错误/error: “扣除积分”请输入不小于0、最多两位小数的数字.";
    const struct {
        const char* typed;
        QString message;
    } cases[] = {
        {"", "错误/error: 不能为空."},
        {" ", "错误/error: 不能为空."},
        {"-5", notANumber},
        {"abc", notANumber},
        {"1.234", notANumber},
        {"10.01", "错误/error: 你的积分不足!"},
    };
    for (const auto& c : cases) {
        messages.clear();
        page.edtzsKouJifen->setText(c.typed);
        page.Button11->click();
        QCOMPARE(said(messages), QStringList{c.message});
        QVERIFY(giving(page));
        QCOMPARE(page.DBGridEh9->rowCount(), 2);
    }

    // Another workstation spent points meanwhile: the page shows what is left.
    desk.store.store().addPoints(3, "3054211", "4");
    messages.clear();
    page.edtzsKouJifen->setText("8");
    page.Button11->click();
    QCOMPARE(said(messages), QStringList{"错误/error: 你的积分不足!"});
    QCOMPARE(page.edtzsJifen->text(), QString("6.00"));

    // A failing line insert: nothing stored, the page and its lines as they were; the next try
    // writes them once.
    desk.store.store().injectFailure("LipinTable");
    messages.clear();
    page.edtzsKouJifen->setText("6");
    page.Button11->click();
    QCOMPARE(said(messages), QStringList{"错误/error: 保存时出错，请检查数据."});
    QVERIFY(giving(page));
    QCOMPARE(page.DBGridEh9->rowCount(), 2);
    QCOMPARE(desk.main.dmm->aqyZengSong->text(0, "mid"), QString("guid"));
    // Still only the setup row and the type 3 row: the failed save left no deduction, and the
    // lines kept their unsaved mid.
    QCOMPARE(desk.count("SELECT COUNT(*) FROM Jifentable"), 2);
    desk.store.store().dropFailure("LipinTable");
    messages.clear();
    // The retry uses the 6 still in the box. It stores the two lines once and adds one type 3
    // deduction, giving two type 3 rows and 0 points.
    page.Button11->click();
    QCOMPARE(said(messages), QStringList{"保存成功/warning: 成功,赠送礼品成功!"});
    QCOMPARE(desk.count("SELECT COUNT(*) FROM LipinTable"), 2);
    QCOMPARE(desk.count("SELECT COUNT(*) FROM Jifentable WHERE JifenType = 3"), 2);
    QCOMPARE(desk.points("3054211"), QString("0.00"));
}

// As a new operator would: the rate changed and a level added on the pages, points added by hand;
// the sale that follows earns at the new rate and raises the member by the new threshold.
void TestPointsPages::saleAfterThePages() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPagePointsRate& rate = desk.a27();
    // The rate becomes 5, meaning 5 spent earns 1 point.
    rate.Button17->click();
    rate.DBEdit3->clear();
    QTest::keyClicks(rate.DBEdit3, "5");
    rate.Button15->click();

    TPageLevels& levels = desk.a26();
    levels.Button12->click();
    QVERIFY(typeCell(levels.DBGridEh5, 1, "LevelName", "金卡"));
    QVERIFY(typeCell(levels.DBGridEh5, 1, "ZkRate", "0.8"));
    QVERIFY(typeCell(levels.DBGridEh5, 1, "NeedToLevel", "30"));
    levels.Button14->click();
    // The level just stored has the highest Auid, and the member is expected to end on it.
    const int gold = desk.store.scalar("SELECT MAX(Auid) FROM ctLevel").toInt();

    TPagePointsByHand& byHand = desk.a23();
    enter(byHand.edtmNo, "3054211");
    byHand.edtmValue->setText("5");
    messages.answer(MessageAnswer::Yes);
    byHand.Button4->click();
    // 10 held plus 5 by hand gives 15.
    QCOMPARE(desk.points("3054211"), QString("15.00"));

    // The top-up of 100 lets the card pay the 80 of the sale.
    desk.store.store().addTopUp("3054211", "100");
    SaleCheckout::Payment p;
    p.cardNo = "3054211";
    p.amount = Money::parse("80").value();
    p.amountText = "80";
    p.bill = Sale::DrawBill(*desk.main.dmm, 1001);
    p.shopNo = 1001;
    p.userNo = 1001;
    p.cipherKey = StoreFixture::Key;
    const SaleCheckout::Outcome out = SaleCheckout::Record(*desk.main.dmm, p);
    QCOMPARE(int(out.result), int(SaleCheckout::Result::Recorded));
    // 80 spent at a rate of 5 gives 16 points.
    QCOMPARE(out.pointsEarned.toString(), QString("16.00"));
    // 15 held plus 16 earned is 31, which passes the 30 typed as NeedToLevel for 金卡.
    QCOMPARE(desk.count("SELECT LevelId FROM CardInfo WHERE CardNo = '3054211'"), gold);
}

QTEST_MAIN(TestPointsPages)
#include "test_points_pages.moc"
