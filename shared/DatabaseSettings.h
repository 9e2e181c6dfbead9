#pragma once

#include "OptionIni.h"

#include <QSqlDatabase>
#include <QString>

// Section DATABASE of Option.ini: which store a program works on. The front desk writes it at
// first run; the front desk and the SMS agent both connect through it.
struct DatabaseSettings {
    QString SqlServerIp; // "(local)", "." or this computer's name: the embedded store
    QString Database;    // catalog; the embedded store's file name without ".db"
    QString LoginName;
    QString PassWrod;  // DES-hex of the password
    QString WindowsNT; // "1": integrated security (the operating-system user, no password)

    static DatabaseSettings read(const OptionIni& ini);
    // The whole section in one replace of the file: all or nothing (throws AppError).
    void write(const OptionIni& ini) const;
    // The section's five values, for a write that also carries other sections' values.
    QList<OptionIniValue> values() const;

    bool isEmbedded() const;
    bool integratedSecurity() const { return WindowsNT == QLatin1String("1"); }
};

// True for the server entries that name this computer: "(local)", "." or its host name.
bool IsThisComputer(const QString& server);

// The catalog name as a file name; throws AppError for a name that is not a plain file name.
QString EmbeddedStorePath(const QString& programFolder, const QString& database);

// Replaces the connection `connectionName` with one built from the settings, not yet open.
// The password is deciphered here (AppError "Error: not a Hex String" when it cannot be).
// Values go through the driver's setters, never into a connection string.
QSqlDatabase PrepareStoreConnection(const DatabaseSettings& settings, const QString& programFolder,
                                    const QString& connectionName, const QString& cipherKey,
                                    int connectTimeoutSeconds = 5);

// Opens a prepared connection; on failure returns false and the driver's error text. The
// embedded store is opened read-write and never created: a missing store is a failed connection.
// On PostgreSQL a statement waits at most StoreLockTimeoutMs for a lock (a card another
// workstation holds, a journal the year-end empties) before it fails with the server's message.
// Each open numbers the session in the driver's property StoreSessionProperty, so that
// statements kept prepared for an earlier session of the same connection are never reused.
bool OpenStoreConnection(QSqlDatabase& db, QString* error);
constexpr int StoreLockTimeoutMs = 10000;
constexpr const char* StoreSessionProperty = "storeSession";
