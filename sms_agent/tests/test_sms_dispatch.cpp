// The sending pass over the queue in a real store (SQLite and PostgreSQL), through libgammu to a
// GSM modem played on a pseudo-terminal.
#include "DataModuleFixture.h"
#include "GammuModem.h"
#include "ModemSim.h"
#include "SmsDispatcher.h"
#include "SmsQueue.h"
#include "StoreSql.h"

#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

namespace {

using Delivered = QList<QPair<QString, QString>>;

// One agent: its modem on a pseudo-terminal, a store connection of its own and the pass.
struct Agent {
    ModemSim sim;
    GammuModem modem;
    QStringList log;
    std::unique_ptr<SmsDispatcher> dispatcher;
    std::function<void()> onEvents = [] {};
    std::function<bool()> stop = [] { return false; };

    explicit Agent(const QString& connectionName) {
        if (!modem.connectDevice(sim.path(), 9600)) {
            qFatal("modem did not connect: %s", qPrintable(modem.lastError()));
        }
        dispatcher = std::make_unique<SmsDispatcher>(connectionName, modem);
    }

    SmsDispatcher::PassEnd pass() {
        SmsDispatcher::Hooks hooks;
        hooks.log = [this](const QString& line) { log << line; };
        hooks.processEvents = [this] { onEvents(); };
        hooks.stopRequested = [this] { return stop(); };
        return dispatcher->RunPass(hooks);
    }
};

// A row as the front desk queues it.
qint64 queue(const QSqlDatabase& db, const QString& number, const QString& text) {
    return ExecScalar(db,
                      QStringLiteral("INSERT INTO SmsTable (SmsText, SmsTel, State, SmsDate, "
                                     "UserNo, ShopNo) VALUES (:t, :n, :s, :d, '1001', '1') "
                                     "RETURNING Auid"),
                      {{QStringLiteral("t"), text},
                       {QStringLiteral("n"), number},
                       {QStringLiteral("s"), SmsQueue::Queued},
                       {QStringLiteral("d"), QStringLiteral("2026-12-14 10:00:00")}})
        .toLongLong();
}

QString stateOf(const QSqlDatabase& db, qint64 auid) {
    return ExecScalar(db, QStringLiteral("SELECT State FROM SmsTable WHERE Auid = :id"),
                      {{QStringLiteral("id"), auid}})
        .toString();
}

// Sends like the modem it wraps, then runs an action (a fault of the store between the send and
// the mark).
class AfterSend : public GsmModem {
public:
    AfterSend(GsmModem& inner, std::function<void()> action)
        : m_inner(inner), m_action(std::move(action)) {}
    bool Sms_Connection(int port, int baud) override { return m_inner.Sms_Connection(port, baud); }
    int Sms_Send(const QString& number, const QString& text) override {
        const int result = m_inner.Sms_Send(number, text);
        if (m_action) {
            std::exchange(m_action, nullptr)();
        }
        return result;
    }
    void Sms_Disconnection() override { m_inner.Sms_Disconnection(); }

private:
    GsmModem& m_inner;
    std::function<void()> m_action;
};

const QString longText = QStringLiteral("尊敬的会员，您本次消费已成功。").repeated(10);

} // namespace

class TestSmsDispatch : public QObject {
    Q_OBJECT

private slots:
    void passSendsMarksAndRetries_data() { AddBackendRows(); }
    void passSendsMarksAndRetries();
    void rowDeletedAfterTheReadIsNotSent_data() { AddBackendRows(); }
    void rowDeletedAfterTheReadIsNotSent();
    void pauseEndsThePassBeforeTheNextSend_data() { AddBackendRows(); }
    void pauseEndsThePassBeforeTheNextSend();
    void storeErrorEndsOnlyThatPass_data() { AddBackendRows(); }
    void storeErrorEndsOnlyThatPass();
    void failedMarkAfterAGoodSendIsNotResent_data() { AddBackendRows(); }
    void failedMarkAfterAGoodSendIsNotResent();
    void claimsOfOtherAgents_data();
    void claimsOfOtherAgents();
    void twoAgentsSendEachTextOnce_data() { AddBackendRows(); }
    void twoAgentsSendEachTextOnce();
    void rowsQueuedDuringPassesAreAllSent_data() { AddBackendRows(); }
    void rowsQueuedDuringPassesAreAllSent();
};

