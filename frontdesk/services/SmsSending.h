#pragma once

#include "ServiceSoap.h"

#include <QString>

class OptionIni;
class Tdmm;

// How the front desk hands a text message on: through the provider's web service, or as a row
// of the queue (SmsTable) that the dispatch agent sends through the server's GSM modem.
namespace SmsSending {

// What a send needs of the signed-in workstation.
struct Workstation {
    const OptionIni& ini;
    QString cipherKey;
    Tdmm& dmm;
    bool smsEnabled; // fixed at start-up
    int userNo;
    int shopNo;
    int timeoutMs = SmsServiceSetting::DefaultTimeoutMs;
};

// Sends one message in the mode in force (Sendsms, read afresh): "1" signs in with the stored
// account and sends through the service, "2" queues it; true when the service accepted it or it
// was queued. False with sending disabled, in any other mode, or when the service refused or
// could not be reached (the provider's text is dropped). Throws StoreError when the queue insert
// fails.
bool SendSmsText(const Workstation& ws, const QString& text, const QString& tel);

// One queue row: the text and number unchanged, State "未发送", SmsDate the server's time,
// UserNo and ShopNo as decimal text. Throws StoreError.
void QueueMessage(Tdmm& dmm, const QString& text, const QString& tel, int userNo, int shopNo);
// The same at a given SmsDate ("yyyy-MM-dd HH:mm:ss"): the rows of one group send, queued in one
// transaction, share the server time read when it began.
void QueueMessageAt(Tdmm& dmm, const QString& text, const QString& tel, int userNo, int shopNo,
                    const QString& date);

} // namespace SmsSending
