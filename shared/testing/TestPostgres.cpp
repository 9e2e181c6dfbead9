/*
 * Connects tests to the PostgreSQL server that PARVANE_TEST_PG describes. parameters() parses the
 * variable again on every call, so the getters always follow its current value. adminExec,
 * createDatabase and dropDatabase all run through one named connection, which is opened as the
 * operating-system user on the postgres database.
 */
#include "TestPostgres.h"

#include "AppError.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <pwd.h>
#include <unistd.h>

namespace TestPostgres {

namespace {

// Splits on blanks into name=value pairs, so values cannot hold blanks. A part without '=', or one
// that starts with '=', is dropped, and a later duplicate name replaces an earlier one. For
// example "host=/tmp port=5433" gives host → /tmp and port → 5433.
QHash<QString, QString> parameters() {
    QHash<QString, QString> map;
    const QStringList parts =
        qEnvironmentVariable("PARVANE_TEST_PG").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0) {
            map.insert(part.left(eq), part.mid(eq + 1));
        }
    }
    return map;
}

QSqlDatabase adminConnection() {
    const QString name = QStringLiteral("test-postgres-admin");
    // The connection is reused only while it is still open; otherwise addDatabase replaces it
    // under the same name and it is opened again.
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name);
        if (db.isOpen()) {
            return db;
        }
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(host());
    db.setPort(port());
    db.setDatabaseName(QStringLiteral("postgres"));
    // The login is the effective user's account name, which peer authentication maps to the
    // superuser. USER is used only when the account cannot be looked up.
    const passwd* pw = getpwuid(geteuid());
    db.setUserName(pw ? QString::fromLocal8Bit(pw->pw_name) : qEnvironmentVariable("USER"));
    if (!db.open()) {
        throw AppError(QStringLiteral("Cannot reach the test PostgreSQL server: ") +
                       db.lastError().text());
    }
    return db;
}

} // namespace

bool available() {
    return !parameters().value(QStringLiteral("host")).isEmpty();
}
QString host() {
    return parameters().value(QStringLiteral("host"));
}
int port() {
    // A missing port means 5432; text that is not a number gives 0.
    return parameters().value(QStringLiteral("port"), QStringLiteral("5432")).toInt();
}
QString passwordUser() {
    return parameters().value(QStringLiteral("user"));
}
QString password() {
    return parameters().value(QStringLiteral("password"));
}
QString serverEntry() {
    return host() + QLatin1Char(':') + QString::number(port());
}

void adminExec(const QString& sql) {
    QSqlQuery q(adminConnection());
    if (!q.exec(sql)) {
        throw AppError(sql + QStringLiteral(": ") + q.lastError().text());
    }
}

QString createDatabase(const QString& prefix) {
    // Lower-casing keeps the unquoted name in CREATE equal to the quoted name that dropDatabase
    // uses. For example, prefix "Front" gives "front_" followed by 12 characters of a new UUID.
    QString name =
        prefix.toLower() + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(12);
    adminExec(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, passwordUser()));
    return name;
}

void dropDatabase(const QString& name) {
    // FORCE ends other sessions on the database, so the drop does not fail while a test connection
    // is still open.
    adminExec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
}

} // namespace TestPostgres

void AddBackendRows() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}
