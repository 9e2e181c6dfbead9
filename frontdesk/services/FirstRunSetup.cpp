/*
 * Carries out a workstation's first run. The window's entries become DatabaseSettings with the
 * password enciphered. The server is probed on a short-lived connection or, for this computer, by
 * making the DATA folder; the store is then checked or created through ShippedStore, and section
 * DATABASE is written to Option.ini. CheckRecordable and Record build the same values, so the
 * check made before creation tests exactly what will be written.
 */
#include "FirstRunSetup.h"

#include "AppError.h"
#include "DesCipher.h"
#include "OptionIni.h"
#include "ShippedStore.h"
#include "SystemSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>

namespace FirstRunSetup {

namespace {
// A named connection used only for the probe and removed afterwards.
const QString probeConnection = QStringLiteral("first-run-probe");
// The maintenance catalog that every PostgreSQL server has.
const QString maintenanceCatalog = QStringLiteral("postgres");
} // namespace

DatabaseSettings SettingsFor(const Entries& entries, const QString& catalog,
                             const QString& cipherKey) {
    DatabaseSettings s;
    s.SqlServerIp = entries.server;
    s.Database = catalog;
    s.LoginName = entries.login;
    // An enciphering failure throws rather than letting the settings carry an empty or
    // unenciphered password.
    std::optional<QString> password = DesEncryptHex(entries.password, cipherKey);
    if (!password) {
        throw AppError(QStringLiteral("The password cannot be kept."));
    }
    s.PassWrod = *password;
    // Integrated security is stored as the text "1" or "0".
    s.WindowsNT = entries.integratedSecurity ? QStringLiteral("1") : QStringLiteral("0");
    return s;
}

bool ReachServer(const Entries& entries, const QString& programFolder, const QString& cipherKey,
                 QString* error) {
    // On this computer there is no server to log in to; the only test is whether the DATA folder
    // can be made and written.
    if (IsThisComputer(entries.server)) {
        // The embedded store lives in DATA/ beside the program: that folder must be usable.
        const QString data = QDir(programFolder).filePath(QStringLiteral("DATA"));
        if (!QDir().mkpath(data) || !QFileInfo(data).isWritable()) {
            *error = QStringLiteral("Cannot write to %1").arg(data);
            return false;
        }
        return true;
    }
    bool reached = false;
    {
        QSqlDatabase db =
            PrepareStoreConnection(SettingsFor(entries, maintenanceCatalog, cipherKey),
                                   programFolder, probeConnection, cipherKey);
        reached = OpenStoreConnection(db, error);
        db.close();
    }
    QSqlDatabase::removeDatabase(probeConnection);
    return reached;
}

bool CreatesStore(const Entries& entries) {
    // Integrated security on another server can create the store; a password login there cannot.
    return IsThisComputer(entries.server) || entries.integratedSecurity;
}

bool StoreExists(const Entries& entries, const QString& programFolder, const QString& cipherKey) {
    return ShippedStore::Exists(SettingsFor(entries, StoreCatalog, cipherKey), programFolder,
                                cipherKey);
}

QString NoStoreText() {
    return QStringLiteral("服务器上没有数据库") + StoreCatalog + QStringLiteral(",无法设置!");
}

bool EnsureStore(const Entries& entries, const QString& programFolder, const QString& cipherKey) {
    // A second workstation or a reinstall finds the store already there and uses it as it is.
    return ShippedStore::EnsureExists(SettingsFor(entries, StoreCatalog, cipherKey), programFolder,
                                      cipherKey, SystemSettings::InitialPassword());
}

namespace {

QList<OptionIniValue> recordedValues(const Entries& entries, const QString& cipherKey) {
    // Always recorded against StoreCatalog, not against the maintenance catalog the probe logs in
    // to.
    QList<OptionIniValue> values = SettingsFor(entries, StoreCatalog, cipherKey).values();
    if (!IsThisComputer(entries.server)) {
        // A client of a server elsewhere: the settings dialog keeps showing that server.
        values.append({QStringLiteral("Login"), QStringLiteral("local"), QStringLiteral("0")});
        values.append({QStringLiteral("Login"), QStringLiteral("Service"), QStringLiteral("1")});
    }
    return values;
}

} // namespace

void CheckRecordable(const Entries& entries, const QString& cipherKey) {
    OptionIni::CheckValues(recordedValues(entries, cipherKey));
}

void Record(const Entries& entries, const OptionIni& ini, const QString& cipherKey) {
    ini.WriteOptionIniValues(QStringLiteral("Option.ini"), recordedValues(entries, cipherKey));
}

} // namespace FirstRunSetup
