/*
 * Drives the program's first-run path end to end through its modal windows and checks both what
 * the user sees and what lands in Option.ini and the store. Each test queues ModalScript steps,
 * starts a TfrmMain on a temporary folder, and lets each window that opens be handled by the next
 * step in order. MessageRecorder captures the message boxes shown meanwhile, so the expected texts
 * and their order can be compared afterwards. Embedded-store cases run everywhere; PostgreSQL
 * cases run only when TestPostgres reports a server and drop the "Sorvel" database around
 * themselves.
 */
#include "DatabaseSettings.h"
#include "DesCipher.h"
#include "MessageRecorder.h"
#include "ModalScript.h"
#include "ShippedStore.h"
#include "ShopBinding.h"
#include "StoreFixture.h"
#include "StoreSql.h"
#include "Tdmm.h"
#include "TestPostgres.h"
#include "TfrmMain.h"
#include "TfrmSetDataBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Settings file name and cipher key used by every test to read back settings and to encrypt or
// decrypt the stored password.
const QString ini = QStringLiteral("Option.ini");
const QString key = QStringLiteral("kelmira");

// Starts the program in the folder and hands the windows it opens to the steps.
QStringList startProgram(const QString& folder, const QList<ModalScript::Step>& steps,
                         bool* ended = nullptr) {
    // TfrmMain and the script live only for this call, so a test that must inspect the main window
    // afterwards builds its own instead.
    TfrmMain main(folder);
    // Set before StartUp so that this run encrypts and decrypts with the test key.
    main.CipherKey = key;
    ModalScript script;
    for (const auto& step : steps) {
        script.then(step);
    }
    // The steps must already be queued here, since windows opened during StartUp take them in
    // queue order.
    main.StartUp();
    if (ended) {
        *ended = main.Terminated();
    }
    // Names of the windows that opened during the run, in the order the script recorded them.
    return script.opened();
}

// Fills the first-run connection window; user name and password are typed only for a password
// login, because the test below shows UserEdit disabled under integrated security.
ModalScript::Step firstRun(const QString& server, const QString& login, const QString& password,
                           bool integrated, const char* button = "FlatButton1") {
    return [=](TModalForm& w) {
        Control<QRadioButton>(w, integrated ? "RadioButton2" : "RadioButton1")->setChecked(true);
        Type(w, "ComputerEdit", server);
        if (!integrated) {
            Type(w, "UserEdit", login);
            Type(w, "PasswordEdit", password);
        }
        // The default button saves the settings; FlatButton3 only tests the connection, and
        // FlatButton2 leaves the window without saving.
        Click(w, button);
    };
}

ModalScript::Step signIn(const QString& number, const QString& password) {
    return [=](TModalForm& login) {
        Type(login, "edtLogNo", number);
        Type(login, "edtPassWord", password);
        Click(login, "SpeedButton1");
    };
}

