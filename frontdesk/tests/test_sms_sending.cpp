// The main window's one routine for sending a text message: the sending modes, the web service
// through a fake provider on the loopback address, and the queue row for the agent; on SQLite
// and PostgreSQL.
#include "DesCipher.h"
#include "FakeSmsService.h"
#include "GroupSms.h"
#include "MessageRecorder.h"
#include "StoreFixture.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"

#include <QSqlQuery>
#include <QTest>

namespace {

const QDateTime serverTime(QDate(2026, 12, 14), QTime(10, 30, 5));

// A main window signed in as 1001 at shop 7, its Option.ini pointing at a fake provider.
struct Desk {
    // The members are built in this order, so the store exists before the main window is given its
    // folder, and the window is destroyed before the store.
    MessageRecorder messages;
    StoreFixture store;
    TfrmMain main;
    FakeSmsService provider;

    // The window gets its key and an open connection before any send, and user 1001 and shop 7 are
    // the values the queue rows must carry.
    explicit Desk(const QString& backend) : store(backend), main(store.folder()) {
        main.CipherKey = StoreFixture::Key;
        QString error;
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key,
                                      &error)) {
            qFatal("%s", qPrintable(error));
        }
        main.CurUserNo = 1001;
        main.CurShopNo = 7;
        main.SmsEnabled = true;
        // The queue row's SmsDate comes from this fixed clock, so the tests can compare it as
        // exact text on both backends.
        main.dmm->setServerClock([] { return serverTime; });
        if (!provider.listen()) {
            qFatal("cannot listen");
        }
        // These are the default replies, a count at sign-in and an accepted send; cases that need
        // other replies replace them after construction.
        provider.answer("Of_HaveNum", FakeSmsService::result("50"));
        provider.answer("Of_SendSms", FakeSmsService::result("OK1"));
        sms("ServiceAddress", provider.address());
        sms("User", "shop");
        // The password is kept enciphered with the fixture key, and the requests must carry it in
        // clear, so a send only reaches the provider if SendSmsText deciphers it.
        sms("Pwd", DesEncryptHex("p&ss<密码>", StoreFixture::Key).value());
    }

    void sms(const QString& key, const QString& value) {
        store.ini().WriteOptionIni("Option.ini", "SMS", key, value);
    }
    int queued() { return store.scalar("SELECT COUNT(*) FROM SmsTable").toInt(); }
    // A trigger that aborts every insert into SmsTable with the text "queue refused", which the
    // tests then look for in the shown message. PostgreSQL needs a separate trigger function,
    // while SQLite raises inline.
    void refuseQueueRows() {
        if (store.store().isPostgres()) {
            store.exec("CREATE FUNCTION refused() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN RAISE EXCEPTION 'queue refused'; END $$");
            store.exec("CREATE TRIGGER refused BEFORE INSERT ON SmsTable FOR EACH ROW "
                       "EXECUTE FUNCTION refused()");
        } else {
            store.exec("CREATE TRIGGER refused BEFORE INSERT ON SmsTable "
                       "BEGIN SELECT RAISE(ABORT, 'queue refused'); END");
        }
    }
    // PostgreSQL's DROP TRIGGER names the table and SQLite's does not, and the PostgreSQL function
    // stays in place.
    void dropRefusal() {
        store.exec(store.store().isPostgres() ? "DROP TRIGGER refused ON SmsTable"
                                              : "DROP TRIGGER refused");
    }
};

} // namespace

class TestSmsSending : public QObject {
    Q_OBJECT

private slots:
    void modes_data();
    void modes();
    void serviceOutcomes_data();
    void serviceOutcomes();
    void queueRowHoldsEveryColumn_data() { AddBackendRows(); }
    void queueRowHoldsEveryColumn();
    void refusedQueueRowIsAFailureNotAnError_data() { AddBackendRows(); }
    void refusedQueueRowIsAFailureNotAnError();
    void groupQueueWorksAgainAfterARefusedUnit_data() { AddBackendRows(); }
    void groupQueueWorksAgainAfterARefusedUnit();
};

