// The records page a9 in both modes with its two dialogs and the totals receipt, and the card
// journal page a11, driven through their named controls on a signed-in main window over a store
// with rows around today's edges, on SQLite and PostgreSQL.
#include "Clock.h"
#include "DataGrid.h"
#include "GridPrint.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "ReceiptTesting.h"
#include "SaveFileDialog.h"
#include "StoreFixture.h"
#include "TPageCardFlow.h"
#include "TPageRecords.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmKoufeiRiQiQueryFind.h"
#include "TfrmLiuShuiFind.h"
#include "TfrmMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace {

// Fixed by init for every test, so "today" in the journal below is always this day and results do
// not depend on the real clock.
const QDateTime workstationTime(QDate(2026, 12, 14), QTime(10, 31, 0));

using Item = QStringList; // {field, comparison, value} or {"And"} / {"Or"}
using Items = QList<Item>;

// A main window signed in as 1001 at shop 1001 "总店"; receipts go to PDF files. The journal:
//   top-ups      CZ1 3054211 500   today 00:00:00 (the day's first second)  1001 总店
//                CZ2 3054211 12.5  12-10                                    1002 分店
//                CZ3 88      70    12-13 23:59:59 (yesterday's last second) 1001 总店
//                CZ4 88      80    12-15 00:00:00 (tomorrow's first second) 1001 总店
//                CZ5 99      40    12-09, by an operator and at a shop since deleted
//   cancelled    ZC1 3054211 100   today 23:59:59 (the day's last second)   1002 分店
//   top-ups      ZC2 88      12.5  12-11                                    1001 总店
//   deductions   KF1 3054211 30    today 12:00:00                           1002 分店
//                KF2 88      7.25  12-12                                    1003 总店
//   cancelled    ZK1 3054211 5     today 13:00:00                           1001 总店
//   deductions
struct Desk {
    MessageRecorder unexpected; // a message no test expects never waits on screen
    // The members are built in declaration order. store comes before main, which uses
    // store.folder(), and pdfFolder comes before receipts, which uses pdfFolder.path(); reordering
    // them would pass paths that are not yet set up.
    StoreFixture store;
    TfrmMain main;
    QTemporaryDir pdfFolder;
    PdfReceipts receipts;

    explicit Desk(const QString& backend, bool client = false)
        : store(backend), main(store.folder()), receipts(pdfFolder.path()) {
        main.CipherKey = StoreFixture::Key;
        // Setting Login/local to 0 and Login/Service to 1 before the connection opens makes this
        // desk a client of a remote store, which is what shows the shop list in the date dialog.
        if (client) {
            store.ini().WriteOptionIni("Option.ini", "Login", "local", "0");
            store.ini().WriteOptionIni("Option.ini", "Login", "Service", "1");
        }
        QString error;
        // A connection that fails ends the whole test run, not just this test.
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        // The signed-in user and shop are set before ApplyRights, and the receipt fields match the
        // settings used in the receipt tests.
        main.CurUserNo = 1001;
        main.CurShopNo = 1001;
        main.CurShopName = QStringLiteral("总店");
        main.ReceiptPrinter = QStringLiteral("小票打印机");
        main.ReceiptCopies = 1;
        main.ReceiptRemark1 = QStringLiteral("谢谢惠顾");
        main.ReceiptRemark2 = QStringLiteral("欢迎再来");
        main.ApplyRights();
        // The store folder is main's program folder, so PrintReceipt finds the templates there.
        CopyShippedTemplates(store.folder());

        DataModuleFixture& f = store.store();
        f.exec("INSERT INTO ShopInfo (ShopNo, ShopName) VALUES (1002, '分店')");
        f.exec("INSERT INTO UserInfo (UserNo, UserName) VALUES (1002, '小王')");
        // The user name containing a quote is bound as a parameter; the condition tests then
        // search for it with both "=" and "Like".
        f.exec("INSERT INTO UserInfo (UserNo, UserName) VALUES (1003, :n)", {{"n", "O'Neil"}});
        // The arguments are the kind (1 top-up, 2 deduction), card, amount, time, operator, shop
        // and bill, as the journal comment above lists them.
        f.addMoneyRow(1, "3054211", "500", "2026-12-14 00:00:00", 1001, 1001, "CZ1");
        f.addMoneyRow(1, "3054211", "12.5", "2026-12-10 09:00:00", 1002, 1002, "CZ2");
        f.addMoneyRow(1, "88", "70", "2026-12-13 23:59:59", 1001, 1001, "CZ3");
        f.addMoneyRow(1, "88", "80", "2026-12-15 00:00:00", 1001, 1001, "CZ4");
        // Operator 1009 and shop 1999 have no rows, so CZ5 lists with an empty operator and shop.
        f.addMoneyRow(1, "99", "40", "2026-12-09 15:00:00", 1009, 1999, "CZ5");
        // Cancellations are listed as negative amounts with the type "撤销".
        f.addCancellationRow(1, "3054211", "100", "2026-12-14 23:59:59", 1002, 1002, "ZC1");
        f.addCancellationRow(1, "88", "12.5", "2026-12-11 10:00:00", 1001, 1001, "ZC2");
        f.addMoneyRow(2, "3054211", "30", "2026-12-14 12:00:00", 1002, 1002, "KF1");
        f.addMoneyRow(2, "88", "7.25", "2026-12-12 08:00:00", 1003, 1001, "KF2");
        f.addCancellationRow(2, "3054211", "5", "2026-12-14 13:00:00", 1001, 1001, "ZK1");
    }

