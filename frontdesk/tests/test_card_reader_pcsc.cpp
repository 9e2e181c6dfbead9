// The card reader through PC/SC for real: pcscd with the virtual reader (vpcd) and the scripted
// card of cardsim/mifare_card.py, which the test command starts. PARVANE_TEST_CARD names the
// card's scenario file; without it (a test run by hand) these cases skip.
#include "Clock.h"
#include "MessageRecorder.h"
#include "PcscCardReader.h"
#include "StoreFixture.h"
#include "TPageRegister.h"
#include "TfrmMain.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

// The reader that holds the scripted card; the other virtual reader is empty.
const QString cardReader = QStringLiteral("Virtual PCD 00 00");
const QString emptyReader = QStringLiteral("Virtual PCD 00 01");

QString scenarioFile() {
    return qEnvironmentVariable("PARVANE_TEST_CARD");
}

#define SKIP_UNLESS_CARD()                                                                         \
    do {                                                                                           \
        if (scenarioFile().isEmpty())                                                              \
            QSKIP("No virtual card: PARVANE_TEST_CARD is unset (scripts/test starts one)");        \
    } while (false)

// What the card does from now on (written whole, then renamed, so the card never reads half).
void setScenario(const QString& text) {
    const QString path = scenarioFile();
    QFile file(path + QStringLiteral(".new"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toLatin1()) < 0) {
        qFatal("cannot write the card's scenario");
    }
    file.close();
    QFile::remove(path);
    if (!QFile::rename(file.fileName(), path)) {
        qFatal("cannot place the card's scenario");
    }
}

CardReader::Key factoryKey() {
    CardReader::Key key;
    key.fill(0xFF);
    return key;
}

} // namespace

class TestCardReaderPcsc : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() {
        if (!scenarioFile().isEmpty()) {
            setScenario(QString());
        }
    }

    void statuses_data();
    void statuses();
    void keyAndSectorReachTheCard_data();
    void keyAndSectorReachTheCard();
    void noCardOrNoReaderIsAFailedRead();
    void noPcscdIsAFailedRead();
    void ctrlRThroughPcsc_data();
    void ctrlRThroughPcsc();
};

void TestCardReaderPcsc::initTestCase() {
    if (scenarioFile().isEmpty()) {
        return;
    }
    setScenario(QString());
    // pcscd finds the card at its next poll of the reader.
    PcscCardReader reader(cardReader, 500);
    CardReader::Serial serial{};
    QTRY_VERIFY_WITH_TIMEOUT(
        reader.piccreadex(0x17, serial, 8, 1, factoryKey(), nullptr) == CardReader::ReadOk, 10000);
}

void TestCardReaderPcsc::statuses_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("serial");
    QTest::newRow("read") << "uid 0705C811\n" << 0 << QList<int>{7, 5, 200, 17};
    QTest::newRow("another card") << "uid FF000005\n" << 0 << QList<int>{255, 0, 0, 5};
    QTest::newRow("the key does not load") << "uid 0705C811\nload fail\n"
                                           << 11 << QList<int>{7, 5, 200, 17};
    QTest::newRow("the card refuses the key") << "uid 0705C811\nkey A0A1A2A3A4A5\n"
                                              << 12 << QList<int>{7, 5, 200, 17};
    // Never cut to four bytes.
    QTest::newRow("seven-byte UID") << "uid 04A1B2C3D4E5F6\n" << 1 << QList<int>{0, 0, 0, 0};
    QTest::newRow("three-byte UID") << "uid 0A0B0C\n" << 1 << QList<int>{0, 0, 0, 0};
}

void TestCardReaderPcsc::statuses() {
    SKIP_UNLESS_CARD();
    QFETCH(QString, scenario);
    QFETCH(int, status);
    QFETCH(QList<int>, serial);
    setScenario(scenario);
    PcscCardReader reader(cardReader);
    CardReader::Serial got{};
    CardReader::Data data{};
    data.fill(0xEE);
    QCOMPARE(int(reader.piccreadex(0x17, got, 8, 1, factoryKey(), &data)), status);
    QCOMPARE((QList<int>{got[0], got[1], got[2], got[3]}), serial);
    if (status == 0) {
        // The three data blocks of sector 8 (blocks 32 to 34), as the card holds them.
        for (int i = 0; i < 48; ++i) {
            QCOMPARE(int(data[i]), (32 * 16 + i) & 0xFF);
        }
    } else {
        QCOMPARE(int(data[0]), 0xEE); // left as it was
    }
}

