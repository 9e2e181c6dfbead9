/*
 * Reads and writes section SMS of Option.ini for the settings dialog and for the senders. Read and
 * Write wrap OptionIni for that section, and SendMode with its two tests decides how a send goes.
 * ReadAccount and ReadValues recover the stored password through decipher, which refuses anything
 * that is not whole hex blocks or that does not decipher to text. Save checks the modem flag and
 * enciphers the password before writing any key, so a refusal leaves the file as it was.
 */
#include "SmsSettings.h"

#include "AppError.h"
#include "DesCipher.h"
#include "OptionIni.h"
#include "TdmmOt.h"

#include <QRegularExpression>

namespace SmsSettings {

namespace {

const QString optionFile = QStringLiteral("Option.ini");
const QString section = QStringLiteral("SMS");

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

std::optional<QString> decipher(const QString& stored, const QString& cipherKey) {
    // Whole eight-byte blocks in hexadecimal digits, deciphering to text.
    static const QRegularExpression form(QStringLiteral("^(?:[0-9A-Fa-f]{16})*$"));
    // A value of 15 hex digits, or one with a non-hex character, is refused here before any
    // deciphering is tried.
    if (!form.match(stored).hasMatch()) {
        return std::nullopt;
    }
    try {
        QString plain = DesDecryptHex(stored, cipherKey);
        // A replacement character means the deciphered bytes were not valid text, and such a value
        // is refused rather than returned.
        if (plain.contains(QChar::ReplacementCharacter)) {
            return std::nullopt;
        }
        return plain;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

} // namespace

QString Read(const OptionIni& ini, const QString& key) {
    return ini.ReadOptionIni(optionFile, section, key);
}

void Write(const OptionIni& ini, const QString& key, const QString& value) {
    ini.WriteOptionIni(optionFile, section, key, value);
}

QString SendMode(const OptionIni& ini) {
    return Read(ini, QStringLiteral("Sendsms"));
}

bool SendsThroughService(const QString& mode) {
    return mode == QLatin1String("1");
}

bool SendsThroughQueue(const QString& mode) {
    return mode == QLatin1String("2");
}

std::optional<Account> ReadAccount(const OptionIni& ini, const QString& cipherKey) {
    // The user name is read only after the password deciphers, so a bad password gives no account
    // at all.
    std::optional<QString> password = decipher(Read(ini, QStringLiteral("Pwd")), cipherKey);
    if (!password) {
        return std::nullopt;
    }
    return Account{Read(ini, QStringLiteral("User")), *password};
}

Values ReadValues(const OptionIni& ini, const QString& cipherKey) {
    Values v;
    const QString device = Read(ini, QStringLiteral("DeviceType"));
    bool ok = false;
    const int index = device.toInt(&ok);
    // A DeviceType that is not a whole number from 0 to 2 reads as NoMessages; for example "5" or
    // "x" both give 0.
    v.device = ok && index >= NoMessages && index <= Modem ? index : NoMessages;
    v.userName = Read(ini, QStringLiteral("User"));
    // A password that does not decipher shows as an empty text in the dialog.
    v.password = decipher(Read(ini, QStringLiteral("Pwd")), cipherKey).value_or(QString());
    v.sale = Read(ini, QStringLiteral("Sale"));
    v.gua = Read(ini, QStringLiteral("Gua"));
    v.zz = Read(ini, QStringLiteral("ZZ"));
    v.bosday = Read(ini, QStringLiteral("Bosday"));
    // Only the exact text "1" turns a flag on, so "true" or "yes" read as off.
    v.isSale = Read(ini, QStringLiteral("IsSale")) == QLatin1String("1");
    v.isGua = Read(ini, QStringLiteral("IsGua")) == QLatin1String("1");
    v.isZZ = Read(ini, QStringLiteral("IsZZ")) == QLatin1String("1");
    v.isBosday = Read(ini, QStringLiteral("IsBosday")) == QLatin1String("1");
    return v;
}

SaveResult Save(const OptionIni& ini, const QString& cipherKey, TdmmOt& dmmOt, const Values& values,
                bool accountVerified) {
    // The modem check runs first, so NoModem returns before anything is written. The flag is read
    // from boolValue of aqyOption2, and an empty result or a zero counts as no modem.
    if (values.device == Modem) {
        dmmOt.aqyOption2->open();
        const bool modem = !dmmOt.aqyOption2->isEmpty() &&
                           dmmOt.aqyOption2->value(QStringLiteral("boolValue")).toInt() != 0;
        dmmOt.aqyOption2->close();
        if (!modem) {
            return SaveResult::NoModem;
        }
    }
    // The account is written only for the web-service device after a verified balance query;
    // otherwise User and Pwd keep their old values.
    const bool saveAccount = values.device == WebService && accountVerified;
    QString storedPassword;
    // Enciphering happens before the first Write, so CipherFailed leaves the file untouched.
    if (saveAccount) {
        std::optional<QString> cipher = DesEncryptHex(values.password, cipherKey);
        if (!cipher) {
            return SaveResult::CipherFailed;
        }
        storedPassword = *cipher;
    }

    // Modem sets Sendsms to 2 and NoMessages sets it to 0 here. An unverified WebService leaves
    // Sendsms as it was, and a verified one sets it to 1 further down.
    if (values.device == Modem) {
        Write(ini, QStringLiteral("Sendsms"), QStringLiteral("2"));
    } else if (values.device == NoMessages) {
        Write(ini, QStringLiteral("Sendsms"), QStringLiteral("0"));
    }
    Write(ini, QStringLiteral("DeviceType"), QString::number(values.device));
    if (saveAccount) {
        Write(ini, QStringLiteral("User"), values.userName);
        Write(ini, QStringLiteral("Pwd"), storedPassword);
        Write(ini, QStringLiteral("Sendsms"), QStringLiteral("1"));
    }
    // The four template texts and their flags are written for every device.
    Write(ini, QStringLiteral("Sale"), values.sale);
    Write(ini, QStringLiteral("Gua"), values.gua);
    Write(ini, QStringLiteral("ZZ"), values.zz);
    Write(ini, QStringLiteral("Bosday"), values.bosday);
    Write(ini, QStringLiteral("IsSale"), flag(values.isSale));
    Write(ini, QStringLiteral("IsGua"), flag(values.isGua));
    Write(ini, QStringLiteral("IsZZ"), flag(values.isZZ));
    Write(ini, QStringLiteral("IsBosday"), flag(values.isBosday));
    return SaveResult::Saved;
}

} // namespace SmsSettings
