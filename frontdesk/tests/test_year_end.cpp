/*
 * Checks the year-end carry-forward (RunYearClear) against a test store on each backend. It fills
 * a small journal of top-ups, deductions, cancellations, an earlier carried row and a points row.
 * Each test compares every card's balance, read through the card file query, before and after the
 * run. They also count rows in RechargeRecords, UnRecharge and Jifentable, and check that the
 * temporary yearend_carry table is gone afterwards. The last two tests hold a card lock from a
 * second connection, so the run meets a top-up that has not been committed yet.
 */
#include "CardLock.h"
#include "DataModuleFixture.h"
#include "TestPostgres.h"

#include <QSqlQuery>
#include <QTest>
#include <thread>

namespace {

// Every card's balance as the card file computes it ("null" for none).
QMap<QString, QString> balances(DataModuleFixture& f) {
    // Maps each card number to its balance text. A card whose Yue column is NULL maps to "null",
    // so a card with no journal rows can be told apart from one whose rows sum to zero.
    QMap<QString, QString> result;
    StoreQuery* q = f.dmm().aqyCardinfo;
    q->open();
    for (int r = 0; r < q->recordCount(); ++r) {
        result.insert(q->text(r, "CardNo"), q->isNull(r, "Yue") ? "null" : q->text(r, "Yue"));
    }
    q->close();
    return result;
}

int count(DataModuleFixture& f, const QString& sql) {
    return ExecScalar(f.db(), sql).toInt();
}

// to_regclass gives NULL when no such table exists in this session's temporary schema. SQLite
// lists its temporary tables in sqlite_temp_master.
bool carryTableExists(DataModuleFixture& f) {
    if (f.isPostgres()) {
        return !ExecScalar(f.db(), "SELECT to_regclass('pg_temp.yearend_carry')").isNull();
    }
    return count(f, "SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'yearend_carry'") > 0;
}

// Five cards get journal rows, so a run over this journal should leave exactly five carried rows.
// A's balance is 100 - 30 + 10 from its own rows, plus the 0.01 carried row below, which makes
// 80.01.
void fillJournal(DataModuleFixture& f) {
    for (const char* card : {"A", "B", "C", "D", "E"}) {
        f.addCard(card);
    }
    f.addCard("F"); // no journal rows: stays without a balance and gets no carried row
    // A: 100 - 30 + 10 = 80
    f.addTopUp("A", "100");
    f.addDeduction("A", "30");
    f.addCancellation(2, "A", "10");
    // B: sums to 0, C: negative, D: cents from many rows, E: only a cancellation row
    f.addTopUp("B", "25.50");
    f.addDeduction("B", "25.50");
    f.addDeduction("C", "12.34");
    for (int i = 0; i < 7; ++i) {
        f.addTopUp("D", "0.10");
    }
    f.addCancellation(1, "D", "0.05");
    f.addCancellation(2, "E", "3");
    // Carried rows of an earlier year count plus; points are left alone.
    f.exec("INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, ShopNo, UserNo) "
           "VALUES ('A', 0.01, 3, '2023-12-31 00:00:00', 'None', 0, 0)");
    // Goes to Jifentable, which the carry-forward must leave as it is.
    // keepsEveryBalanceInOneRowPerCard still counts one row there afterwards.
    f.addPoints(1, "A", "8");
}

} // namespace

class TestYearEnd : public QObject {
    Q_OBJECT

private slots:
    // Each _data slot fills Qt Test's data table through AddBackendRows, so the test runs once per
    // backend row. topUpCommittedWhileItWaitsIsCarried has no _data slot and picks PostgreSQL
    // itself.
    void keepsEveryBalanceInOneRowPerCard_data() { AddBackendRows(); }
    void keepsEveryBalanceInOneRowPerCard();
    void runsTwiceInOneSession_data() { AddBackendRows(); }
    void runsTwiceInOneSession();
    void failureChangesNothingAndLeavesNoTable_data() { AddBackendRows(); }
    void failureChangesNothingAndLeavesNoTable();
    void emptyJournal_data() { AddBackendRows(); }
    void emptyJournal();
    void waitsForATopUpInProgress_data() { AddBackendRows(); }
    void waitsForATopUpInProgress();
    void topUpCommittedWhileItWaitsIsCarried();
};

