/*
 * Reads and writes the workstation's entries in Option.ini through OptionIni, turning the stored
 * text into an Options record and back. Ports are forced onto the list entries when read. The two
 * passwords pass through DES-hex: Read deciphers them and gathers any failures into the caller's
 * error list, and Values enciphers them before Save is handed any key. The sale-receipt flags live
 * in their own section and are read and written apart from the other options.
 */
#include "WorkstationOptions.h"

#include "AppError.h"
#include "DesCipher.h"
#include "OptionIni.h"
#include "SystemSettings.h"

namespace WorkstationOptions {

namespace {

const QString optionFile = QStringLiteral("Option.ini");

QString read(const OptionIni& ini, const char* section, const char* key) {
    return ini.ReadOptionIni(optionFile, QLatin1String(section), QLatin1String(key));
}

// Returns an empty string for a value that will not decipher. Each distinct message is recorded
// once, so two bad passwords with the same error add one line. A null errors list only drops the
// messages.
QString decipher(const QString& stored, const QString& cipherKey, QStringList* errors) {
    try {
        return DesDecryptHex(stored, cipherKey);
    } catch (const AppError& e) {
        if (errors && !errors->contains(e.message())) {
            errors->append(e.message());
        }
        return QString();
    }
}

OptionIniValue value(const char* section, const char* key, const QString& text) {
    return {QLatin1String(section), QLatin1String(key), text};
}

} // namespace

QStringList PortEntries() {
    QStringList entries;
    for (int i = 1; i <= 19; ++i) {
        entries << QString::number(i);
    }
    return entries;
}

// For example a stored "7" stays "7", while "20", "0" or an empty value select "1".
QString PortEntry(const QString& stored) {
    return PortEntries().contains(stored) ? stored : QStringLiteral("1");
}

Options Read(const OptionIni& ini, const QString& cipherKey, QStringList* errors) {
    Options o;
    o.CardPort = PortEntry(read(ini, "Paras", "CardPort"));
    o.BrovoPort = PortEntry(read(ini, "Paras", "BrovoPort"));
    o.BrovoAddr = read(ini, "Paras", "BrovoAddr");
    o.Remark1 = read(ini, "Prints", "Remark1");
    o.Remark2 = read(ini, "Prints", "Remark2");
    o.Printer1 = read(ini, "Printer", "Printer1");
    o.Copies1 = read(ini, "Printer", "Copies1");
    o.Printer2 = read(ini, "Printer", "Printer2");
    o.Copies2 = read(ini, "Printer", "Copies2");
    // An empty CardPort alone decides that the file was never saved, even when [pw] keys are
    // present.
    if (read(ini, "Paras", "CardPort").isEmpty()) {
        // Never saved on this workstation.
        o.Unitpw = SystemSettings::UnitPassword();
        o.Icpw = SystemSettings::IcPassword();
    } else {
        o.Unitpw = decipher(read(ini, "pw", "Unitpw"), cipherKey, errors);
        o.Icpw = decipher(read(ini, "pw", "Icpw"), cipherKey, errors);
    }
    return o;
}

std::optional<QList<OptionIniValue>> Values(const Options& o, const QString& cipherKey) {
    auto encipher = [&](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) {
            return QString(); // an empty box stores an empty value
        }
        return DesEncryptHex(text, cipherKey);
    };
    // Both passwords are enciphered before the list is built, so a failure on either returns
    // nothing and no key reaches the file.
    const std::optional<QString> unitpw = encipher(o.Unitpw);
    if (!unitpw) {
        return std::nullopt;
    }
    const std::optional<QString> icpw = encipher(o.Icpw);
    if (!icpw) {
        return std::nullopt;
    }
    // Printer1 and Printer2 are written before their copy counts, an order different from the one
    // Read uses.
    return QList<OptionIniValue>{value("Paras", "CardPort", o.CardPort),
                                 value("Paras", "BrovoPort", o.BrovoPort),
                                 value("Paras", "BrovoAddr", o.BrovoAddr),
                                 value("Prints", "Remark1", o.Remark1),
                                 value("Prints", "Remark2", o.Remark2),
                                 value("Printer", "Printer1", o.Printer1),
                                 value("Printer", "Printer2", o.Printer2),
                                 value("Printer", "Copies1", o.Copies1),
                                 value("Printer", "Copies2", o.Copies2),
                                 value("pw", "Unitpw", *unitpw),
                                 value("pw", "Icpw", *icpw)};
}

bool Save(const OptionIni& ini, const Options& options, const QString& cipherKey) {
    const std::optional<QList<OptionIniValue>> values = Values(options, cipherKey);
    if (!values) {
        return false;
    }
    ini.WriteOptionIniValues(optionFile, *values);
    return true;
}

SalePrint ReadSalePrint(const OptionIni& ini) {
    // Only the exact text "1" counts as checked; "true", "01" or a missing key read as unchecked.
    return {read(ini, "SalePrint", "PrintJifen") == QLatin1String("1"),
            read(ini, "SalePrint", "PrintItem") == QLatin1String("1")};
}

void SaveSalePrint(const OptionIni& ini, const SalePrint& options) {
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    ini.WriteOptionIniValues(optionFile,
                             {value("SalePrint", "PrintJifen", flag(options.PrintJifen)),
                              value("SalePrint", "PrintItem", flag(options.PrintItem))});
}

} // namespace WorkstationOptions