    // Both modes share the one page "a9", so a reference taken in one mode still holds after
    // switching to the other.
    TPageRecords& records(bool deduction = false) {
        main.Button(deduction ? "fbtnUnRechargeQuery" : "fbtnRechargeQuery")->click();
        return *qobject_cast<TPageRecords*>(main.Page("a9"));
    }
    TPageCardFlow& journal() {
        main.Button("fbtnCardFlow")->click();
        return *qobject_cast<TPageCardFlow*>(main.Page("a11"));
    }
};

QStringList column(DataGrid* grid, const char* field) {
    QStringList values;
    // Values are read as display text, so amounts come out in the grid's own format, such as
    // "500.00".
    const int c = grid->columnOf(QLatin1String(field));
    for (int row = 0; row < grid->rowCount(); ++row) {
        values << grid->model()->index(row, c).data().toString();
    }
    return values;
}

// Each listed row as "bill amount type operator shop".
QStringList listed(DataGrid* grid) {
    QStringList rows;
    const QStringList bills = column(grid, "Rsn");
    const QStringList amounts = column(grid, "Rvalue");
    const QStringList types = column(grid, "Rtype");
    const QStringList users = column(grid, "UserName");
    const QStringList shops = column(grid, "ShopName");
    // The five columns are walked by the bill column's row count; all of them come from the same
    // grid.
    for (int i = 0; i < bills.size(); ++i) {
        rows << QStringList{bills[i], amounts[i], types[i], users[i], shops[i]}.join(' ');
    }
    return rows;
}

// Drives the date dialog: the start and end as "yyyy-MM-dd HH:mm:ss", and a shop name to pick
// (empty: none).
ModalScript::Step pickRange(const QString& start, const QString& end,
                            const QString& shop = QString()) {
    // Captures by value because the step runs later, once the dialog opens. Each moment is split
    // into a date control and a time control.
    return [=](TModalForm& w) {
        const QDateTime s = QDateTime::fromString(start, "yyyy-MM-dd HH:mm:ss");
        const QDateTime e = QDateTime::fromString(end, "yyyy-MM-dd HH:mm:ss");
        Control<QDateEdit>(w, "dtpSt1")->setDate(s.date());
        Control<QTimeEdit>(w, "dtpSt2")->setTime(s.time());
        Control<QDateEdit>(w, "dtpEd1")->setDate(e.date());
        Control<QTimeEdit>(w, "dtpEd2")->setTime(e.time());
        if (!shop.isEmpty()) {
            auto* shops = Control<QComboBox>(w, "dcbShopNo");
            // findText returns -1 for a name that is not listed, and setCurrentIndex(-1) leaves no
            // shop selected.
            shops->setCurrentIndex(shops->findText(shop));
        }
        Click(w, "SpeedButton1");
    };
}

// Drives the condition dialog: each item added in turn, then confirmed.
ModalScript::Step addConditions(const Items& items) {
    return [=](TModalForm& w) {
        for (const Item& item : items) {
            auto* field = Control<QComboBox>(w, "cboFilter1");
            auto* comparison = Control<QComboBox>(w, "cboFilter2");
            // A one-element item is a connective, so only the comparison box is set. Any other
            // item sets the field and comparison and types the value.
            if (item.size() == 1) {
                comparison->setCurrentText(item[0]);
            } else {
                field->setCurrentText(item[0]);
                comparison->setCurrentText(item[1]);
                Type(w, "edtValue", item[2]);
            }
            Click(w, "btnAdd");
        }
        Click(w, "SpeedButton1");
    };
}

QJsonObject readXls(const QString& path) {
    QProcess p;
    // Waits up to 300000 ms, which is five minutes. On a timeout or a non-zero exit it logs stderr
    // and returns an empty object, so the caller fails on the missing rows.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(XLS_DUMP), path});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        qWarning().noquote() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

bool contains(const QString& haystack, const QString& needle) {
    // Matches through Kc in the same way as the receipt tests' checks on the PDF text.
    return haystack.contains(Kc(needle));
}

const QString refusal = QStringLiteral("设置的过滤条件不对!");

} // namespace

class TestRecordsPages : public QObject {
    Q_OBJECT

private slots:
    // Clock::Fix({}) in cleanup releases the fixed time after each test.
    void init() { Clock::Fix(workstationTime); }
    void cleanup() { Clock::Fix({}); }

    // AddBackendRows supplies the backend column. The tests that need other columns add one row
    // per backend themselves.
    void entryListsTodayOnly_data() { AddBackendRows(); }
    void entryListsTodayOnly();
    void dateRange_data();
    void dateRange();
    void dateDialogShopsAndCancel_data() { AddBackendRows(); }
    void dateDialogShopsAndCancel();
    void conditions_data();
    void conditions();
    void conditionDialog();
    void totalsReceipt_data() { AddBackendRows(); }
    void totalsReceipt();
    void totalsReceiptOffOrFailing_data() { AddBackendRows(); }
    void totalsReceiptOffOrFailing();
    void exportReadBack_data() { AddBackendRows(); }
    void exportReadBack();
    void refusedStatementLeavesThePageUsable_data() { AddBackendRows(); }
    void refusedStatementLeavesThePageUsable();
    void cardJournal_data();
    void cardJournal();
};

