// The data-maintenance page (a13) through its named controls: the code, the question, each action
// as one unit with its log row, failures that change nothing, and a busy store that gives a
// message instead of waiting.
#include "Clock.h"
#include "DataMaintenance.h"
#include "MessageRecorder.h"
#include "StoreFixture.h"
#include "TPageDataMaintenance.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using Action = DataMaintenance::Action;

namespace {

// Clock::Fix sets this time before every test; each action's log row must carry it, while the log
// rows from fill carry earlier times.
const QDateTime workstationTime(QDate(2026, 12, 31), QTime(18, 30, 0));
// Written into the settings file by Desk; a box holding anything else, a trailing space included,
// is refused.
const QString code = QStringLiteral("7421");

// The nine tables every snapshot compares; Applog is among them, so a log row left by a failed
// action would show.
const QStringList tables = {"CardInfo",   "ctLevel",    "RechargeRecords",
                            "UnRecharge", "Jifentable", "SaleTable",
                            "LipinTable", "Applog",     "BillSerial"};

// Every row of a table as text, in a fixed order.
QStringList rowsOf(QSqlDatabase db, const QString& table) {
    // Each row becomes its values joined with '|', nulls as "null", and the list is sorted so two
    // snapshots compare equal whatever order the backend returns rows in.
    QStringList rows;
    QSqlQuery q = ExecStatement(db, "SELECT * FROM " + table);
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i) {
            values << (q.isNull(i) ? QString("null") : StoreText(q.value(i)));
        }
        rows << values.join('|');
    }
    // finish ends the read before returning, so no open result is left on the checking connection.
    q.finish();
    rows.sort();
    return rows;
}

using Snapshot = QMap<QString, QStringList>;

Snapshot snapshot(QSqlDatabase db) {
    // One entry per table in tables, keyed by table name.
    Snapshot s;
    for (const QString& t : tables) {
        s.insert(t, rowsOf(db, t));
    }
    return s;
}

// The main window signed in as 1001, on a fresh store, with the maintenance code set to 7421 in
// the computer's settings.
struct Desk {
    // settingsDir is constructed first and destroyed last, so the settings file outlives main;
    // main itself is constructed before the body writes the file and sets PARVANE_SETTINGS.
    QTemporaryDir settingsDir;
    StoreFixture store;
    TfrmMain main;

    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        // The file holds only the maintenance code; PARVANE_SETTINGS points the program at it, and
        // ~Desk removes the variable so it does not reach the next test.
        const QString path = settingsDir.filePath("parvane.ini");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            qFatal("cannot write the settings");
        }
        file.write("[Parvane]\r\nMaintenanceCode=" + code.toLatin1() + "\r\n");
        file.close();
        qputenv("PARVANE_SETTINGS", QFile::encodeName(path));

        // The program's connection opens with the fixture's key; a failure ends the whole run
        // through qFatal.
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        // The user number is set before ApplyRights, so the rights applied are those of 1001, the
        // user the expected log rows carry.
        main.CurUserNo = 1001;
        main.ApplyRights();
        main.CurShopNo = 1001;
        main.CardinfoSql = Tdmm::CardinfoSql();
    }
    ~Desk() { qunsetenv("PARVANE_SETTINGS"); }

    DataModuleFixture& f() { return store.store(); }
    // A separate checking connection reads the tables, apart from the program's own connection.
    QSqlDatabase db() { return store.checker(); }
    TPageDataMaintenance* page() {
        // Clicking the feature button shows page a13 and returns it; clicking again while it is
        // shown clears the typed codes, as the first test checks.
        main.FeatureClick("fbtnDataMaintenance", "数据维护");
        return qobject_cast<TPageDataMaintenance*>(main.Page("a13"));
    }
};

