/*
 * Drives the main window's start-up through scripted modal windows and checks what it leaves
 * behind. It covers sign-in refusals and success, settings read from the option file, the
 * first-run and shop-binding windows, the lock window, the single-instance guard and window
 * placement. Each test builds a store with StoreFixture or uses a bare temporary folder, queues
 * ModalScript steps that answer the modal windows in the order they open, then calls StartUp and
 * inspects the TfrmMain fields, the recorded messages and the store. init fixes Clock before every
 * test and cleanup releases it, so logged times compare exactly.
 */
#include "Clock.h"
#include "DesCipher.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "PasswordHash.h"
#include "ShopBinding.h"
#include "SingleInstance.h"
#include "StoreFixture.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmDecPassword.h"
#include "TfrmLogin.h"
#include "TfrmMain.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Option file name used by every ReadOptionIni and WriteOptionIni call here; the tests read back
// under it what StartUp wrote.
const QString ini = QStringLiteral("Option.ini");

// The script step that signs in with a number and password.
ModalScript::Step signIn(const QString& number, const QString& password) {
    // Captures both strings by value so the step stays usable after signIn returns; both fields
    // are filled before the click, since the recorded messages show the check runs on the click.
    return [=](TModalForm& login) {
        Type(login, "edtLogNo", number);
        Type(login, "edtPassWord", password);
        Click(login, "SpeedButton1");
    };
}

// QVERIFY returns from this helper only, not from the calling test, so a failed bind is reported
// but the caller goes on running.
void bindShop(const StoreFixture& store, int shopNo, const QString& name) {
    QVERIFY(ShopBinding::Bind(store.ini(), StoreFixture::Key, {shopNo, name}));
}

} // namespace

class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    // Every test runs at this one moment, and the sign-in log row is matched against it to the
    // second.
    void init() { Clock::Fix(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0))); }
    // An empty QDateTime releases the fixed clock so no later test inherits it.
    void cleanup() { Clock::Fix({}); }

    // AddBackendRows supplies the backend column fetched by signInRules; rows whose server is not
    // reachable are skipped there by SKIP_UNLESS_BACKEND_AVAILABLE.
    void signInRules_data() { AddBackendRows(); }
    void signInRules();
    void startUpReadsTheSettings_data();
    void startUpReadsTheSettings();
    void noServerEntryOpensFirstRunAndEnds();
    void missingShopBindingOpensBindingAndEnds_data() { AddBackendRows(); }
    void missingShopBindingOpensBindingAndEnds();
    void unreadableBindingEndsWithoutMessage_data();
    void unreadableBindingEndsWithoutMessage();
    void unreachableServerLeavesAnEmptyList();
    void exitButtonEndsTheProgram();
    void lockAcceptsOnlyTheSignInPassword();
    void secondInstanceIsRefused();
    void unusableLockFailsClosed();
    void killedInstanceReleasesTheName();
    void placement();
};