void TestSmsSending::modes_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("rows");
    const QStringList web = {"Of_HaveNum", "Of_SendSms"};
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const bool enabled : {false, true}) {
            // Each case gives the outcome with sending enabled: mode "1" goes to the web service,
            // mode "2" queues one row, and the other modes do neither.
            const struct {
                const char* mode;
                bool result;
                QStringList calls;
                int rows;
            } cases[] = {
                {"", false, {}, 0}, {"0", false, {}, 0}, {"1", true, web, 0},
                {"2", true, {}, 1}, {"x", false, {}, 0},
            };
            for (const auto& c : cases) {
                // A disabled desk overrides the case. For example, mode "2" while disabled expects
                // false, no calls and 0 rows instead of true and 1 row, which makes 20 rows over
                // both backends.
                QTest::addRow("%s, %s, Sendsms \"%s\"", backend, enabled ? "enabled" : "disabled",
                              c.mode)
                    << QString(backend) << enabled << QString(c.mode) << (enabled && c.result)
                    << (enabled ? c.calls : QStringList()) << (enabled ? c.rows : 0);
            }
        }
    }
}

void TestSmsSending::modes() {
    QFETCH(QString, backend);
    QFETCH(bool, enabled);
    QFETCH(QString, mode);
    QFETCH(bool, result);
    QFETCH(QStringList, calls);
    QFETCH(int, rows);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    // The Desk constructor enables sending, so the disabled rows have to switch it off here.
    desk.main.SmsEnabled = enabled;
    desk.sms("Sendsms", mode);

    QCOMPARE(desk.main.SendSmsText("张三你好!", "13800138000"), result);
    QCOMPARE(desk.provider.operations(), calls);
    QCOMPARE(desk.queued(), rows);
    // No mode, whether it succeeds or declines, may show a message.
    QCOMPARE(desk.messages.texts(), QStringList());
    if (!calls.isEmpty()) {
        // The stored account, deciphered, signs in and sends.
        for (const auto& r : desk.provider.requests()) {
            QCOMPARE(r.parameter("as_userName"), QString("shop"));
            QCOMPARE(r.parameter("as_password"), QString("p&ss<密码>"));
        }
        // The send comes after the sign-in, so the last request holds the number and text.
        const auto& send = desk.provider.requests().last();
        QCOMPARE(send.parameter("as_mobile"), QString("13800138000"));
        QCOMPARE(send.parameter("as_content"), QString("张三你好!"));
    }
}

void TestSmsSending::serviceOutcomes_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<FakeSmsService::Reply>("signIn");
    QTest::addColumn<FakeSmsService::Reply>("send");
    QTest::addColumn<QString>("storedPassword"); // "cipher": the account's, enciphered
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("calls");
    const QStringList web = {"Of_HaveNum", "Of_SendSms"};
    const QStringList signInOnly = {"Of_HaveNum"};
    const auto ok = FakeSmsService::result("OK1");
    const auto left = FakeSmsService::result("50");
    // The database plays no part here: SQLite only.
    const QString b = "sqlite";
    QTest::newRow("accepted") << b << left << ok << "cipher" << true << web;
    QTest::newRow("provider refuses")
        << b << left << FakeSmsService::result("余额不足") << "cipher" << false << web;
    QTest::newRow("OK without a count")
        << b << left << FakeSmsService::result("OK") << "cipher" << false << web;
    // A sign-in that returns 0 or a fault stops the routine before Of_SendSms, while a send
    // answered "OK" with no count still counts as failed.
    QTest::newRow("sign-in 0") << b << FakeSmsService::result("0") << ok << "cipher" << false
                               << signInOnly;
    QTest::newRow("sign-in fault")
        << b << FakeSmsService::fault("x") << ok << "cipher" << false << signInOnly;
    QTest::newRow("send not XML") << b << left << FakeSmsService::notXml() << "cipher" << false
                                  << web;
    // A clear-text password and an odd-length hex string both end with no request at all, so the
    // provider's operation list stays empty.
    QTest::newRow("password in clear: no account")
        << b << left << ok << "p&ss<密码>" << false << QStringList();
    QTest::newRow("damaged password: no account")
        << b << left << ok << "0123456789ABCDE" << false << QStringList();
}

void TestSmsSending::serviceOutcomes() {
    QFETCH(QString, backend);
    QFETCH(FakeSmsService::Reply, signIn);
    QFETCH(FakeSmsService::Reply, send);
    QFETCH(QString, storedPassword);
    QFETCH(bool, result);
    QFETCH(QStringList, calls);
    Desk desk(backend);
    desk.sms("Sendsms", "1");
    // The value "cipher" keeps the enciphered password the Desk wrote, and any other value
    // replaces it with that literal.
    if (storedPassword != QLatin1String("cipher")) {
        desk.sms("Pwd", storedPassword);
    }
    desk.provider.answer("Of_HaveNum", signIn);
    desk.provider.answer("Of_SendSms", send);

    QCOMPARE(desk.main.SendSmsText("hello", "13800138000"), result);
    QCOMPARE(desk.provider.operations(), calls);
    // The provider's text is dropped: nothing is shown.
    QCOMPARE(desk.messages.texts(), QStringList());
    // Web mode never writes a queue row, even when the provider refuses.
    QCOMPARE(desk.queued(), 0);
}

