// Agents and the front desk on one store: each message is sent once, by one agent, whatever
// the others do at the same time.
#include "DataModuleFixture.h"
#include "DispatchTesting.h"
#include "OptionIni.h"
#include "SmsSending.h"

#include <QTest>
#include <atomic>
#include <thread>

// Runs the agent's dispatch passes against one store shared with other writers, on the sqlite and
// postgresql backends, and checks that rows are not sent twice or left unsent. One case writes a
// claim by another agent onto a row and checks, by the claim's age, whether a pass skips the row
// or takes it over. Another runs two agents in two threads until neither finds work. A third has
// the front desk queue rows on the fixture's connection while an agent thread keeps passing. Each
// thread prepares, opens, uses, closes and then removes its own named connection, so no
// QSqlDatabase is shared between threads.
class TestSmsSharedStore : public QObject {
    Q_OBJECT

private slots:
    void claimsOfOtherAgents_data();
    void claimsOfOtherAgents();
    void twoAgentsSendEachTextOnce_data() { AddBackendRows(); }
    void twoAgentsSendEachTextOnce();
    void rowsQueuedDuringPassesAreAllSent_data() { AddBackendRows(); }
    void rowsQueuedDuringPassesAreAllSent();
};

// Each backend gets four claim ages. The last age is one minute past SmsQueue::ClaimMinutes, so
// that claim counts as expired and the pass may take the row and send it.
void TestSmsSharedStore::claimsOfOtherAgents_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("claimAgeMinutes"); // -1: no claim
    QTest::addColumn<bool>("sent");
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, unclaimed", backend) << backend << -1 << true;
        QTest::addRow("%s, claimed just now", backend) << backend << 0 << false;
        QTest::addRow("%s, claimed a minute ago", backend) << backend << 1 << false;
        QTest::addRow("%s, claim expired", backend)
            << backend << SmsQueue::ClaimMinutes + 1 << true;
    }
}

// Another agent (on another computer) holds a claim on the row: fresh claims hold, the claim of
// an agent that died expires by the store's clock.
void TestSmsSharedStore::claimsOfOtherAgents() {
    QFETCH(int, claimAgeMinutes);
    QFETCH(bool, sent);
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    // queue returns the row's key, which stateOf uses below to read the row back.
    const qint64 row = queue(db, QStringLiteral("13800000001"), QStringLiteral("一"));
    if (claimAgeMinutes >= 0) {
        // The age is worked out with the store's own local clock, not the test's. For example, an
        // age of 1 gives LOCALTIMESTAMP(0) - interval '1 minutes' on PostgreSQL and
        // datetime('now', 'localtime', '-1 minutes') on SQLite.
        const QString at =
            f.isPostgres()
                ? QStringLiteral("LOCALTIMESTAMP(0) - interval '%1 minutes'").arg(claimAgeMinutes)
                : QStringLiteral("datetime('now', 'localtime', '-%1 minutes')")
                      .arg(claimAgeMinutes);
        // The statement has no WHERE, so every row in SmsTable gets the claim of 'other/agent',
        // including the row queued above.
        ExecChange(db,
                   QStringLiteral("UPDATE SmsTable SET ClaimedBy = 'other/agent', ClaimedAt = %1")
                       .arg(at));
    }
    // The agent works on a second connection named "agent", apart from the fixture's db, just as
    // an agent on another computer would.
    Agent agent(f.openConnection(QStringLiteral("agent")).connectionName());
    // A pass that skips a claimed row still ends Finished. Whether it sent anything is read from
    // the simulator and from the row's state.
    QCOMPARE(agent.pass(), SmsDispatcher::PassEnd::Finished);
    QCOMPARE(agent.sim.delivered().size(), sent ? 1 : 0);
    QCOMPARE(stateOf(db, row), sent ? SmsQueue::Sent : SmsQueue::Queued);
}