void TestRecordsPages::entryListsTodayOnly() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;

    TPageRecords& page = desk.records();
    QCOMPARE(desk.main.CurrentPageName(), QString("a9"));
    // lblTishi names the mode. lblPrintdate stays hidden until a date range is chosen.
    QCOMPARE(desk.main.lblTishi->text(), QString(">>充值记录查询"));
    QVERIFY(page.lblPrintdate->isHidden());
    DataGrid* grid = page.DBGridEh2;
    QCOMPARE(grid->columnTitle(grid->columnOf(u"Rvalue")), QString("充值金额"));
    QCOMPARE(grid->columnTitle(grid->columnOf(u"Rdate")), QString("充值日期"));
    // The day's first and last seconds are in; the seconds around them are out.
    QCOMPARE(listed(grid),
             (QStringList{"CZ1 500.00 充值 管理员 总店", "ZC1 -100.00 撤销 小王 分店"}));
    // The footer is 500 − 100 = 400 and is shown without decimals, unlike the rows.
    QCOMPARE(grid->footerText(u"Rvalue"), QString("400"));
    QCOMPARE(grid->footerText(u"CardNo"), QString("合计"));

    // A range chosen, then the other mode: the label hides again, the list is today's deductions.
    {
        ModalScript script;
        script.then(pickRange("2026-12-01 00:00:00", "2026-12-31 23:59:59"));
        page.ToolButton31->click();
    }
    QVERIFY(!page.lblPrintdate->isHidden());
    // Switching modes lists today's deductions and hides the label again, even though a range was
    // chosen in the other mode.
    desk.records(true);
    QCOMPARE(desk.main.lblTishi->text(), QString(">>扣费记录查询"));
    QVERIFY(page.lblPrintdate->isHidden());
    QCOMPARE(grid->columnTitle(grid->columnOf(u"Rvalue")), QString("扣费金额"));
    // The date column keeps the title "充值日期" in deduction mode.
    QCOMPARE(grid->columnTitle(grid->columnOf(u"Rdate")), QString("充值日期"));
    QCOMPARE(listed(grid), (QStringList{"KF1 30.00 扣费 小王 分店", "ZK1 -5.00 撤销 管理员 总店"}));
    // KF1 30 less ZK1 5 gives 25.
    QCOMPARE(grid->footerText(u"Rvalue"), QString("25"));
    // The recorded range stays when the page is entered again.
    QCOMPARE(desk.main.RecordsStartText, QString("2026-12-01 00:00:00"));
    QCOMPARE(messages.texts(), QStringList());
}

void TestRecordsPages::dateRange_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("deduction");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("footer");
    // Each case gives a name, the mode, the start and end, the expected rows in date order and the
    // footer.
    const QList<std::tuple<const char*, bool, const char*, const char*, QStringList, const char*>>
        cases = {
            {"whole month",
             false,
             "2026-12-01 00:00:00",
             "2026-12-31 23:59:59",
             {"CZ5 40.00 充值", "CZ2 12.50 充值 小王 分店", "ZC2 -12.50 撤销 管理员 总店",
              "CZ3 70.00 充值 管理员 总店", "CZ1 500.00 充值 管理员 总店",
              "ZC1 -100.00 撤销 小王 分店", "CZ4 80.00 充值 管理员 总店"},
             "590"},
            // An end at a whole second takes that second and nothing after it.
            {"ends on a second",
             false,
             "2026-12-13 23:59:59",
             "2026-12-14 23:59:58",
             {"CZ3 70.00 充值 管理员 总店", "CZ1 500.00 充值 管理员 总店"},
             "570"},
            {"picked times",
             false,
             "2026-12-14 00:00:01",
             "2026-12-15 00:00:00",
             {"ZC1 -100.00 撤销 小王 分店", "CZ4 80.00 充值 管理员 总店"},
             "-20"},
            {"nothing happened", false, "2026-11-01 00:00:00", "2026-11-30 23:59:59", {}, "0"},
            {"end before start", false, "2026-12-14 23:59:59", "2026-12-14 00:00:00", {}, "0"},
            // Each deduction names its operator, as on entry.
            {"deductions",
             true,
             "2026-12-12 00:00:00",
             "2026-12-14 23:59:59",
             {"KF2 7.25 扣费 O'Neil 总店", "KF1 30.00 扣费 小王 分店",
              "ZK1 -5.00 撤销 管理员 总店"},
             "32.25"},
        };
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const auto& [name, deduction, start, end, rows, footer] : cases) {
            QTest::addRow("%s, %s", backend, name)
                << QString(backend) << deduction << QString(start) << QString(end) << rows
                << QString(footer);
        }
    }
}

