// The sending pass over the queue in a real store (SQLite and PostgreSQL), through libgammu to a
// GSM modem played on a pseudo-terminal.
#include "DataModuleFixture.h"
#include "DispatchTesting.h"

#include <QTest>
#include <memory>

// Each slot's data function adds the backend rows, so every test runs once for each row
// AddBackendRows adds.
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
    // Rows with a blank or empty number are neither sent nor marked failed. The log check below
    // shows they also write no lines.
    QCOMPARE(stateOf(db, blank), SmsQueue::Queued);
    QCOMPARE(stateOf(db, empty), SmsQueue::Queued);
    QCOMPARE(stateOf(db, longOne), SmsQueue::Sent);
    QCOMPARE(agent.sim.delivered(),
             (Delivered{{QStringLiteral("13800138000"), QStringLiteral("您好，余额 12.50 元")},
                        {QStringLiteral("13700000000"), longText}}));
    // longText has 150 characters, which in UCS-2 is more than the 70 of one message, so it takes
    // at least two parts. With the plain and refused PDUs, that makes more than three.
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
    // clear() empties the recorded PDUs, so delivered() shows only this pass. Allowing the number
    // lets the failed row go through this time.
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
    bool deleted = false;
    // processEvents is called during the pass. The first call deletes the second row after the
    // pass has read the queue, and std::exchange makes sure it happens only once.
    agent.onEvents = [&] {
        if (!std::exchange(deleted, true)) {
            SmsQueue::DeleteRow(db, second);
        }
    };
    QCOMPARE(agent.pass(), SmsDispatcher::PassEnd::Finished);
    QCOMPARE(agent.sim.delivered(),
             (Delivered{{QStringLiteral("13800000001"), QStringLiteral("一")},
                        {QStringLiteral("13800000003"), QStringLiteral("三")}}));
    QCOMPARE(stateOf(db, first), SmsQueue::Sent);
    // The second row is gone and was not delivered, so the pass saw the deletion before sending
    // it.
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
    // On the second event call, the log already shows the second row about to be sent. Pausing
    // there and closing the modem means any send after this point would fail.
    agent.onEvents = [&] {
        if (++events == 2) {
            paused = true;
            agent.modem.Sms_Disconnection();
        }
    };
    agent.stop = [&] { return paused; };
    // The second row stays Queued, which shows the pass stopped before sending instead of sending
    // on the closed modem and marking the row failed.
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

    // Renaming the table makes every query of the pass fail. The test expects Failed, one log line
    // that names the table, and no PDU on the line.
    ExecChange(db, QStringLiteral("ALTER TABLE SmsTable RENAME TO SmsTableAway"));
    QCOMPARE(agent.pass(), SmsDispatcher::PassEnd::Failed);
    QCOMPARE(agent.log.size(), 1);
    QVERIFY2(agent.log.first().contains(QLatin1String("smstable"), Qt::CaseInsensitive),
             qPrintable(agent.log.first()));
    QVERIFY(agent.sim.pdus().isEmpty());

    // With the table back, the same agent's next pass finishes, so a store error ends only the
    // pass it happened in.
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
    // The action runs once, right after the first send returns. The send succeeds, but the table
    // is gone when the pass goes to mark it.
    AfterSend faulty(modem, [&] {
        ExecChange(db, QStringLiteral("ALTER TABLE SmsTable RENAME TO SmsTableAway"));
    });
    SmsDispatcher dispatcher(connection, faulty);
    QStringList log;
    // The hooks are, in order, log, processEvents (which does nothing here) and stopRequested
    // (which is never true).
    SmsDispatcher::Hooks hooks{[&](const QString& line) { log << line; }, [] {},
                               [] { return false; }};

    QCOMPARE(dispatcher.RunPass(hooks), SmsDispatcher::PassEnd::Failed);
    QCOMPARE(sim.delivered().size(), 1);
    // The dispatcher holds the row as sent but unmarked, instead of leaving it to be picked up
    // again.
    QCOMPARE(dispatcher.unmarkedCount(), 1);
    QCOMPARE(log.at(1), QStringLiteral("发送成功,该号码:13800000001"));

    ExecChange(db, QStringLiteral("ALTER TABLE SmsTableAway RENAME TO SmsTable"));
    // The next pass marks the held row Sent without sending it again, so only one message is ever
    // delivered.
    QCOMPARE(dispatcher.RunPass(hooks), SmsDispatcher::PassEnd::Finished);
    QCOMPARE(stateOf(db, row), SmsQueue::Sent);
    QCOMPARE(dispatcher.unmarkedCount(), 0);
    QCOMPARE(sim.delivered().size(), 1);
}

QTEST_GUILESS_MAIN(TestSmsDispatch)
#include "test_sms_dispatch.moc"
