#pragma once

#include "ServiceSoap.h"

#include <QString>
#include <memory>

// The SMS web-service client of one action (one send, one balance query, one test): sign in,
// then send. Made, used and discarded; it never throws for a failed call.
class u_sms {
public:
    explicit u_sms(SmsServiceSetting setting);
    ~u_sms();
    u_sms(const u_sms&) = delete;
    u_sms& operator=(const u_sms&) = delete;

    // Empty: the configured service address of the setting.
    QString endpointAddress;

    // Signs in: the account's remaining messages (> 0), else a value <= 0 (-1 for any failed
    // call). Only a positive result keeps the account for of_sendtext.
    int of_connect(const QString& userName, const QString& password);

    // Sends content to mobile (one number, or several joined by ","): the messages charged
    // (> 0); 0 when no account is signed in; -1 for a failure, with the provider's error text in
    // errorText (empty for a failed call or a reply that cannot be read).
    int of_sendtext(const QString& mobile, const QString& content, QString& errorText);

private:
    SmsServiceSetting m_setting;
    std::unique_ptr<ServiceSoap> m_service;
    QString m_userName;
    QString m_password;
};
