// The SMS web-service client against a fake provider on the loopback address: the results of
// sign-in and send, the requests as they reach the provider, bad addresses, time-outs and https.
#include "FakeSmsService.h"
#include "ServiceSoap.h"
#include "u_sms.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Reply = FakeSmsService::Reply;

// A client call that waits for nothing longer than this in the tests.
constexpr int shortTimeoutMs = 400;

// Points the client at the fake provider's own loopback address and sets the short time-out, so a
// row that scripts silence fails after about 400 ms instead of holding the test up.
SmsServiceSetting settingFor(const FakeSmsService& service) {
    SmsServiceSetting setting;
    setting.serviceAddress = service.address();
    setting.timeoutMs = shortTimeoutMs;
    return setting;
}

// What a failed call looks like: a refused connection on a port where nobody listens.
QString refusedAddress() {
    // Has the fake provider pick a free port and then stops listening there, so the returned
    // address leads to a refused connection. qFatal ends the whole run if no port can be had,
    // because the data row could not be built without one.
    FakeSmsService closed;
    if (!closed.listen()) {
        qFatal("cannot listen");
    }
    closed.stop();
    return closed.address();
}

} // namespace

// Each test starts its own FakeSmsService, scripts a reply per operation name, drives u_sms or the
// proxy, and then checks two things: what the client returned and what the fake recorded as having
// arrived.
class TestSmsService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void signIn_data();
    void signIn();
    void send_data();
    void send();
    void sendNeedsAnAccount();
    void requestsAsTheProviderReadsThem();
    void textReachesTheProviderIntact_data();
    void textReachesTheProviderIntact();
    void unchangedPasswordOperation();
    void serviceAddress_data();
    void serviceAddress();
    void badAddressFailsAtOnce_data();
    void badAddressFailsAtOnce();
    void https();

private:
    // The temporary folder lives as long as the test object, so the certificate and key files stay
    // on disk for the run. initTestCase loads them once, and only https() uses the loaded pair.
    QTemporaryDir m_certFolder;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

void TestSmsService::initTestCase() {
    // A certificate for 127.0.0.1 that only this process trusts, and only where a test says so.
    QVERIFY(m_certFolder.isValid());
    const QString cert = m_certFolder.filePath("cert.pem");
    const QString key = m_certFolder.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1"});
    // Allows up to 30 s for key generation. On a non-zero exit, openssl's own error output becomes
    // the failure message.
    QVERIFY(openssl.waitForFinished(30000));
    QVERIFY2(openssl.exitCode() == 0, openssl.readAllStandardError().constData());
    QFile certFile(cert);
    QFile keyFile(key);
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    m_certificate = QSslCertificate(certFile.readAll());
    // Read as a PEM EC key, matching the prime256v1 key requested above.
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec);
    QVERIFY(!m_certificate.isNull() && !m_key.isNull());
}

// The expected column is the return of of_connect. Provider numbers come back unchanged, including
// 0 and negatives. "4294967301" is 2^32 + 5, so keeping its low 32 bits gives 5. Non-numbers,
// faults, HTTP errors, non-XML and time-outs all give -1.
void TestSmsService::signIn_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("expected");
    QTest::newRow("messages left") << FakeSmsService::result("5") << 5;
    QTest::newRow("none left: failed") << FakeSmsService::result("0") << 0;
    QTest::newRow("refused by the provider") << FakeSmsService::result("-3") << -3;
    QTest::newRow("64-bit count: its low 32 bits") << FakeSmsService::result("4294967301") << 5;
    QTest::newRow("not a number") << FakeSmsService::result("five") << -1;
    QTest::newRow("SOAP fault") << FakeSmsService::fault("Server was unable") << -1;
    QTest::newRow("HTTP 500") << FakeSmsService::httpError(500) << -1;
    QTest::newRow("HTTP 404") << FakeSmsService::httpError(404) << -1;
    QTest::newRow("not XML") << FakeSmsService::notXml() << -1;
    QTest::newRow("silence: time-out") << FakeSmsService::silence() << -1;
}

// The send reply is fixed at "OK1", so a kept account makes the send return 1. Without an account,
// of_sendtext returns 0 without contacting the provider, which is why only the sign-in is recorded
// when expected is 0 or below.
void TestSmsService::signIn() {
    QFETCH(Reply, reply);
    QFETCH(int, expected);
    FakeSmsService service;
    QVERIFY(service.listen());
    service.answer("Of_HaveNum", reply);
    service.answer("Of_SendSms", FakeSmsService::result("OK1"));

    u_sms client(settingFor(service));
    QCOMPARE(client.of_connect("shop", "secret"), expected);
    // Only a successful sign-in keeps the account: the send then goes to the provider.
    QString error;
    QCOMPARE(client.of_sendtext("13800138000", "hi", error), expected > 0 ? 1 : 0);
    QCOMPARE(service.operations(), expected > 0 ? QStringList({"Of_HaveNum", "Of_SendSms"})
                                                : QStringList({"Of_HaveNum"}));
}

