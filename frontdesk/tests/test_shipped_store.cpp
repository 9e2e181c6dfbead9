/*
 * Checks how ShippedStore builds a new store, either as an embedded SQLite file or as a PostgreSQL
 * catalog. The tests cover what the seed holds, that every schema table and key exists, and where
 * the file lands. They also check that an existing store is refused and left untouched, that a
 * failed creation leaves nothing behind, and that the two backends' scripts and text widths agree.
 * The helpers build DatabaseSettings for either backend, with the password DES-encrypted under the
 * key that Create, Exists and OpenConnection are all given. PostgreSQL tests skip themselves
 * without a test server, and data-driven tests run once per row of AddBackendRows.
 */
#include "DataModuleFixture.h"
#include "DesCipher.h"
#include "PasswordHash.h"
#include "ShippedStore.h"
#include "StoreSchema.h"
#include "TestPostgres.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Cipher key passed to every ShippedStore and OpenConnection call below; postgres() encrypts the
// password with it, so the same key has to decrypt it on the way in.
const QString key = QStringLiteral("kelmira");

// Embedded settings: server "(local)" and WindowsNT "1"; the database name becomes the file name
// under DATA, as Sorvel.db and Shop2.db show in embeddedStoreIsCreatedWhereTheProgramLooks.
DatabaseSettings embedded(const QString& database = QStringLiteral("Sorvel")) {
    DatabaseSettings s;
    s.SqlServerIp = QStringLiteral("(local)");
    s.Database = database;
    s.WindowsNT = QStringLiteral("1");
    return s;
}

// Settings for the test PostgreSQL server; an empty login or password falls back to the server's
// own, and the password is kept only as DES hex, taken straight from DesEncryptHex with value().
DatabaseSettings postgres(const QString& database, const QString& login = QString(),
                          const QString& password = QString()) {
    DatabaseSettings s;
    s.SqlServerIp = TestPostgres::serverEntry();
    s.Database = database;
    s.LoginName = login.isEmpty() ? TestPostgres::passwordUser() : login;
    s.PassWrod =
        DesEncryptHex(password.isEmpty() ? TestPostgres::password() : password, key).value();
    s.WindowsNT = QStringLiteral("0");
    return s;
}

// Every entry of a folder, hidden ones included, so a test can prove that nothing besides the
// expected files was left there.
QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

// Asks whether a catalog with exactly this name exists on the test server under the default login;
// the folder passed for PostgreSQL is just /tmp.
bool catalogExists(const QString& name) {
    return ShippedStore::Exists(postgres(name), "/tmp", key);
}

} // namespace

class TestShippedStore : public QObject {
    Q_OBJECT

private slots:
    void seedIsWhatANewInstallationNeeds_data() { AddBackendRows(); }
    void seedIsWhatANewInstallationNeeds();
    void everyTableOfTheSchemaIsThere_data() { AddBackendRows(); }
    void everyTableOfTheSchemaIsThere();
    void embeddedStoreIsCreatedWhereTheProgramLooks();
    void existingEmbeddedStoreIsNeverReplaced();
    void failedEmbeddedCreationLeavesNoFile();
    void embeddedNameMustBeAPlainFileName();
    void postgresCatalogKeepsItsCapitals();
    void existingCatalogIsRefused();
    void failedCatalogCreationLeavesNoCatalog();
    void textWidthsMatchTheServer();
    void scriptsDeclareTheSameColumns();
    void initialPasswordComesFromTheSetting();
};