void TestSmsDispatch::passSendsMarksAndRetries() {
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    const qint64 plain =
        queue(db, QStringLiteral("13800138000"), QStringLiteral("您好，余额 12.50 元"));
    const qint64 refused = queue(db, QStringLiteral("13900000000"), QStringLiteral("积分到账"));
    const qint64 blank = queue(db, QStringLiteral("   "), QStringLiteral("无号码"));
    const qint64 empty = queue(db, QString(), QStringLiteral("空号码"));
    const qint64 longOne = queue(db, QStringLiteral("13700000000"), longText);

    Agent agent(f.openConnection(QStringLiteral("agent")).connectionName());
    agent.sim.refuseNumber(QStringLiteral("13900000000"));
    QCOMPARE(agent.pass(), SmsDispatcher::PassEnd::Finished);

    QCOMPARE(stateOf(db, plain), SmsQueue::Sent);
    QCOMPARE(stateOf(db, refused), SmsQueue::Failed);
    QCOMPARE(stateOf(db, blank), SmsQueue::Queued);
    QCOMPARE(stateOf(db, empty), SmsQueue::Queued);
    QCOMPARE(stateOf(db, longOne), SmsQueue::Sent);
    QCOMPARE(agent.sim.delivered(),
             (Delivered{{QStringLiteral("13800138000"), QStringLiteral("您好，余额 12.50 元")},
                        {QStringLiteral("13700000000"), longText}}));
    QVERIFY(agent.sim.pdus().size() > 3); // the long text went in parts
    QCOMPARE(agent.log, (QStringList{QStringLiteral("正在发送短信,该号码:13800138000"),
                                     QStringLiteral("发送成功,该号码:13800138000"),
                                     QStringLiteral("正在发送短信,该号码:13900000000"),
                                     QStringLiteral("发送失败,该号码:13900000000"),
                                     QStringLiteral("正在发送短信,该号码:13700000000"),
                                     QStringLiteral("发送成功,该号码:13700000000")}));
    // No claim is left behind.
    QCOMPARE(ExecScalar(db, QStringLiteral("SELECT COUNT(*) FROM SmsTable WHERE ClaimedBy IS NOT "
                                           "NULL OR ClaimedAt IS NOT NULL"))
                 .toInt(),
             0);

    // The failed row goes again on the next pass; sent rows do not.
    agent.sim.clear();
    agent.sim.allowNumber(QStringLiteral("13900000000"));
    QCOMPARE(agent.pass(), SmsDispatcher::PassEnd::Finished);
    QCOMPARE(stateOf(db, refused), SmsQueue::Sent);
    QCOMPARE(agent.sim.delivered(),
             (Delivered{{QStringLiteral("13900000000"), QStringLiteral("积分到账")}}));
    QCOMPARE(stateOf(db, blank), SmsQueue::Queued);
}

void TestSmsDispatch::rowDeletedAfterTheReadIsNotSent() {
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    const qint64 first = queue(db, QStringLiteral("13800000001"), QStringLiteral("一"));
    const qint64 second = queue(db, QStringLiteral("13800000002"), QStringLiteral("二"));
    queue(db, QStringLiteral("13800000003"), QStringLiteral("三"));

    Agent agent(f.openConnection(QStringLiteral("agent")).connectionName());
    // The operator deletes the second row while the first is about to go.
    agent.onEvents = [&] {
        agent.onEvents = [] {};
        SmsQueue::DeleteRow(db, second);
    };
    QCOMPARE(agent.pass(), SmsDispatcher::PassEnd::Finished);
    QCOMPARE(agent.sim.delivered(),
             (Delivered{{QStringLiteral("13800000001"), QStringLiteral("一")},
                        {QStringLiteral("13800000003"), QStringLiteral("三")}}));
    QCOMPARE(stateOf(db, first), SmsQueue::Sent);
    QVERIFY(ExecScalar(db, QStringLiteral("SELECT COUNT(*) FROM SmsTable WHERE Auid = :id"),
                       {{QStringLiteral("id"), second}})
                .toInt() == 0);
}

