#pragma once

#include <QString>
#include <optional>

class OptionIni;
class TdmmOt;

// The text-message settings of a workstation: section SMS of Option.ini. The account password
// is kept in the DES-hex form, never in clear.
namespace SmsSettings {

// The devices of the settings dialog, by their item index (key DeviceType).
enum Device { NoMessages = 0, WebService = 1, Modem = 2 };

QString Read(const OptionIni& ini, const QString& key);
void Write(const OptionIni& ini, const QString& key, const QString& value);

// The sending mode in force (key Sendsms): "1" web service, "2" queue for the agent; anything
// else sends nothing.
QString SendMode(const OptionIni& ini);
bool SendsThroughService(const QString& mode);
bool SendsThroughQueue(const QString& mode);

// The web-service account (keys User and Pwd); nothing when the stored password does not
// decipher under the key (a password in clear, another key's cipher, a damaged value).
struct Account {
    QString userName;
    QString password;
};
std::optional<Account> ReadAccount(const OptionIni& ini, const QString& cipherKey);

// What the settings dialog shows and saves.
struct Values {
    int device = NoMessages;
    QString userName;
    QString password; // deciphered; empty when the stored one does not decipher
    QString sale, gua, zz, bosday;
    bool isSale = false, isGua = false, isZZ = false, isBosday = false;
};
Values ReadValues(const OptionIni& ini, const QString& cipherKey);

enum class SaveResult {
    Saved,
    NoModem,      // the modem was chosen but the server has none: nothing written
    CipherFailed, // the password cannot be enciphered (message shown): nothing written
};

// Saves the dialog. The modem counts only while OptionTable row 2 says the server has one; the
// account is written, with Sendsms "1", only when it was verified by a balance query while the
// dialog was open; "no messages" writes Sendsms "0", so every sender stops from its next send.
// Throws StoreError when the modem flag cannot be read, AppError when the file cannot be
// written.
SaveResult Save(const OptionIni& ini, const QString& cipherKey, TdmmOt& dmmOt, const Values& values,
                bool accountVerified);

} // namespace SmsSettings