// Rows whose operator or shop is gone are listed with both empty, and counted.
void TestRecordsPages::dateRange() {
    QFETCH(bool, deduction);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, rows);
    QFETCH(QString, footer);
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageRecords& page = desk.records(deduction);
    {
        ModalScript script;
        script.then(pickRange(start, end));
        page.ToolButton31->click();
        // opened() names each dialog the script served, so this also shows the button opened the
        // date dialog and nothing else.
        QCOMPARE(script.opened(), QStringList{"frmKoufeiRiQiQueryFind"});
    }
    QCOMPARE(messages.texts(), QStringList());
    QStringList got = listed(page.DBGridEh2);
    // Rows whose operator and shop are gone end in spaces, which are trimmed before comparing.
    for (QString& row : got) {
        row = row.trimmed();
    }
    QCOMPARE(got, rows);
    QCOMPARE(page.DBGridEh2->footerText(u"Rvalue"), footer);
    QVERIFY(!page.lblPrintdate->isHidden());
    // The label repeats the chosen range as typed, after three leading spaces.
    QCOMPARE(page.lblPrintdate->text(), "   日期时间: " + start + " --> " + end);
    // The range is kept on the main window, which is why it outlives a change of page.
    QCOMPARE(desk.main.RecordsStartText, start);
    QCOMPARE(desk.main.RecordsEndText, end);
}

// The shop list is offered only to a client of a remote store; a shop narrows the listing.
// Cancelling changes nothing.
void TestRecordsPages::dateDialogShopsAndCancel() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    // A new Desk for each mode, so the client settings are written before the connection opens.
    for (bool client : {false, true}) {
        Desk desk(backend, client);
        MessageRecorder messages;
        TPageRecords& page = desk.records();
        // Starts true so that a script step that never runs fails the comparison in the non-client
        // case.
        bool shopShown = true;
        QStringList shops;
        QString startTime, endTime, startDate;
        {
            ModalScript script;
            script.then([&](TModalForm& w) {
                auto* list = Control<QComboBox>(w, "dcbShopNo");
                shopShown = !list->isHidden() && !Control<QLabel>(w, "lblShop")->isHidden();
                for (int i = 0; i < list->count(); ++i) {
                    shops << list->itemText(i);
                }
                // These reads happen before pickRange changes the controls, so they see the
                // dialog's defaults: today, from 00:00:00 to 23:59:59.
                startDate = Control<QDateEdit>(w, "dtpSt1")->date().toString("yyyy-MM-dd");
                startTime = Control<QTimeEdit>(w, "dtpSt2")->time().toString("HH:mm:ss");
                endTime = Control<QTimeEdit>(w, "dtpEd2")->time().toString("HH:mm:ss");
                // The shop "分店" is picked in both modes. Only a client's listing is narrowed by
                // it, to CZ2 and ZC1; otherwise the whole month is listed.
                pickRange("2026-12-01 00:00:00", "2026-12-31 23:59:59", "分店")(w);
            });
            page.ToolButton31->click();
        }
        QCOMPARE(shopShown, client);
        QCOMPARE(shops, (QStringList{"总店", "分店"}));
        QCOMPARE(startDate, QString("2026-12-14"));
        QCOMPARE(startTime, QString("00:00:00"));
        QCOMPARE(endTime, QString("23:59:59"));
        const QStringList bills = column(page.DBGridEh2, "Rsn");
        const QStringList expected =
            client ? QStringList{"CZ2", "ZC1"}
                   : QStringList{"CZ5", "CZ2", "ZC2", "CZ3", "CZ1", "ZC1", "CZ4"};
        QCOMPARE(bills, expected);

        // Cancelled: the list, the label and the recorded range stay.
        const QString label = page.lblPrintdate->text();
        {
            ModalScript script;
            // SpeedButton2 closes the dialog without a range.
            script.then([](TModalForm& w) { Click(w, "SpeedButton2"); });
            page.ToolButton31->click();
        }
        QCOMPARE(column(page.DBGridEh2, "Rsn"), bills);
        QCOMPARE(page.lblPrintdate->text(), label);
        // The end still holds the range confirmed before the cancel.
        QCOMPARE(desk.main.RecordsEndText, QString("2026-12-31 23:59:59"));
        QCOMPARE(messages.texts(), QStringList());
    }
}