// Two members with rows in every journal, ticket and gift lines, log rows and drawn bill serials.
void fill(Desk& d) {
    // Gives every table in tables at least one row: two cards, two top-ups, a deduction, two
    // cancellations, two points rows, a sale line, a gift line and two log rows by users 1001 and
    // 1002.
    DataModuleFixture& f = d.f();
    f.addCard("1001001", "张三");
    f.addCard("2002", "李四");
    f.addTopUp("1001001", "100", "CZ1001000001");
    f.addDeduction("1001001", "30", "KF1001000001");
    f.addCancellation(2, "1001001", "10", "ZK1001000001");
    f.addTopUp("2002", "20.50", "CZ1001000002");
    f.addCancellation(1, "2002", "20.50", "ZC1001000001");
    f.addPoints(1, "1001001", "30", "KF1001000001");
    f.addPoints(3, "1001001", "5");
    f.exec("INSERT INTO SaleTable (Mid, Barcode, Goodsname, Qty, Price, Employee, Ticheng) "
           "VALUES ('{X}', '690', '洗发', 1, 30, '小王', 3)");
    f.exec("INSERT INTO LipinTable (mid, barcode, GoodsName, Qty, Price) "
           "VALUES ('无单号', '700', '毛巾', 1, 5)");
    f.exec("INSERT INTO Applog (logDate, UserNo, Remark) VALUES "
           "('2026-12-30 09:00:00', 1001, '登陆系统')");
    f.exec("INSERT INTO Applog (logDate, UserNo, Remark) VALUES "
           "('2026-12-30 10:00:00', 1002, '充值')");
    // One serial of each kind is drawn here, so after any action the next draw for each must be
    // "000002".
    for (const char* kind : {"CZ", "KF", "ZC", "ZK"}) {
        d.main.dmm->NextSerialNo(kind);
    }
}

QLineEdit* codeBoxOf(TPageDataMaintenance* page, Action action) {
    // Each action has its own code box; a value outside the four gives nullptr.
    switch (action) {
    case Action::YearEnd:
        return page->edtAskcode;
    case Action::EmptyLog:
        return page->edtaskcodelog;
    case Action::EmptyMoneyJournal:
        return page->edtaskCodeCZ;
    case Action::EmptyPointsAndSales:
        return page->edtaskCodeJf;
    }
    return nullptr;
}

QPushButton* buttonOf(TPageDataMaintenance* page, Action action) {
    // The button paired with each action's code box.
    switch (action) {
    case Action::YearEnd:
        return page->SpeedButton14;
    case Action::EmptyLog:
        return page->SpeedButton25;
    case Action::EmptyMoneyJournal:
        return page->SpeedButton33;
    case Action::EmptyPointsAndSales:
        return page->SpeedButton34;
    }
    return nullptr;
}

struct ActionCase {
    // remark is the text of the action's log row and success the message shown; they differ, as
    // the remark lacks the trailing "!".
    const char* name;
    Action action;
    const char* question;
    const char* success;
    const char* remark;
    QStringList emptied; // tables left without the rows they had
};

// Year-end lists RechargeRecords and UnRecharge though it keeps one carried row per card in
// RechargeRecords; the action test checks emptiness only for the other three actions.
const QList<ActionCase> actionCases = {
    {"year-end",
     Action::YearEnd,
     "你确定要删除数据？",
     "删除所有数据并结存成功!",
     "删除所有数据并结存成功",
     {"RechargeRecords", "UnRecharge"}},
    {"log",
     Action::EmptyLog,
     "你确定要删除日志吗？",
     "删除日志成功!",
     "删除所有日志数据",
     {"Applog"}},
    {"money journal",
     Action::EmptyMoneyJournal,
     "你确定要删除所有充值记录吗？",
     "删除充值记录成功!",
     "删除所有充值和扣费记录数据",
     {"RechargeRecords", "UnRecharge"}},
    {"points and sales",
     Action::EmptyPointsAndSales,
     "你确定要删除所有会员积分吗？",
     "删除积分记录成功!",
     "删除所有积分和物品销售数据",
     {"Jifentable", "SaleTable"}},
};