// The send result reads "OK" in any letter case followed by a count. "OK" alone, "OK" followed by
// non-digits, or "OK" followed by a count too large for the int return gives -1. Any other
// non-empty text gives -1 and becomes the error text. Empty text and failed calls give -1 with an
// empty error.
void TestSmsService::send_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("errorText");
    QTest::newRow("OK12") << FakeSmsService::result("OK12") << 12 << "";
    QTest::newRow("ok12: any letter case") << FakeSmsService::result("ok12") << 12 << "";
    QTest::newRow("Ok3") << FakeSmsService::result("Ok3") << 3 << "";
    QTest::newRow("OK alone") << FakeSmsService::result("OK") << -1 << "";
    QTest::newRow("OK and no number") << FakeSmsService::result("OKabc") << -1 << "";
    QTest::newRow("OK and a number too big") << FakeSmsService::result("OK99999999999") << -1 << "";
    QTest::newRow("provider's text")
        << FakeSmsService::result("余额不足,请充值") << -1 << "余额不足,请充值";
    QTest::newRow("empty reply") << FakeSmsService::result("") << -1 << "";
    QTest::newRow("SOAP fault") << FakeSmsService::fault("Server was unable") << -1 << "";
    QTest::newRow("HTTP 500") << FakeSmsService::httpError(500) << -1 << "";
    QTest::newRow("not XML") << FakeSmsService::notXml() << -1 << "";
    QTest::newRow("silence: time-out") << FakeSmsService::silence() << -1 << "";
}

// The error string starts with stale text, which proves that of_sendtext overwrites it every time
// and clears it when the provider gave no text of its own. The non-ASCII content exercises
// encoding on the send.
void TestSmsService::send() {
    QFETCH(Reply, reply);
    QFETCH(int, expected);
    QFETCH(QString, errorText);
    FakeSmsService service;
    QVERIFY(service.listen());
    service.answer("Of_HaveNum", FakeSmsService::result("100"));
    service.answer("Of_SendSms", reply);

    u_sms client(settingFor(service));
    QCOMPARE(client.of_connect("shop", "secret"), 100);
    QString error = "left from before";
    QCOMPARE(client.of_sendtext("13800138000", "您好", error), expected);
    QCOMPARE(error, errorText);
}

// Three clients share one fake: one never signs in, one signs in with a blank name, and one loses
// the provider after a good sign-in. The error string starts as "x" to show that it gets cleared.
void TestSmsService::sendNeedsAnAccount() {
    FakeSmsService service;
    QVERIFY(service.listen());
    service.answer("Of_HaveNum", FakeSmsService::result("100"));
    service.answer("Of_SendSms", FakeSmsService::result("OK1"));
    QString error = "x";

    u_sms never(settingFor(service));
    QCOMPARE(never.of_sendtext("13800138000", "hi", error), 0);
    QCOMPARE(error, QString());

    // A blank account name counts as none, even when the provider took it.
    u_sms blank(settingFor(service));
    // The provider's count of 100 still comes back, yet the blank name leaves the client without
    // an account.
    QCOMPARE(blank.of_connect("  ", "secret"), 100);
    QCOMPARE(blank.of_sendtext("13800138000", "hi", error), 0);
    // One sign-in from the blank client, and no send from either of the first two clients.
    QCOMPARE(service.operations(), QStringList({"Of_HaveNum"}));

    // The provider going away between sign-in and send: a failed call.
    u_sms client(settingFor(service));
    QCOMPARE(client.of_connect("shop", "secret"), 100);
    service.stop();
    // -1, a failed call, is distinct from 0, no account. The error stays empty because the
    // provider sent no text.
    QCOMPARE(client.of_sendtext("13800138000", "hi", error), -1);
    QCOMPARE(error, QString());
}

