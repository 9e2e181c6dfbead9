#include "StoreFixture.h"

#include "AppError.h"
#include "DesCipher.h"
#include "ShippedStore.h"
#include "TestPostgres.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

StoreFixture::StoreFixture(const QString& backend, bool writeSettings) : m_ini(m_dir.path()) {
    m_checkerName = QStringLiteral("checker-") + QUuid::createUuid().toString(QUuid::Id128);
    if (backend == QLatin1String("postgresql")) {
        m_pgCatalog =
            QStringLiteral("store_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        m_settings.SqlServerIp = TestPostgres::serverEntry();
        m_settings.Database = m_pgCatalog;
        m_settings.LoginName = TestPostgres::passwordUser();
        m_settings.PassWrod = DesEncryptHex(TestPostgres::password(), Key).value();
        m_settings.WindowsNT = QStringLiteral("0");
    } else {
        m_settings.SqlServerIp = QStringLiteral("(local)");
        m_settings.Database = QStringLiteral("Sorvel");
        m_settings.WindowsNT = QStringLiteral("1");
    }
    ShippedStore::Create(m_settings, folder(), Key, QStringLiteral("574"));
    if (writeSettings) {
        m_settings.write(m_ini);
    }
}

StoreFixture::~StoreFixture() {
    if (QSqlDatabase::contains(m_checkerName)) {
        QSqlDatabase::database(m_checkerName, false).close();
        QSqlDatabase::removeDatabase(m_checkerName);
    }
    if (!m_pgCatalog.isEmpty()) {
        TestPostgres::dropDatabase(m_pgCatalog);
    }
}

QSqlDatabase StoreFixture::checker() {
    if (!QSqlDatabase::contains(m_checkerName)) {
        QSqlDatabase db = PrepareStoreConnection(m_settings, folder(), m_checkerName, Key);
        QString error;
        if (!OpenStoreConnection(db, &error)) {
            throw AppError(error);
        }
    }
    return QSqlDatabase::database(m_checkerName);
}

void StoreFixture::exec(const QString& sql) {
    QSqlQuery q(checker());
    if (!q.exec(sql)) {
        throw AppError(sql + QStringLiteral(": ") + q.lastError().text());
    }
}

QVariant StoreFixture::scalar(const QString& sql) {
    QSqlQuery q(checker());
    if (!q.exec(sql)) {
        throw AppError(sql + QStringLiteral(": ") + q.lastError().text());
    }
    QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    return v;
}