// Seed of a new store: a single user 1001 whose two password columns both verify against "574" and
// not "575", 29 comma-separated rights with no "0" among them, a 38-character GUIDSTR, one shop,
// one level, a single option, one product kind with an empty selfid, empty business tables, and
// the CZ serial starting at 000001.
void TestShippedStore::seedIsWhatANewInstallationNeeds() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    DataModuleFixture f(backend);
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
    QSqlDatabase db = f.db();

    QSqlQuery u = ExecStatement(db, "SELECT UserNo, UserName, Password1, Password2, PowerStr, "
                                    "GUIDSTR, ModifyState FROM UserInfo");
    QVERIFY(u.next());
    QCOMPARE(u.value(0).toInt(), 1001);
    QVERIFY(PasswordHash::Verify(u.value(2).toString(), "574"));
    QVERIFY(PasswordHash::Verify(u.value(3).toString(), "574"));
    QVERIFY(!PasswordHash::Verify(u.value(2).toString(), "575"));
    QCOMPARE(u.value(4).toString().split(',').size(), 29);
    QVERIFY(!u.value(4).toString().split(',').contains("0"));
    QCOMPARE(u.value(5).toString().size(), 38);
    QVERIFY(!u.next());
    u.finish();

    QCOMPARE(ExecScalar(db, "SELECT ShopName FROM ShopInfo WHERE ShopNo = 1001").toString(),
             QString("总店"));
    QCOMPARE(ExecScalar(db, "SELECT COUNT(*) FROM ShopInfo").toInt(), 1);
    // The one level that registration offers; rate 1 point per yuan; row 1 false.
    QCOMPARE(ExecScalar(db, "SELECT COUNT(*) FROM ctLevel").toInt(), 1);
    // fromVariant yields an optional that is dereferenced here, so each backend's numeric column
    // is compared as Money against the parsed 1.
    QCOMPARE(*Money::fromVariant(ExecScalar(db, "SELECT ZkRate FROM ctLevel")), *Money::parse("1"));
    QCOMPARE(*Money::fromVariant(ExecScalar(db, "SELECT JifenRate FROM JifenRate")),
             *Money::parse("1"));
    QCOMPARE(ExecScalar(db, "SELECT boolValue FROM OptionTable WHERE olnyId = 1").toInt(), 0);
    QCOMPARE(ExecScalar(db, "SELECT COUNT(*) FROM OptionTable").toInt(), 1);
    QCOMPARE(ExecScalar(db, "SELECT COUNT(*) FROM Prokind").toInt(), 1);
    QCOMPARE(ExecScalar(db, "SELECT selfid FROM Prokind").toString(), QString(""));
    for (const char* table : {"CardInfo", "RechargeRecords", "UnRecharge", "Jifentable",
                              "SaleTable", "Applog", "SmsTable", "BlackList"}) {
        QCOMPARE(ExecScalar(db, QString("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
    }
    QCOMPARE(f.dmm().NextSerialNo("CZ"), QString("000001"));
}

// Each of the StoreSchema tables answers SELECT * with at least one column even when no row
// matches (WHERE 1 = 0). Then duplicate card numbers, option ids and user numbers must throw
// StoreError, and SmsTable and Employee must get a positive Auid without one being given.
void TestShippedStore::everyTableOfTheSchemaIsThere() {
    QFETCH(QString, backend);
    SKIP_UNLESS_BACKEND_AVAILABLE(backend);
    DataModuleFixture f(backend);
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
    const QStringList tables = StoreSchema::Tables();
    // A table added to or dropped from StoreSchema changes this count, and this test fails.
    QCOMPARE(tables.size(), 18);
    for (const QString& table : tables) {
        QSqlQuery q = ExecStatement(f.db(), QString("SELECT * FROM %1 WHERE 1 = 0").arg(table));
        QVERIFY(q.record().count() > 0);
        q.finish();
    }
    // The keys and spellings that the pages rely on.
    f.addCard("1");
    QVERIFY_THROWS_EXCEPTION(StoreError, f.addCard("1"));
    f.exec("INSERT INTO OptionTable (olnyId, boolValue) VALUES (2, 1)");
    QVERIFY_THROWS_EXCEPTION(StoreError,
                             f.exec("INSERT INTO OptionTable (olnyId, boolValue) VALUES (2, 0)"));
    // User 1001 already exists from the seed, so inserting it again breaks the key.
    QVERIFY_THROWS_EXCEPTION(StoreError,
                             f.exec("INSERT INTO UserInfo (UserNo, UserName) VALUES (1001, 'x')"));
    // Surrogate keys given by the database.
    f.exec("INSERT INTO SmsTable (SmsText, SmsTel, State) VALUES ('a', '1', '未发送')");
    f.exec("INSERT INTO Employee (mpNo, mpName) VALUES ('01', 'x')");
    QVERIFY(ExecScalar(f.db(), "SELECT Auid FROM SmsTable").toInt() > 0);
    QVERIFY(ExecScalar(f.db(), "SELECT Auid FROM Employee").toInt() > 0);
}

void TestShippedStore::embeddedStoreIsCreatedWhereTheProgramLooks() {
    QTemporaryDir dir;
    // The folder name holds an apostrophe and double quotes, so any unquoted use of the path in
    // SQL or a connection string would fail here.
    const QString folder = dir.filePath("shop's \"front\" desk");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!ShippedStore::Exists(embedded(), folder, key));
    ShippedStore::Create(embedded(), folder, key, "574");
    QVERIFY(QFile::exists(folder + "/DATA/Sorvel.db"));
    // Only the database file itself is in DATA after creation, with no side file left next to it.
    QCOMPARE(folderEntries(folder + "/DATA"), QStringList({"Sorvel.db"}));
    QVERIFY(ShippedStore::Exists(embedded(), folder, key));
    // The sign-in's connection opens it (it would never create one).
    Tdmm dmm("opened-by-sign-in");
    QString error;
    QVERIFY2(dmm.OpenConnection(embedded(), folder, key, &error), qPrintable(error));
    QCOMPARE(ExecScalar(dmm.cnn, "SELECT COUNT(*) FROM UserInfo").toInt(), 1);
    // A store opened by the sign-in connection reports the WAL journal mode.
    QCOMPARE(ExecScalar(dmm.cnn, "PRAGMA journal_mode").toString(), QString("wal"));
    dmm.CloseConnection();
    QSqlDatabase::removeDatabase("opened-by-sign-in");
    // Another catalog name makes another file beside it.
    QVERIFY(ShippedStore::EnsureExists(embedded("Shop2"), folder, key, "574"));
    QVERIFY(!ShippedStore::EnsureExists(embedded("Shop2"), folder, key, "574"));
    QVERIFY(QFile::exists(folder + "/DATA/Shop2.db"));
}

// A file of arbitrary bytes sits where the store goes. Exists counts it, Create must throw
// "already exists", and afterwards both its bytes and the folder listing must be unchanged.
void TestShippedStore::existingEmbeddedStoreIsNeverReplaced() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("DATA"));
    QFile existing(dir.filePath("DATA/Sorvel.db"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("the shop's data");
    existing.close();
    QVERIFY(ShippedStore::Exists(embedded(), dir.path(), key));
    try {
        ShippedStore::Create(embedded(), dir.path(), key, "574");
        QFAIL("an existing store was overwritten");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains("already exists"), qPrintable(e.message()));
    }
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("the shop's data"));
    QCOMPARE(folderEntries(dir.filePath("DATA")), QStringList({"Sorvel.db"}));
    QVERIFY(!ShippedStore::EnsureExists(embedded(), dir.path(), key, "574"));
}

