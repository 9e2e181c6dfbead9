/*
 * Builds the data-module store for one backend on construction, throwing AppError with setUp's
 * reason when it fails, and writes the store's connection settings into the folder's Option.ini
 * unless told not to; scalar() reads one value through the checking connection.
 */
#include "StoreFixture.h"

#include "AppError.h"
#include "StoreSql.h"

StoreFixture::StoreFixture(const QString& backend, bool writeSettings)
    : m_store(backend), m_ini(m_store.programFolder()) {
    QString error;
    if (!m_store.setUp(&error)) {
        throw AppError(QStringLiteral("Cannot create the test store: ") + error);
    }
    if (writeSettings) {
        m_store.settings().write(m_ini);
    }
}

QVariant StoreFixture::scalar(const QString& sql) { return ExecScalar(checker(), sql); }
