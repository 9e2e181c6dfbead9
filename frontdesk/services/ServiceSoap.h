#pragma once

#include "AppError.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class OptionIni;

// A failed call of the SMS provider's web service: no connection, an HTTP error, a SOAP fault,
// a time-out or a reply that is not the operation's response. The text says which, for the
// programmer; it never holds a parameter of the call.
class SoapError : public AppError {
public:
    using AppError::AppError;
};

// Where the provider is and how long one call may take.
struct SmsServiceSetting {
    // A call that has not finished after this long has failed (the front desk does not freeze).
    static constexpr int DefaultTimeoutMs = 30000;

    // Section SMS, key ServiceAddress of Option.ini: "http://host[:port]" or "https://host[:port]".
    QString serviceAddress;
    int timeoutMs = DefaultTimeoutMs;

    static SmsServiceSetting Read(const OptionIni& ini);
};

// The endpoint of the service on the provider's server: the address with the path
// "/smsweb/Service.asmx". Throws SoapError when the address is not "http(s)://host[:port]".
QUrl SmsServiceEndpoint(const QString& serviceAddress);

// The provider's SOAP 1.1 interface (namespace "QadrismsSDK"), one HTTP exchange per call. Each
// call waits in a local event loop that takes no user input, so a second click cannot start a
// second call, and gives up after the time-out. Every call throws SoapError on failure.
class ServiceSoap {
public:
    // transport: the HTTP client to use; nullptr makes one that lives and dies with the proxy.
    ServiceSoap(QUrl endpoint, int timeoutMs, QNetworkAccessManager* transport = nullptr);
    ~ServiceSoap();
    ServiceSoap(const ServiceSoap&) = delete;
    ServiceSoap& operator=(const ServiceSoap&) = delete;

    const QUrl& endpoint() const { return m_endpoint; }

    // The messages left on the account; not positive when the sign-in failed.
    qint64 Of_HaveNum(const QString& as_userName, const QString& as_password);
    // "OK" (any case) + the number of messages charged, or the provider's error text.
    QString Of_SendSms(const QString& as_userName, const QString& as_password,
                       const QString& as_mobile, const QString& as_content, qint64 al_sendid);
    qint64 Of_ModifyPassword(const QString& as_userName, const QString& as_oldpassword,
                             const QString& as_NewPassword);

    // The request body of an operation with its parameters in order (for the service's tests).
    static QByteArray RequestBody(const QString& operation,
                                  const QList<QPair<QString, QString>>& parameters);
    // The text of <operation>Result inside <operation>Response of a reply body.
    static QString ResultOf(const QString& operation, const QByteArray& reply);

private:
    QString call(const QString& operation, const QList<QPair<QString, QString>>& parameters);
    qint64 integerCall(const QString& operation, const QList<QPair<QString, QString>>& parameters);

    QUrl m_endpoint;
    int m_timeoutMs;
    QNetworkAccessManager* m_transport;
    std::unique_ptr<QNetworkAccessManager> m_ownTransport;
};

// Makes a proxy of the service. useWsdl: addr is the service description's address (the
// endpoint followed by "?wsdl"), whose endpoint is the address without its query; otherwise addr
// is the endpoint. An empty addr means the configured service address of the setting. transport:
// an existing HTTP client, or nullptr for a new one freed with the proxy. Throws SoapError for an
// address that is not a service address.
std::unique_ptr<ServiceSoap> GetServiceSoap(const SmsServiceSetting& setting, bool useWsdl = false,
                                            const QString& addr = QString(),
                                            QNetworkAccessManager* transport = nullptr);
