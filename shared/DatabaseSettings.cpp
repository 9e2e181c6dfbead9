/*
 * Reads and writes the DATABASE section through OptionIni, and turns those settings into a Qt SQL
 * connection. A server entry naming this computer gives a SQLite file under the program folder's
 * DATA; any other entry gives PostgreSQL, with host and port split out of SqlServerIp.
 * PrepareStoreConnection builds the connection but does not open it. OpenStoreConnection must run
 * next: it opens the connection, numbers the session, and sets the SQLite journal mode or the
 * PostgreSQL lock timeout.
 */
#include "DatabaseSettings.h"

#include "AppError.h"
#include "DesCipher.h"
#include "OptionIni.h"

#include <QDir>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUrl>
#include <atomic>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString iniFile = QStringLiteral("Option.ini");
const QString section = QStringLiteral("DATABASE");

// Takes the effective user's name from the password database, and falls back to the USER variable
// when that lookup finds nothing.
QString operatingSystemUser() {
    if (const passwd* pw = getpwuid(geteuid())) {
        return QString::fromLocal8Bit(pw->pw_name);
    }
    return qEnvironmentVariable("USER");
}

// Used only with integrated security, where these names switch the connection to the local socket.
bool isLoopbackName(const QString& host) {
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

// "host", "host:port", an IPv6 address ("::1", "fe80::5"), or one in brackets with a port
// ("[fe80::5]:5432"); a folder ("/run/postgresql") names the server's local socket.
void splitServer(const QString& server, QString* host, int* port) {
    *host = server.trimmed();
    *port = -1;
    // Accepts only 1 to 65535, so "db1:0" or "db1:x" keeps the whole text as the host and leaves
    // the port at -1.
    auto takePort = [&](const QString& text) {
        bool ok = false;
        const int p = text.toInt(&ok);
        if (ok && p > 0 && p < 65536) {
            *port = p;
            return true;
        }
        return false;
    };
    // "[fe80::5]:5432" gives host fe80::5 and port 5432. A bracketed text followed by anything
    // else is kept whole, brackets included.
    if (host->startsWith(QLatin1Char('['))) {
        const qsizetype close = host->indexOf(QLatin1Char(']'));
        if (close > 0) {
            const QString rest = host->mid(close + 1);
            if (rest.isEmpty() || (rest.startsWith(QLatin1Char(':')) && takePort(rest.mid(1)))) {
                *host = host->mid(1, close - 1);
            }
        }
        return;
    }
    // "fe80::5" has two colons, so it is taken as an address with no port.
    if (host->count(QLatin1Char(':')) > 1) {
        return; // a bare IPv6 address: its colons are no port
    }
    // "db1:5432" gives host db1 and port 5432. A leading colon (":5432") is not split off, because
    // colon must be above 0.
    const qsizetype colon = host->lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && takePort(host->mid(colon + 1))) {
        host->truncate(colon);
    }
}

} // namespace

// Each key is read on its own; a missing file or key leaves that field empty.
DatabaseSettings DatabaseSettings::read(const OptionIni& ini) {
    DatabaseSettings s;
    s.SqlServerIp = ini.ReadOptionIni(iniFile, section, QStringLiteral("SqlServerIp"));
    s.Database = ini.ReadOptionIni(iniFile, section, QStringLiteral("Database"));
    s.LoginName = ini.ReadOptionIni(iniFile, section, QStringLiteral("LoginName"));
    s.PassWrod = ini.ReadOptionIni(iniFile, section, QStringLiteral("PassWrod"));
    s.WindowsNT = ini.ReadOptionIni(iniFile, section, QStringLiteral("WindowsNT"));
    return s;
}

// All five values go in one write, so the file is replaced once.
void DatabaseSettings::write(const OptionIni& ini) const {
    ini.WriteOptionIniValues(iniFile, values());
}

