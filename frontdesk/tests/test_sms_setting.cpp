// The SMS settings dialog driven through its named controls: what it shows, the balance query and
// the test message against a fake provider, and what each save writes to Option.ini (the modem
// flag read from the store on SQLite and PostgreSQL).
#include "DesCipher.h"
#include "FakeSmsService.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "StoreFixture.h"
#include "Tdmm.h"
#include "TdmmOt.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "TfrmSmsSetting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The fixture's cipher key. It enciphers the Pwd values the tests write and deciphers the ones the
// dialog saves.
const QString key = StoreFixture::Key;

// A whole front desk per test: it records message boxes, holds a store on the chosen backend,
// opens a main window on it, and runs a fake provider that answers sign-in with 88 and send with
// "OK3". Members are built in declaration order, so store exists before main is constructed from
// store.folder().
struct Desk {
    MessageRecorder messages;
    StoreFixture store;
    TfrmMain main;
    FakeSmsService provider;

    explicit Desk(const QString& backend = QStringLiteral("sqlite"))
        : store(backend), main(store.folder()) {
        main.CipherKey = key;
        QString error;
        // If the connection cannot open, no test can go on, so the run ends with the error text.
        if (!main.dmm->OpenConnection(store.settings(), store.folder(), key, &error)) {
            qFatal("%s", qPrintable(error));
        }
        main.CurUserNo = 1001;
        main.CurShopNo = 1;
        if (!provider.listen()) {
            qFatal("cannot listen");
        }
        provider.answer("Of_HaveNum", FakeSmsService::result("88"));
        provider.answer("Of_SendSms", FakeSmsService::result("OK3"));
        // The dialog reads the provider address from the SMS section of Option.ini. Tests that
        // need an unreachable provider overwrite this key.
        sms("ServiceAddress", provider.address());
    }