void TestRecordsPages::conditions_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("deduction");
    QTest::addColumn<Items>("items");
    // The sentinel {"refused"} stands for the refusal message together with an empty list.
    QTest::addColumn<QStringList>("bills"); // {"refused"}: the message and an empty list
    const QStringList refused{"refused"};
    const QList<std::tuple<const char*, bool, Items, QStringList>> cases = {
        {"card exact", false, {{"卡号", "=", "3054211"}}, {"CZ2", "CZ1", "ZC1"}},
        {"card part is no card", false, {{"卡号", "=", "3054"}}, {}},
        {"card like", false, {{"卡号", "Like", "3054"}}, {"CZ2", "CZ1", "ZC1"}},
        // An Or never brings in the other kind's rows.
        {"or stays in the kind",
         false,
         {{"卡号", "=", "3054211"}, {"Or"}, {"卡号", "=", "88"}},
         {"CZ2", "ZC2", "CZ3", "CZ1", "ZC1", "CZ4"}},
        {"or in deductions",
         true,
         {{"卡号", "=", "3054211"}, {"Or"}, {"卡号", "=", "88"}},
         {"KF2", "KF1", "ZK1"}},
        {"and", false, {{"卡号", "=", "3054211"}, {"And"}, {"金额", ">=", "100"}}, {"CZ1"}},
        // AND binds before OR: CZ1 or (88 and 70), not (CZ1 or 88) and 70.
        {"and before or",
         false,
         {{"单号", "=", "CZ1"}, {"Or"}, {"卡号", "=", "88"}, {"And"}, {"金额", "=", "70"}},
         {"CZ3", "CZ1"}},
        // Cancellations are listed negative and compared so.
        {"negative amount", false, {{"金额", "=", "-12.5"}}, {"ZC2"}},
        {"amount", false, {{"金额", "=", "12.50"}}, {"CZ2"}},
        {"amount at most", false, {{"金额", "<=", "12.5"}}, {"CZ2", "ZC2", "ZC1"}},
        {"amount like its shown text", false, {{"金额", "Like", "2.50"}}, {"CZ2", "ZC2"}},
        {"amount like a sign", false, {{"金额", "Like", "-"}}, {"ZC2", "ZC1"}},
        {"amount no number", false, {{"金额", "<=", "abc"}}, refused},
        {"amount empty", false, {{"金额", "=", ""}}, refused},
        {"amount with a comma", false, {{"金额", "=", "1,000"}}, refused},
        {"date from", false, {{"日期", ">=", "2026-12-14"}}, {"CZ1", "ZC1", "CZ4"}},
        {"date until a second",
         false,
         {{"日期", "<=", "2026/12/13 23:59:59"}},
         {"CZ5", "CZ2", "ZC2", "CZ3"}},
        {"date equal", false, {{"日期", "=", "2026-12-14 23:59:59"}}, {"ZC1"}},
        {"date like its shown text", false, {{"日期", "Like", "12-14 "}}, {"CZ1", "ZC1"}},
        {"date no day", false, {{"日期", "=", "2026-12-32"}}, refused},
        {"date no date", false, {{"日期", ">=", "yesterday"}}, refused},
        {"shop like", false, {{"店名", "Like", "总"}}, {"ZC2", "CZ3", "CZ1", "CZ4"}},
        {"operator", false, {{"操作员", "=", "管理员"}}, {"ZC2", "CZ3", "CZ1", "CZ4"}},
        // Each deduction names its operator, so an operator finds his own deductions.
        {"operator of deductions", true, {{"操作员", "=", "小王"}}, {"KF1"}},
        {"quote in the value", true, {{"操作员", "=", "O'Neil"}}, {"KF2"}},
        {"quote like", true, {{"操作员", "Like", "o'ne"}}, {"KF2"}},
        {"bill like any case", false, {{"单号", "Like", "zc"}}, {"ZC2", "ZC1"}},
        {"wildcards keep their meaning", false, {{"单号", "Like", "C_1"}}, {"CZ1"}},
        {"percent", false, {{"单号", "Like", "Z%2"}}, {"CZ2", "ZC2"}},
        {"text at most", false, {{"单号", "<=", "CZ2"}}, {"CZ2", "CZ1"}},
        {"no connective", false, {{"卡号", "=", "88"}, {"金额", "=", "70"}}, refused},
        {"begins with a connective", false, {{"And"}, {"卡号", "=", "88"}}, refused},
        {"ends with a connective", false, {{"卡号", "=", "88"}, {"Or"}}, refused},
        {"two connectives",
         false,
         {{"卡号", "=", "88"}, {"Or"}, {"And"}, {"卡号", "=", "88"}},
         refused},
        {"connective alone", false, {{"Or"}}, refused},
    };
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const auto& [name, deduction, items, bills] : cases) {
            QTest::addRow("%s, %s", backend, name)
                << QString(backend) << deduction << items << bills;
        }
    }
}

// The same rows on both backends; a list that is not valid, or a value that does not read,
// leaves the list empty with the message. The date range stays as it was.
void TestRecordsPages::conditions() {
    QFETCH(bool, deduction);
    QFETCH(Items, items);
    QFETCH(QStringList, bills);
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageRecords& page = desk.records(deduction);
    // Entering the page lists today first, so an empty grid afterwards comes from the conditions.
    QVERIFY(page.DBGridEh2->rowCount() > 0);
    {
        ModalScript script;
        script.then(addConditions(items));
        page.ToolButton11->click();
        QCOMPARE(script.opened(), QStringList{"frmLiuShuiFind"});
    }
    if (bills == QStringList{"refused"}) {
        QCOMPARE(messages.texts(), QStringList{refusal});
        QCOMPARE(messages.last().caption, QString("错误"));
        QCOMPARE(messages.last().icon, MessageIcon::Error);
        QCOMPARE(page.DBGridEh2->rowCount(), 0);
        // On refusal the listing's query is left closed, not merely emptied.
        QVERIFY(!desk.main.dmm->aqyRecharge->isOpen());
    } else {
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(column(page.DBGridEh2, "Rsn"), bills);
    }
    // Conditions never set a range, so the label stays hidden and the recorded start stays empty.
    QVERIFY(page.lblPrintdate->isHidden());
    QCOMPARE(desk.main.RecordsStartText, QString());
}