QList<OptionIniValue> DatabaseSettings::values() const {
    return {{section, QStringLiteral("SqlServerIp"), SqlServerIp},
            {section, QStringLiteral("Database"), Database},
            {section, QStringLiteral("LoginName"), LoginName},
            {section, QStringLiteral("PassWrod"), PassWrod},
            {section, QStringLiteral("WindowsNT"), WindowsNT}};
}

bool DatabaseSettings::isEmbedded() const {
    return IsThisComputer(SqlServerIp);
}

// An empty entry never matches the host name; that comparison ignores case.
bool IsThisComputer(const QString& server) {
    QString s = server.trimmed();
    return s == QLatin1String("(local)") || s == QLatin1String(".") ||
           (!s.isEmpty() && s.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0);
}

// An empty name gives "Sorvel". "Shop1" gives <programFolder>/DATA/Shop1.db. The leading-dot check
// also rejects "..".
QString EmbeddedStorePath(const QString& programFolder, const QString& database) {
    QString name = database.trimmed().isEmpty() ? QStringLiteral("Sorvel") : database.trimmed();
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.startsWith(QLatin1Char('.')) || name.contains(QChar(0))) {
        throw AppError(QStringLiteral("\"%1\" is not a usable database name.").arg(database));
    }
    return QDir(programFolder).filePath(QStringLiteral("DATA/") + name + QStringLiteral(".db"));
}

QSqlDatabase PrepareStoreConnection(const DatabaseSettings& settings, const QString& programFolder,
                                    const QString& connectionName, const QString& cipherKey,
                                    int connectTimeoutSeconds) {
    // Deciphering comes first, so a bad cipher text throws while an existing connection of this
    // name is still untouched.
    const QString password =
        settings.integratedSecurity() ? QString() : DesDecryptHex(settings.PassWrod, cipherKey);
    const QString driver =
        settings.isEmbedded() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");

    // The old connection of this name is closed and removed, so addDatabase gets a free name.
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connectionName);
    // High precision makes the driver return numbers as text instead of doubles, so decimal
    // amounts keep every digit.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);

    if (settings.isEmbedded()) {
        QString path = EmbeddedStorePath(programFolder, settings.Database);
        // mode=rw: opening never creates the file, so a missing store is a failed connection.
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=rw"));
        // QSQLITE_OPEN_URI makes "?mode=rw" count as a URI parameter. The busy timeout waits up to
        // 5000 ms for a locked file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        return db;
    }

    QString host;
    int port = -1;
    splitServer(settings.SqlServerIp, &host, &port);
    // Integrated security logs in as the operating-system user, with no password.
    if (settings.integratedSecurity()) {
        db.setUserName(operatingSystemUser());
        if (isLoopbackName(host)) {
            host.clear(); // the local socket, where the server knows the user by peer
        }
    } else {
        db.setUserName(settings.LoginName);
        db.setPassword(password);
    }
    db.setHostName(host);
    // A port of -1 leaves the driver's default port.
    if (port > 0) {
        db.setPort(port);
    }
    db.setDatabaseName(settings.Database);
    // The floor is 2 seconds: a timeout of 0 or 1 becomes 2.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(qMax(2, connectTimeoutSeconds)));
    return db;
}

bool OpenStoreConnection(QSqlDatabase& db, QString* error) {
    if (!db.open()) {
        if (error) {
            *error = db.lastError().text();
        }
        return false;
    }
    // One counter serves every connection in the process. It is atomic so that concurrent opens
    // get distinct numbers; the first open gets 1.
    static std::atomic<qulonglong> sessions{0};
    db.driver()->setProperty(StoreSessionProperty, ++sessions);
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // The agent and the front desk share the file: readers must not block the writer.
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma.finish();
    } else {
        // A busy store gives a message, not a frozen window.
        QSqlQuery timeout(db);
        // The setting lasts only for the session, so it is sent again on each open: "SET
        // lock_timeout = 10000".
        timeout.exec(QStringLiteral("SET lock_timeout = %1").arg(StoreLockTimeoutMs));
        timeout.finish();
    }
    return true;
}
