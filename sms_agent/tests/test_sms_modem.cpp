// The GSM modem through libgammu, against a modem played on a pseudo-terminal that checks and
// decodes every PDU it is given.
#include "GammuModem.h"
#include "ModemSim.h"
#include "SystemSettings.h"

#include <QTemporaryDir>
#include <QTest>

// Every test creates its own simulator and modem, so no state carries over from one test to the
// next.
class TestSmsModem : public QObject {
    Q_OBJECT

private slots:
    void decoderReadsTheReferenceMessage();
    void decoderRefusesMalformedPdus_data();
    void decoderRefusesMalformedPdus();
    void sendsTexts_data();
    void sendsTexts();
    void refusedMessagesFail_data();
    void refusedMessagesFail();
    void sendWithoutConnectionFails();
    void silentPortDoesNotConnect();
    void portNumbersMapToDevices_data();
    void portNumbersMapToDevices();
};

// GSM 03.40: a submit to 13800138000 (national numbering) of "你好" in UCS-2, relative validity,
// no service centre in the PDU: 18 octets after the service-centre field.
void TestSmsModem::decoderReadsTheReferenceMessage() {
    auto pdu = ModemSim::decodeSubmit("0011000B813108108300F00008AA044F60597D");
    // A reference PDU with no user-data header, so no concatenation reference is expected.
    QVERIFY(pdu);
    QCOMPARE(pdu->number, QStringLiteral("13800138000"));
    QCOMPARE(pdu->text, QStringLiteral("你好"));
    QCOMPARE(pdu->tpduLength, 18);
    QCOMPARE(pdu->reference, -1);
}

void TestSmsModem::decoderRefusesMalformedPdus_data() {
    QTest::addColumn<QByteArray>("hex");
    // Each row breaks the reference PDU in one way, to reach a different refusal in decodeSubmit:
    // the hex round trip, the user-data length check, the SMS-SUBMIT type check, and the bound on
    // the number field.
    QTest::newRow("not hexadecimal") << QByteArray("0011000B81310810830GF00008AA044F60597D");
    QTest::newRow("odd digit count") << QByteArray("0011000B813108108300F00008AA044F60597");
    QTest::newRow("user data shorter than its length")
        << QByteArray("0011000B813108108300F00008AA064F60597D");
    QTest::newRow("not a submit") << QByteArray("0010000B813108108300F00008AA044F60597D");
    QTest::newRow("cut in the number") << QByteArray("0011000B8131");
}

void TestSmsModem::decoderRefusesMalformedPdus() {
    QFETCH(QByteArray, hex);
    QVERIFY(!ModemSim::decodeSubmit(hex));
}

void TestSmsModem::sendsTexts_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("parts");
    QTest::newRow("chinese") << "13800138000" << QStringLiteral("你好") << 1;
    // "[" and "]" are in the escape table, so each one takes two septets. This row checks that the
    // decoder turns them back into the same text.
    QTest::newRow("latin") << "+8613912345678" << QStringLiteral("Balance 12.50 [ok] @shop") << 1;
    // 70 UCS-2 characters are exactly 140 octets, which still fit one message without a header.
    QTest::newRow("chinese at the one-message limit")
        << "13800138000" << QString(70, QChar(0x4F60)) << 1;
    // 25 × 6 = 150 UCS-2 characters. With a concatenation header, each part holds 67, so the text
    // goes as 67 + 67 + 16 in three parts.
    QTest::newRow("chinese over the limit")
        << "13800138000" << QStringLiteral("尊敬的会员，").repeated(25) << 3;
    // 200 characters of the 7-bit alphabet are more than the 160 of one message, and with a header
    // each part holds 153, so the text takes two parts.
    QTest::newRow("latin over the limit")
        << "13800138000" << QStringLiteral("abcdefghij").repeated(20) << 2;
}

void TestSmsModem::sendsTexts() {
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(int, parts);
    ModemSim sim;
    GammuModem modem;
    QVERIFY2(modem.connectDevice(sim.path(), 9600),
             qPrintable(modem.lastError() + QStringLiteral(" after ") +
                        sim.commands().join(QLatin1Char('|'))));
    QCOMPARE(modem.Sms_Send(number, text), 1);

    const QList<ModemSim::Pdu> pdus = sim.pdus();
    QCOMPARE(pdus.size(), parts);
    for (const ModemSim::Pdu& p : pdus) {
        QVERIFY(p.accepted);
        // The length the modem declares in AT+CMGS must match the PDU it actually sends.
        QCOMPARE(p.declaredLength, p.tpduLength);
        QCOMPARE(p.number, number);
        QCOMPARE(p.parts, parts);
    }
    QCOMPARE(sim.delivered(), (QList<QPair<QString, QString>>{{number, text}}));
    // The service centre is asked of the modem with AT+CSCA? before sending.
    QVERIFY(sim.commands().contains(QStringLiteral("AT+CSCA?")));
    modem.Sms_Disconnection();
}