const ActionCase& caseOf(int action) {
    // Looks the case up by the action's int value, as the data rows carry it; qFatal does not
    // return, so the function never runs off its end.
    for (const ActionCase& c : actionCases) {
        if (static_cast<int>(c.action) == action) {
            return c;
        }
    }
    qFatal("no such action");
}

struct Message {
    QString text;
    QString caption;
    MessageIcon icon;
};

void compareMessages(const MessageRecorder& messages, const QList<Message>& expected) {
    // The count is compared first, so the loop never reads past what was recorded; then text,
    // caption and icon are compared in order.
    QCOMPARE(messages.entries().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const MessageRecorder::Entry& e = messages.entries().at(i);
        QCOMPARE(e.text, expected[i].text);
        QCOMPARE(e.caption, expected[i].caption);
        QCOMPARE(e.icon, expected[i].icon);
    }
}

// Every card's balance and points as the card file computes them.
QStringList balancesAndPoints(Desk& d) {
    QStringList result;
    // Runs the card file's own query ordered by CardNo and returns "CardNo:Yue:Jifen" per card;
    // year-end must leave this list unchanged.
    StoreQuery* q = d.main.dmm->aqyCardinfo;
    q->open(Tdmm::CardinfoSql() + " ORDER BY CardNo", {});
    for (int r = 0; r < q->recordCount(); ++r) {
        result << q->text(r, "CardNo") + ":" + q->text(r, "Yue") + ":" + q->text(r, "Jifen");
    }
    q->close();
    return result;
}

void addRefusingTrigger(Desk& d, const QString& remark) {
    // The trigger refuses only an Applog row whose Remark equals the action's log remark, so every
    // earlier step of the action succeeds and the failure comes at its last step; PostgreSQL needs
    // a function plus trigger, SQLite a WHEN clause with RAISE(ABORT).
    DataModuleFixture& f = d.f();
    if (f.isPostgres()) {
        f.exec(QString("CREATE FUNCTION refuse_log() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN IF NEW.Remark = '%1' THEN "
                       "RAISE EXCEPTION 'log refused by test'; END IF; RETURN NEW; END $$")
                   .arg(remark));
        f.exec("CREATE TRIGGER refuse_log BEFORE INSERT ON Applog FOR EACH ROW "
               "EXECUTE FUNCTION refuse_log()");
    } else {
        f.exec(QString("CREATE TRIGGER refuse_log BEFORE INSERT ON Applog WHEN NEW.Remark = '%1' "
                       "BEGIN SELECT RAISE(ABORT, 'log refused by test'); END")
                   .arg(remark));
    }
}

} // namespace

class TestDataMaintenance : public QObject {
    Q_OBJECT

private slots:
    // Every test runs at the set workstationTime; cleanup hands Clock an empty QDateTime.
    void init() { Clock::Fix(workstationTime); }
    void cleanup() { Clock::Fix({}); }

    void pageShowsTheCodeAndForgetsTypedCodes();
    void actionsBehindCodeAndQuestion_data();
    void actionsBehindCodeAndQuestion();
    void failureAtTheLastStepChangesNothing_data();
    void failureAtTheLastStepChangesNothing();
    void busyStoreFailsWithItsReason_data();
    void busyStoreFailsWithItsReason();
    void yearEndRunsAgainInTheSameSession_data() { AddBackendRows(); }
    void yearEndRunsAgainInTheSameSession();
};

void TestDataMaintenance::pageShowsTheCodeAndForgetsTypedCodes() {
    Desk d("sqlite");
    TPageDataMaintenance* page = d.page();
    QVERIFY(page);
    QCOMPARE(d.main.CurrentPageName(), QString("a13"));
    // The hint shows the code read from the settings file.
    QCOMPARE(page->lblCodeHint->text(), QString("(确认码:7421,建议每一年年底做一次年结存)"));
    for (const ActionCase& c : actionCases) {
        codeBoxOf(page, c.action)->setText(code);
    }
    // Opening the page again clears every code box typed above.
    d.main.FeatureClick("fbtnDataMaintenance", "数据维护");
    for (const ActionCase& c : actionCases) {
        QVERIFY2(codeBoxOf(page, c.action)->text().isEmpty(), c.name);
    }
}