// The dialog: connectives take no value, the memo shows each item, "清除" empties the list and
// "取消(&C)" hands back nothing.
void TestRecordsPages::conditionDialog() {
    TfrmLiuShuiFind find;
    QCOMPARE(find.windowTitle(), QString("查找"));
    QCOMPARE(find.cboFilter1->currentText(), QString("卡号"));
    QCOMPARE(find.cboFilter2->currentText(), QString("="));
    QStringList fields;
    for (int i = 0; i < find.cboFilter1->count(); ++i) {
        fields << find.cboFilter1->itemText(i);
    }
    QCOMPARE(fields, (QStringList{"卡号", "金额", "单号", "日期", "店名", "操作员"}));

    find.edtValue->setText("3054211");
    find.btnAdd->click();
    find.edtValue->setText("x");
    // Picking a connective in the comparison box clears the value, locks it and changes its
    // background.
    find.cboFilter2->setCurrentText("And");
    QVERIFY(find.edtValue->isReadOnly());
    QCOMPARE(find.edtValue->text(), QString());
    QVERIFY(find.edtValue->palette().color(QPalette::Base) != QPalette().color(QPalette::Base));
    find.btnAdd->click();
    find.cboFilter1->setCurrentText("金额");
    find.cboFilter2->setCurrentText("Like");
    // Returning to a comparison makes the value editable again with the default background.
    QVERIFY(!find.edtValue->isReadOnly());
    QCOMPARE(find.edtValue->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
    find.edtValue->setText("5'");
    find.btnAdd->click();
    // The memo shows each value in quotes, with a "Like" value between % signs. The quote in "5'"
    // is shown as typed.
    QCOMPARE(find.meoFilter->toPlainText(), QString("卡号 = '3054211'\n And \n金额 Like '%5'%'"));

    find.SpeedButton1->click();
    // The stored item keeps the raw value, quote included, and ResultText records the confirm.
    QCOMPARE(find.ConditionItems.size(), 3);
    QCOMPARE(find.ConditionItems[2].value, QString("5'"));
    QCOMPARE(find.ResultText, QString("OK"));

    TfrmLiuShuiFind cleared;
    cleared.edtValue->setText("1");
    cleared.btnAdd->click();
    // btnClear empties both the memo and the items that a confirm hands back.
    cleared.btnClear->click();
    QCOMPARE(cleared.meoFilter->toPlainText(), QString());
    cleared.SpeedButton1->click();
    QVERIFY(cleared.ConditionItems.isEmpty());

    TfrmLiuShuiFind cancelled;
    cancelled.edtValue->setText("1");
    cancelled.btnAdd->click();
    // Cancelling hands back no items, even after one was added.
    cancelled.SpeedButton2->click();
    QVERIFY(cancelled.ConditionItems.isEmpty());
}

// "打印总计": nothing before a range is chosen; the four sums of the range over every shop,
// whatever shop narrowed the list, 0.00 where nothing happened.
void TestRecordsPages::totalsReceipt() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    // A client desk, so that the shop picked below narrows the list while the totals still cover
    // every shop.
    Desk desk(backend, true);
    MessageRecorder messages;
    TPageRecords& page = desk.records();
    // With no range chosen, the button neither prints nor shows a message.
    page.ToolButton34->click();
    QCOMPARE(desk.receipts.count(), 0);
    QCOMPARE(messages.texts(), QStringList());

    {
        ModalScript script;
        script.then(pickRange("2026-12-01 00:00:00", "2026-12-14 23:59:59", "分店"));
        page.ToolButton31->click();
    }
    QCOMPARE(column(page.DBGridEh2, "Rsn"), (QStringList{"CZ2", "ZC1"}));
    page.ToolButton34->click();
    QCOMPARE(messages.texts(), QStringList{"打印成功!"});
    QCOMPARE(messages.last().caption, QString("提示"));
    QCOMPARE(messages.last().icon, MessageIcon::Information);
    QCOMPARE(desk.receipts.count(), 1);
    QCOMPARE(desk.receipts.printerNames(), QStringList{"小票打印机"});
    // Top-ups 500 + 12.5 + 70 + 40, cancelled 100 + 12.5; deductions 30 + 7.25, cancelled 5.
    const QString receipt = desk.receipts.text(1);
    const QList<QPair<QString, QString>> lines = {{"充值：", "622.50"},
                                                  {"撤消充值：", "112.50"},
                                                  {"充值合计：", "510.00"},
                                                  {"扣费：", "37.25"},
                                                  {"撤消扣费：", "5.00"},
                                                  {"扣费合计：", "32.25"},
                                                  {"开始：", "2026-12-01 00:00:00"},
                                                  {"结束：", "2026-12-14 23:59:59"}};
    for (const auto& [label, value] : lines) {
        // Both the label and the value are escaped, and any whitespace may lie between them.
        QVERIFY2(QRegularExpression(QRegularExpression::escape(Kc(label)) + "\\s*" +
                                    QRegularExpression::escape(value))
                     .match(receipt)
                     .hasMatch(),
                 qPrintable(label + value + " in:\n" + receipt));
    }
    for (const char* text : {"总店", "谢谢惠顾", "欢迎再来"}) {
        QVERIFY2(contains(receipt, text), qPrintable(receipt));
    }

    // A range in which nothing happened prints six zeros.
    messages.clear();
    {
        ModalScript script;
        script.then(pickRange("2026-11-01 00:00:00", "2026-11-30 23:59:59"));
        page.ToolButton31->click();
    }
    page.ToolButton34->click();
    QCOMPARE(messages.texts(), QStringList{"打印成功!"});
    const QString empty = desk.receipts.text(2);
    // Six sums, each 0.00. The times use colons, so they add no further "0.00".
    QCOMPARE(empty.count("0.00"), 6);
    QVERIFY2(contains(empty, "2026-11-30 23:59:59"), qPrintable(empty));
}

