#pragma once

#include "SmsSending.h"

#include <QString>
#include <QStringList>
#include <optional>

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

} // namespace GroupSms
