#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class QSslCertificate;
class QSslKey;
class QTcpServer;
class QTcpSocket;

// The SMS provider's web service on the loopback address, for tests: a small HTTP/1.1 server on
// 127.0.0.1 and a free port that answers each SOAP operation from a script and records every
// request. It serves from the test's own thread while the client waits in its event loop.
class FakeSmsService : public QObject {
    Q_OBJECT

public:
    enum class Kind { Result, Fault, HttpError, NotXml, Silence };
    struct Reply {
        Kind kind = Kind::Result;
        QString text; // the result, or the fault's text
        int status = 200;
    };
    static Reply result(const QString& text) { return {Kind::Result, text, 200}; }
    static Reply fault(const QString& text) { return {Kind::Fault, text, 500}; }
    static Reply httpError(int status) { return {Kind::HttpError, QString(), status}; }
    static Reply notXml() { return {Kind::NotXml, QString(), 200}; }
    // Accepts the request and never answers.
    static Reply silence() { return {Kind::Silence, QString(), 0}; }

    struct Request {
        QString method;
        QString path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        // The body read as SOAP: the operation's element, its namespace, its children in order.
        QString envelopeNamespace;
        QString operation;
        QString operationNamespace;
        QList<QPair<QString, QString>> parameters;
        QStringList parameterNamespaces;

        QStringList parameterNames() const;
        QString parameter(const QString& name) const;
    };

    explicit FakeSmsService(QObject* parent = nullptr);
    ~FakeSmsService() override;

    // Starts listening on 127.0.0.1, port 0 (plain HTTP, or TLS with that certificate).
    bool listen();
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key);
    // Stops listening: later connections are refused.
    void stop();
    // "http://127.0.0.1:<port>" (or https): the value of the ServiceAddress setting.
    QString address() const;

    // The reply to every later call of an operation (an unscripted operation gets a fault).
    void answer(const QString& operation, const Reply& reply) { m_answers[operation] = reply; }
    // The reply to the next call of an operation only; before the standing answer.
    void answerOnce(const QString& operation, const Reply& reply) {
        m_once[operation].append(reply);
    }

    const QList<Request>& requests() const { return m_requests; }
    // The operations called, in order.
    QStringList operations() const;
    void clear() { m_requests.clear(); }

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);

    std::unique_ptr<QTcpServer> m_server;
    quint16 m_port = 0;
    bool m_tls = false;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QString, Reply> m_answers;
    QHash<QString, QList<Reply>> m_once;
    QList<Request> m_requests;
};

// Scripted replies as columns of data-driven tests.
Q_DECLARE_METATYPE(FakeSmsService::Reply)
