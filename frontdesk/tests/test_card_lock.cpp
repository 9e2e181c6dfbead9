#include "CardLock.h"
#include "DataModuleFixture.h"
#include "DatabaseSettings.h"
#include "TestPostgres.h"

#include <QTest>
#include <thread>

namespace {

// A second workstation that gives up at once instead of waiting for a lock, so that a test can
// see, without threads, that the first one keeps it out.
void dontWait(DataModuleFixture& f, const QSqlDatabase& db) {
    ExecChange(db, f.isPostgres() ? QStringLiteral("SET lock_timeout = 1")
                                  : QStringLiteral("PRAGMA busy_timeout = 0"));
}

QString text(const std::optional<Money>& m) {
    return m ? m->toString() : QStringLiteral("null");
}

// Sessions of this store that wait for a lock right now (PostgreSQL). Asked outside any
// transaction: inside one the server keeps showing the activity as it first read it.
int waitingSessions(const QSqlDatabase& db) {
    return ExecScalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity "
                                         "WHERE datname = current_database() "
                                         "AND wait_event_type = 'Lock'"))
        .toInt();
}

} // namespace

class TestCardLock : public QObject {
    Q_OBJECT

private slots:
    void readsTheCardAsItStands_data() { AddBackendRows(); }
    void readsTheCardAsItStands();
    void holderKeepsOtherWritersOut_data() { AddBackendRows(); }
    void holderKeepsOtherWritersOut();
    void waiterReadsWhatTheHolderCommitted_data();
    void waiterReadsWhatTheHolderCommitted();
};

void TestCardLock::readsTheCardAsItStands() {
    MAKE_STORE(f);
    f.addCard("C1", "张三", "13800000001", 2);
    f.exec("UPDATE CardInfo SET InvaildDate = '2030-06-30', IsInvaildDate = 1, IsPwd = 1, "
           "Pwd = 'hash', CardState = '挂失' WHERE CardNo = 'C1'");
    f.addCard("C2");
    f.addTopUp("C1", "100");
    f.addDeduction("C1", "30.50");
    f.addCancellation(1, "C1", "10");
    f.addCancellation(2, "C1", "0.05");
    f.addPoints(1, "C1", "8.5");
    f.addPoints(3, "C1", "2");

    StoreTransaction unit(f.db());
    const std::optional<LockedCard> c1 = f.dmm().LockCard("C1");
    QVERIFY(c1);
    QCOMPARE(c1->CardNo, QString("C1"));
    QCOMPARE(c1->Pname, QString("张三"));
    QCOMPARE(c1->Tel, QString("13800000001"));
    QCOMPARE(c1->CardState, QString("挂失"));
    QCOMPARE(c1->InvaildDate, QString("2030-06-30"));
    QCOMPARE(c1->Pwd, QString("hash"));
    QCOMPARE(c1->LevelId, 2);
    QVERIFY(c1->IsInvaildDate);
    QVERIFY(c1->IsPwd);
    QCOMPARE(text(c1->balance), QString("59.55"));
    QCOMPARE(text(c1->points), QString("6.50"));

    const std::optional<LockedCard> c2 = LockCard(f.db(), "C2");
    QVERIFY(c2);
    QVERIFY(!c2->IsInvaildDate);
    QCOMPARE(text(c2->balance), QString("null"));
    QCOMPARE(text(c2->points), QString("null"));

    // A number is matched exactly: no phone, no other case, no stray blank.
    for (const char* other : {"C3", "13800000001", "c1", "C1 "}) {
        QVERIFY2(!LockCard(f.db(), other), other);
    }
    unit.commit();
}

// While one workstation holds a card, another cannot take it; once the first commits, the
// second reads the balance with the first one's top-up in it.
void TestCardLock::holderKeepsOtherWritersOut() {
    MAKE_STORE(f);
    f.addCard("C1");
    f.addCard("C2");
    f.addTopUp("C1", "100");
    QSqlDatabase other = f.openConnection("other");
    dontWait(f, other);

    auto unit = std::make_unique<StoreTransaction>(f.db());
    QCOMPARE(text(f.dmm().LockCard("C1")->balance), QString("100.00"));
    try {
        StoreTransaction otherUnit(other);
        LockCard(other, "C1");
        QFAIL("the second workstation took a card the first one holds");
    } catch (const StoreError&) {
    }
    if (f.isPostgres()) {
        // Another card is free meanwhile (SQLite has one writer for the whole file).
        StoreTransaction otherUnit(other);
        QVERIFY(LockCard(other, "C2"));
        otherUnit.commit();
    }
    f.addTopUp("C1", "50");
    unit->commit();
    unit.reset();

    StoreTransaction otherUnit(other);
    QCOMPARE(text(LockCard(other, "C1")->balance), QString("150.00"));
    otherUnit.commit();
}

void TestCardLock::waiterReadsWhatTheHolderCommitted_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("top-up") << "INSERT INTO RechargeRecords (CardNo, Rvalue, RType, Rdate, Rsn, "
                               "ShopNo, UserNo, GUIDSTR, ModifyState) VALUES ('C1', 50, 1, "
                               "'2024-03-01 10:00:00', 'CZ1001W1', 1001, 1001, 'G1', 'N')"
                            << "150.00";
    QTest::newRow("state") << "UPDATE CardInfo SET CardState = '挂失' WHERE CardNo = 'C1'"
                           << "100.00 挂失";
    QTest::newRow("deletion") << "DELETE FROM CardInfo WHERE CardNo = 'C1'"
                              << "gone";
}

// PostgreSQL: the second workstation really waits on the card's row, and everything it reads
// after the lock is what the first one committed.
void TestCardLock::waiterReadsWhatTheHolderCommitted() {
    QFETCH(QString, change);
    QFETCH(QString, expected);
    if (!TestPostgres::available()) {
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    }
    DataModuleFixture f("postgresql");
    {
        QString error;
        QVERIFY2(f.setUp(&error), qPrintable(error));
    }
    f.addCard("C1");
    f.addTopUp("C1", "100");

    auto unit = std::make_unique<StoreTransaction>(f.db());
    QVERIFY(f.dmm().LockCard("C1"));

    QString seen;
    QString failure;
    std::thread waiter([&] {
        const QString name = f.dmm().connectionName() + QStringLiteral("-waiter");
        {
            QSqlDatabase db = PrepareStoreConnection(f.settings(), f.programFolder(), name,
                                                     DataModuleFixture::cipherKey());
            QString error;
            if (!OpenStoreConnection(db, &error)) {
                failure = error;
                return;
            }
            try {
                StoreTransaction waiting(db);
                const std::optional<LockedCard> card = LockCard(db, "C1");
                seen = !card                       ? QStringLiteral("gone")
                       : card->CardState == "正常" ? text(card->balance)
                                                   : text(card->balance) + " " + card->CardState;
                waiting.commit();
            } catch (const AppError& e) {
                failure = e.message();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    // Whatever fails below, the holder lets go before the waiter is joined.
    struct LetGo {
        std::unique_ptr<StoreTransaction>& unit;
        std::thread& waiter;
        ~LetGo() {
            unit.reset();
            if (waiter.joinable()) {
                waiter.join();
            }
        }
    } letGo{unit, waiter};
    // The waiter is blocked on the card before the holder changes it.
    const QSqlDatabase observer = f.openConnection("observer");
    QTRY_VERIFY_WITH_TIMEOUT(waitingSessions(observer) == 1, 10000);
    QVERIFY(seen.isEmpty());
    f.exec(change);
    unit->commit();
    waiter.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(seen, expected);
}

QTEST_MAIN(TestCardLock)
#include "test_card_lock.moc"