    // Reads one key of the SMS section through the store's ini helper. The tests expect a key that
    // was never written to read as an empty string.
    QString sms(const QString& k) const {
        return store.ini().ReadOptionIni("Option.ini", "SMS", k);
    }
    void sms(const QString& k, const QString& value) {
        store.ini().WriteOptionIni("Option.ini", "SMS", k, value);
    }
    // Returns the raw bytes, so tests can compare the file before and after or search it for clear
    // text. A file that cannot be opened gives an empty array.
    QByteArray iniFile() const {
        QFile f(store.ini().filePath("Option.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Opens the dialog and hands it to the step; true when the dialog was still open after it.
    bool run(const std::function<void(TfrmSmsSetting&)>& step) {
        ModalScript script;
        bool open = false;
        script.then([&](TModalForm& form) {
            auto& dialog = static_cast<TfrmSmsSetting&>(form);
            dialog.CallTimeoutMs = 2000;
            step(dialog);
            open = dialog.isOpen();
        });
        TfrmSmsSetting dialog(main);
        dialog.RunModal();
        return open;
    }
};

// Item 1 is web sending. Button1 checks the account against the fake provider, and a disabled
// Button1 afterwards marks the account as verified. If the QVERIFY fails, it returns only from
// this helper, so the caller goes on.
void verifyAccount(TfrmSmsSetting& d, const QString& name, const QString& password) {
    d.cboSMStype->setCurrentIndex(1);
    d.edtName->setText(name);
    d.edtPwd->setText(password);
    d.Button1->click();
    QVERIFY(!d.Button1->isEnabled());
}

// The keys a save writes besides the account.
const QStringList everyKey = {"Sendsms", "DeviceType", "User",   "Pwd",   "Sale", "Gua",
                              "ZZ",      "Bosday",     "IsSale", "IsGua", "IsZZ", "IsBosday"};

} // namespace

// The inline data function lets AddBackendRows fill the backend column that noMessagesStopsSending
// fetches.
class TestSmsSetting : public QObject {
    Q_OBJECT

private slots:
    void showsTheSettings();
    void enableRule();
    void balanceQuery_data();
    void balanceQuery();
    void testMessage_data();
    void testMessage();
    void savesTheVerifiedAccountEnciphered();
    void unverifiedAccountIsNotSaved();
    void editedAccountMustBeVerifiedAgain();
    void webSavedTwiceKeepsTheFirstAccount();
    void modemNeedsTheServersFlag_data();
    void modemNeedsTheServersFlag();
    void noMessagesStopsSending_data() { AddBackendRows(); }
    void noMessagesStopsSending();
    void cancelWritesNothing();
};

// Every key is seeded before the dialog opens. Pwd is stored enciphered, and value() unwraps the
// encryption result. IsZZ is never written, so cbZZ must show unchecked. The second opening stores
// the password in clear, which fails to decipher.
void TestSmsSetting::showsTheSettings() {
    Desk desk;
    desk.sms("DeviceType", "1");
    desk.sms("User", "shop");
    desk.sms("Pwd", DesEncryptHex("s3cret", key).value());
    desk.sms("Sale", "谢谢惠顾");
    desk.sms("Gua", "如有疑问请来电");
    desk.sms("ZZ", "请牢记密码");
    desk.sms("Bosday", "生日快乐");
    desk.sms("IsSale", "1");
    desk.sms("IsGua", "0");
    desk.sms("IsBosday", "1");
    desk.run([](TfrmSmsSetting& d) {
        QCOMPARE(d.windowTitle(), QString("短信设置"));
        QCOMPARE(d.cboSMStype->count(), 3);
        QCOMPARE(d.cboSMStype->itemText(0), QString("不发短信"));
        QCOMPARE(d.cboSMStype->itemText(1), QString("通过网络发送短信"));
        QCOMPARE(d.cboSMStype->itemText(2), QString("通过短信猫硬件"));
        // The seeded DeviceType of "1" selects item 1.
        QCOMPARE(d.cboSMStype->currentIndex(), 1);
        QCOMPARE(d.edtName->text(), QString("shop"));
        // Deciphered for the edit, and shown masked only.
        QCOMPARE(d.edtPwd->text(), QString("s3cret"));
        QCOMPARE(d.edtPwd->echoMode(), QLineEdit::Password);
        QVERIFY(d.edtYu->isReadOnly());
        QCOMPARE(d.edtTest->text(), QString("请在此输入你要测试的文字"));
        QCOMPARE(d.edtTel->text(), QString("137"));
        QCOMPARE(d.edtSale->text(), QString("谢谢惠顾"));
        QCOMPARE(d.edtGua->text(), QString("如有疑问请来电"));
        QCOMPARE(d.edtZZ->text(), QString("请牢记密码"));
        QCOMPARE(d.edtboday->text(), QString("生日快乐"));
        QVERIFY(d.cbSale->isChecked());
        QVERIFY(!d.cbGua->isChecked());
        QVERIFY(!d.cbZZ->isChecked());
        QVERIFY(d.cbboday->isChecked());
        QCOMPARE(d.Button2->text(), QString("保存(&S)"));
        QCOMPARE(d.Button3->text(), QString("取消(&C)"));
    });

    // A password that does not decipher counts as no account.
    desk.sms("Pwd", "s3cret");
    desk.run([](TfrmSmsSetting& d) {
        QCOMPARE(d.edtName->text(), QString("shop"));
        QCOMPARE(d.edtPwd->text(), QString());
    });
    // A password that does not decipher is dropped quietly, with no message box.
    QCOMPARE(desk.messages.texts(), QStringList());
}

// Walking the items 0, 2, 1, 0 makes every switch both enable and disable the controls. Only item
// 1 enables name, password and Button1, including when item 2 comes from the file.
void TestSmsSetting::enableRule() {
    Desk desk;
    desk.run([](TfrmSmsSetting& d) {
        // Nothing configured: the first item, account disabled.
        QCOMPARE(d.cboSMStype->currentIndex(), 0);
        for (int item : {0, 2, 1, 0}) {
            d.cboSMStype->setCurrentIndex(item);
            const bool web = item == 1;
            QCOMPARE(d.edtName->isEnabled(), web);
            QCOMPARE(d.edtPwd->isEnabled(), web);
            QCOMPARE(d.Button1->isEnabled(), web);
        }
    });
    desk.sms("DeviceType", "2");
    desk.run([](TfrmSmsSetting& d) {
        QCOMPARE(d.cboSMStype->currentIndex(), 2);
        QVERIFY(!d.edtName->isEnabled() && !d.Button1->isEnabled());
    });
}

// Only a positive count is shown as is. A count of 0, a negative count, a fault, a non-XML reply
// and an empty address all show the same failure text.
void TestSmsSetting::balanceQuery_data() {
    QTest::addColumn<FakeSmsService::Reply>("reply");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("shown");
    QTest::newRow("messages left") << FakeSmsService::result("88") << true << "88";
    QTest::newRow("sign-in 0") << FakeSmsService::result("0") << true << "连接失败.";
    QTest::newRow("refused by the provider") << FakeSmsService::result("-2") << true << "连接失败.";
    QTest::newRow("SOAP fault") << FakeSmsService::fault("x") << true << "连接失败.";
    QTest::newRow("not XML") << FakeSmsService::notXml() << true << "连接失败.";
    QTest::newRow("no service address") << FakeSmsService::result("88") << false << "连接失败.";
}

// The password is full of XML characters plus one non-ASCII letter and must reach the provider
// unchanged. Button1 stays enabled after a failure so the check can be repeated. The result
// appears only in edtYu, never in a message box.
void TestSmsSetting::balanceQuery() {
    QFETCH(FakeSmsService::Reply, reply);
    QFETCH(bool, reachable);
    QFETCH(QString, shown);
    Desk desk;
    desk.provider.answer("Of_HaveNum", reply);
    if (!reachable) {
        desk.sms("ServiceAddress", "");
    }
    desk.run([&](TfrmSmsSetting& d) {
        d.cboSMStype->setCurrentIndex(1);
        d.edtName->setText("shop");
        d.edtPwd->setText("p<&\"'密");
        d.Button1->click();
        QCOMPARE(d.edtYu->text(), shown);
        QCOMPARE(d.Button1->isEnabled(), shown != "88");
    });
    // With no address, no request can be recorded, so only reachable rows check what arrived.
    if (reachable) {
        QCOMPARE(desk.provider.operations(), QStringList({"Of_HaveNum"}));
        QCOMPARE(desk.provider.requests()[0].parameter("as_password"), QString("p<&\"'密"));
    }
    QCOMPARE(desk.messages.texts(), QStringList());
}

// shown is the single box text expected. "OK3" gives a count of 3 in the text. The provider's own
// text follows a prefix, and an HTTP 500 on send leaves that prefix with nothing after it. The
// sign-in result becomes the error code: 0 from the provider, -1 when unreachable. Item 2 gives
// advice without any call, and item 0 shows nothing.
void TestSmsSetting::testMessage_data() {
    QTest::addColumn<int>("device");
    QTest::addColumn<FakeSmsService::Reply>("signIn");
    QTest::addColumn<FakeSmsService::Reply>("send");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("shown"); // empty: no message
    QTest::addColumn<QStringList>("calls");
    const auto left = FakeSmsService::result("88");
    const auto ok = FakeSmsService::result("OK3");
    const QStringList both = {"Of_HaveNum", "Of_SendSms"};
    QTest::newRow("sent") << 1 << left << ok << true << "发送成功，扣减：3条短信" << both;
    QTest::newRow("provider's text")
        << 1 << left << FakeSmsService::result("号码错误") << true << "错误提示:号码错误" << both;
    QTest::newRow("send fails") << 1 << left << FakeSmsService::httpError(500) << true
                                << "错误提示:" << both;
    QTest::newRow("sign-in 0") << 1 << FakeSmsService::result("0") << ok << true
                               << "无法连接,错误代码:0" << QStringList({"Of_HaveNum"});
    QTest::newRow("unreachable") << 1 << left << ok << false << "无法连接,错误代码:-1"
                                 << QStringList();
    QTest::newRow("modem") << 2 << left << ok << true
                           << "通过硬件猫客户端不能测试，请在服务端的短信服务程序测试短信."
                           << QStringList();
    QTest::newRow("no messages") << 0 << left << ok << true << "" << QStringList();
}

// "http//nowhere" lacks the colon, so the client fails at once with -1 and sends no request. The
// test text carries angle brackets to check escaping on the send.
void TestSmsSetting::testMessage() {
    QFETCH(int, device);
    QFETCH(FakeSmsService::Reply, signIn);
    QFETCH(FakeSmsService::Reply, send);
    QFETCH(bool, reachable);
    QFETCH(QString, shown);
    QFETCH(QStringList, calls);
    Desk desk;
    desk.provider.answer("Of_HaveNum", signIn);
    desk.provider.answer("Of_SendSms", send);
    if (!reachable) {
        desk.sms("ServiceAddress", "http//nowhere");
    }
    desk.run([&](TfrmSmsSetting& d) {
        d.cboSMStype->setCurrentIndex(device);
        d.edtName->setText("shop");
        d.edtPwd->setText("secret");
        d.edtTel->setText("13800138000");
        d.edtTest->setText("测试<短信>");
        d.Button4->click();
    });
    QCOMPARE(desk.messages.texts(), shown.isEmpty() ? QStringList() : QStringList(shown));
    if (!shown.isEmpty()) {
        QVERIFY(desk.messages.last().plainMessage);
    }
    QCOMPARE(desk.provider.operations(), calls);
    if (calls.size() == 2) {
        QCOMPARE(desk.provider.requests()[1].parameter("as_mobile"), QString("13800138000"));
        QCOMPARE(desk.provider.requests()[1].parameter("as_content"), QString("测试<短信>"));
    }
    // A test saves nothing.
    QCOMPARE(desk.sms("DeviceType"), QString());
}

// A verified account plus Save closes the dialog with one success box. Web sending writes both
// Sendsms and DeviceType as "1". Unchecked boxes are written as "0", untouched texts read empty,
// and the stored Pwd must decipher back to the exact password.
void TestSmsSetting::savesTheVerifiedAccountEnciphered() {
    Desk desk;
    const QString password = "p<&\"'密码";
    const bool open = desk.run([&](TfrmSmsSetting& d) {
        verifyAccount(d, "shop", password);
        d.edtSale->setText("谢谢惠顾");
        d.cbSale->setChecked(true);
        d.cbboday->setChecked(true);
        d.Button2->click();
    });
    QVERIFY(!open);
    QCOMPARE(desk.messages.texts(), QStringList({"保存成功."}));
    QVERIFY(desk.messages.last().plainMessage);
    QCOMPARE(desk.sms("Sendsms"), QString("1"));
    QCOMPARE(desk.sms("DeviceType"), QString("1"));
    QCOMPARE(desk.sms("User"), QString("shop"));
    QCOMPARE(DesDecryptHex(desk.sms("Pwd"), key), password);
    QCOMPARE(desk.sms("Sale"), QString("谢谢惠顾"));
    QCOMPARE(desk.sms("Gua"), QString());
    QCOMPARE(desk.sms("IsSale"), QString("1"));
    QCOMPARE(desk.sms("IsGua"), QString("0"));
    QCOMPARE(desk.sms("IsZZ"), QString("0"));
    QCOMPARE(desk.sms("IsBosday"), QString("1"));
    // Never in clear in the file, in any encoding.
    const QByteArray file = desk.iniFile();
    QVERIFY(!file.contains("p<&"));
    QVERIFY(!file.contains(password.toUtf8()));
    QVERIFY(!file.contains(QStringLiteral("密码").toUtf8()));
}

// A sign-in result of 0 leaves the account unverified. Save still succeeds and writes DeviceType
// and the texts. User, Pwd and Sendsms keep their old values, including the old Sendsms of "2"
// even though item 1 is chosen.
void TestSmsSetting::unverifiedAccountIsNotSaved() {
    Desk desk;
    desk.provider.answer("Of_HaveNum", FakeSmsService::result("0"));
    desk.sms("Sendsms", "2");
    desk.sms("User", "old");
    desk.sms("Pwd", DesEncryptHex("oldpw", key).value());
    desk.run([&](TfrmSmsSetting& d) {
        d.cboSMStype->setCurrentIndex(1);
        d.edtName->setText("new");
        d.edtPwd->setText("newpw");
        d.Button1->click(); // sign-in 0: not verified
        QCOMPARE(d.edtYu->text(), QString("连接失败."));
        d.edtZZ->setText("请牢记密码");
        d.Button2->click();
    });
    QCOMPARE(desk.messages.texts(), QStringList({"保存成功."}));
    QCOMPARE(desk.sms("User"), QString("old"));
    QCOMPARE(DesDecryptHex(desk.sms("Pwd"), key), QString("oldpw"));
    QCOMPARE(desk.sms("Sendsms"), QString("2"));
    QCOMPARE(desk.sms("DeviceType"), QString("1"));
    QCOMPARE(desk.sms("ZZ"), QString("请牢记密码"));
}

// For each field in turn, editing it after a good check enables Button1 again. The save that
// follows then writes no account and no Sendsms. The final opening checks again after setting a
// new password, and only then is the new password saved.
void TestSmsSetting::editedAccountMustBeVerifiedAgain() {
    Desk desk;
    for (const char* edit : {"edtName", "edtPwd"}) {
        desk.run([&](TfrmSmsSetting& d) {
            verifyAccount(d, "shop", "right");
            Type(d, edit, "edited");
            QVERIFY(d.Button1->isEnabled());
            d.Button2->click();
        });
        QCOMPARE(desk.sms("User"), QString());
        QCOMPARE(desk.sms("Pwd"), QString());
        QCOMPARE(desk.sms("Sendsms"), QString());
    }
    // Verified again after the edit: saved.
    desk.run([&](TfrmSmsSetting& d) {
        verifyAccount(d, "shop", "right");
        d.edtPwd->setText("other");
        d.Button1->click();
        d.Button2->click();
    });
    QCOMPARE(desk.sms("User"), QString("shop"));
    QCOMPARE(DesDecryptHex(desk.sms("Pwd"), key), QString("other"));
    QCOMPARE(desk.sms("Sendsms"), QString("1"));
}

// The second opening shows item 1 from the file but leaves Button1 enabled, because nothing was
// checked in that opening. Its save keeps the stored User and the exact Pwd bytes, keeps Sendsms
// at "1", and still writes the changed text. The single recorded sign-in shows the second opening
// never called the provider.
void TestSmsSetting::webSavedTwiceKeepsTheFirstAccount() {
    Desk desk;
    desk.run([&](TfrmSmsSetting& d) {
        verifyAccount(d, "shop", "first");
        d.Button2->click();
    });
    const QString stored = desk.sms("Pwd");
    desk.run([&](TfrmSmsSetting& d) {
        QCOMPARE(d.cboSMStype->currentIndex(), 1);
        QVERIFY(d.Button1->isEnabled()); // not verified in this opening
        d.edtGua->setText("second");
        d.Button2->click();
    });
    QCOMPARE(desk.sms("User"), QString("shop"));
    QCOMPARE(desk.sms("Pwd"), stored);
    QCOMPARE(desk.sms("Sendsms"), QString("1"));
    QCOMPARE(desk.sms("Gua"), QString("second"));
    QCOMPARE(desk.provider.operations(), QStringList({"Of_HaveNum"}));
}

// flagRow is the boolValue written into OptionTable row 2, and an empty flagRow means the row is
// never inserted. Modem mode is saved only when that row holds true. Each case runs on both
// backends.
void TestSmsSetting::modemNeedsTheServersFlag_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("flagRow"); // "": no row 2
    QTest::addColumn<bool>("saved");
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, no row 2", backend) << QString(backend) << "" << false;
        QTest::addRow("%s, row 2 false", backend) << QString(backend) << "0" << false;
        QTest::addRow("%s, row 2 true", backend) << QString(backend) << "1" << true;
    }
}