// Every refusal of the sign-in, then a right attempt; no limit on attempts.
void TestStartUp::signInRules() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    StoreFixture store(backend);
    bindShop(store, 1001, "总店");
    // User 2002 is stored with a hash of "Abc", so the refusals of "abc" and "ABC" below show the
    // password check is case-sensitive; user 1001 comes from the fixture and signs in with "574".
    store.exec(QString("INSERT INTO UserInfo (UserNo, UserName, Password1, Password2, PowerStr) "
                       "VALUES (2002, '收银', '%1', '', '1,1,1')")
                   .arg(PasswordHash::Hash("Abc")));

    struct Attempt {
        QString number, password, message;
    };
    // Each attempt pairs a typed number and password with the single error text expected: a
    // password of blanks counts as empty, a number that is not a whole integer counts as wrong,
    // and "574 " is refused because the password is compared untrimmed.
    const QList<Attempt> attempts = {
        {"", "574", "用户编号不能为空!"},     {"1001", "", "登录密码不能为空!"},
        {"1001", "   ", "登录密码不能为空!"}, {"9999", "574", "用户编号错误!"},
        {"abc", "574", "用户编号错误!"},      {"10.01", "574", "用户编号错误!"},
        {"1001", "575", "密码错误!"},         {"1001", "574 ", "密码错误!"},
        {"2002", "abc", "密码错误!"},         {"2002", "ABC", "密码错误!"},
    };

    MessageRecorder messages;
    TfrmMain main(store.folder());
    main.CipherKey = StoreFixture::Key;
    ModalScript script;
    QStringList listed;
    // The one step runs while the sign-in window is modal inside StartUp, so every attempt happens
    // before StartUp returns.
    script.then([&](TModalForm& login) {
        auto* list = Control<QTreeWidget>(login, "ListView1");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            // Collects number/name pairs from the first two columns to show the list holds each
            // user of the store in order.
            listed << list->topLevelItem(i)->text(0) + "/" + list->topLevelItem(i)->text(1);
        }
        for (const Attempt& a : attempts) {
            // Cleared per attempt so exactly one message is expected for each refusal.
            messages.clear();
            signIn(a.number, a.password)(login);
            QCOMPARE(messages.texts(), QStringList({a.message}));
            QCOMPARE(messages.last().caption, QString("错误"));
            QCOMPARE(messages.last().icon, MessageIcon::Error);
            QVERIFY(login.isOpen());
            // A refused attempt leaves the password field as typed rather than clearing it.
            QCOMPARE(Control<QLineEdit>(login, "edtPassWord")->text(), a.password); // kept
        }
        messages.clear();
        // The blanks around the number are accepted, unlike trailing blanks in the password, so
        // the number is trimmed before look-up.
        signIn(" 2002 ", "Abc")(login);
        QVERIFY(!login.isOpen());
    });
    main.StartUp();

    QCOMPARE(listed, QStringList({"1001/管理员", "2002/收银"}));
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(main.CurUserNo, 2002);
    QCOMPARE(main.LoginPassword, QString("Abc"));
    // The signed-in number is saved as the login name preset at the next start.
    QCOMPARE(store.ini().ReadOptionIni(ini, "Login", "LoginName"), QString("2002"));
    // Exactly one sign-in row is logged for user 2002, stamped with the fixed clock time.
    QCOMPARE(store
                 .scalar("SELECT count(*) FROM Applog WHERE Remark = '登陆系统' AND UserNo = 2002 "
                         "AND logDate = '2026-12-14 09:30:00'")
                 .toInt(),
             1);
    QCOMPARE(main.lblUserNo->text(), QString("登录用户:2002"));
    QCOMPARE(main.CurShopNo, 1001);
    QCOMPARE(main.CurShopName, QString("总店"));
    QCOMPARE(main.CurrentPageName(), QString("Default"));
    QVERIFY(!main.Terminated());
    QVERIFY(!main.CardinfoSql.isEmpty());
}

// Rows pair raw option values with the fields they must produce: missing or non-numeric copies
// fall back to 1, Sendsms "1" and "2" enable SMS while "0" or missing do not, and only "1" starts
// the birthday timer.
void TestStartUp::startUpReadsTheSettings_data() {
    QTest::addColumn<QString>("copies");
    QTest::addColumn<int>("receiptCopies");
    QTest::addColumn<QString>("sendSms");
    QTest::addColumn<bool>("smsEnabled");
    QTest::addColumn<QString>("showBirthday");
    QTest::addColumn<bool>("reminder");
    QTest::newRow("all missing") << QString() << 1 << QString() << false << QString() << false;
    QTest::newRow("two copies, web service, birthdays") << "2" << 2 << "1" << true << "1" << true;
    QTest::newRow("not a number, queue, other text") << "x" << 1 << "2" << true << "yes" << false;
    QTest::newRow("zero sending") << "" << 1 << "0" << false << "0" << false;
}

