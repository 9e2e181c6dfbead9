/*
 * Tests how stored database settings become a working store connection. DatabaseSettings chooses
 * between an embedded SQLite file under the program folder's DATA directory and a PostgreSQL
 * server. PrepareStoreConnection turns the settings, program folder, connection name and cipher
 * key into a named QSqlDatabase, and OpenStoreConnection opens it and reports any failure text.
 * Stored passwords are DES hex text, deciphered with the key when the connection is prepared. The
 * PostgreSQL cases skip unless TestPostgres reports a server; the rest use temporary folders and
 * local TCP listeners.
 */
#include "AppError.h"
#include "DatabaseSettings.h"
#include "DesCipher.h"
#include "OptionIni.h"
#include "TestPostgres.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The same key encrypts every test password and is handed to PrepareStoreConnection, so the
// deciphered password equals the one the test chose.
const QString key = QStringLiteral("kelmira");

// WindowsNT "1" with the default "(local)" server selects the embedded store, and Database
// "Sorvel" names its file, DATA/Sorvel.db.
DatabaseSettings embedded(const QString& server = QStringLiteral("(local)")) {
    DatabaseSettings s;
    s.SqlServerIp = server;
    s.Database = QStringLiteral("Sorvel");
    s.WindowsNT = QStringLiteral("1");
    return s;
}

// Makes a store file by hand, as the store-creation routine would.
void makeSqliteFile(const QString& path) {
    // SQLite creates a missing file but not missing folders, so DATA is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // A connection name of its own keeps this helper apart from the "cnn" connection under
        // test.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "maker");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Table t lets later tests insert into and count rows, which proves the file opened is the
        // one made here.
        QVERIFY(q.exec("CREATE TABLE t (x integer)"));
        db.close();
    }
    // Runs after the scope has destroyed the only QSqlDatabase handle, so Qt removes a connection
    // that is no longer in use.
    QSqlDatabase::removeDatabase("maker");
}

// Stores the password as the settings file would, DES-encrypted to hex; WindowsNT "0" selects
// password login.
DatabaseSettings postgres(const QString& database, const QString& login, const QString& password) {
    DatabaseSettings s;
    s.SqlServerIp = TestPostgres::serverEntry();
    s.Database = database;
    s.LoginName = login;
    s.PassWrod = DesEncryptHex(password, key).value();
    s.WindowsNT = QStringLiteral("0");
    return s;
}

} // namespace

class TestStoreConnection : public QObject {
    Q_OBJECT

private slots:
    void thisComputerMeansTheEmbeddedStore_data();
    void thisComputerMeansTheEmbeddedStore();
    void missingEmbeddedStoreFailsAndCreatesNothing();
    void existingEmbeddedStoreOpensInWalMode();
    void folderWithQuotesAndBlanks();
    void catalogNameMustBeAPlainFileName();
    void settingsRoundTripThroughOptionIni();
    void undecipherablePasswordConnectsNothing();
    void postgresPasswordLoginWithAwkwardPassword();
    void postgresWrongPasswordGivesServerText();
    void postgresIntegratedSecurity();
    void unreachableServerFailsWithinTimeout();
    void serverEntries_data();
    void serverEntries();
    void ipv6ServerIsReached();
};

void TestStoreConnection::thisComputerMeansTheEmbeddedStore_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("isEmbedded");
    QTest::newRow("(local)") << "(local)" << true;
    QTest::newRow(".") << "." << true;
    QTest::newRow("host name") << QSysInfo::machineHostName() << true;
    QTest::newRow("host name upper case") << QSysInfo::machineHostName().toUpper() << true;
    QTest::newRow("other server") << "db.example" << false;
    QTest::newRow("loopback address") << "127.0.0.1" << false;
}

void TestStoreConnection::thisComputerMeansTheEmbeddedStore() {
    QFETCH(QString, server);
    QFETCH(bool, isEmbedded);
    QCOMPARE(embedded(server).isEmbedded(), isEmbedded);
}