// The modem flag is read from the store, not from the ini file. When the flag is missing or false,
// Save shows one error box, the dialog stays open, and the file stays byte for byte as before.
void TestSmsSetting::modemNeedsTheServersFlag() {
    QFETCH(QString, backend);
    QFETCH(QString, flagRow);
    QFETCH(bool, saved);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    if (!flagRow.isEmpty()) {
        // flagRow comes only from the data table above, so it is one of "0" or "1".
        desk.store.exec("INSERT INTO OptionTable (olnyId, boolValue) VALUES (2, " + flagRow + ")");
    }
    const QByteArray before = desk.iniFile();
    const bool open = desk.run([&](TfrmSmsSetting& d) {
        d.cboSMStype->setCurrentIndex(2);
        d.edtSale->setText("谢谢");
        d.cbSale->setChecked(true);
        d.Button2->click();
    });
    QCOMPARE(open, !saved);
    if (!saved) {
        QCOMPARE(desk.messages.entries().size(), 1);
        const MessageRecorder::Entry& box = desk.messages.last();
        QCOMPARE(box.text, QString("没检测到服务器上短信猫硬件设备!"));
        QCOMPARE(box.caption, QString("错误"));
        QCOMPARE(box.icon, MessageIcon::Error);
        // No key at all, not even the texts.
        QCOMPARE(desk.iniFile(), before);
        return;
    }
    QCOMPARE(desk.messages.texts(), QStringList({"保存成功."}));
    QCOMPARE(desk.sms("Sendsms"), QString("2"));
    QCOMPARE(desk.sms("DeviceType"), QString("2"));
    QCOMPARE(desk.sms("Sale"), QString("谢谢"));
    QCOMPARE(desk.sms("IsSale"), QString("1"));
}