// Printing off: the sums are read and nothing is shown. A missing template or a printer that
// fails shows the error's own text and never "打印成功!".
void TestRecordsPages::totalsReceiptOffOrFailing() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageRecords& page = desk.records();
    {
        ModalScript script;
        script.then(pickRange("2026-12-01 00:00:00", "2026-12-31 23:59:59"));
        page.ToolButton31->click();
    }
    // Both "off" values read the sums but show no message and produce no file.
    for (const char* off : {"", "不打印"}) {
        desk.main.ReceiptPrinter = QString::fromUtf8(off);
        page.ToolButton34->click();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(desk.receipts.count(), 0);
    }

    desk.main.ReceiptPrinter = QStringLiteral("小票打印机");
    QVERIFY(QFile::remove(QDir(desk.store.folder()).filePath("TodaySum.rmf")));
    page.ToolButton34->click();
    QCOMPARE(messages.entries().size(), 1);
    // The missing file surfaces as the error's own plain text, naming TodaySum.rmf.
    QVERIFY(messages.last().plainMessage);
    QVERIFY2(messages.lastText().contains("TodaySum.rmf"), qPrintable(messages.lastText()));
    QCOMPARE(desk.receipts.count(), 0);

    messages.clear();
    CopyShippedTemplates(desk.store.folder());
    // The previous opener is put back right after the click, before any check, so a failing
    // comparison cannot leave the throwing opener installed.
    const ReceiptDeviceOpener previous = SetReceiptDeviceOpener(
        [](const QString&) -> ReceiptDevice { throw AppError(QStringLiteral("打印机脱机")); });
    page.ToolButton34->click();
    SetReceiptDeviceOpener(previous);
    QCOMPARE(messages.texts(), QStringList{"打印机脱机"});
    QVERIFY(messages.last().plainMessage);
}

// "  导出  " writes every listed row to the chosen name + ".xls"; no name, no file.
void TestRecordsPages::exportReadBack() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageRecords& page = desk.records();
    QTemporaryDir dir;
    QString chosen;
    // The hook stands in for the save dialog and returns whatever `chosen` holds at the time of
    // the click. The first click gets an empty name.
    const SaveFileHook previous = SetSaveFileHook([&] { return chosen; });
    page.ToolButton8->click();
    QCOMPARE(QDir(dir.path()).count(), 2u); // . and ..
    // Given without an extension; ".xls" is added by the export.
    chosen = dir.filePath("x");
    page.ToolButton8->click();
    SetSaveFileHook(previous);
    QVERIFY(QFile::exists(dir.filePath("x.xls")));
    const QJsonArray rows =
        readXls(dir.filePath("x.xls"))["sheets"].toArray().at(0).toObject()["rows"].toArray();
    // A header row plus today's two rows, CZ1 and ZC1.
    QCOMPARE(rows.size(), 3);
    QStringList titles;
    for (const QJsonValue& cell : rows.at(0).toArray()) {
        // Each cell reads back as a [type, text] pair, and index 1 is the text.
        titles << cell.toArray().at(1).toString();
    }
    const QStringList expectedTitles = {"卡号",   "充值金额", "充值日期", "单号",
                                        "操作员", "店名",     "类型",     "备注"};
    QCOMPARE(titles, expectedTitles);
    const QJsonArray first = rows.at(1).toArray();
    QCOMPARE(first.at(0).toArray().at(1).toString(), QString("3054211"));
    // The amount is written as a number cell, not as text.
    QCOMPARE(first.at(1).toArray().at(0).toString(), QString("number"));
    QCOMPARE(first.at(1).toArray().at(1).toString().toDouble(), 500.0);
    QCOMPARE(rows.at(2).toArray().at(1).toArray().at(1).toString().toDouble(), -100.0);
    QCOMPARE(rows.at(2).toArray().at(6).toArray().at(1).toString(), QString("撤销"));
    QCOMPARE(messages.texts(), QStringList());

    // "打印1": the grid pack's preview of the listed rows, 2 mm margins.
    int pages = 0;
    QMarginsF margins;
    // QTRY_VERIFY retries until the preview has laid out pages. If it fails, it returns from this
    // lambda only.
    const GridPreviewHook old = SetGridPreviewHook([&](QPrintPreviewDialog& dialog) {
        dialog.show();
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        QTRY_VERIFY(preview->pageCount() > 0);
        pages = preview->pageCount();
        margins = dialog.printer()->pageLayout().margins(QPageLayout::Millimeter);
        dialog.close();
    });
    page.ToolButton10->click();
    // The hook is put back before the checks, for the same reason as the receipt opener.
    SetGridPreviewHook(old);
    QCOMPARE(pages, 1);
    QCOMPARE(margins, QMarginsF(2, 2, 2, 2));
}