// The card opens only sector 8, only as key A and only with its own key.
void TestCardReaderPcsc::keyAndSectorReachTheCard_data() {
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("keyA1B0");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("status");
    QTest::newRow("sector 8, key A") << 8 << 1 << "FFFFFFFFFFFF"
                                     << "" << 0;
    QTest::newRow("sector 7") << 7 << 1 << "FFFFFFFFFFFF"
                              << "" << 12;
    QTest::newRow("key B") << 8 << 0 << "FFFFFFFFFFFF"
                           << "" << 12;
    QTest::newRow("the card's own key") << 8 << 1 << "A0A1A2A3A4A5"
                                        << "key A0A1A2A3A4A5\n"
                                        << 0;
    QTest::newRow("no such sector") << 16 << 1 << "FFFFFFFFFFFF"
                                    << "" << 1;
}

void TestCardReaderPcsc::keyAndSectorReachTheCard() {
    SKIP_UNLESS_CARD();
    QFETCH(int, area);
    QFETCH(int, keyA1B0);
    QFETCH(QString, key);
    QFETCH(QString, scenario);
    QFETCH(int, status);
    setScenario(scenario);
    CardReader::Key bytes{};
    const QByteArray raw = QByteArray::fromHex(key.toLatin1());
    std::copy(raw.cbegin(), raw.cend(), bytes.begin());
    PcscCardReader reader(cardReader);
    CardReader::Serial serial{};
    QCOMPARE(int(reader.piccreadex(0x17, serial, quint8(area), quint8(keyA1B0), bytes, nullptr)),
             status);
}

void TestCardReaderPcsc::noCardOrNoReaderIsAFailedRead() {
    SKIP_UNLESS_CARD();
    CardReader::Serial serial{};
    QElapsedTimer clock;
    clock.start();
    PcscCardReader empty(emptyReader, 300);
    QCOMPARE(empty.piccreadex(0x17, serial, 8, 1, factoryKey(), nullptr), CardReader::ReadFailed);
    // It waited for a card, and no longer than it was given (with room for a slow machine).
    QVERIFY(clock.elapsed() >= 250);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    PcscCardReader none(QStringLiteral("No such reader"));
    QCOMPARE(none.piccreadex(0x17, serial, 8, 1, factoryKey(), nullptr), CardReader::ReadFailed);
}

// Without pcscd the read fails at once. The client library reads its socket's name once per
// process, so a child process of this test runs the case against a socket that is not there.
void TestCardReaderPcsc::noPcscdIsAFailedRead() {
    if (qEnvironmentVariableIsSet("PARVANE_PCSC_CHILD")) {
        PcscCardReader reader;
        CardReader::Serial serial{};
        QCOMPARE(reader.piccreadex(0x17, serial, 8, 1, factoryKey(), nullptr),
                 CardReader::ReadFailed);
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARVANE_PCSC_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("PARVANE_TEST_CARD")); // the child leaves the card alone
    env.insert(QStringLiteral("PCSCLITE_CSOCK_NAME"), QStringLiteral("/nonexistent/pcscd.comm"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("noPcscdIsAFailedRead")});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
}

void TestCardReaderPcsc::ctrlRThroughPcsc_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("message");
    QTest::newRow("read") << "uid 0705C811\n"
                          << "7520017"
                          << "";
    QTest::newRow("key not loaded") << "load fail\n"
                                    << ""
                                    << "载入IC卡密码错误，非法无效卡.";
    QTest::newRow("key refused") << "key 000000000000\n"
                                 << ""
                                 << "IC卡密码验证错误，非法无效卡.";
    QTest::newRow("seven-byte UID") << "uid 04A1B2C3D4E5F6\n"
                                    << ""
                                    << "读卡错误，请检查卡是否放好？";
}

// The main window's own reader is the PC/SC one.
void TestCardReaderPcsc::ctrlRThroughPcsc() {
    SKIP_UNLESS_CARD();
    QFETCH(QString, scenario);
    QFETCH(QString, box);
    QFETCH(QString, message);
    setScenario(scenario);
    StoreFixture store(QStringLiteral("sqlite"));
    TfrmMain main(store.folder());
    QString error;
    QVERIFY2(main.dmm->OpenConnection(store.settings(), store.folder(), StoreFixture::Key, &error),
             qPrintable(error));
    QVERIFY(dynamic_cast<PcscCardReader*>(&main.cardReader()));
    main.CurUserNo = 1001;
    main.ApplyRights();
    main.Button(QStringLiteral("fbtnRegister"))->click();
    auto* page = qobject_cast<TPageRegister*>(main.Page(QStringLiteral("a3")));
    MessageRecorder messages;
    main.actReadIcCard->trigger();
    QCOMPARE(page->edtRegCardNo->text(), box);
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
}

QTEST_MAIN(TestCardReaderPcsc)
#include "test_card_reader_pcsc.moc"
