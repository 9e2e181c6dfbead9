#pragma once

#include "SmsSending.h"

#include <QString>
#include <QStringList>
#include <optional>

class OptionIni;
class Tdmm;

// The group message: the checks before a send and the send to every listed number, through the
// provider's web service in one call or as one queue row per number.
namespace GroupSms {

// The longest number a queue row holds (SmsTel).
constexpr int MaxTelLength = 50;

// The first refusal of a send, in the order an operator meets them: an empty list, sending not
// enabled, a blank message, a message that GBK cannot hold, a number too long for the queue.
// Nothing when the send may go on.
std::optional<QString> Refusal(const QStringList& numbers, bool smsEnabled, const QString& text);
// The last two of those: a message that GBK cannot hold, a number too long for the queue.
std::optional<QString> UnsendableRefusal(const QStringList& numbers, const QString& text);

// True when the message is long enough to be split into two or more units.
bool IsLong(const QString& text);

struct Outcome {
    bool sent = false;
    QString message; // what the operator is told
};

// Sends through the provider: the numbers joined by "," in list order, the text as typed.
Outcome SendThroughService(const SmsSending::Workstation& ws, const QStringList& numbers,
                           const QString& text);

// Queues one row per number, all in one transaction: a failure queues none and throws
// StoreError with the database's text.
void QueueAll(Tdmm& dmm, const QStringList& numbers, const QString& text, int userNo, int shopNo);

// The send in the mode in force (Sendsms): "1" the service, "2" the queue. Throws StoreError
// when the queue refuses a row.
Outcome Send(const SmsSending::Workstation& ws, const QStringList& numbers, const QString& text);

// The saved message: "smstext.txt" in the program's folder, its lines in GBK, each ended by
// CR LF; key qftext of section SMS is "ok" once it has been saved.
QString SavedTextPath(const OptionIni& ini);
// Writes the file (a temporary file, then renamed over the old one), then qftext. Throws AppError
// naming the file when the text cannot be kept (a character that GBK cannot hold) or written;
// the old file and qftext are then as they were.
void SaveText(const OptionIni& ini, const QString& text);
// The saved message once qftext is set; nothing when it is not, or the file cannot be read.
std::optional<QString> LoadText(const OptionIni& ini);

} // namespace GroupSms