// Two numbers joined by a comma travel as one mobile parameter, and "OK2" comes back as 2.
void TestSmsService::requestsAsTheProviderReadsThem() {
    FakeSmsService service;
    QVERIFY(service.listen());
    service.answer("Of_HaveNum", FakeSmsService::result("9"));
    service.answer("Of_SendSms", FakeSmsService::result("OK2"));
    u_sms client(settingFor(service));
    QCOMPARE(client.of_connect("shop", "secret"), 9);
    QString error;
    QCOMPARE(client.of_sendtext("13800138000,13900139000", "text", error), 2);

    const QStringList operations = {"Of_HaveNum", "Of_SendSms"};
    const QList<QStringList> parameters = {
        {"as_userName", "as_password"},
        {"as_userName", "as_password", "as_mobile", "as_content", "al_sendid"}};
    QCOMPARE(service.requests().size(), 2);
    // Both requests must be a POST to the fixed endpoint path. Each carries a quoted SOAP action
    // built from the namespace and the operation name, a UTF-8 XML content type and the SOAP 1.1
    // envelope namespace. Each lists its parameters in exactly this order, every one qualified
    // with the operation's namespace.
    for (int i = 0; i < 2; ++i) {
        const FakeSmsService::Request& r = service.requests()[i];
        QCOMPARE(r.method, QString("POST"));
        QCOMPARE(r.path, QString("/smsweb/Service.asmx"));
        QCOMPARE(r.headers.value("soapaction"), "\"QadrismsSDK/" + operations[i].toUtf8() + '"');
        QCOMPARE(r.headers.value("content-type"), QByteArray("text/xml; charset=utf-8"));
        QCOMPARE(r.envelopeNamespace, QString("http://schemas.xmlsoap.org/soap/envelope/"));
        QCOMPARE(r.operation, operations[i]);
        QCOMPARE(r.operationNamespace, QString("QadrismsSDK"));
        QCOMPARE(r.parameterNames(), parameters[i]);
        QCOMPARE(r.parameterNamespaces, QStringList(parameters[i].size(), "QadrismsSDK"));
    }
    const FakeSmsService::Request& send = service.requests()[1];
    QCOMPARE(send.parameter("as_userName"), QString("shop"));
    QCOMPARE(send.parameter("as_password"), QString("secret"));
    QCOMPARE(send.parameter("as_mobile"), QString("13800138000,13900139000"));
    QCOMPARE(send.parameter("as_content"), QString("text"));
    // In this call of_sendtext sent the send id as "-1".
    QCOMPARE(send.parameter("al_sendid"), QString("-1"));
}

// The rows hold characters that XML must escape, text that would end a CDATA section, outer
// blanks, and line endings an XML parser would rewrite. Each row arrives unchanged only if the
// client encodes it for XML.
void TestSmsService::textReachesTheProviderIntact_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << "<b>1 < 2</b>";
    QTest::newRow("ampersand and entity") << "A & B &amp; C";
    QTest::newRow("both quote marks") << "say \"hi\" and 'bye'";
    QTest::newRow("Chinese") << "张三你好!你的会员卡号:3054211，于日期2026-12-14";
    QTest::newRow("end of a CDATA section") << "]]> <![CDATA[x]]>";
    QTest::newRow("blanks kept") << "  two  blanks  ";
    // An XML parser turns a raw CR (alone or before LF) into LF: line breaks must survive.
    QTest::newRow("CR LF line breaks") << "第一行\r\n第二行\r\n";
    QTest::newRow("lone CR and LF") << "\ra\rb\nc\r\r";
    QTest::newRow("tab") << "a\tb";
}

// The same text serves as name, password, numbers and content, so every string parameter of both
// calls is compared with it. al_sendid is skipped because it carries a number.
void TestSmsService::textReachesTheProviderIntact() {
    QFETCH(QString, text);
    FakeSmsService service;
    QVERIFY(service.listen());
    service.answer("Of_HaveNum", FakeSmsService::result("9"));
    service.answer("Of_SendSms", FakeSmsService::result("OK1"));
    u_sms client(settingFor(service));
    QCOMPARE(client.of_connect(text, text), 9);
    QString error;
    QCOMPARE(client.of_sendtext(text, text, error), 1);
    for (const FakeSmsService::Request& r : service.requests()) {
        for (const auto& [name, value] : r.parameters) {
            if (name != QLatin1String("al_sendid")) {
                QCOMPARE(value, text);
            }
        }
    }
}

// Drives the proxy directly rather than through u_sms. The address handed over ends in "?wsdl",
// yet the request must reach the plain endpoint path. The passwords carry "<" and "&", and the
// parameters are compared as ordered name/value pairs, so both names and order must match exactly.
void TestSmsService::unchangedPasswordOperation() {
    FakeSmsService service;
    QVERIFY(service.listen());
    service.answer("Of_ModifyPassword", FakeSmsService::result("1"));
    // Through the service description's address: the endpoint without "?wsdl".
    auto proxy =
        GetServiceSoap(settingFor(service), true, service.address() + "/smsweb/Service.asmx?wsdl");
    QCOMPARE(proxy->Of_ModifyPassword("shop", "old<", "new&"), qint64(1));
    // value(0) gives a default Request when nothing arrived, so the comparisons fail instead of
    // indexing out of range.
    const FakeSmsService::Request& r = service.requests().value(0);
    QCOMPARE(r.path, QString("/smsweb/Service.asmx"));
    QCOMPARE(r.headers.value("soapaction"), QByteArray("\"QadrismsSDK/Of_ModifyPassword\""));
    QCOMPARE(r.parameters,
             (QList<QPair<QString, QString>>{
                 {"as_userName", "shop"}, {"as_oldpassword", "old<"}, {"as_NewPassword", "new&"}}));
}