// DATA exists but the store file does not: opening must fail with a message and leave DATA empty,
// because SQLite would otherwise create an empty store.
void TestStoreConnection::missingEmbeddedStoreFailsAndCreatesNothing() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("DATA");
    QSqlDatabase db = PrepareStoreConnection(embedded(), dir.path(), "cnn", key);
    QString error;
    QVERIFY(!OpenStoreConnection(db, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("DATA/Sorvel.db")));
    QCOMPARE(QDir(dir.filePath("DATA")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

// Uses "." as the server. A fresh handle must report write-ahead logging, and an insert must
// succeed on the file made by hand.
void TestStoreConnection::existingEmbeddedStoreOpensInWalMode() {
    QTemporaryDir dir;
    makeSqliteFile(dir.filePath("DATA/Sorvel.db"));
    QSqlDatabase db = PrepareStoreConnection(embedded("."), dir.path(), "cnn", key);
    QString error;
    QVERIFY2(OpenStoreConnection(db, &error), qPrintable(error));
    QSqlQuery q(db);
    QVERIFY(q.exec("PRAGMA journal_mode"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("wal"));
    QVERIFY(q.exec("INSERT INTO t VALUES (1)"));
}

// Quotes, blanks, '#' and "%20" in the folder would break a path pasted unescaped into a URI or
// option string.
void TestStoreConnection::folderWithQuotesAndBlanks() {
    QTemporaryDir dir;
    QString folder = dir.filePath("shop's \"front\" desk #1 %20");
    makeSqliteFile(folder + "/DATA/Sorvel.db");
    QSqlDatabase db = PrepareStoreConnection(embedded(), folder, "cnn", key);
    QString error;
    QVERIFY2(OpenStoreConnection(db, &error), qPrintable(error));
    QSqlQuery q(db);
    QVERIFY(q.exec("SELECT count(*) FROM t"));
}

// Separators or ".." in the catalog name throw AppError; an empty name falls back to Sorvel, and
// any other name becomes DATA/<name>.db.
void TestStoreConnection::catalogNameMustBeAPlainFileName() {
    QVERIFY_THROWS_EXCEPTION(AppError, EmbeddedStorePath("/opt/p", "../etc/x"));
    QVERIFY_THROWS_EXCEPTION(AppError, EmbeddedStorePath("/opt/p", "a/b"));
    QCOMPARE(EmbeddedStorePath("/opt/p", ""), QString("/opt/p/DATA/Sorvel.db"));
    QCOMPARE(EmbeddedStorePath("/opt/p", "Shop2"), QString("/opt/p/DATA/Shop2.db"));
}

// The password holds ';', a single quote and a double quote, which must survive the ini file
// unchanged; the encrypted text is compared, not the plain password.
void TestStoreConnection::settingsRoundTripThroughOptionIni() {
    QTemporaryDir dir;
    OptionIni ini(dir.path());
    DatabaseSettings s = postgres("Sorvel", "sa", "p;w'd\"");
    s.write(ini);
    DatabaseSettings back = DatabaseSettings::read(ini);
    QCOMPARE(back.SqlServerIp, s.SqlServerIp);
    QCOMPARE(back.Database, s.Database);
    QCOMPARE(back.LoginName, s.LoginName);
    QCOMPARE(back.PassWrod, s.PassWrod);
    QCOMPARE(back.WindowsNT, s.WindowsNT);
}

void TestStoreConnection::undecipherablePasswordConnectsNothing() {
    DatabaseSettings s = postgres("Sorvel", "sa", "x");
    // A remote server name keeps this on the server path, where the password is deciphered.
    s.SqlServerIp = "db.example";
    s.PassWrod = "NOT HEX";
    try {
        PrepareStoreConnection(s, "/tmp", "cnn-bad", key);
        QFAIL("an undecipherable password was accepted");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), QString("Error: not a Hex String"));
    }
    // A failed prepare leaves no connection named "cnn-bad" registered.
    QVERIFY(!QSqlDatabase::contains("cnn-bad"));
}

void TestStoreConnection::postgresPasswordLoginWithAwkwardPassword() {
    if (!TestPostgres::available())
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    // The SQL literal below doubles the single quote; both spell the same password: a;b'c"d, a
    // blank, then a backslash and e.
    const QString password = QStringLiteral("a;b'c\"d \\e");
    TestPostgres::adminExec("DROP ROLE IF EXISTS awkward_login");
    TestPostgres::adminExec("CREATE ROLE awkward_login LOGIN PASSWORD 'a;b''c\"d \\e'");
    QString name = TestPostgres::createDatabase("conn");
    TestPostgres::adminExec(QString("GRANT ALL ON DATABASE %1 TO awkward_login").arg(name));
    QSqlDatabase db =
        PrepareStoreConnection(postgres(name, "awkward_login", password), "/tmp", "cnn", key);
    QString error;
    QVERIFY2(OpenStoreConnection(db, &error), qPrintable(error));
    QSqlQuery q(db);
    QVERIFY(q.exec("SELECT current_user"));
    QVERIFY(q.next());
    // current_user shows the login used was the awkward role and not a fallback.
    QCOMPARE(q.value(0).toString(), QString("awkward_login"));
    db.close();
    TestPostgres::dropDatabase(name);
}

// The server's own refusal text must reach the caller through the error string.
void TestStoreConnection::postgresWrongPasswordGivesServerText() {
    if (!TestPostgres::available())
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    QSqlDatabase db = PrepareStoreConnection(
        postgres("postgres", TestPostgres::passwordUser(), "wrong"), "/tmp", "cnn", key);
    QString error;
    QVERIFY(!OpenStoreConnection(db, &error));
    QVERIFY2(error.contains("password authentication failed"), qPrintable(error));
}

void TestStoreConnection::postgresIntegratedSecurity() {
    if (!TestPostgres::available())
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    DatabaseSettings s;
    s.SqlServerIp = TestPostgres::serverEntry();
    s.Database = "postgres";
    s.WindowsNT = "1";
    // With WindowsNT "1" this text is never deciphered, so non-hex input does not throw, unlike
    // the password-login case.
    s.PassWrod = "ignored, not deciphered";
    QSqlDatabase db = PrepareStoreConnection(s, "/tmp", "cnn", key);
    QString error;
    QVERIFY2(OpenStoreConnection(db, &error), qPrintable(error));
}

// A server that takes the connection but never answers: the connect timeout ends the wait.
void TestStoreConnection::unreachableServerFailsWithinTimeout() {
    // The listener accepts TCP connections but never sends anything, so the client waits for a
    // reply that does not come.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    DatabaseSettings s = postgres("Sorvel", "sa", "x");
    s.SqlServerIp = QString("127.0.0.1:%1").arg(silent.serverPort());
    // The last argument, 2, is the connect timeout; the 30000 ms bound below leaves wide room
    // above it.
    QSqlDatabase db = PrepareStoreConnection(s, "/tmp", "cnn", key, 2);
    QElapsedTimer clock;
    clock.start();
    QString error;
    QVERIFY(!OpenStoreConnection(db, &error));
    QVERIFY2(clock.elapsed() < 30000, "the connection attempt did not give up");
    QVERIFY(!error.isEmpty());
}

// A port of -1 means no port was given. Bare IPv6 keeps all its colons as the host; a port after
// IPv6 needs brackets. For example, "[fe80::5]:5432" gives host fe80::5 and port 5432, while
// "fe80::5" is not split.
void TestStoreConnection::serverEntries_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("name") << "db.shop"
                          << "db.shop" << -1;
    QTest::newRow("name and port") << "db.shop:6543"
                                   << "db.shop" << 6543;
    QTest::newRow("IPv4 and port") << "10.0.0.5:5432"
                                   << "10.0.0.5" << 5432;
    QTest::newRow("IPv6 loopback") << "::1"
                                   << "::1" << -1;
    QTest::newRow("IPv6") << "fe80::5"
                          << "fe80::5" << -1;
    QTest::newRow("IPv6 in brackets") << "[fe80::5]"
                                      << "fe80::5" << -1;
    QTest::newRow("IPv6 in brackets and port") << "[fe80::5]:5432"
                                               << "fe80::5" << 5432;
    QTest::newRow("socket folder and port") << "/run/postgresql:5433"
                                            << "/run/postgresql" << 5433;
}