// A pause while the window processes its events, just before the second send.
void TestSmsDispatch::pauseEndsThePassBeforeTheNextSend() {
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    const qint64 first = queue(db, QStringLiteral("13800000001"), QStringLiteral("一"));
    const qint64 second = queue(db, QStringLiteral("13800000002"), QStringLiteral("二"));
    const qint64 third = queue(db, QStringLiteral("13800000003"), QStringLiteral("三"));

    Agent agent(f.openConnection(QStringLiteral("agent")).connectionName());
    bool paused = false;
    int events = 0;
    agent.onEvents = [&] {
        if (++events == 2) {
            paused = true;
            agent.modem.Sms_Disconnection();
        }
    };
    agent.stop = [&] { return paused; };
    QCOMPARE(agent.pass(), SmsDispatcher::PassEnd::Stopped);
    QCOMPARE(agent.sim.delivered(),
             (Delivered{{QStringLiteral("13800000001"), QStringLiteral("一")}}));
    QCOMPARE(stateOf(db, first), SmsQueue::Sent);
    // Neither sent on the closed modem nor marked failed: still queued for the next start.
    QCOMPARE(stateOf(db, second), SmsQueue::Queued);
    QCOMPARE(stateOf(db, third), SmsQueue::Queued);
    QCOMPARE(agent.log.last(), QStringLiteral("正在发送短信,该号码:13800000002"));
}

void TestSmsDispatch::storeErrorEndsOnlyThatPass() {
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    const qint64 row = queue(db, QStringLiteral("13800000001"), QStringLiteral("一"));
    Agent agent(f.openConnection(QStringLiteral("agent")).connectionName());

    ExecChange(db, QStringLiteral("ALTER TABLE SmsTable RENAME TO SmsTableAway"));
    QCOMPARE(agent.pass(), SmsDispatcher::PassEnd::Failed);
    QCOMPARE(agent.log.size(), 1);
    QVERIFY2(agent.log.first().contains(QLatin1String("smstable"), Qt::CaseInsensitive),
             qPrintable(agent.log.first()));
    QVERIFY(agent.sim.pdus().isEmpty());

    ExecChange(db, QStringLiteral("ALTER TABLE SmsTableAway RENAME TO SmsTable"));
    agent.log.clear();
    QCOMPARE(agent.pass(), SmsDispatcher::PassEnd::Finished);
    QCOMPARE(stateOf(db, row), SmsQueue::Sent);
    QCOMPARE(agent.sim.delivered().size(), 1);
}

void TestSmsDispatch::failedMarkAfterAGoodSendIsNotResent() {
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    const qint64 row = queue(db, QStringLiteral("13800000001"), QStringLiteral("一"));
    const QString connection = f.openConnection(QStringLiteral("agent")).connectionName();
    ModemSim sim;
    GammuModem modem;
    QVERIFY(modem.connectDevice(sim.path(), 9600));
    AfterSend faulty(modem, [&] {
        ExecChange(db, QStringLiteral("ALTER TABLE SmsTable RENAME TO SmsTableAway"));
    });
    SmsDispatcher dispatcher(connection, faulty);
    QStringList log;
    SmsDispatcher::Hooks hooks{[&](const QString& line) { log << line; }, [] {},
                               [] { return false; }};

    QCOMPARE(dispatcher.RunPass(hooks), SmsDispatcher::PassEnd::Failed);
    QCOMPARE(sim.delivered().size(), 1);
    QCOMPARE(dispatcher.unmarkedCount(), 1);
    QCOMPARE(log.at(1), QStringLiteral("发送成功,该号码:13800000001"));

    ExecChange(db, QStringLiteral("ALTER TABLE SmsTableAway RENAME TO SmsTable"));
    QCOMPARE(dispatcher.RunPass(hooks), SmsDispatcher::PassEnd::Finished);
    QCOMPARE(stateOf(db, row), SmsQueue::Sent);
    QCOMPARE(dispatcher.unmarkedCount(), 0);
    QCOMPARE(sim.delivered().size(), 1);
}