// Only http or https with a host and an optional port is accepted. Outer blanks are trimmed, a
// trailing slash is dropped, and the fixed endpoint path is appended. A missing scheme, another
// scheme, a path, a query, user info or a port above 65535 is refused.
void TestSmsService::serviceAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("endpoint"); // empty: refused
    QTest::newRow("host") << "http://sms.example.com"
                          << "http://sms.example.com/smsweb/Service.asmx";
    QTest::newRow("host and port, blanks around") << " http://10.0.0.5:8080 "
                                                  << "http://10.0.0.5:8080/smsweb/Service.asmx";
    QTest::newRow("https, trailing slash") << "https://sms.example.com/"
                                           << "https://sms.example.com/smsweb/Service.asmx";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no scheme") << "sms.example.com"
                               << "";
    QTest::newRow("host and port, no scheme") << "sms.example.com:80"
                                              << "";
    QTest::newRow("other scheme") << "ftp://sms.example.com"
                                  << "";
    QTest::newRow("no host") << "http://"
                             << "";
    QTest::newRow("a path of its own") << "http://sms.example.com/other"
                                       << "";
    QTest::newRow("a query") << "http://sms.example.com?x=1"
                             << "";
    QTest::newRow("user and password") << "http://user:pw@sms.example.com"
                                       << "";
    QTest::newRow("bad port") << "http://sms.example.com:99999"
                              << "";
}

// A refusal shows up as a thrown SoapError. If an address that should have been refused is
// accepted, the QVERIFY2 in the try block fails and prints the URL that was built.
void TestSmsService::serviceAddress() {
    QFETCH(QString, address);
    QFETCH(QString, endpoint);
    try {
        const QUrl url = SmsServiceEndpoint(address);
        QVERIFY2(!endpoint.isEmpty(), qPrintable("accepted: " + url.toString()));
        QCOMPARE(url.toString(), endpoint);
    } catch (const SoapError&) {
        QVERIFY2(endpoint.isEmpty(), "refused");
    }
}

// refusedAddress runs when the rows are built, just before the test function uses its address.
void TestSmsService::badAddressFailsAtOnce_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << "";
    QTest::newRow("malformed") << "http//127.0.0.1";
    QTest::newRow("refused connection") << refusedAddress();
}

// Each bad address must give -1 well inside the 20 s time-out. That shows the failure comes from
// the address itself and not from waiting for a reply.
void TestSmsService::badAddressFailsAtOnce() {
    QFETCH(QString, address);
    SmsServiceSetting setting;
    setting.serviceAddress = address;
    // Far longer than a refused connection takes, so the test fails rather than passes slowly.
    setting.timeoutMs = 20000;
    QElapsedTimer clock;
    clock.start();
    u_sms client(setting);
    QCOMPARE(client.of_connect("shop", "secret"), -1);
    QVERIFY(clock.elapsed() < setting.timeoutMs);
}

// listenTls serves TLS with the self-signed pair made in initTestCase, so the fake's address uses
// the https scheme.
void TestSmsService::https() {
    FakeSmsService service;
    QVERIFY(service.listenTls(m_certificate, m_key));
    service.answer("Of_HaveNum", FakeSmsService::result("7"));
    QVERIFY(service.address().startsWith("https://"));

    // Untrusted: the call fails; nothing is sent in clear instead.
    {
        u_sms client(settingFor(service));
        QCOMPARE(client.of_connect("shop", "secret"), -1);
        QCOMPARE(service.requests().size(), 0);
    }

    // Only the default configuration is widened, and it is restored right after the call and
    // before any QCOMPARE. A failing QCOMPARE returns from the function, which would otherwise
    // leave the certificate trusted for later tests.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    u_sms client(settingFor(service));
    const int result = client.of_connect("shop", "secret");
    QSslConfiguration::setDefaultConfiguration(before);
    QCOMPARE(result, 7);
    // The password arrives exactly as sent, so the body passed through the TLS channel intact.
    QCOMPARE(service.requests().value(0).parameter("as_password"), QString("secret"));
}

QTEST_GUILESS_MAIN(TestSmsService)
#include "test_sms_service.moc"
