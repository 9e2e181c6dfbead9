#pragma once

#include "DatabaseSettings.h"

#include <QString>

// The first run of a workstation: reach the chosen server, make sure the store exists where
// it should be created, and record section DATABASE.
namespace FirstRunSetup {

// The entries of the first-run window.
struct Entries {
    QString server;
    QString login;
    QString password; // as typed
    bool integratedSecurity = false;
};

// The store's catalog on every server.
inline const QString StoreCatalog = QStringLiteral("Sorvel");

// Settings for the entries with the given catalog; the password in DES-hex. Throws AppError
// when the password cannot be enciphered.
DatabaseSettings SettingsFor(const Entries& entries, const QString& catalog,
                             const QString& cipherKey);

// Whether the server answers: the embedded store's folder can be made, or the PostgreSQL server
// accepts the login on its maintenance catalog. On failure *error holds the reason.
bool ReachServer(const Entries& entries, const QString& programFolder, const QString& cipherKey,
                 QString* error);

// Whether confirming the entries creates the store where it is missing: on this computer
// ("(local)", "." or its name in any letter case: the embedded store), with either login, and
// on any server under integrated security. A password login on another server needs the store
// to be there already.
bool CreatesStore(const Entries& entries);

// Whether the store's catalog exists for the entries. Throws AppError when the server cannot
// be asked.
bool StoreExists(const Entries& entries, const QString& programFolder, const QString& cipherKey);
// The refusal when it does not (caption "警告").
QString NoStoreText();

// Creates the shipped store on the server unless its catalog already exists, in which case it
// is used as it is. Returns true when it was created. Throws AppError with the driver's text.
bool EnsureStore(const Entries& entries, const QString& programFolder, const QString& cipherKey);

// Writes section DATABASE for the entries (and marks a client of a server elsewhere in section
// Login, so that the settings dialog keeps that server), all or nothing: a value the file
// cannot hold throws AppError and leaves Option.ini as it was.
void Record(const Entries& entries, const OptionIni& ini, const QString& cipherKey);
// Throws AppError when Record could not keep the entries; called before anything is created.
void CheckRecordable(const Entries& entries, const QString& cipherKey);

} // namespace FirstRunSetup
