/*
 * Reads the settings shared by all programs: each public function asks value() for one key of
 * section [Parvane] in the file that path() names, and falls back to its own default. Nothing is
 * cached, because each call builds a new OptionIni on the file's folder.
 */
#include "SystemSettings.h"

#include "OptionIni.h"

#include <QFileInfo>

namespace SystemSettings {

namespace {

// An empty value counts as unset, so a key written as "Key=" also gives the fallback.
QString value(const QString& key, const QString& fallback) {
    QFileInfo file(path());
    QString v = OptionIni(file.absolutePath())
                    .ReadOptionIni(file.fileName(), QStringLiteral("Parvane"), key);
    return v.isEmpty() ? fallback : v;
}

} // namespace

QString path() {
    QString fromEnvironment = qEnvironmentVariable("PARVANE_SETTINGS");
    return fromEnvironment.isEmpty() ? QStringLiteral("/etc/parvane/parvane.ini") : fromEnvironment;
}

QString CipherKey() {
    return value(QStringLiteral("CipherKey"), QStringLiteral("kelmira"));
}

QString MaintenanceCode() {
    return value(QStringLiteral("MaintenanceCode"), QStringLiteral("3806"));
}

QString InitialPassword() {
    return value(QStringLiteral("InitialPassword"), QStringLiteral("574"));
}

QString CardKey() {
    return value(QStringLiteral("CardKey"), QStringLiteral("FFFFFFFFFFFF"));
}

QString UnitPassword() {
    return value(QStringLiteral("UnitPassword"), QStringLiteral("7C9D05"));
}

QString IcPassword() {
    return value(QStringLiteral("IcPassword"), QStringLiteral("5B7F0C9D4A61"));
}

// COM keys count from 1 and device names from 0: port 1 falls back to /dev/ttyS0, port 3 to
// /dev/ttyS2.
QString SerialPortPath(int port) {
    return value(QStringLiteral("COM%1").arg(port), QStringLiteral("/dev/ttyS%1").arg(port - 1));
}

} // namespace SystemSettings