// In modem mode, the first SendSmsText succeeds and leaves one row in SmsTable without calling the
// provider. Saving item 0 writes "0" to both keys. The next SendSmsText returns false and adds no
// row, so the count stays at 1 even though SmsEnabled was set when the program started.
void TestSmsSetting::noMessagesStopsSending() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    Desk desk(backend);
    desk.main.SmsEnabled = true; // the mode was on when the program started
    desk.sms("Sendsms", "2");
    desk.sms("DeviceType", "2");
    QVERIFY(desk.main.SendSmsText("before", "13800138000"));

    desk.run([&](TfrmSmsSetting& d) {
        d.cboSMStype->setCurrentIndex(0);
        d.Button2->click();
    });
    QCOMPARE(desk.sms("Sendsms"), QString("0"));
    QCOMPARE(desk.sms("DeviceType"), QString("0"));
    // From the next send on nothing is queued or sent.
    QVERIFY(!desk.main.SendSmsText("after", "13800138000"));
    QCOMPARE(desk.store.scalar("SELECT COUNT(*) FROM SmsTable").toInt(), 1);
    QCOMPARE(desk.provider.operations(), QStringList());
}

// Button3 throws away even a verified account and changed texts. The dialog closes, the file stays
// byte for byte the same, and no box appears.
void TestSmsSetting::cancelWritesNothing() {
    Desk desk;
    const QByteArray before = desk.iniFile();
    const bool open = desk.run([&](TfrmSmsSetting& d) {
        verifyAccount(d, "shop", "secret");
        d.edtSale->setText("x");
        d.cbSale->setChecked(true);
        d.Button3->click();
    });
    QVERIFY(!open);
    QCOMPARE(desk.iniFile(), before);
    QCOMPARE(desk.messages.texts(), QStringList());
}

QTEST_MAIN(TestSmsSetting)
#include "test_sms_setting.moc"
