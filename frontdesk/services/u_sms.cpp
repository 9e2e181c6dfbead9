/*
 * Wraps one SOAP session. of_connect opens the service and keeps the account only on a positive
 * balance. of_sendtext then uses that kept account and service to send, turning exceptions and
 * unreadable replies into -1.
 */
#include "u_sms.h"

#include <QRegularExpression>

u_sms::u_sms(SmsServiceSetting setting) : m_setting(std::move(setting)) {}

u_sms::~u_sms() = default;

int u_sms::of_connect(const QString& userName, const QString& password) {
    try {
        m_service = GetServiceSoap(m_setting, false, endpointAddress);
        // The service counts in 64 bits; the low 32 bits are the answer.
        const auto result = static_cast<qint32>(
            static_cast<quint32>(m_service->Of_HaveNum(userName, password) & 0xffffffffu));
        if (result > 0) {
            m_userName = userName;
            m_password = password;
        }
        return result;
    } catch (const SoapError&) {
        return -1;
    }
}

int u_sms::of_sendtext(const QString& mobile, const QString& content, QString& errorText) {
    errorText.clear();
    if (m_userName.trimmed().isEmpty() || !m_service) {
        return 0;
    }
    try {
        const QString reply = m_service->Of_SendSms(m_userName, m_password, mobile, content, -1);
        // The prefix test ignores case, so "ok5" counts as 5. "OK" with nothing after it, or
        // "OK5x", fails the pattern and gives -1 with errorText left empty, as does a count too
        // large for int.
        if (reply.left(2).toUpper() == QLatin1String("OK")) {
            // "OK" + the count charged; anything else after "OK" is a reply we cannot read.
            static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
            const QString count = reply.mid(2, 100);
            bool ok = false;
            const int charged = integer.match(count).hasMatch() ? count.toInt(&ok) : 0;
            return ok ? charged : -1;
        }
        errorText = reply;
        return -1;
    } catch (const SoapError&) {
        return -1;
    }
}