void TestDataMaintenance::actionsBehindCodeAndQuestion_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("yes");
    // Each backend and action gets four rows: a wrong code, the right code with a trailing space
    // (refused, as it is not trimmed), the right code answered No, and answered Yes.
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const ActionCase& c : actionCases) {
            const int a = static_cast<int>(c.action);
            QTest::addRow("%s, %s, wrong code", backend, c.name) << backend << a << "3806" << true;
            QTest::addRow("%s, %s, code with a space", backend, c.name)
                << backend << a << code + " " << true;
            QTest::addRow("%s, %s, answer No", backend, c.name) << backend << a << code << false;
            QTest::addRow("%s, %s, answer Yes", backend, c.name) << backend << a << code << true;
        }
    }
}

void TestDataMaintenance::actionsBehindCodeAndQuestion() {
    QFETCH(QString, backend);
    QFETCH(int, action);
    QFETCH(QString, typed);
    QFETCH(bool, yes);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    const ActionCase& c = caseOf(action);
    Desk d(backend);
    fill(d);
    // The snapshot and balances are taken after fill and before the page opens, so only the click
    // can change them.
    const Snapshot before = snapshot(d.db());
    const QStringList balances = balancesAndPoints(d);

    TPageDataMaintenance* page = d.page();
    MessageRecorder messages;
    // The recorder answers the question Yes or No as the row says.
    messages.answer(yes ? MessageAnswer::Yes : MessageAnswer::No);
    codeBoxOf(page, c.action)->setText(typed);
    buttonOf(page, c.action)->click();

    const Message question{c.question, "删除", MessageIcon::Question};
    // A wrong code shows only the error, with no question, and changes no table.
    if (typed != code) {
        compareMessages(messages, {{"确认码不对!", "错误", MessageIcon::Error}});
        QCOMPARE(snapshot(d.db()), before);
        return;
    }
    // Answering No shows the Yes/No question and nothing after it.
    if (!yes) {
        compareMessages(messages, {question});
        QCOMPARE(messages.entries().first().buttons, MessageButtons::YesNo);
        QCOMPARE(snapshot(d.db()), before);
        return;
    }
    compareMessages(messages, {question, {c.success, "提示", MessageIcon::Information}});

    const Snapshot after = snapshot(d.db());
    // Applog is left to the log check below; tables outside emptied must be unchanged and emptied
    // ones empty, except for year-end, whose carried rows are checked further down.
    for (const QString& t : tables) {
        if (t == "Applog") {
            continue;
        }
        if (!c.emptied.contains(t)) {
            QVERIFY2(after[t] == before[t], qPrintable(t + " changed"));
        } else if (c.action != Action::YearEnd) {
            QVERIFY2(after[t].isEmpty(), qPrintable(t + " not emptied"));
        }
    }
    // The action's own log row, at the workstation's time; after emptying the log it is the only
    // row and the running number starts again.
    QSqlQuery log = ExecStatement(d.db(), "SELECT Auid, logDate, UserNo, Remark FROM Applog "
                                          "ORDER BY Auid");
    QStringList rows;
    QString lastAuid;
    while (log.next()) {
        lastAuid = log.value(0).toString();
        rows << QStringList{StoreText(log.value(1)), log.value(2).toString(),
                            log.value(3).toString()}
                    .join('|');
    }
    log.finish();
    QStringList expectedLog;
    // Every action but EmptyLog keeps fill's two log rows ahead of its own.
    if (c.action != Action::EmptyLog) {
        expectedLog << "2026-12-30 09:00:00|1001|登陆系统"
                    << "2026-12-30 10:00:00|1002|充值";
    }
    expectedLog << QString("2026-12-31 18:30:00|1001|") + c.remark;
    QCOMPARE(rows, expectedLog);
    if (c.action == Action::EmptyLog) {
        QCOMPARE(lastAuid, QString("1"));
    }

    if (c.action == Action::YearEnd) {
        // One carried row per card, every balance and every point as before.
        QCOMPARE(balancesAndPoints(d), balances);
        // With fill's two cards, year-end leaves UnRecharge empty and RechargeRecords with exactly
        // two rows, both RType 3 carried rows with Rsn 'None' and remark 数据结存.
        QCOMPARE(ExecScalar(d.db(), "SELECT COUNT(*) FROM UnRecharge").toInt(), 0);
        QCOMPARE(ExecScalar(d.db(), "SELECT COUNT(*) FROM RechargeRecords WHERE RType = 3 AND "
                                    "Rsn = 'None' AND Remark = '数据结存'")
                     .toInt(),
                 2);
        QCOMPARE(ExecScalar(d.db(), "SELECT COUNT(*) FROM RechargeRecords").toInt(), 2);
    }
    // Bill numbers continue after any emptying: printed receipts and kept rows hold the old ones.
    for (const char* kind : {"CZ", "KF", "ZC", "ZK"}) {
        QCOMPARE(d.main.dmm->NextSerialNo(kind), QString("000002"));
    }
}

