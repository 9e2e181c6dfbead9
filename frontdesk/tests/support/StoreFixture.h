#pragma once

#include "DataModuleFixture.h"
#include "DatabaseSettings.h"
#include "OptionIni.h"

#include <QSqlDatabase>

// A program folder with a fresh shipped store on one backend ("sqlite" or "postgresql") and,
// unless told otherwise, section DATABASE of its Option.ini pointing at it: what a workstation
// has after its first run. The store itself is the data-module fixture's.
class StoreFixture {
public:
    static inline const QString Key = DataModuleFixture::cipherKey();

    explicit StoreFixture(const QString& backend, bool writeSettings = true);

    QString folder() const { return m_store.programFolder(); }
    const OptionIni& ini() const { return m_ini; }
    const DatabaseSettings& settings() const { return m_store.settings(); }
    DataModuleFixture& store() { return m_store; }

    // A connection of the test's own, for checking what the code under test wrote.
    QSqlDatabase checker() { return m_store.db(); }
    // Runs one statement on the checking connection; throws on failure.
    void exec(const QString& sql) { m_store.exec(sql); }
    // The first column of the first row of a select (null when there is none).
    QVariant scalar(const QString& sql);

private:
    DataModuleFixture m_store;
    OptionIni m_ini;
};
