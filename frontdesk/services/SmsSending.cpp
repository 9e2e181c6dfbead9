/*
 * Hands one text message either to the provider's service or to the SmsTable queue, depending on
 * the Sendsms mode in Option.ini. For mode 1, SendSmsText signs in through u_sms and sends the
 * text. For mode 2 it calls QueueMessage, which stamps the row with the server's current time and
 * passes it to QueueMessageAt. QueueMessageAt inserts the row through a query that the module
 * keeps prepared.
 */
#include "SmsSending.h"

#include "OptionIni.h"
#include "SmsSettings.h"
#include "StoreSql.h"
#include "Tdmm.h"
#include "u_sms.h"

#include <QSqlError>
#include <QSqlQuery>

namespace SmsSending {

namespace {

// Qt binds a null text as NULL: an empty text or number stays an empty text.
QString unchanged(const QString& value) {
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

bool SendSmsText(const Workstation& ws, const QString& text, const QString& tel) {
    if (!ws.smsEnabled) {
        return false;
    }
    bool sent = false;
    // The service step gives up without an error when the stored account does not decipher or the
    // sign-in does not return a positive value.
    if (SmsSettings::SendsThroughService(SmsSettings::SendMode(ws.ini))) {
        if (const auto account = SmsSettings::ReadAccount(ws.ini, ws.cipherKey)) {
            SmsServiceSetting setting = SmsServiceSetting::Read(ws.ini);
            // The caller's time-out replaces the one read from the file.
            setting.timeoutMs = ws.timeoutMs;
            u_sms client(setting);
            if (client.of_connect(account->userName, account->password) > 0) {
                QString providerText;
                // The provider's reply text is filled in but not used; only a positive result
                // counts as sent.
                sent = client.of_sendtext(tel, text, providerText) > 0;
            }
        }
    }
    // SendMode is read again here. Because the two tests compare against different values, at most
    // one of the two branches runs for a given mode.
    if (SmsSettings::SendsThroughQueue(SmsSettings::SendMode(ws.ini))) {
        QueueMessage(ws.dmm, text, tel, ws.userNo, ws.shopNo);
        return true;
    }
    return sent;
}

void QueueMessage(Tdmm& dmm, const QString& text, const QString& tel, int userNo, int shopNo) {
    QueueMessageAt(dmm, text, tel, userNo, shopNo, dmm.ServerNowText());
}

void QueueMessageAt(Tdmm& dmm, const QString& text, const QString& tel, int userNo, int shopNo,
                    const QString& date) {
    // Prepared once on the module's connection: a group send queues thousands of rows.
    QSqlQuery& q = dmm.Prepared(
        QStringLiteral("INSERT INTO SmsTable (SmsText, SmsTel, State, SmsDate, UserNo, ShopNo) "
                       "VALUES (:text, :tel, :state, :date, :user, :shop)"));
    q.bindValue(QStringLiteral(":text"), unchanged(text));
    q.bindValue(QStringLiteral(":tel"), unchanged(tel));
    q.bindValue(QStringLiteral(":state"), QStringLiteral("未发送"));
    q.bindValue(QStringLiteral(":date"), date);
    // UserNo and ShopNo are bound as decimal text; shop 12 is stored as "12".
    q.bindValue(QStringLiteral(":user"), QString::number(userNo));
    q.bindValue(QStringLiteral(":shop"), QString::number(shopNo));
    if (!q.exec()) {
        const QString error = q.lastError().text().trimmed();
        // The error text is taken before finish, and finish runs before the throw, so the kept
        // query is reset for its next use.
        q.finish();
        throw StoreError(error);
    }
    const int rows = q.numRowsAffected();
    q.finish();
    // Exactly one inserted row counts as success; any other count throws even though exec returned
    // true.
    if (rows != 1) {
        throw StoreError(QStringLiteral("The message was not queued."));
    }
}

} // namespace SmsSending