void TestDataMaintenance::failureAtTheLastStepChangesNothing_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("action");
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const ActionCase& c : actionCases) {
            // One row per backend and action, all four actions.
            QTest::addRow("%s, %s", backend, c.name) << backend << static_cast<int>(c.action);
        }
    }
}

// The store refuses the action's log row, its last step: the reason is shown, every table of the
// action and the log are as they were, and no success is claimed.
void TestDataMaintenance::failureAtTheLastStepChangesNothing() {
    QFETCH(QString, backend);
    QFETCH(int, action);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    const ActionCase& c = caseOf(action);
    Desk d(backend);
    fill(d);
    // The trigger is added after fill, so fill's log rows go in; the snapshot is taken after it.
    addRefusingTrigger(d, c.remark);
    const Snapshot before = snapshot(d.db());

    TPageDataMaintenance* page = d.page();
    MessageRecorder messages;
    messages.answer(MessageAnswer::Yes);
    codeBoxOf(page, c.action)->setText(code);
    buttonOf(page, c.action)->click();

    // Exactly two messages: the question, answered Yes, then a plain message carrying the store's
    // reason; no success message follows.
    QCOMPARE(messages.entries().size(), 2);
    QCOMPARE(messages.entries().at(0).text, QString(c.question));
    QVERIFY(messages.entries().at(1).plainMessage);
    QVERIFY2(messages.entries().at(1).text.contains("log refused by test"),
             qPrintable(messages.entries().at(1).text));
    // The snapshot includes Applog, so no row written by the action may remain.
    QCOMPARE(snapshot(d.db()), before);
    // The connection is out of the failed unit and works on.
    QVERIFY(d.main.dmm->WriteAppLog(1001, "after", workstationTime));
}

void TestDataMaintenance::busyStoreFailsWithItsReason_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("pending");
    // Each case is a pending insert into a table the action empties; year-end has no row here.
    const QList<std::pair<Action, const char*>> cases = {
        {Action::EmptyMoneyJournal,
         "INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, UserNo, "
         "GUIDSTR, ModifyState, Remark) VALUES ('2002', 50, 1, '2026-12-31 18:29:00', "
         "'CZ1001000099', 1001, 1001, '{P}', 'N', '50.00')"},
        {Action::EmptyLog,
         "INSERT INTO Applog (logDate, UserNo, Remark) VALUES ('2026-12-31 18:29:00', 1002, "
         "'充值')"},
        {Action::EmptyPointsAndSales,
         "INSERT INTO Jifentable (jfDate, CardNo, jiFenShu, JifenType, JifenNoStr) "
         "VALUES ('2026-12-31 18:29:00', '2002', 7, 2, '无单号')"},
    };
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const auto& [action, pending] : cases) {
            QTest::addRow("%s, %s", backend, caseOf(static_cast<int>(action)).name)
                << backend << static_cast<int>(action) << pending;
        }
    }
}