void TestStartUp::startUpReadsTheSettings() {
    QFETCH(QString, copies);
    QFETCH(int, receiptCopies);
    QFETCH(QString, sendSms);
    QFETCH(bool, smsEnabled);
    QFETCH(QString, showBirthday);
    QFETCH(bool, reminder);
    StoreFixture store("sqlite");
    bindShop(store, 1001, "总店");
    // A null string leaves the key out entirely, which differs from the empty value written in the
    // "zero sending" row.
    if (!copies.isNull()) {
        store.ini().WriteOptionIni(ini, "Printer", "Copies1", copies);
    }
    if (!sendSms.isNull()) {
        store.ini().WriteOptionIni(ini, "SMS", "Sendsms", sendSms);
    }
    if (!showBirthday.isNull()) {
        store.ini().WriteOptionIni(ini, "Other", "ShowBirthday", showBirthday);
    }
    store.ini().WriteOptionIni(ini, "Printer", "Printer1", "收银台");
    store.ini().WriteOptionIni(ini, "Prints", "Remark1", "欢迎光临");
    store.ini().WriteOptionIni(ini, "Login", "LoginName", "1001");

    MessageRecorder messages;
    TfrmMain main(store.folder());
    main.CipherKey = StoreFixture::Key;
    ModalScript script;
    QString presetNumber;
    script.then([&](TModalForm& login) {
        // Read before signing in, to show the window opens with the number from Login/LoginName
        // already filled.
        presetNumber = Control<QLineEdit>(login, "edtLogNo")->text();
        signIn("1001", "574")(login);
    });
    main.StartUp();
    QCOMPARE(presetNumber, QString("1001"));
    QCOMPARE(main.ReceiptCopies, receiptCopies);
    QCOMPARE(main.SmsEnabled, smsEnabled);
    QCOMPARE(main.TimerShowBirthday->isActive(), reminder);
    QCOMPARE(main.ReceiptPrinter, QString("收银台"));
    QCOMPARE(main.ReceiptRemark1, QString("欢迎光临"));
    // Remark2 is never written, so it must stay empty.
    QCOMPARE(main.ReceiptRemark2, QString());
}

// Without a server entry StartUp opens the sign-in window and then the first-run connection
// window; closing the latter ends the program with no connection, no user and no message.
void TestStartUp::noServerEntryOpensFirstRunAndEnds() {
    QTemporaryDir folder;
    MessageRecorder messages;
    TfrmMain main(folder.path());
    ModalScript script; // no step: the first-run window is closed with its close box
    main.StartUp();
    QCOMPARE(script.opened(), QStringList({"frmLogin", "frmConnectToDabase"}));
    QVERIFY(main.Terminated());
    QVERIFY(main.QuitFlag);
    // -1 remains because no sign-in took place.
    QCOMPARE(main.CurUserNo, -1);
    QVERIFY(!main.dmm->IsConnected());
    QVERIFY(messages.entries().isEmpty());
}

// The store has shop 2 but the option file has no binding, so after sign-in the binding window
// opens.
void TestStartUp::missingShopBindingOpensBindingAndEnds() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    StoreFixture store(backend);
    store.exec("INSERT INTO ShopInfo (ShopNo, ShopName) VALUES (2, '二店')");
    MessageRecorder messages;
    {
        TfrmMain main(store.folder());
        main.CipherKey = StoreFixture::Key;
        ModalScript script;
        script.then(signIn("1001", "574")).then([&](TModalForm& shop) {
            Click(shop, "SpeedButton1"); // before any look-up
            QCOMPARE(messages.lastText(), QString("请输编号后回车!"));
            // 77 is not in ShopInfo, so the look-up shows an error; 2 is found and fills the name
            // field.
            Type(shop, "edtShopNo", "77");
            PressEnter(shop, "edtShopNo");
            QCOMPARE(messages.lastText(), QString("没有该电脑注册编号，无法注册!"));
            QCOMPARE(messages.last().caption, QString("错误"));
            Type(shop, "edtShopNo", "2");
            PressEnter(shop, "edtShopNo");
            QCOMPARE(Control<QLineEdit>(shop, "edtShopName")->text(), QString("二店"));
            Type(shop, "edtShopNo", "2x"); // edited after the look-up
            shop.close();
            QVERIFY(shop.isOpen()); // the close box does nothing until a shop is bound
            // Binding uses the shop that was looked up, not the edited text: the option file
            // afterwards holds 2, not "2x".
            Click(shop, "SpeedButton1");
            QVERIFY(!shop.isOpen());
        });
        main.StartUp();
        QCOMPARE(script.opened(), QStringList({"frmLogin", "frmRegShop"}));
        QVERIFY(main.Terminated()); // ends even though a shop was bound
        QCOMPARE(main.CurrentPageName(), QString("Default"));
    }
    // The number that was looked up is stored, enciphered; the name in plain text.
    QCOMPARE(DesDecryptHex(store.ini().ReadOptionIni(ini, "Other", "ShopNo"), StoreFixture::Key),
             QString("2"));
    QCOMPARE(store.ini().ReadOptionIni(ini, "Other", "ShopName"), QString("二店"));

    // The next start reads the binding.
    TfrmMain again(store.folder());
    again.CipherKey = StoreFixture::Key;
    ModalScript script;
    script.then(signIn("1001", "574"));
    // A fresh window over the same folder finds the binding in the option file and keeps running
    // with shop 2.
    again.StartUp();
    QVERIFY(!again.Terminated());
    QCOMPARE(again.CurShopNo, 2);
    QCOMPARE(again.CurShopName, QString("二店"));
}