void TestShippedStore::failedEmbeddedCreationLeavesNoFile() {
    // A plain file where the folder DATA belongs (a read-only folder would not stop root).
    QTemporaryDir dir;
    QFile blocker(dir.filePath("DATA"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY_THROWS_EXCEPTION(AppError, ShippedStore::Create(embedded(), dir.path(), key, "574"));
    // Create threw, and the blocking file is still the folder's only entry and still a plain file,
    // so no partial store was made.
    QCOMPARE(folderEntries(dir.path()), QStringList({"DATA"}));
    QVERIFY(QFileInfo(dir.filePath("DATA")).isFile());
}

void TestShippedStore::embeddedNameMustBeAPlainFileName() {
    QTemporaryDir dir;
    // A name with .. and a separator is refused with AppError before anything is written, so the
    // folder stays empty.
    QVERIFY_THROWS_EXCEPTION(AppError,
                             ShippedStore::Create(embedded("../outside"), dir.path(), key, "574"));
    QCOMPARE(folderEntries(dir.path()), QStringList());
}

void TestShippedStore::postgresCatalogKeepsItsCapitals() {
    if (!TestPostgres::available())
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    // Capitals, blanks and double quotes, made unique by the current time so a rerun never meets a
    // leftover catalog; the lowercase name must not exist, which shows the name was quoted rather
    // than folded.
    const QString name =
        "Sorvel_Caps \"Q\" " + QString::number(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(!catalogExists(name));
    ShippedStore::Create(postgres(name), "/tmp", key, "574");
    QVERIFY(catalogExists(name));
    QVERIFY(!catalogExists(name.toLower()));
    Tdmm dmm("caps");
    QString error;
    QVERIFY2(dmm.OpenConnection(postgres(name), "/tmp", key, &error), qPrintable(error));
    QCOMPARE(ExecScalar(dmm.cnn, "SELECT current_database()").toString(), name);
    QCOMPARE(ExecScalar(dmm.cnn, "SELECT COUNT(*) FROM UserInfo").toInt(), 1);
    dmm.CloseConnection();
    QSqlDatabase::removeDatabase("caps");
    // Doubling each quote makes the name a valid quoted identifier for the cleanup DROP; WITH
    // (FORCE) ends any session still attached to it.
    QString quoted = name;
    quoted.replace("\"", "\"\"");
    TestPostgres::adminExec("DROP DATABASE \"" + quoted + "\" WITH (FORCE)");
}

void TestShippedStore::existingCatalogIsRefused() {
    if (!TestPostgres::available())
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    // The test server makes an empty catalog, and Create must refuse it rather than fill it; it
    // still exists afterwards, so it can be dropped.
    const QString name = TestPostgres::createDatabase("existing");
    try {
        ShippedStore::Create(postgres(name), "/tmp", key, "574");
        QFAIL("an existing catalog was used");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains("already exists"), qPrintable(e.message()));
    }
    QVERIFY(catalogExists(name));
    QVERIFY(!ShippedStore::EnsureExists(postgres(name), "/tmp", key, "574"));
    TestPostgres::dropDatabase(name);
}

// A login that may not create databases: the server's own text, and nothing made.
void TestShippedStore::failedCatalogCreationLeavesNoCatalog() {
    if (!TestPostgres::available())
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    // Dropping first lets a rerun recreate the role, which gets LOGIN but not CREATEDB.
    TestPostgres::adminExec("DROP ROLE IF EXISTS shipped_nocreate");
    TestPostgres::adminExec("CREATE ROLE shipped_nocreate LOGIN PASSWORD 'pw-nocreate'");
    const QString name = "Sorvel_NoCreate";
    try {
        ShippedStore::Create(postgres(name, "shipped_nocreate", "pw-nocreate"), "/tmp", key, "574");
        QFAIL("created without the right to");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains("permission denied"), qPrintable(e.message()));
    }
    QVERIFY(!catalogExists(name));
    // A server that cannot be reached gives the driver's text.
    DatabaseSettings wrong = postgres(name, TestPostgres::passwordUser(), "wrong password");
    try {
        ShippedStore::Create(wrong, "/tmp", key, "574");
        QFAIL("created with a wrong password");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains("password authentication failed"), qPrintable(e.message()));
    }
    QVERIFY(!catalogExists(name));
}