// Another workstation holds an uncommitted write to one of the action's tables: the action fails
// within its lock wait with the store's reason, changes nothing, and the other's row is kept.
void TestDataMaintenance::busyStoreFailsWithItsReason() {
    QFETCH(QString, backend);
    QFETCH(int, action);
    QFETCH(QString, pending);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    const ActionCase& c = caseOf(action);
    Desk d(backend);
    fill(d);
    const Snapshot before = snapshot(d.db());

    // The connection named "other" holds an uncommitted insert in its transaction while the action
    // runs on the program's connection.
    QSqlDatabase other = d.f().openConnection("other");
    {
        StoreTransaction otherUnit(other);
        ExecChange(other, pending);

        TPageDataMaintenance* page = d.page();
        MessageRecorder messages;
        messages.answer(MessageAnswer::Yes);
        codeBoxOf(page, c.action)->setText(code);
        buttonOf(page, c.action)->click();

        QCOMPARE(messages.entries().size(), 2);
        QVERIFY(messages.entries().at(1).plainMessage);
        const QString reason = messages.entries().at(1).text;
        // The reason is the store's own text: PostgreSQL reports a lock timeout, SQLite a locked
        // database.
        QVERIFY2(reason.contains(d.f().isPostgres() ? "lock timeout" : "locked"),
                 qPrintable(reason));
        // The other unit commits only after the failed action; the brace then ends both it and the
        // first recorder before the rerun.
        otherUnit.commit();
    }
    // Everything as before, plus the other workstation's row.
    const Snapshot after = snapshot(d.db());
    // Each row from before must still be there once; what stays after removing them is new, and
    // the only new row must be the other workstation's insert.
    int added = 0;
    for (const QString& t : tables) {
        QStringList kept = after[t];
        for (const QString& row : before[t]) {
            QVERIFY2(kept.removeOne(row), qPrintable(t + " lost " + row));
        }
        added += static_cast<int>(kept.size());
    }
    QCOMPARE(added, 1);

    // Once the other workstation is done, the action runs.
    MessageRecorder messages;
    messages.answer(MessageAnswer::Yes);
    TPageDataMaintenance* page = d.page();
    codeBoxOf(page, c.action)->setText(code);
    buttonOf(page, c.action)->click();
    QCOMPARE(messages.lastText(), QString(c.success));
    for (const QString& t : c.emptied) {
        const QStringList left = rowsOf(d.db(), t);
        QCOMPARE(left.size(), t == "Applog" ? 1 : 0);
    }
}

// A second carry-forward while the program keeps running runs and keeps every balance.
void TestDataMaintenance::yearEndRunsAgainInTheSameSession() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk d(backend);
    fill(d);
    const QStringList balances = balancesAndPoints(d);
    // Each of two runs keeps every balance and point and leaves RechargeRecords with two rows, one
    // per card, so the second carry-forward does not add to the first one's rows.
    for (int run = 0; run < 2; ++run) {
        MessageRecorder messages;
        messages.answer(MessageAnswer::Yes);
        TPageDataMaintenance* page = d.page();
        page->edtAskcode->setText(code);
        page->SpeedButton14->click();
        QCOMPARE(messages.lastText(), QString("删除所有数据并结存成功!"));
        QCOMPARE(balancesAndPoints(d), balances);
        QCOMPARE(ExecScalar(d.db(), "SELECT COUNT(*) FROM RechargeRecords").toInt(), 2);
    }
    // Each run writes its own log row with the year-end remark, two in all.
    QCOMPARE(
        ExecScalar(d.db(), "SELECT COUNT(*) FROM Applog WHERE Remark = '删除所有数据并结存成功'")
            .toInt(),
        2);
}

QTEST_MAIN(TestDataMaintenance)
#include "test_data_maintenance.moc"