void TestSmsDispatch::claimsOfOtherAgents_data() {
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
void TestSmsDispatch::claimsOfOtherAgents() {
    QFETCH(int, claimAgeMinutes);
    QFETCH(bool, sent);
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    const qint64 row = queue(db, QStringLiteral("13800000001"), QStringLiteral("一"));
    if (claimAgeMinutes >= 0) {
        const QString at =
            f.isPostgres()
                ? QStringLiteral("LOCALTIMESTAMP(0) - interval '%1 minutes'").arg(claimAgeMinutes)
                : QStringLiteral("datetime('now', 'localtime', '-%1 minutes')")
                      .arg(claimAgeMinutes);
        ExecChange(db,
                   QStringLiteral("UPDATE SmsTable SET ClaimedBy = 'other/agent', ClaimedAt = %1")
                       .arg(at));
    }
    Agent agent(f.openConnection(QStringLiteral("agent")).connectionName());
    QCOMPARE(agent.pass(), SmsDispatcher::PassEnd::Finished);
    QCOMPARE(agent.sim.delivered().size(), sent ? 1 : 0);
    QCOMPARE(stateOf(db, row), sent ? SmsQueue::Sent : SmsQueue::Queued);
}

// Two agents, each with its own modem and connection, on one queue at once.
void TestSmsDispatch::twoAgentsSendEachTextOnce() {
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    constexpr int rows = 200;
    {
        StoreTransaction t(db);
        for (int i = 0; i < rows; ++i) {
            queue(db, QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')),
                  QStringLiteral("消息 %1").arg(i));
        }
        t.commit();
    }

    const DatabaseSettings settings = f.settings();
    const QString folder = f.programFolder();
    Delivered delivered[2];
    QStringList errors[2];
    auto run = [&](int n) {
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
                agent.log.clear();
                if (agent.pass() != SmsDispatcher::PassEnd::Finished) {
                    errors[n] << agent.log;
                }
                if (agent.log.isEmpty()) {
                    break;
                }
            }
            delivered[n] = agent.sim.delivered();
            own.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();

    QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(),
             qPrintable((errors[0] + errors[1]).join(QLatin1Char('\n'))));
    QMap<QString, int> times;
    for (const auto& list : delivered) {
        for (const auto& message : list) {
            ++times[message.second];
        }
    }
    QCOMPARE(times.size(), rows);
    for (auto it = times.begin(); it != times.end(); ++it) {
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }
    QCOMPARE(ExecScalar(db, QStringLiteral("SELECT COUNT(*) FROM SmsTable WHERE State = :s"),
                        {{QStringLiteral("s"), SmsQueue::Sent}})
                 .toInt(),
             rows);
}

// The front desk queues rows on its connection while the agent's passes run on another thread.
void TestSmsDispatch::rowsQueuedDuringPassesAreAllSent() {
    MAKE_STORE(f);
    QSqlDatabase db = f.db();
    constexpr int rows = 60;
    const DatabaseSettings settings = f.settings();
    const QString folder = f.programFolder();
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
                const bool lastRound = queueingDone;
                agent.log.clear();
                if (agent.pass() != SmsDispatcher::PassEnd::Finished) {
                    errors << agent.log;
                }
                ++passes;
                if (lastRound && agent.log.isEmpty()) {
                    break;
                }
            }
            delivered = agent.sim.delivered();
            own.close();
        }
        QSqlDatabase::removeDatabase(name);
    });

    QStringList frontDeskErrors;
    for (int i = 0; i < rows; ++i) {
        try {
            queue(db, QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0')),
                  QStringLiteral("会员消息 %1").arg(i));
        } catch (const StoreError& e) {
            frontDeskErrors << e.message();
        }
    }
    queueingDone = true;
    agentThread.join();

    QVERIFY2(frontDeskErrors.isEmpty(), qPrintable(frontDeskErrors.join(QLatin1Char('\n'))));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    QCOMPARE(delivered.size(), rows);
    QCOMPARE(ExecScalar(db, QStringLiteral("SELECT COUNT(*) FROM SmsTable WHERE State = :s"),
                        {{QStringLiteral("s"), SmsQueue::Sent}})
                 .toInt(),
             rows);
    QVERIFY(passes > 1);
}

QTEST_GUILESS_MAIN(TestSmsDispatch)
#include "test_sms_dispatch.moc"
