/*
 * Talks SOAP 1.1 to the SMS web service. The endpoint comes from the Option.ini address or from an
 * explicit address; the request is an envelope posted over HTTP, and the reply is waited for in a
 * local event loop bounded by a timeout. From the reply, only the text of the operation's Result
 * element is kept. RequestBody and ResultOf deal only with bytes, call joins them to the network,
 * and integerCall turns a result into a number. Every refusal, whether of the address, the
 * transport, the HTTP status or the reply's shape, is raised as a SoapError.
 */
#include "ServiceSoap.h"

#include "OptionIni.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// This name serves both as the XML namespace of the operation and its parameters and as the prefix
// of the SOAPAction header.
const QString serviceNamespace = QStringLiteral("QadrismsSDK");
const QString envelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString servicePath = QStringLiteral("/smsweb/Service.asmx");

// Besides an http or https scheme and a host, the address must carry no user credentials and no
// fragment.
bool isServiceUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasFragment();
}

// Reads the element's children up to the first child element of that name in the namespace;
// false when the element ends without one.
bool enterChild(QXmlStreamReader& r, const QString& ns, const QString& name) {
    // readNextStartElement returns false once the current element ends, and skipCurrentElement
    // jumps over whole subtrees, so only direct children are compared.
    while (r.readNextStartElement()) {
        if (r.namespaceUri() == ns && r.name() == name) {
            return true;
        }
        r.skipCurrentElement();
    }
    return false;
}

// Writes a parameter's text. A raw carriage return would reach the service as a line feed (XML
// parsers turn CR LF and lone CR into LF), so each one goes as the character reference "&#13;"
// and a message's line breaks arrive exactly as typed.
void writeText(QXmlStreamWriter& w, const QString& text) {
    // Example: "a\r\nb" splits into "a" and "\nb" and is written as "a", then "&#13;", then "\nb".
    // Empty pieces write nothing, so a trailing CR leaves only the reference.
    const QStringList pieces = text.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            w.writeEntityReference(QStringLiteral("#13"));
        }
        if (!pieces[i].isEmpty()) {
            w.writeCharacters(pieces[i]);
        }
    }
}

} // namespace

SmsServiceSetting SmsServiceSetting::Read(const OptionIni& ini) {
    SmsServiceSetting setting;
    setting.serviceAddress = ini.ReadOptionIni(QStringLiteral("Option.ini"), QStringLiteral("SMS"),
                                               QStringLiteral("ServiceAddress"))
                                 .trimmed();
    return setting;
}

QUrl SmsServiceEndpoint(const QString& serviceAddress) {
    QUrl url(serviceAddress.trimmed(), QUrl::StrictMode);
    const QString path = url.path();
    if (!isServiceUrl(url) || url.hasQuery() || !(path.isEmpty() || path == QLatin1String("/"))) {
        throw SoapError(QStringLiteral("The SMS service address is not http(s)://host[:port]."));
    }
    url.setPath(servicePath);
    return url;
}

ServiceSoap::ServiceSoap(QUrl endpoint, int timeoutMs, QNetworkAccessManager* transport)
    : m_endpoint(std::move(endpoint)), m_timeoutMs(timeoutMs), m_transport(transport) {
    // Without a given transport, the object makes its own, which is deleted with it; a given one
    // is only borrowed.
    if (!m_transport) {
        m_ownTransport = std::make_unique<QNetworkAccessManager>();
        m_transport = m_ownTransport.get();
    }
}

ServiceSoap::~ServiceSoap() = default;

qint64 ServiceSoap::Of_HaveNum(const QString& as_userName, const QString& as_password) {
    return integerCall(QStringLiteral("Of_HaveNum"),
                       {{QStringLiteral("as_userName"), as_userName},
                        {QStringLiteral("as_password"), as_password}});
}

QString ServiceSoap::Of_SendSms(const QString& as_userName, const QString& as_password,
                                const QString& as_mobile, const QString& as_content,
                                qint64 al_sendid) {
    // Every parameter travels as text, so the send id goes as its decimal digits.
    return call(QStringLiteral("Of_SendSms"),
                {{QStringLiteral("as_userName"), as_userName},
                 {QStringLiteral("as_password"), as_password},
                 {QStringLiteral("as_mobile"), as_mobile},
                 {QStringLiteral("as_content"), as_content},
                 {QStringLiteral("al_sendid"), QString::number(al_sendid)}});
}

qint64 ServiceSoap::Of_ModifyPassword(const QString& as_userName, const QString& as_oldpassword,
                                      const QString& as_NewPassword) {
    return integerCall(QStringLiteral("Of_ModifyPassword"),
                       {{QStringLiteral("as_userName"), as_userName},
                        {QStringLiteral("as_oldpassword"), as_oldpassword},
                        {QStringLiteral("as_NewPassword"), as_NewPassword}});
}