ModalScript::Step bindShop(const QString& number) {
    return [=](TModalForm& shop) {
        Type(shop, "edtShopNo", number);
        PressEnter(shop, "edtShopNo");
        Click(shop, "SpeedButton1");
    };
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows its partner fetches with
// QFETCH.
class TestFirstRun : public QObject {
    Q_OBJECT

private slots:
    void newcomerWalkOnTheEmbeddedStore();
    void existingEmbeddedStoreIsUsedAsItIs();
    void windowOpensWithTheStoredSecurityChoice();
    void postgresPasswordLoginCreatesNothing();
    void loginThatCannotBeKeptWritesNothing();
    void thisComputerInAnyForm_data();
    void thisComputerInAnyForm();
    void postgresWrongPasswordWritesNothing();
    void postgresIntegratedSecurityCreatesTheStore();
    void settingsDialog_data();
    void settingsDialog();
};

// From an empty folder to the main window: first run, sign-in, shop binding, main window.
void TestFirstRun::newcomerWalkOnTheEmbeddedStore() {
    QTemporaryDir folder;
    MessageRecorder messages;
    bool ended = false;
    QString proposed;
    bool loginEnabled = false;
    QStringList opened =
        startProgram(folder.path(), {[&](TModalForm& w) {
                         proposed = Control<QLineEdit>(w, "ComputerEdit")->text();
                         loginEnabled = Control<QLineEdit>(w, "UserEdit")->isEnabled();
                         Click(w, "FlatButton3");
                         // Checked inside the step, so the test-connection message is shown before
                         // saving is clicked.
                         QCOMPARE(messages.lastText(), QString("数据库服务器成功连接!"));
                         Click(w, "FlatButton1");
                     }},
                     &ended);
    // The first start ends after setup instead of reaching the main window.
    QCOMPARE(opened, QStringList({"frmLogin", "frmConnectToDabase"}));
    QVERIFY(ended);
    // With no settings yet, the proposed server is this computer's host name.
    QCOMPARE(proposed, QSysInfo::machineHostName());
    QVERIFY(loginEnabled);
    QCOMPARE(messages.texts(),
             QStringList({"数据库服务器成功连接!", "数据库建立成功!", "设置成功!"}));
    // Choosing this computer creates the embedded store file under DATA.
    QVERIFY(QFile::exists(folder.filePath("DATA/Sorvel.db")));
    OptionIni settings(folder.path());
    QCOMPARE(settings.ReadOptionIni(ini, "DATABASE", "SqlServerIp"), QSysInfo::machineHostName());
    QCOMPARE(settings.ReadOptionIni(ini, "DATABASE", "Database"), QString("Sorvel"));
    QCOMPARE(settings.ReadOptionIni(ini, "DATABASE", "WindowsNT"), QString("0"));
    QCOMPARE(settings.ReadOptionIni(ini, "DATABASE", "LoginName"), QString("sa"));
    // An empty Login/local marks the store as living on this computer.
    QCOMPARE(settings.ReadOptionIni(ini, "Login", "local"), QString()); // this computer

    // The restart: sign in as 1001, bind the shop; the program ends again.
    messages.clear();
    // Second start: the sign-in step, then the shop binding step, in that order; neither shows a
    // message.
    opened = startProgram(folder.path(), {signIn("1001", "574"), bindShop("1001")}, &ended);
    QCOMPARE(opened, QStringList({"frmLogin", "frmRegShop"}));
    QVERIFY(ended);
    QCOMPARE(messages.texts(), QStringList());

    // The next start reaches the main window.
    TfrmMain main(folder.path());
    main.CipherKey = key;
    ModalScript script;
    script.then(signIn("1001", "574"));
    main.StartUp();
    QVERIFY(!main.Terminated());
    // The shop number and name come from the binding done on the previous start.
    QCOMPARE(main.CurShopNo, 1001);
    QCOMPARE(main.CurShopName, QString("总店"));
    QCOMPARE(main.lblUserNo->text(), QString("登录用户:1001"));
}

void TestFirstRun::existingEmbeddedStoreIsUsedAsItIs() {
    // Shop 7 is inserted so a recreated store would lose it; the run below must keep it.
    StoreFixture store("sqlite", false); // a store, but no server entry: a reinstall
    store.exec("INSERT INTO ShopInfo (ShopNo, ShopName) VALUES (7, '七店')");
    MessageRecorder messages;
    bool ended = false;
    startProgram(store.folder(), {firstRun("(local)", "sa", "", true)}, &ended);
    QVERIFY(ended);
    // Only the settings message appears: no store is created over the existing one.
    QCOMPARE(messages.texts(), QStringList({"设置成功!"}));
    QCOMPARE(store.scalar("SELECT ShopName FROM ShopInfo WHERE ShopNo = 7").toString(),
             QString("七店"));
    // Integrated security picked in the window is stored as WindowsNT "1".
    QCOMPARE(store.ini().ReadOptionIni(ini, "DATABASE", "WindowsNT"), QString("1"));
}

void TestFirstRun::windowOpensWithTheStoredSecurityChoice() {
    QTemporaryDir folder;
    // A stored WindowsNT of "1" must preselect integrated security when the window opens.
    OptionIni(folder.path()).WriteOptionIni(ini, "DATABASE", "WindowsNT", "1");
    bool integrated = false, loginEnabled = true;
    startProgram(folder.path(), {[&](TModalForm& w) {
                     integrated = Control<QRadioButton>(w, "RadioButton2")->isChecked();
                     loginEnabled = Control<QLineEdit>(w, "UserEdit")->isEnabled();
                     // Leaving through FlatButton2 saves nothing, so no server entry is written.
                     Click(w, "FlatButton2");
                 }});
    QVERIFY(integrated);
    QVERIFY(!loginEnabled);
    QCOMPARE(OptionIni(folder.path()).ReadOptionIni(ini, "DATABASE", "SqlServerIp"), QString());
}

// Another server with a password login: the store must already be there; nothing is created,
// and settings for a store that is missing are refused.
void TestFirstRun::postgresPasswordLoginCreatesNothing() {
    if (!TestPostgres::available())
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    // Dropped first so the server is known to lack the store.
    TestPostgres::dropDatabase("Sorvel");
    QTemporaryDir folder;
    MessageRecorder messages;
    bool stayed = false;
    startProgram(folder.path(), {[&](TModalForm& w) {
                     firstRun(TestPostgres::serverEntry(), TestPostgres::passwordUser(),
                              TestPostgres::password(), false)(w);
                     // The window stays open after the refused save, so the step closes it itself.
                     stayed = w.isOpen();
                     Click(w, "FlatButton2");
                 }});
    QVERIFY(stayed);
    QCOMPARE(messages.texts(), QStringList({"服务器上没有数据库Sorvel,无法设置!"}));
    QCOMPARE(messages.last().caption, QString("警告"));
    // A refused setup must not even create Option.ini.
    QVERIFY(!QFile::exists(folder.filePath(ini)));

    DatabaseSettings store;
    store.SqlServerIp = TestPostgres::serverEntry();
    store.Database = "Sorvel";
    store.LoginName = TestPostgres::passwordUser();
    store.PassWrod = DesEncryptHex(TestPostgres::password(), key).value();
    store.WindowsNT = "0";
    // Builds the store on the server with the same password signIn uses, so the second attempt
    // finds it.
    ShippedStore::Create(store, folder.path(), key, "574");
    messages.clear();
    startProgram(folder.path(), {firstRun(TestPostgres::serverEntry(), TestPostgres::passwordUser(),
                                          TestPostgres::password(), false)});
    // Dropped before the checks, because a failing QCOMPARE returns at once and would leave the
    // database behind.
    TestPostgres::dropDatabase("Sorvel");
    QCOMPARE(messages.texts(), QStringList({"设置成功!"}));
    OptionIni settings(folder.path());
    QCOMPARE(settings.ReadOptionIni(ini, "DATABASE", "SqlServerIp"), TestPostgres::serverEntry());
    QCOMPARE(DesDecryptHex(settings.ReadOptionIni(ini, "DATABASE", "PassWrod"), key),
             TestPostgres::password());
    // Local "0" with Service "1" marks a client of a server elsewhere.
    QCOMPARE(settings.ReadOptionIni(ini, "Login", "local"), QString("0"));
    QCOMPARE(settings.ReadOptionIni(ini, "Login", "Service"), QString("1"));
    // A store on another server creates no DATA folder here.
    QVERIFY(!QDir(folder.filePath("DATA")).exists());
}

// A login name that the settings file cannot hold: the error is shown, the window stays, and
// Option.ini is byte for byte as it was.
void TestFirstRun::loginThatCannotBeKeptWritesNothing() {
    QTemporaryDir folder;
    // CRLF-separated content that must survive unchanged, down to its line endings.
    const QByteArray before = "[Other]\r\nShowBirthday=1\r\n\r\n[DATABASE]\r\nWindowsNT=0\r\n";
    {
        QFile file(folder.filePath(ini));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The inner block closes the file before the program reads it.
        file.write(before);
    }
    MessageRecorder messages;
    bool stayed = false;
    startProgram(folder.path(), {[&](TModalForm& w) {
                     // Bytes appended to the login name make it unwritable in the settings file's
                     // encoding, as the expected GBK message shows.
                     firstRun("(local)", QString::fromUtf8("sa\xF0\x9F\x98\x80"), "pw", false)(w);
                     stayed = w.isOpen();
                     Click(w, "FlatButton2");
                 }});
    QVERIFY(stayed);
    // Exactly one message: the error, with no success message after it.
    QCOMPARE(messages.entries().size(), 1);
    QVERIFY2(messages.lastText().contains("GBK"), qPrintable(messages.lastText()));
    QFile file(folder.filePath(ini));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

// "(local)", "." and this computer's name in any letter case mean the embedded store, with
// either login: it is created, and the settings written reach it.
void TestFirstRun::thisComputerInAnyForm_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("integrated");
    // Four server spellings for each login kind give eight rows.
    for (const bool integrated : {false, true}) {
        const char* login = integrated ? "integrated" : "password";
        QTest::addRow("(local), %s", login) << "(local)" << integrated;
        QTest::addRow("., %s", login) << "." << integrated;
        // Upper-cased host name: the match must ignore letter case.
        QTest::addRow("NAME, %s", login) << QSysInfo::machineHostName().toUpper() << integrated;
        QTest::addRow("name with blanks, %s", login)
            << " " + QSysInfo::machineHostName() + " " << integrated;
    }
}

void TestFirstRun::thisComputerInAnyForm() {
    QFETCH(QString, server);
    QFETCH(bool, integrated);
    QTemporaryDir folder;
    MessageRecorder messages;
    startProgram(folder.path(), {firstRun(server, "sa", "", integrated)});
    QCOMPARE(messages.texts(), QStringList({"数据库建立成功!", "设置成功!"}));
    const DatabaseSettings written = DatabaseSettings::read(OptionIni(folder.path()));
    // Whatever spelling was typed, the settings read back must mean the embedded store.
    QVERIFY(written.isEmbedded());
    {
        // Opening the store from the written settings proves they reach the created store, which
        // holds user 1001.
        QSqlDatabase db = PrepareStoreConnection(written, folder.path(), "reached", key);
        QString error;
        QVERIFY2(OpenStoreConnection(db, &error), qPrintable(error));
        QCOMPARE(ExecScalar(db, "SELECT COUNT(*) FROM UserInfo WHERE UserNo = 1001").toInt(), 1);
        // The block ends before removeDatabase so no QSqlDatabase copy is still alive when the
        // connection name is removed.
        db.close();
    }
    QSqlDatabase::removeDatabase("reached");
}

void TestFirstRun::postgresWrongPasswordWritesNothing() {
    if (!TestPostgres::available())
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    QTemporaryDir folder;
    MessageRecorder messages;
    bool stayed = false;
    startProgram(
        folder.path(), {[&](TModalForm& w) {
            // The test button and the save button each show their own warning for the same wrong
            // password.
            firstRun(TestPostgres::serverEntry(), "parvane", "wrong", false, "FlatButton3")(w);
            firstRun(TestPostgres::serverEntry(), "parvane", "wrong", false, "FlatButton1")(w);
            stayed = w.isOpen();
            Click(w, "FlatButton2");
        }});
    QVERIFY(stayed);
    QCOMPARE(messages.texts(), QStringList({"SQL数据库连接不上或密码错误", "网络故障或密码错误"}));
    QCOMPARE(messages.last().caption, QString("警告"));
    // Neither failure writes any settings.
    QVERIFY(!QFile::exists(folder.filePath(ini)));
}

// Integrated security creates the store "Sorvel" (name kept exactly) unless it exists.
void TestFirstRun::postgresIntegratedSecurityCreatesTheStore() {
    if (!TestPostgres::available())
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    TestPostgres::dropDatabase("Sorvel");
    QTemporaryDir folder;
    MessageRecorder messages;
    // Integrated security with no store on the server creates it, hence both messages.
    startProgram(folder.path(), {firstRun(TestPostgres::serverEntry(), "", "", true)});
    QCOMPARE(messages.texts(), QStringList({"数据库建立成功!", "设置成功!"}));

    // A second workstation set up the same way finds the store and uses it.
    QTemporaryDir second;
    messages.clear();
    startProgram(second.path(), {firstRun(TestPostgres::serverEntry(), "", "", true)});
    // The second workstation finds the existing store: only the settings message.
    QCOMPARE(messages.texts(), QStringList({"设置成功!"}));
    // Binding the shop directly lets the next start go from sign-in straight to the main window.
    ShopBinding::Bind(OptionIni(second.path()), key, {1001, "总店"});
    TfrmMain main(second.path());
    main.CipherKey = key;
    ModalScript script;
    script.then(signIn("1001", "574"));
    main.StartUp();
    QCOMPARE(main.CurUserNo, 1001);
    QVERIFY(!main.Terminated());
    // Closed before the drop, because PostgreSQL refuses to drop a database that still has
    // connections.
    main.dmm->CloseConnection();
    TestPostgres::dropDatabase("Sorvel");
}

void TestFirstRun::settingsDialog_data() {
    QTest::addColumn<bool>("client");
    QTest::addColumn<QString>("shownServer");
    // A plain workstation is shown "(local)" even though db.shop is stored; a client sees the
    // stored server.
    QTest::newRow("plain workstation") << false << "(local)";
    QTest::newRow("client of a server elsewhere") << true << "db.shop";
}

void TestFirstRun::settingsDialog() {
    QFETCH(bool, client);
    QFETCH(QString, shownServer);
    QTemporaryDir folder;
    OptionIni settings(folder.path());
    settings.WriteOptionIni(ini, "DATABASE", "SqlServerIp", "db.shop");
    settings.WriteOptionIni(ini, "DATABASE", "Database", "Sorvel");
    settings.WriteOptionIni(ini, "DATABASE", "LoginName", "sa");
    // Stored encrypted so the dialog has to decrypt it to show "old".
    settings.WriteOptionIni(ini, "DATABASE", "PassWrod", DesEncryptHex("old", key).value());
    settings.WriteOptionIni(ini, "DATABASE", "WindowsNT", "1");
    // These two entries are what make the settings those of a client.
    if (client) {
        settings.WriteOptionIni(ini, "Login", "local", "0");
        settings.WriteOptionIni(ini, "Login", "Service", "1");
    }
    MessageRecorder messages;
    ModalScript script;
    bool serverEditable = false;
    QString shown, password;
    script.then([&](TModalForm& w) {
        shown = Control<QLineEdit>(w, "edtServerIp")->text();
        password = Control<QLineEdit>(w, "edtPassword")->text();
        // The server field is editable only for a client, as the check against the row's flag
        // shows.
        serverEditable = Control<QLineEdit>(w, "edtServerIp")->isEnabled();
        Type(w, "edtDatabaseName", "Shop2");
        // A password with ";" and "'" must round-trip through encryption and the ini file
        // unchanged.
        Type(w, "edtPassword", "p;w'd");
        Click(w, "btnOk");
    });
    // The step is queued before RunModal so the dialog takes it once it opens.
    TfrmSetDataBase dialog(settings, key);
    dialog.RunModal();
    QCOMPARE(shown, shownServer);
    QCOMPARE(serverEditable, client);
    QCOMPARE(password, QString("old"));
    QCOMPARE(messages.texts(), QStringList({"设置成功!"}));
    QCOMPARE(messages.last().caption, QString("提示"));
    // The written server is the one shown, so a plain workstation saves "(local)".
    QCOMPARE(settings.ReadOptionIni(ini, "DATABASE", "SqlServerIp"), shownServer);
    QCOMPARE(settings.ReadOptionIni(ini, "DATABASE", "Database"), QString("Shop2"));
    QCOMPARE(DesDecryptHex(settings.ReadOptionIni(ini, "DATABASE", "PassWrod"), key),
             QString("p;w'd"));
    // The security choice is not on this dialog and stays as stored.
    QCOMPARE(settings.ReadOptionIni(ini, "DATABASE", "WindowsNT"), QString("1"));
}

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestFirstRun)
#include "test_first_run.moc"