// Two agents, each with its own modem and connection, on one queue at once.
void TestSmsSharedStore::twoAgentsSendEachTextOnce() {
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    constexpr int rows = 200;
    {
        // All 200 rows are committed in one transaction before either thread starts, so both
        // agents see the whole queue from their first pass.
        StoreTransaction t(db);
        for (int i = 0; i < rows; ++i) {
            // arg(i, 4, 10, '0') pads the index to four digits: 7 gives 13800000007 and 199 gives
            // 13800000199. Every number is therefore distinct and eleven digits long.
            queue(db, QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')),
                  QStringLiteral("消息 %1").arg(i));
        }
        t.commit();
    }

    // Settings and folder are copied on the main thread, so the threads never touch the fixture
    // itself.
    const DatabaseSettings settings = f.settings();
    const QString folder = f.programFolder();
    // There is one slot per thread, indexed by n. The threads write to separate elements without a
    // lock, and the main thread reads them only after both joins.
    Delivered delivered[2];
    QStringList errors[2];
    auto run = [&](int n) {
        // Each thread needs its own connection name, because a Qt SQL connection may only be used
        // from the thread that created it.
        const QString name = QStringLiteral("agent-thread-%1").arg(n);
        {
            QSqlDatabase own =
                PrepareStoreConnection(settings, folder, name, DataModuleFixture::cipherKey());
            QString error;
            if (!OpenStoreConnection(own, &error)) {
                errors[n] << error;
                return;
            }
            Agent agent(name);
            // Passes until a pass finds nothing left to send.
            for (int pass = 0; pass < 50; ++pass) {
                // Clearing the log before each pass makes it hold only that pass's lines. A pass
                // that does not end Finished adds its log to errors, but the loop goes on.
                agent.log.clear();
                if (agent.pass() != SmsDispatcher::PassEnd::Finished) {
                    errors[n] << agent.log;
                }
                if (agent.log.isEmpty()) {
                    break;
                }
            }
            // The deliveries are copied while the agent and its simulator still exist.
            delivered[n] = agent.sim.delivered();
            own.close();
        }
        // removeDatabase comes after the inner scope has destroyed own and the agent. Otherwise Qt
        // would warn that the connection is still in use.
        QSqlDatabase::removeDatabase(name);
    };
    // The threads start with no synchronisation, so their passes interleave freely.
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();

    QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(),
             qPrintable((errors[0] + errors[1]).join(QLatin1Char('\n'))));
    // This counts deliveries per message text. The texts run from 消息 0 to 消息 199 and are unique,
    // so any count of 2 means both agents sent the same row.
    QMap<QString, int> times;
    for (const auto& list : delivered) {
        for (const auto& message : list) {
            ++times[message.second];
        }
    }
    // 200 distinct texts means no row was lost, and a value of 1 for each means no row was sent
    // twice.
    QCOMPARE(times.size(), rows);
    for (auto it = times.begin(); it != times.end(); ++it) {
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }
    // Every row must also be marked Sent in the store, not only delivered by a modem.
    QCOMPARE(ExecScalar(db, QStringLiteral("SELECT COUNT(*) FROM SmsTable WHERE State = :s"),
                        {{QStringLiteral("s"), SmsQueue::Sent}})
                 .toInt(),
             rows);
}

// The front desk queues messages on its connection while the agent's passes run on another
// thread.
void TestSmsSharedStore::rowsQueuedDuringPassesAreAllSent() {
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    constexpr int rows = 60;
    const DatabaseSettings settings = f.settings();
    const QString folder = f.programFolder();
    // The main thread sets queueingDone after its last row. Both this flag and passes are atomic
    // because two threads touch them.
    std::atomic<bool> queueingDone{false};
    std::atomic<int> passes{0};
    Delivered delivered;
    QStringList errors;

    std::thread agentThread([&] {
        const QString name = QStringLiteral("agent-thread");
        {
            QSqlDatabase own =
                PrepareStoreConnection(settings, folder, name, DataModuleFixture::cipherKey());
            QString error;
            if (!OpenStoreConnection(own, &error)) {
                errors << error;
                return;
            }
            Agent agent(name);
            // Until the front desk is done and a pass after that found nothing to send.
            for (;;) {
                // The flag is read before the pass. If it were read after, a pass that started
                // before the last rows were committed could find nothing, see the flag set, and
                // stop with rows still queued.
                const bool lastRound = queueingDone;
                agent.log.clear();
                if (agent.pass() != SmsDispatcher::PassEnd::Finished) {
                    errors << agent.log;
                }
                ++passes;
                // The loop stops only after a pass that began once queueing was done has left an
                // empty log.
                if (lastRound && agent.log.isEmpty()) {
                    break;
                }
            }
            delivered = agent.sim.delivered();
            own.close();
        }
        // As in the two-agent case, the connection is removed only after the scope holding own has
        // closed.
        QSqlDatabase::removeDatabase(name);
    });

    // The front desk in its queue mode, sending as its pages do.
    const OptionIni ini(f.programFolder());
    ini.WriteOptionIni(QStringLiteral("Option.ini"), QStringLiteral("SMS"),
                       QStringLiteral("Sendsms"), QStringLiteral("2"));
    const SmsSending::Workstation desk{ini, DataModuleFixture::cipherKey(), f.dmm(), true, 1001, 1};
    QStringList frontDeskErrors;
    // A false return or a thrown StoreError is recorded rather than failing at once. That way the
    // loop always reaches queueingDone and the join; a joinable std::thread destroyed without a
    // join would end the program.
    for (int i = 0; i < rows; ++i) {
        try {
            if (!SmsSending::SendSmsText(
                    desk, QStringLiteral("会员消息 %1").arg(i),
                    QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0')))) {
                frontDeskErrors << QStringLiteral("not queued");
            }
        } catch (const StoreError& e) {
            frontDeskErrors << e.message();
        }
    }
    // Set only after all 60 rows are queued. The agent then still needs one more pass that starts
    // after this point before it can stop.
    queueingDone = true;
    agentThread.join();

    QVERIFY2(frontDeskErrors.isEmpty(), qPrintable(frontDeskErrors.join(QLatin1Char('\n'))));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // The delivery count and the Sent count in the store must both equal the 60 rows the front
    // desk queued.
    QCOMPARE(delivered.size(), rows);
    QCOMPARE(ExecScalar(db, QStringLiteral("SELECT COUNT(*) FROM SmsTable WHERE State = :s"),
                        {{QStringLiteral("s"), SmsQueue::Sent}})
                 .toInt(),
             rows);
    QVERIFY(passes > 1);
}

// Runs without a GUI application, since only the store and the agent are exercised.
QTEST_GUILESS_MAIN(TestSmsSharedStore)
#include "test_sms_shared_store.moc"