// Produces soap:Envelope, then soap:Body, then the operation element with its parameters as child
// elements, each holding its value as text.
QByteArray ServiceSoap::RequestBody(const QString& operation,
                                    const QList<QPair<QString, QString>>& parameters) {
    QByteArray body;
    QXmlStreamWriter w(&body);
    w.writeStartDocument();
    w.writeNamespace(envelopeNamespace, QStringLiteral("soap"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                     QStringLiteral("xsi"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    w.writeStartElement(envelopeNamespace, QStringLiteral("Envelope"));
    w.writeStartElement(envelopeNamespace, QStringLiteral("Body"));
    w.writeStartElement(operation);
    // Declared on the operation element, the default namespace puts that element and its
    // unprefixed parameter elements into the service's namespace.
    w.writeDefaultNamespace(serviceNamespace); // the operation and its parameters
    for (const auto& [name, value] : parameters) {
        w.writeStartElement(serviceNamespace, name);
        writeText(w, value);
        w.writeEndElement();
    }
    // These close the operation, Body and Envelope in that order.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return body;
}

// The root must be the Envelope and must contain a Body. A Fault as the Body's first element is an
// error; otherwise that element must be the operation's Response containing its Result.
QString ServiceSoap::ResultOf(const QString& operation, const QByteArray& reply) {
    QXmlStreamReader r(reply);
    if (!r.readNextStartElement() || r.namespaceUri() != envelopeNamespace ||
        r.name() != QLatin1String("Envelope")) {
        throw SoapError(QStringLiteral("The reply is not a SOAP 1.1 envelope."));
    }
    if (!enterChild(r, envelopeNamespace, QStringLiteral("Body")) || !r.readNextStartElement()) {
        throw SoapError(QStringLiteral("The reply has no body."));
    }
    if (r.namespaceUri() == envelopeNamespace && r.name() == QLatin1String("Fault")) {
        throw SoapError(QStringLiteral("The service answered with a SOAP fault."));
    }
    if (r.namespaceUri() != serviceNamespace || r.name() != operation + QLatin1String("Response") ||
        !enterChild(r, serviceNamespace, operation + QLatin1String("Result"))) {
        throw SoapError(QStringLiteral("The reply is not the response of ") + operation + '.');
    }
    // The Result must hold text only: a nested element sets the reader's error, which is reported
    // below.
    const QString result = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    // The rest must be well-formed too: a reply cut short is not an answer.
    while (!r.atEnd()) {
        r.readNext();
    }
    if (r.hasError()) {
        throw SoapError(QStringLiteral("The reply cannot be read: ") + r.errorString());
    }
    return result;
}

QString ServiceSoap::call(const QString& operation,
                          const QList<QPair<QString, QString>>& parameters) {
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=utf-8"));
    // Example: for Of_SendSms the header is "QadrismsSDK/Of_SendSms", enclosed in double quotes.
    request.setRawHeader("SOAPAction", '"' + (serviceNamespace + '/' + operation).toUtf8() + '"');
    // Owning the reply deletes it on every exit, including the throws below.
    std::unique_ptr<QNetworkReply> reply(
        m_transport->post(request, RequestBody(operation, parameters)));

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(m_timeoutMs);
    // A reply that finished already would never signal again, so the loop is entered only while it
    // is pending.
    if (!reply->isFinished()) {
        // Keyboard and mouse input is held back during the wait, while network and timer events
        // still run.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!reply->isFinished()) {
        // The pending request is aborted before the timeout is reported.
        reply->abort();
        throw SoapError(QStringLiteral("The SMS service did not answer in time."));
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw SoapError(QStringLiteral("The SMS service cannot be reached: ") +
                        reply->errorString());
    }
    // A reply without a status code reads as 0 and is refused like any status other than 200.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        throw SoapError(QStringLiteral("The SMS service answered HTTP ") + QString::number(status));
    }
    return ResultOf(operation, reply->readAll());
}

qint64 ServiceSoap::integerCall(const QString& operation,
                                const QList<QPair<QString, QString>>& parameters) {
    bool ok = false;
    // Example: " 125 " gives 125, while "12.5" or an empty result fails the conversion.
    const qint64 value = call(operation, parameters).trimmed().toLongLong(&ok);
    if (!ok) {
        throw SoapError(QStringLiteral("The result of ") + operation + " is not a number.");
    }
    return value;
}

std::unique_ptr<ServiceSoap> GetServiceSoap(const SmsServiceSetting& setting, bool useWsdl,
                                            const QString& addr, QNetworkAccessManager* transport) {
    QUrl endpoint;
    if (addr.isEmpty()) {
        endpoint = SmsServiceEndpoint(setting.serviceAddress);
    } else {
        endpoint = QUrl(addr, QUrl::StrictMode);
        if (useWsdl) {
            endpoint = endpoint.adjusted(QUrl::RemoveQuery);
        }
        if (!isServiceUrl(endpoint)) {
            throw SoapError(QStringLiteral("The SMS service address is not an http(s) address."));
        }
    }
    return std::make_unique<ServiceSoap>(endpoint, setting.timeoutMs, transport);
}