void TestSmsSending::queueRowHoldsEveryColumn() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.sms("Sendsms", "2");
    const QString text = "李四你好!你的会员卡号:4001 进行了\"挂失\"操作 & <谢谢>";

    // The number's spaces are kept as given, because the queue row is compared byte for byte.
    QVERIFY(desk.main.SendSmsText(text, " 139 1111 2222 "));
    // An empty text and an empty number are still queued, and the call returns true.
    QVERIFY(desk.main.SendSmsText("", ""));
    QSqlQuery q = ExecStatement(desk.store.checker(),
                                "SELECT SmsText, SmsTel, State, SmsDate, UserNo, ShopNo "
                                "FROM SmsTable ORDER BY Auid");
    const QList<QStringList> expected = {
        {text, " 139 1111 2222 ", "未发送", "2026-12-14 10:30:05", "1001", "7"},
        // Queued unchanged: an empty number stays an empty text (the agent skips it).
        {"", "", "未发送", "2026-12-14 10:30:05", "1001", "7"},
    };
    for (const QStringList& row : expected) {
        QVERIFY(q.next());
        for (int i = 0; i < row.size(); ++i) {
            // Without this NULL check, a NULL column would read as an empty string and match the
            // second row's empty values.
            QVERIFY2(!q.value(i).isNull(), qPrintable(QString::number(i)));
            QCOMPARE(q.value(i).toString(), row[i]);
        }
    }
    QVERIFY(!q.next());
    q.finish();
    // Queue mode leaves the web service alone.
    QCOMPARE(desk.provider.operations(), QStringList());
}

void TestSmsSending::refusedQueueRowIsAFailureNotAnError() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.sms("Sendsms", "2");
    desk.refuseQueueRows();

    // Starting from true means the check below only passes if SendSmsText really returned false.
    bool result = true;
    try {
        result = desk.main.SendSmsText("hello", "13800138000");
    } catch (...) {
        QFAIL("SendSmsText threw");
    }
    QVERIFY(!result);
    // The database's own text, as a plain message.
    QCOMPARE(desk.messages.entries().size(), 1);
    QVERIFY(desk.messages.last().plainMessage);
    QVERIFY2(desk.messages.lastText().contains("queue refused"),
             qPrintable(desk.messages.lastText()));
    QCOMPARE(desk.queued(), 0);

    // The queue takes rows again once the store does.
    desk.dropRefusal();
    // The same connection accepts an insert right after the failed one, so the refusal left
    // nothing behind that blocks the queue.
    QVERIFY(desk.main.SendSmsText("hello", "13800138000"));
    QCOMPARE(desk.queued(), 1);
}

void TestSmsSending::groupQueueWorksAgainAfterARefusedUnit() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    const QStringList numbers = {"13900000001", "13900000002", "13900000003"};
    desk.refuseQueueRows();
    // Unlike SendSmsText, QueueAll lets the StoreError out, and none of the three numbers is left
    // in the table.
    QVERIFY_THROWS_EXCEPTION(StoreError,
                             GroupSms::QueueAll(*desk.main.dmm, numbers, "周末八折", 1001, 7));
    QCOMPARE(desk.queued(), 0);

    desk.dropRefusal();
    // Once the trigger is gone the same call queues all three numbers, in order and with the
    // server's time.
    GroupSms::QueueAll(*desk.main.dmm, numbers, "周末八折", 1001, 7);
    QSqlQuery q =
        ExecStatement(desk.store.checker(), "SELECT SmsTel, SmsDate FROM SmsTable ORDER BY Auid");
    QStringList rows;
    while (q.next()) {
        // StoreText turns the stored date into the same text form on both backends.
        rows << q.value(0).toString() + " " + StoreText(q.value(1));
    }
    q.finish();
    QCOMPARE(rows,
             (QStringList{"13900000001 2026-12-14 10:30:05", "13900000002 2026-12-14 10:30:05",
                          "13900000003 2026-12-14 10:30:05"}));
}

QTEST_MAIN(TestSmsSending)
#include "test_sms_sending.moc"