// Only prepares the connection, so the split of host and port is checked without any server.
void TestStoreConnection::serverEntries() {
    QFETCH(QString, entry);
    QFETCH(QString, host);
    QFETCH(int, port);
    DatabaseSettings s = postgres("Sorvel", "sa", "x");
    s.SqlServerIp = entry;
    QSqlDatabase db = PrepareStoreConnection(s, "/tmp", "cnn", key);
    QCOMPARE(db.hostName(), host);
    QCOMPARE(db.port(), port);
}

// A server written as "[::1]:port" is reached there (a listener that never answers sees the
// attempt arrive).
void TestStoreConnection::ipv6ServerIsReached() {
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHostIPv6)) {
        QSKIP("this machine has no IPv6 loopback");
    }
    DatabaseSettings s = postgres("Sorvel", "sa", "x");
    s.SqlServerIp = QString("[::1]:%1").arg(silent.serverPort());
    QSqlDatabase db = PrepareStoreConnection(s, "/tmp", "cnn", key, 2);
    QString error;
    QVERIFY(!OpenStoreConnection(db, &error));
    // A pending connection on ::1 shows the brackets were removed and the port was used.
    QVERIFY(silent.waitForNewConnection(0));
}

QTEST_MAIN(TestStoreConnection)
#include "test_store_connection.moc"
