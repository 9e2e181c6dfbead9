/*
 * Serves scripted SOAP replies over HTTP or TLS on the loopback address. accept() takes each new
 * connection and gives it a byte buffer. readFrom() collects bytes until the headers and the
 * Content-Length body have arrived, splits them into a Request, reads the SOAP body and records
 * it. respond() then picks the reply: a queued one-time reply for that operation first, else the
 * standing answer, else a fault. Every reply except silence is sent with Connection: close and the
 * socket is disconnected, and its buffer is dropped when the socket reports the disconnect.
 */
#include "FakeSmsService.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString soapNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString serviceNamespace = QStringLiteral("QadrismsSDK");

// Reads the envelope as any SOAP server would: by namespace, Body, then the operation element.
void parseSoap(FakeSmsService::Request& request) {
    // The body must already be complete; the first start element is taken as the envelope, and
    // only its namespace is kept.
    QXmlStreamReader r(request.body);
    if (!r.readNextStartElement()) {
        return;
    }
    request.envelopeNamespace = r.namespaceUri().toString();
    while (r.readNextStartElement()) {
        // Children other than Body, such as a header, are skipped whole.
        if (r.name() != QLatin1String("Body")) {
            r.skipCurrentElement();
            continue;
        }
        // The first element inside Body is the operation; an empty Body leaves operation empty.
        if (!r.readNextStartElement()) {
            return;
        }
        request.operation = r.name().toString();
        request.operationNamespace = r.namespaceUri().toString();
        // Each child of the operation becomes a name/text pair in document order, with its
        // namespace at the same index in parameterNamespaces.
        while (r.readNextStartElement()) {
            const QString ns = r.namespaceUri().toString();
            const QString name = r.name().toString();
            request.parameters.append({name, r.readElementText()});
            request.parameterNamespaces.append(ns);
        }
        // Only the first Body is read.
        return;
    }
}

QByteArray envelope(const std::function<void(QXmlStreamWriter&)>& body) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    // The soap prefix is declared before the envelope, so the envelope and body elements are
    // written with it.
    w.writeNamespace(soapNamespace, QStringLiteral("soap"));
    w.writeStartElement(soapNamespace, QStringLiteral("Envelope"));
    w.writeStartElement(soapNamespace, QStringLiteral("Body"));
    body(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray httpResponse(int status, const QByteArray& reason, const QByteArray& contentType,
                        const QByteArray& body) {
    // Content-Length is the body's byte count, and Connection: close tells the client that this
    // connection carries only one exchange.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

QStringList FakeSmsService::Request::parameterNames() const {
    QStringList names;
    for (const auto& p : parameters) {
        names << p.first;
    }
    return names;
}

// Returns the first parameter of that name, or an empty string when there is none.
QString FakeSmsService::Request::parameter(const QString& name) const {
    for (const auto& p : parameters) {
        if (p.first == name) {
            return p.second;
        }
    }
    return {};
}

FakeSmsService::FakeSmsService(QObject* parent) : QObject(parent) {}

FakeSmsService::~FakeSmsService() {
    // Signals are cut before the abort so that the disconnected handler cannot change m_buffers or
    // schedule deletion while this object is being destroyed.
    for (QTcpSocket* socket : m_buffers.keys()) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool FakeSmsService::listen() {
    // Port 0 lets the system pick a free port, which is read back into m_port once listening
    // starts.
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeSmsService::accept);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        return false;
    }
    m_port = m_server->serverPort();
    return true;
}

bool FakeSmsService::listenTls(const QSslCertificate& certificate, const QSslKey& key) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    // The client is not asked for a certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    m_server = std::move(server);
    m_tls = true;
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeSmsService::accept);
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        return false;
    }
    m_port = m_server->serverPort();
    return true;
}

QString FakeSmsService::address() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port);
}

void FakeSmsService::stop() {
    m_server->close();
}

QStringList FakeSmsService::operations() const {
    QStringList names;
    for (const Request& r : m_requests) {
        names << r.operation;
    }
    return names;
}

void FakeSmsService::accept() {
    // Drains every waiting connection, since one signal may stand for several.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected would raise no signal, so they are
        // read now.
        if (socket->bytesAvailable() > 0) {
            readFrom(socket);
        }
    }
}

void FakeSmsService::readFrom(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // The request line, for example POST /x HTTP/1.1, gives the method and path; value() leaves
    // either one empty when the line is short.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = QString::fromLatin1(first.value(0));
    request.path = QString::fromLatin1(first.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines with no name before a colon are ignored; names are lower-cased so that lookups do
        // not depend on the client's spelling.
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
    }
    // A missing or unreadable Content-Length counts as 0, so the request is taken as soon as the
    // headers end.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    // Waits for the whole body: with headers ending at 120 and a length of 300, 424 bytes are
    // needed (120, plus 4 for the blank line, plus 300).
    if (buffer.size() < headerEnd + 4 + length) {
        return;
    }
    request.body = buffer.mid(headerEnd + 4, length);
    // The buffer is emptied before answering, so a later readyRead on this socket starts a new
    // request.
    buffer.clear();
    parseSoap(request);
    m_requests.append(request);
    respond(socket, request);
}

void FakeSmsService::respond(QTcpSocket* socket, const Request& request) {
    Reply reply;
    // One-time replies are used in the order they were queued, and they come before the standing
    // answer.
    QList<Reply>& once = m_once[request.operation];
    if (!once.isEmpty()) {
        reply = once.takeFirst();
    } else if (m_answers.contains(request.operation)) {
        reply = m_answers.value(request.operation);
    } else {
        reply = fault(QStringLiteral("No answer scripted for ") + request.operation);
    }

    QByteArray out;
    switch (reply.kind) {
    // Nothing is written and the socket stays open, so the client waits until it gives up on its
    // own.
    case Kind::Silence:
        return;
    case Kind::Result:
        out = httpResponse(200, "OK", "text/xml; charset=utf-8", envelope([&](QXmlStreamWriter& w) {
                               // The response element is the operation's name plus Response, in
                               // the service namespace, and it holds the operation's name plus
                               // Result with the scripted text.
                               w.writeStartElement(request.operation + "Response");
                               w.writeDefaultNamespace(serviceNamespace);
                               w.writeTextElement(serviceNamespace, request.operation + "Result",
                                                  reply.text);
                               w.writeEndElement();
                           }));
        break;
    case Kind::Fault:
        out = httpResponse(500, "Internal Server Error", "text/xml; charset=utf-8",
                           envelope([&](QXmlStreamWriter& w) {
                               w.writeStartElement(soapNamespace, QStringLiteral("Fault"));
                               w.writeTextElement(QStringLiteral("faultcode"),
                                                  QStringLiteral("soap:Server"));
                               w.writeTextElement(QStringLiteral("faultstring"), reply.text);
                               w.writeEndElement();
                           }));
        break;
    case Kind::HttpError:
        // Only the status code comes from the script; the reason phrase and the HTML body are
        // fixed.
        out = httpResponse(reply.status, "Error", "text/html", "<html><body>error</body></html>");
        break;
    case Kind::NotXml:
        out = httpResponse(200, "OK", "text/plain", "OK12 this is not XML");
        break;
    }
    socket->write(out);
    socket->flush();
    // Closing after each reply ends the exchange; the disconnected handler then removes the buffer
    // and deletes the socket later.
    socket->disconnectFromHost();
}