void TestYearEnd::keepsEveryBalanceInOneRowPerCard() {
    MAKE_STORE(f);
    fillJournal(f);
    // A fixed server clock makes the Rdate of every carried row known in advance: 2024-12-31
    // 22:00:00.
    f.dmm().setServerClock([] { return QDateTime(QDate(2024, 12, 31), QTime(22, 0, 0)); });
    const QMap<QString, QString> before = balances(f);
    QCOMPARE(before.value("A"), QString("80.01"));
    QCOMPARE(before.value("F"), QString("null"));

    f.dmm().RunYearClear();

    // Balances must be unchanged even though the journal behind them has been replaced. B (zero)
    // and F (null) must keep their distinct forms.
    QCOMPARE(balances(f), before);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge"), 0);
    // One row per card with journal rows (A to E). All of them are type 3, so no original row
    // survives, and F, which had none, gets none.
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords"), 5);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType <> 3"), 0);
    QCOMPARE(count(f, "SELECT COUNT(DISTINCT CardNo) FROM RechargeRecords"), 5);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM Jifentable"), 1);
    QVERIFY(!carryTableExists(f));

    QSqlQuery q =
        ExecStatement(f.db(), "SELECT CardNo, Rvalue, Rdate, Rsn, ShopNo, UserNo, GUIDSTR, "
                              "ModifyState, Remark, vkr FROM RechargeRecords ORDER BY CardNo");
    QStringList guids;
    QStringList cards;
    while (q.next()) {
        cards << q.value(0).toString();
        // StoreText is used so the date is compared as text in the stored form on both backends.
        QCOMPARE(StoreText(q.value(2)), QString("2024-12-31 22:00:00"));
        QCOMPARE(q.value(3).toString(), QString("None"));
        QCOMPARE(q.value(4).toInt(), 0);
        QCOMPARE(q.value(5).toInt(), 0);
        const QString guid = q.value(6).toString();
        QVERIFY2(
            QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                .match(guid)
                .hasMatch(),
            qPrintable(guid));
        guids << guid;
        QCOMPARE(q.value(7).toString(), QString("N"));
        QCOMPARE(q.value(8).toString(), QString("数据结存"));
        QVERIFY(q.value(9).isNull());
    }
    q.finish();
    QCOMPARE(cards, QStringList({"A", "B", "C", "D", "E"}));
    // After duplicates are removed, five GUIDs must remain: each carried row gets a GUID of its
    // own.
    guids.removeDuplicates();
    QCOMPARE(guids.size(), 5);
}

void TestYearEnd::runsTwiceInOneSession() {
    MAKE_STORE(f);
    fillJournal(f);
    const QMap<QString, QString> before = balances(f);
    f.dmm().RunYearClear();
    // B was 0 after the first run. The second run, in the same session, must fold its carried row
    // and this top-up into one row, so the total stays at five rows and B reads 5.00.
    f.addTopUp("B", "5");
    f.dmm().RunYearClear();
    QMap<QString, QString> expected = before;
    expected["B"] = "5.00";
    QCOMPARE(balances(f), expected);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords"), 5);
    // The working table must be gone after each run, or the second run in the same session would
    // meet the one the first run left.
    QVERIFY(!carryTableExists(f));
}

// The last step fails (a rule of the store refuses the carried rows): both journals keep every
// row, no working table is left, and the carry-forward runs once the cause is gone.
void TestYearEnd::failureChangesNothingAndLeavesNoTable() {
    MAKE_STORE(f);
    fillJournal(f);
    const QMap<QString, QString> before = balances(f);
    const int recharge = count(f, "SELECT COUNT(*) FROM RechargeRecords");
    const int unrecharge = count(f, "SELECT COUNT(*) FROM UnRecharge");
    // The trigger fires only for RType 3, the type of the carried rows, so the journal can be
    // filled but the final insert of the run fails. PostgreSQL needs a trigger function, while
    // SQLite raises inline.
    if (f.isPostgres()) {
        f.exec("CREATE FUNCTION refuse_carry() RETURNS trigger LANGUAGE plpgsql AS "
               "$$ BEGIN RAISE EXCEPTION 'carry refused by test'; END $$");
        f.exec("CREATE TRIGGER refuse_carry BEFORE INSERT ON RechargeRecords FOR EACH ROW "
               "WHEN (NEW.RType = 3) EXECUTE FUNCTION refuse_carry()");
    } else {
        f.exec("CREATE TRIGGER refuse_carry BEFORE INSERT ON RechargeRecords "
               "WHEN NEW.RType = 3 BEGIN SELECT RAISE(ABORT, 'carry refused by test'); END");
    }

    try {
        f.dmm().RunYearClear();
        // Reached only if RunYearClear returns without throwing.
        QFAIL("the carry-forward reported success");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains("carry refused by test"), qPrintable(e.message()));
    }
    // Unchanged counts in both journals show that the deletions made before the failing insert
    // were rolled back with it.
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords"), recharge);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM UnRecharge"), unrecharge);
    QCOMPARE(balances(f), before);
    QVERIFY(!carryTableExists(f));
    // The connection is usable and out of the failed transaction.
    f.addTopUp("E", "1");
    f.exec("DELETE FROM RechargeRecords WHERE CardNo = 'E'");

    // PostgreSQL's DROP TRIGGER needs the table name; SQLite's does not accept it.
    f.exec("DROP TRIGGER refuse_carry" + QString(f.isPostgres() ? " ON RechargeRecords" : ""));
    f.dmm().RunYearClear();
    QCOMPARE(balances(f), before);
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords"), 5);
}

// With no journal rows at all, the run must insert nothing and leave the card's balance NULL
// rather than zero.
void TestYearEnd::emptyJournal() {
    MAKE_STORE(f);
    f.addCard("A");
    f.dmm().RunYearClear();
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords"), 0);
    QCOMPARE(balances(f).value("A"), QString("null"));
}