// A statement that the store refuses leaves the list empty with the message; the page stays
// usable.
void TestRecordsPages::refusedStatementLeavesThePageUsable() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    MessageRecorder messages;
    TPageRecords& page = desk.records();
    // With UserInfo renamed, the listing statement no longer runs, so both the range pick and the
    // condition search are refused.
    desk.store.exec("ALTER TABLE UserInfo RENAME TO UserInfoGone");
    {
        ModalScript script;
        script.then(pickRange("2026-12-01 00:00:00", "2026-12-31 23:59:59"));
        page.ToolButton31->click();
    }
    {
        ModalScript script;
        script.then(addConditions({{"卡号", "=", "88"}}));
        page.ToolButton11->click();
    }
    QCOMPARE(messages.texts(), (QStringList{refusal, refusal}));
    QCOMPARE(page.DBGridEh2->rowCount(), 0);
    // The chosen range survives the refusal, so the label stays shown.
    QVERIFY(!page.lblPrintdate->isHidden());

    messages.clear();
    desk.store.exec("ALTER TABLE UserInfoGone RENAME TO UserInfo");
    {
        ModalScript script;
        script.then(addConditions({{"卡号", "=", "88"}}));
        page.ToolButton11->click();
    }
    QCOMPARE(messages.texts(), QStringList());
    // The restored table works again: the card 88 top-ups in date order, without KF2, which is a
    // deduction.
    QCOMPARE(column(page.DBGridEh2, "Rsn"), (QStringList{"ZC2", "CZ3", "CZ4"}));
}

void TestRecordsPages::cardJournal_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("retired");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("messages");
    const QString none = QStringLiteral("没有找到此卡相关信息!");
    const QString old = QStringLiteral("次卡已经作废，可能是以前更换的旧卡，请找管理处进行核对!");
    // Each case gives the typed text, whether the card is retired, the rows in date order and the
    // expected messages in order.
    const QList<std::tuple<const char*, const char*, bool, QStringList, QStringList>> cases = {
        {"rows",
         " 3054211 ",
         false,
         {"CZ2 充值 12.50", "CZ1 充值 500.00", "KF1 扣费 -30.00", "ZK1 撤销扣费 5.00",
          "ZC1 撤销充值 -100.00"},
         {}},
        {"no rows", "4040", false, {}, {none}},
        {"retired with rows",
         "88",
         true,
         {"ZC2 撤销充值 -12.50", "KF2 扣费 -7.25", "CZ3 充值 70.00", "CZ4 充值 80.00"},
         {old}},
        {"retired without rows", "4040", true, {}, {none, old}},
        {"empty box", "  ", false, {}, {}},
    };
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const auto& [name, typed, retired, rows, messages] : cases) {
            QTest::addRow("%s, %s", backend, name)
                << QString(backend) << QString(typed) << retired << rows << messages;
        }
    }
}

// One card's journal, ordered by date, its footer the card's balance; then the messages in order.
void TestRecordsPages::cardJournal() {
    QFETCH(QString, typed);
    QFETCH(bool, retired);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, messages);
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    DataModuleFixture& f = desk.store.store();
    // A kind-3 row of amount 0 with the bill "None". It is left out of the comparison below but is
    // part of the card's journal.
    f.addMoneyRow(3, "3054211", "0", "2026-12-01 00:00:00", 0, 0, "None"); // a carried balance
    if (retired) {
        // The card is stored trimmed, just as the page trims what was typed.
        f.exec("INSERT INTO BlackList (CardNo, ModifyState) VALUES (:c, 'N')",
               {{"c", typed.trimmed()}});
    }
    MessageRecorder recorded;
    TPageCardFlow& page = desk.journal();
    QCOMPARE(page.DBGridEh3->rowCount(), 0);
    page.edtLiushuizhangNo->setText(typed);
    page.SpeedButton16->click();
    QCOMPARE(recorded.texts(), messages);
    for (const MessageRecorder::Entry& e : recorded.entries()) {
        QCOMPARE(e.caption, QString("错误"));
        QCOMPARE(e.icon, MessageIcon::Error);
    }
    DataGrid* grid = page.DBGridEh3;
    QStringList got;
    const QStringList bills = column(grid, "Rsn");
    const QStringList types = column(grid, "type1");
    const QStringList amounts = column(grid, "Rvalue");
    for (int i = 0; i < bills.size(); ++i) {
        if (bills[i] != "None") {
            got << bills[i] + " " + types[i] + " " + amounts[i];
        }
    }
    QCOMPARE(got, rows);
    if (!rows.isEmpty()) {
        const std::optional<Money> balance = desk.main.dmm->Balance(typed.trimmed());
        QVERIFY(balance);
        // The footer may lack decimals, as the records footer does, so it is parsed and shown to
        // two places before being compared with the stored balance.
        QCOMPARE(Decimal::parse(grid->footerText(u"Rvalue"))->toFixedText(2), balance->toString());
        QCOMPARE(grid->footerText(u"Rdate"), QString("总计"));
    }
}

QTEST_MAIN(TestRecordsPages)
#include "test_records_pages.moc"