// Both rows give a ShopNo that cannot yield a number: one is not hexadecimal at all, the other
// deciphers to letters.
void TestStartUp::unreadableBindingEndsWithoutMessage_data() {
    QTest::addColumn<QString>("shopNo");
    QTest::newRow("not hexadecimal") << "ZZ";
    QTest::newRow("not a number") << DesEncryptHex("abc", StoreFixture::Key).value();
}

// StartUp ends right after sign-in, opening no binding window and showing no message.
void TestStartUp::unreadableBindingEndsWithoutMessage() {
    QFETCH(QString, shopNo);
    StoreFixture store("sqlite");
    store.ini().WriteOptionIni(ini, "Other", "ShopNo", shopNo);
    MessageRecorder messages;
    TfrmMain main(store.folder());
    main.CipherKey = StoreFixture::Key;
    ModalScript script;
    script.then(signIn("1001", "574"));
    main.StartUp();
    QVERIFY(main.Terminated());
    QCOMPARE(script.opened(), QStringList({"frmLogin"}));
    QVERIFY(messages.entries().isEmpty());
}

// The option file names a server and database but no store file exists; the sign-in window still
// opens, with an empty user list, after a connection error.
void TestStartUp::unreachableServerLeavesAnEmptyList() {
    QTemporaryDir folder;
    OptionIni settings(folder.path());
    settings.WriteOptionIni(ini, "DATABASE", "SqlServerIp", "(local)"); // no store file
    settings.WriteOptionIni(ini, "DATABASE", "Database", "Sorvel");
    MessageRecorder messages;
    TfrmMain main(folder.path());
    ModalScript script;
    int listed = -1;
    script.then([&](TModalForm& login) {
        listed = Control<QTreeWidget>(login, "ListView1")->topLevelItemCount();
        // SpeedButton2 is the exit button, which ends StartUp here.
        Click(login, "SpeedButton2");
    });
    main.StartUp();
    QCOMPARE(messages.texts().value(0), QString("数据库无法连接!!"));
    QCOMPARE(messages.entries().value(0).caption, QString("错误"));
    QCOMPARE(listed, 0);
    // A failed connection must not create the database file as a side effect.
    QVERIFY(!QFile::exists(folder.filePath("DATA/Sorvel.db")));
}

// Closing the sign-in window with its close box is refused; only the exit button closes it, which
// sets QuitFlag and leaves no user.
void TestStartUp::exitButtonEndsTheProgram() {
    StoreFixture store("sqlite");
    TfrmMain main(store.folder());
    main.CipherKey = StoreFixture::Key;
    ModalScript script;
    script.then([](TModalForm& login) {
        login.close();
        QVERIFY(login.isOpen()); // refuses to close before a sign-in
        Click(login, "SpeedButton2");
        QVERIFY(!login.isOpen());
    });
    main.StartUp();
    QVERIFY(main.QuitFlag);
    QVERIFY(main.Terminated());
    QCOMPARE(main.CurUserNo, -1);
}

// The lock window switches the main window to its default page and opens only with the sign-in
// password, set here directly through LoginPassword.
void TestStartUp::lockAcceptsOnlyTheSignInPassword() {
    QTemporaryDir folder;
    TfrmMain main(folder.path());
    main.LoginPassword = "574";
    // Shows another page first so the switch to Default while locked can be observed.
    main.ShowPage("a1");
    MessageRecorder messages;
    ModalScript script;
    script.then([&](TModalForm& lock) {
        QCOMPARE(main.CurrentPageName(), QString("Default"));
        Type(lock, "edtPw", "575");
        Click(lock, "btnUnlock");
        QCOMPARE(messages.lastText(), QString("密码错误!"));
        lock.close();
        QVERIFY(lock.isOpen());
        Type(lock, "edtPw", "574");
        // Enter in the password field unlocks just as the button does.
        PressEnter(lock, "edtPw");
        QVERIFY(!lock.isOpen());
    });
    Click(main, "SpeedButton24");
    QCOMPARE(script.opened(), QStringList({"frmDecPassword"}));
    // Only the wrong attempt produced a message; the right one closes the window silently.
    QCOMPARE(messages.texts(), QStringList({"密码错误!"}));
}