// The widths that pages check are the ones the server enforces.
void TestShippedStore::textWidthsMatchTheServer() {
    if (!TestPostgres::available())
        QSKIP("PostgreSQL not started: PARVANE_TEST_PG is unset");
    DataModuleFixture f("postgresql");
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
    // Every column of the public schema: StoreSchema::TextWidth must give the declared length for
    // varchar, 0 for text and -1 for any other type.
    QSqlQuery q = ExecStatement(f.db(), "SELECT table_name, column_name, data_type, "
                                        "character_maximum_length FROM information_schema.columns "
                                        "WHERE table_schema = 'public'");
    int checked = 0;
    while (q.next()) {
        const QString table = q.value(0).toString();
        const QString column = q.value(1).toString();
        const QString type = q.value(2).toString();
        int expected = -1;
        if (type == "character varying") {
            expected = q.value(3).toInt();
        } else if (type == "text") {
            expected = 0;
        }
        QCOMPARE(StoreSchema::TextWidth(table, column), expected);
        ++checked;
    }
    q.finish();
    // More than 100 columns must be checked, so an empty result from information_schema cannot
    // pass.
    QVERIFY(checked > 100);
    // The server refuses what the width says it cannot hold.
    QVERIFY_THROWS_EXCEPTION(StoreError,
                             f.exec("INSERT INTO UserInfo (UserNo, UserName) VALUES (2, :n)",
                                    {{"n", QString(21, 'x')}}));
}

// Reduces each script to its CREATE lines plus each column line cut down to lowercased name and
// type, so both scripts must declare the same tables and columns in the same order. Column lines
// of types other than the four in the pattern drop out of the comparison.
void TestShippedStore::scriptsDeclareTheSameColumns() {
    auto shape = [](StoreBackend backend) {
        QStringList lines;
        for (QString line : StoreSchema::Script(backend).split('\n')) {
            line = line.trimmed();
            static const QRegularExpression column("^(\\w+) (varchar\\(\\d+\\)|numeric\\(18,2\\)|"
                                                   "integer|smallint)",
                                                   QRegularExpression::CaseInsensitiveOption);
            QRegularExpressionMatch m = column.match(line);
            if (line.startsWith("CREATE") || m.hasMatch()) {
                lines << (m.hasMatch() ? m.captured(0).toLower() : line);
            }
        }
        return lines;
    };
    QCOMPARE(shape(StoreBackend::Sqlite), shape(StoreBackend::Postgres));
}

// Create is given only settings and folder and takes the initial password from the file named by
// PARVANE_SETTINGS. The variable is unset straight after so later tests are unaffected, and the
// stored hash must verify against Start-9, not 574.
void TestShippedStore::initialPasswordComesFromTheSetting() {
    QTemporaryDir dir;
    QFile settings(dir.filePath("parvane.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Parvane]\nInitialPassword=Start-9\n");
    settings.close();
    qputenv("PARVANE_SETTINGS", QFile::encodeName(settings.fileName()));
    ShippedStore::Create(embedded(), dir.path());
    qunsetenv("PARVANE_SETTINGS");
    Tdmm dmm("setting");
    QString error;
    QVERIFY2(dmm.OpenConnection(embedded(), dir.path(), key, &error), qPrintable(error));
    const QString stored =
        ExecScalar(dmm.cnn, "SELECT Password1 FROM UserInfo WHERE UserNo = 1001").toString();
    QVERIFY(PasswordHash::Verify(stored, "Start-9"));
    QVERIFY(!PasswordHash::Verify(stored, "574"));
    dmm.CloseConnection();
    QSqlDatabase::removeDatabase("setting");
}

QTEST_MAIN(TestShippedStore)
#include "test_shipped_store.moc"
