/*
 * Reads and writes keys Com and Rate of section SMS in Option.ini through OptionIni, and turns
 * their texts into numbers.
 */
#include "ModemSettings.h"

#include "AppError.h"
#include "OptionIni.h"

namespace ModemSettings {

namespace {
const QString file = QStringLiteral("Option.ini");
const QString section = QStringLiteral("SMS");
} // namespace

QString ReadCom(const OptionIni& ini) {
    return ini.ReadOptionIni(file, section, QStringLiteral("Com"));
}

QString ReadRate(const OptionIni& ini) {
    return ini.ReadOptionIni(file, section, QStringLiteral("Rate"));
}

void Write(const OptionIni& ini, const QString& com, const QString& rate) {
    ini.WriteOptionIni(file, section, QStringLiteral("Com"), com);
    ini.WriteOptionIni(file, section, QStringLiteral("Rate"), rate);
}

int WholeNumber(const QString& text) {
    bool ok = false;
    // Surrounding blanks are ignored: " 3 " gives 3, while "COM3", "9600.0" or an empty text all
    // throw.
    const int value = text.trimmed().toInt(&ok);
    if (!ok) {
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
    return value;
}

} // namespace ModemSettings