void TestSmsModem::refusedMessagesFail_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("refusedPart");
    QTest::addColumn<int>("pdusSeen");
    // A refusedPart of 0 means the number is refused instead of a part.
    QTest::newRow("number refused") << QStringLiteral("你好") << 0 << 1;
    QTest::newRow("second of three parts refused")
        << QStringLiteral("尊敬的会员，").repeated(25) << 2 << 2;
}

// A send counts only when every part was accepted; after a refusal the next send works.
void TestSmsModem::refusedMessagesFail() {
    QFETCH(QString, text);
    QFETCH(int, refusedPart);
    QFETCH(int, pdusSeen);
    ModemSim sim;
    if (refusedPart == 0) {
        sim.refuseNumber(QStringLiteral("13900000000"));
    } else {
        sim.refusePart(refusedPart);
    }
    GammuModem modem;
    QVERIFY2(modem.connectDevice(sim.path(), 9600),
             qPrintable(modem.lastError() + QStringLiteral(" after ") +
                        sim.commands().join(QLatin1Char('|'))));
    QVERIFY(modem.Sms_Send(QStringLiteral("13900000000"), text) != 1);
    // For the three-part text, the simulator saw only two PDUs, so sending stopped at the refused
    // part.
    QCOMPARE(sim.pdus().size(), pdusSeen);
    QVERIFY(sim.delivered().isEmpty());

    // A send to another number succeeds after the refusal. The part refusal was used up, and the
    // number refusal covers only the refused number.
    QCOMPARE(modem.Sms_Send(QStringLiteral("13800138000"), text), 1);
    QCOMPARE(sim.delivered(),
             (QList<QPair<QString, QString>>{{QStringLiteral("13800138000"), text}}));
}

void TestSmsModem::sendWithoutConnectionFails() {
    ModemSim sim;
    GammuModem modem;
    // A send fails both before any connection and after a disconnection, and no PDU reaches the
    // line.
    QVERIFY(modem.Sms_Send(QStringLiteral("13800138000"), QStringLiteral("你好")) != 1);
    QVERIFY(modem.connectDevice(sim.path(), 9600));
    modem.Sms_Disconnection();
    QVERIFY(modem.Sms_Send(QStringLiteral("13800138000"), QStringLiteral("你好")) != 1);
    QVERIFY(sim.pdus().isEmpty());
}

// A modem that never answers (the library gives up after its own time-outs).
void TestSmsModem::silentPortDoesNotConnect() {
    ModemSim sim;
    sim.setSilent(true);
    GammuModem modem;
    QVERIFY(!modem.connectDevice(sim.path(), 9600));
    QVERIFY(modem.Sms_Send(QStringLiteral("13800138000"), QStringLiteral("你好")) != 1);
}

void TestSmsModem::portNumbersMapToDevices_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    // Without a mapping, port n names /dev/ttyS(n-1), so port 1 is /dev/ttyS0 and port 5 is
    // /dev/ttyS4. A COMn key in the settings replaces that path.
    QTest::newRow("no settings file") << QString() << 1 << "/dev/ttyS0";
    QTest::newRow("port 5 unmapped") << "[Parvane]\nCOM1=/dev/ttyUSB0\n" << 5 << "/dev/ttyS4";
    QTest::newRow("port 5 mapped") << "[Parvane]\nCOM5=/dev/ttyUSB0\n" << 5 << "/dev/ttyUSB0";
}

void TestSmsModem::portNumbersMapToDevices() {
    QFETCH(QString, settings);
    QFETCH(int, port);
    QFETCH(QString, device);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("parvane.ini"));
    // With empty settings no file is written, so the variable points at a missing file.
    if (!settings.isEmpty()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(settings.toLatin1());
    }
    qputenv("PARVANE_SETTINGS", file.toLocal8Bit());
    QCOMPARE(SystemSettings::SerialPortPath(port), device);
    // The variable is removed so that later tests do not read this settings file.
    qunsetenv("PARVANE_SETTINGS");
}

QTEST_GUILESS_MAIN(TestSmsModem)
#include "test_sms_modem.moc"