// Two guards on the same name and folder: the second is refused while the first lives, and the
// name is free again once both leave scope.
void TestStartUp::secondInstanceIsRefused() {
    QTemporaryDir runtime;
    {
        SingleInstance first("Application.ParvaneClient", runtime.path());
        QVERIFY(first.acquire());
        SingleInstance second("Application.ParvaneClient", runtime.path());
        QVERIFY(!second.acquire());
    }
    SingleInstance afterEnd("Application.ParvaneClient", runtime.path());
    QVERIFY(afterEnd.acquire());
}

// A program that is killed leaves nothing behind that blocks the next start.
// Where no lock can be taken the program says why and does not start; a second instance is
// told that the first runs.
void TestStartUp::unusableLockFailsClosed() {
    QTemporaryDir runtime;
    // A plain file sits where the lock folder is expected, so no lock can be created under it.
    QFile blocker(runtime.filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MessageRecorder messages;
    SingleInstance nowhere("Application.ParvaneClient", runtime.filePath("not-a-folder"));
    // StartAsSingleInstance reports the failure once, as an error that names the lock path, and
    // returns false so the program does not start.
    QVERIFY(!StartAsSingleInstance(nowhere));
    QVERIFY(!nowhere.error().isEmpty());
    QCOMPARE(messages.entries().size(), 1);
    QCOMPARE(messages.last().caption, QString("错误"));
    QVERIFY2(messages.lastText().contains(nowhere.lockPath()), qPrintable(messages.lastText()));

    messages.clear();
    SingleInstance first("Application.ParvaneClient", runtime.path());
    QVERIFY(StartAsSingleInstance(first));
    SingleInstance second("Application.ParvaneClient", runtime.path());
    QVERIFY(!StartAsSingleInstance(second));
    // A lock held by another instance is not an error: error() stays empty and the message is an
    // information prompt instead.
    QVERIFY(second.error().isEmpty());
    QCOMPARE(messages.texts(), QStringList({"服务程序已经启动"}));
    QCOMPARE(messages.last().caption, QString("提示"));
}

void TestStartUp::killedInstanceReleasesTheName() {
    QTemporaryDir runtime;
    const QString lock = SingleInstance("Application.ParvaneClient", runtime.path()).lockPath();
    QProcess holder;
    // An external flock process takes the same lock file exclusively and sleeps, so it can be
    // killed while still holding it.
    holder.start("flock", {"--exclusive", "--no-fork", lock, "sleep", "60"});
    QVERIFY(holder.waitForStarted());
    SingleInstance probe("Application.ParvaneClient", runtime.path());
    // Retries for up to 5000 ms because the process may not yet hold the lock at the moment it has
    // started.
    QTRY_VERIFY_WITH_TIMEOUT(!SingleInstance("Application.ParvaneClient", runtime.path()).acquire(),
                             5000);
    holder.kill();
    QVERIFY(holder.waitForFinished());
    // The lock goes away with the killed process, so probe acquires without any clean-up.
    QVERIFY(probe.acquire());
}

void TestStartUp::placement() {
    // A larger screen centres the window, (1280-1024)/2 = 128 and (1024-744)/2 = 140; a smaller
    // one gives negative offsets, (800-1024)/2 = -112 and (600-744)/2 = -72; a 1024 by 768 screen
    // puts it at the origin rather than 12 pixels down.
    QCOMPARE(TfrmMain::Placement(QRect(0, 0, 1024, 768), QSize(1024, 744)), QPoint(0, 0));
    QCOMPARE(TfrmMain::Placement(QRect(0, 0, 1280, 1024), QSize(1024, 744)), QPoint(128, 140));
    QCOMPARE(TfrmMain::Placement(QRect(0, 0, 800, 600), QSize(1024, 744)), QPoint(-112, -72));
}

QTEST_MAIN(TestStartUp)
#include "test_startup.moc"