namespace {

// The sum of every card's balance.
Money total(DataModuleFixture& f) {
    // Dereferences the parse result, so every non-null balance text is expected to parse as money.
    Money sum;
    for (const QString& b : balances(f)) {
        if (b != "null") {
            sum += *Money::parse(b);
        }
    }
    return sum;
}

// A type-1 top-up of 7.77 on card B. B's balance is 0 after fillJournal, so once carried, B must
// read exactly 7.77.
const char* const racingTopUp = "INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, "
                                "ShopNo, UserNo, GUIDSTR, ModifyState) VALUES ('B', 7.77, 1, "
                                "'2024-12-31 21:59:00', 'CZ2000000001', 2000, 2000, 'G1', 'N')";

} // namespace

// Another workstation is writing a top-up when the year-end starts: the carry-forward cannot
// begin until the top-up is committed (here it gives up at once and changes nothing), and once
// it is, the top-up is carried with the rest.
void TestYearEnd::waitsForATopUpInProgress() {
    MAKE_STORE(f);
    fillJournal(f);
    const Money before = total(f);
    // A second connection plays the other workstation. Its transaction holds the lock on card B
    // and the inserted row until commit.
    QSqlDatabase other = f.openConnection("other");
    auto topUp = std::make_unique<StoreTransaction>(other);
    QVERIFY(LockCard(other, "B"));
    ExecChange(other, racingTopUp);

    // A 1 ms lock timeout (PostgreSQL) or a zero busy timeout (SQLite) makes the run fail at once
    // on the held lock instead of waiting for it.
    f.exec(f.isPostgres() ? "SET lock_timeout = 1" : "PRAGMA busy_timeout = 0");
    QVERIFY_THROWS_EXCEPTION(StoreError, f.dmm().RunYearClear());
    // Rows other than carried ones still exist, so the failed run removed nothing from the
    // journal.
    QVERIFY(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType <> 3") > 0);
    topUp->commit();

    f.dmm().RunYearClear();
    // The committed top-up is counted once: the total rises by exactly 7.77 over the earlier sum.
    QCOMPARE(total(f), before + Money::fromCents(7'77));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType <> 3"), 0);
    QCOMPARE(balances(f).value("B"), QString("7.77"));
}

// PostgreSQL, where the year-end really waits: the top-up it waits for commits meanwhile and is
// counted exactly once.
void TestYearEnd::topUpCommittedWhileItWaitsIsCarried() {
    if (!TestPostgres::available()) {
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    }
    DataModuleFixture f("postgresql");
    {
        QString error;
        QVERIFY2(f.setUp(&error), qPrintable(error));
    }
    fillJournal(f);
    const Money before = total(f);
    QSqlDatabase other = f.openConnection("other");
    auto topUp = std::make_unique<StoreTransaction>(other);
    QVERIFY(LockCard(other, "B"));
    ExecChange(other, racingTopUp);

    QString failure;
    std::thread yearEnd([&] {
        // The run needs a connection of its own made on this thread, since the test's connection
        // belongs to the main thread. The suffix keeps its connection name apart from the
        // fixture's.
        Tdmm dmm(f.dmm().connectionName() + "-year-end");
        QString error;
        if (!dmm.OpenConnection(f.settings(), f.programFolder(), DataModuleFixture::cipherKey(),
                                &error)) {
            // failure is read only after join, which orders the thread's write before that read.
            failure = error;
            return;
        }
        try {
            dmm.RunYearClear();
        } catch (const AppError& e) {
            failure = e.message();
        }
    });
    // If a check fails and the test returns early, the destructor still runs. It first drops the
    // open transaction on the other connection, releasing the lock the run is waiting on, and then
    // joins the thread. A std::thread destroyed while joinable calls std::terminate.
    struct LetGo {
        std::unique_ptr<StoreTransaction>& topUp;
        std::thread& yearEnd;
        ~LetGo() {
            topUp.reset();
            if (yearEnd.joinable()) {
                yearEnd.join();
            }
        }
    } letGo{topUp, yearEnd};
    // Asked outside any transaction: inside one the server repeats the activity it first read.
    QTRY_VERIFY_WITH_TIMEOUT(ExecScalar(f.db(), "SELECT COUNT(*) FROM pg_stat_activity "
                                                "WHERE datname = current_database() "
                                                "AND wait_event_type = 'Lock'")
                                     .toInt() == 1,
                             10000);
    // Committing releases card B, so the waiting run goes on and finds the top-up committed.
    topUp->commit();
    yearEnd.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(total(f), before + Money::fromCents(7'77));
    QCOMPARE(count(f, "SELECT COUNT(*) FROM RechargeRecords WHERE RType <> 3"), 0);
    QCOMPARE(balances(f).value("B"), QString("7.77"));
}

// Qt Test's main: it creates the application object and runs every private slot of TestYearEnd.
QTEST_MAIN(TestYearEnd)
#include "test_year_end.moc"
