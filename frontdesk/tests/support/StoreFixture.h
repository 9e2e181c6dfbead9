#pragma once

#include "DatabaseSettings.h"
#include "OptionIni.h"

#include <QSqlDatabase>
#include <QTemporaryDir>

// A program folder with a fresh shipped store on one backend ("sqlite" or "postgresql") and
// section DATABASE of its Option.ini pointing at it. The PostgreSQL catalog is dropped again.
class StoreFixture {
public:
    static inline const QString Key = QStringLiteral("kelmira");

    explicit StoreFixture(const QString& backend, bool writeSettings = true);
    ~StoreFixture();
    StoreFixture(const StoreFixture&) = delete;
    StoreFixture& operator=(const StoreFixture&) = delete;

    QString folder() const { return m_dir.path(); }
    const OptionIni& ini() const { return m_ini; }
    const DatabaseSettings& settings() const { return m_settings; }

    // A connection of the test's own, for checking what the code under test wrote.
    QSqlDatabase checker();
    // Runs one statement on the checking connection; throws on failure.
    void exec(const QString& sql);
    // The first column of the first row of a select (null when there is none).
    QVariant scalar(const QString& sql);

private:
    QTemporaryDir m_dir;
    OptionIni m_ini;
    DatabaseSettings m_settings;
    QString m_checkerName;
    QString m_pgCatalog;
};
