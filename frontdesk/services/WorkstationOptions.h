#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class OptionIni;
struct OptionIniValue;

// The workstation's own options in Option.ini, as the options dialog shows and saves them: the
// card devices' ports, terminal number and passwords, the receipt footers, printers and copies.
namespace WorkstationOptions {

struct Options {
    QString CardPort;  // [Paras], "1" to "19"
    QString BrovoPort; // [Paras], "1" to "19"
    QString BrovoAddr; // [Paras]
    QString Remark1;   // [Prints]
    QString Remark2;   // [Prints]
    QString Printer1;  // [Printer]
    QString Copies1;   // [Printer]
    QString Printer2;  // [Printer]
    QString Copies2;   // [Printer]
    QString Unitpw;    // [pw], in clear here, DES-hex in the file
    QString Icpw;      // [pw], in clear here, DES-hex in the file
};

// The entries of the port lists: "1" to "19".
QStringList PortEntries();
// The entry a stored port selects: itself when it is one of the entries, else "1".
QString PortEntry(const QString& stored);

// The options as stored. A workstation whose options were never saved (no [Paras] CardPort)
// shows the devices' default passwords. A stored password that is not DES-hex leaves its field
// empty and adds the error's text to `errors`, so the rest of the options still show.
Options Read(const OptionIni& ini, const QString& cipherKey, QStringList* errors);

// The keys to write, in the order they are saved, the passwords enciphered. Nothing when a
// password cannot be enciphered (the cipher has shown why).
std::optional<QList<OptionIniValue>> Values(const Options& options, const QString& cipherKey);

// Saves every key at once: all are checked (and the passwords enciphered) before the file is
// written, so a value the file cannot hold leaves it as it was. False when a password could not
// be enciphered; throws AppError when a value cannot be kept or the file cannot be written.
bool Save(const OptionIni& ini, const Options& options, const QString& cipherKey);

// --- The sale receipt's print options ([SalePrint]) -----------------------------------------

struct SalePrint {
    bool PrintJifen = false; // the member's points
    bool PrintItem = false;  // the goods lines
};

// A box is checked exactly when its key reads "1".
SalePrint ReadSalePrint(const OptionIni& ini);
// Writes "1" or "0" for each.
void SaveSalePrint(const OptionIni& ini, const SalePrint& options);

} // namespace WorkstationOptions
