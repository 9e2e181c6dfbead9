/*
 * Tests the DES-hex cipher. It checks known outputs, a raw block vector of the Des class, the hex
 * length in whole 8-byte blocks, agreement with the openssl command, and how unusable keys, plain
 * text and hex are reported. It also checks that Gbk::decode turns each undecodable byte into one
 * replacement character. The failure tests install a MessageRecorder, so shown messages are
 * inspected and no window opens.
 */
#include "AppError.h"
#include "Des.h"
#include "DesCipher.h"
#include "GbkText.h"
#include "MessageRecorder.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

class TestCipher : public QObject {
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void fipsBlockVector();
    void lengthsAndDigits_data();
    void lengthsAndDigits();
    void roundTripsAgreeWithOpenSsl();
    void keyStringLongerThanEightBytesUsesFirstEight();
    void encipherFailureIsReportedAndShown_data();
    void encipherFailureIsReportedAndShown();
    void keyThatCannotBeUsedIsNeverShown();
    void decipherInput_data();
    void decipherInput();
    void keyThatGbkCannotHold_data();
    void keyThatGbkCannotHold();
    void gbkDecodeShowsEveryBadByte_data();
    void gbkDecodeShowsEveryBadByte();
};

void TestCipher::knownAnswers_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("hex");
    QTest::newRow("574") << "574"
                         << "2C6F0D1E954988E2";
    QTest::newRow("12345678") << "12345678"
                              << "0DDDDFEB54A74928";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCipher::knownAnswers() {
    QFETCH(QString, plain);
    QFETCH(QString, hex);
    // Both directions are checked, so the empty row also shows that empty text enciphers to empty
    // hex and back.
    QCOMPARE(DesEncryptHex(plain, "kelmira").value(), hex);
    QCOMPARE(DesDecryptHex(hex, "kelmira"), plain);
}

void TestCipher::fipsBlockVector() {
    // The classic worked example: key 133457799BBCDFF1, plain 0123456789ABCDEF.
    const Des des({0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1});
    const Des::Block plain{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const Des::Block cipher{0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    // Exercises Des directly with a raw 8-byte key, without the key-string and hex layers.
    QCOMPARE(des.encrypt(plain), cipher);
    QCOMPARE(des.decrypt(cipher), plain);
}

void TestCipher::lengthsAndDigits_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<int>("digits");
    // The hex has two digits per cipher byte, in whole 8-byte blocks of GBK text: 1 byte needs one
    // block (16 digits), 9 bytes need two (32), and 8 bytes fit one block exactly with no extra
    // filling block.
    QTest::newRow("1 byte") << "a" << 16;
    QTest::newRow("8 bytes, no filling block") << "abcdefgh" << 16;
    QTest::newRow("9 bytes") << "abcdefghi" << 32;
    QTest::newRow("16 bytes") << "abcdefghijklmnop" << 32;
    // These Chinese characters are 2 GBK bytes each: 2 characters make 4 bytes and one block, 5
    // make 10 bytes and two blocks.
    QTest::newRow("two Chinese characters are 4 bytes") << "会员" << 16;
    QTest::newRow("five Chinese characters are 10 bytes") << "会员管理软" << 32;
}

void TestCipher::lengthsAndDigits() {
    QFETCH(QString, plain);
    QFETCH(int, digits);
    QString hex = DesEncryptHex(plain, "kelmira").value();
    QCOMPARE(hex.size(), digits);
    for (QChar c : hex) {
        QVERIFY2(QStringLiteral("0123456789ABCDEF").contains(c), qPrintable(hex));
    }
    QCOMPARE(DesDecryptHex(hex, "kelmira"), plain);
    // Decoding also accepts lower-case digits.
    QCOMPARE(DesDecryptHex(hex.toLower(), "kelmira"), plain);
}

// OpenSSL's DES is an independent oracle: the same zero-filled key and text must give the same
// cipher bytes.
void TestCipher::roundTripsAgreeWithOpenSsl() {
    // A fixed seed gives the same 40 texts on every run, so a failure can be repeated.
    QRandomGenerator rng(20261214);
    const QString key = QStringLiteral("kelmira");
    // The 7-byte key string plus one zero byte makes the 8-byte DES key, which openssl is given in
    // hex.
    const QByteArray keyHex = QByteArray("kelmira\0", 8).toHex();
    for (int round = 0; round < 40; ++round) {
        QString text;
        int length = rng.bounded(1, 24);
        for (int i = 0; i < length; ++i) {
            // About one character in three is a CJK ideograph from U+4E00 to U+9FA5 and the rest
            // are printable ASCII (bounded excludes its upper limit), so the texts mix one- and
            // two-byte GBK characters.
            text.append(rng.bounded(3) == 0 ? QChar(char16_t(rng.bounded(0x4E00, 0x9FA6)))
                                            : QChar(char16_t(rng.bounded(0x20, 0x7F))));
        }
        QString hex = DesEncryptHex(text, key).value();
        QCOMPARE(DesDecryptHex(hex, key), text);

        QByteArray plain = Gbk::encode(text);
        // Zero bytes fill the GBK text to whole 8-byte blocks, and -nopad stops openssl from
        // adding its own padding, so both sides encipher the same bytes.
        while (plain.size() % 8) {
            plain.append('\0');
        }
        QProcess openssl;
        // Single DES is in OpenSSL's legacy provider, which has to be loaded explicitly next to
        // the default provider.
        openssl.start("openssl", {"enc", "-des-ecb", "-nopad", "-provider", "legacy", "-provider",
                                  "default", "-K", QString::fromLatin1(keyHex)});
        QVERIFY(openssl.waitForStarted());
        openssl.write(plain);
        openssl.closeWriteChannel();
        QVERIFY(openssl.waitForFinished());
        QCOMPARE(openssl.exitCode(), 0);
        // ECB needs no IV, so openssl's output is the bare cipher bytes, compared as upper-case
        // hex.
        QCOMPARE(hex, QString::fromLatin1(openssl.readAllStandardOutput().toHex().toUpper()));
    }
}

void TestCipher::keyStringLongerThanEightBytesUsesFirstEight() {
    // Only the first eight bytes of the key string count: extra bytes change nothing, while a
    // 7-byte key, filled with a zero, gives different output from the 8-byte one.
    QCOMPARE(DesEncryptHex("secret", "abcdefgh").value(),
             DesEncryptHex("secret", "abcdefghXYZ").value());
    QVERIFY(DesEncryptHex("secret", "abcdefg").value() !=
            DesEncryptHex("secret", "abcdefgh").value());
}

// A key setting that GBK cannot hold is refused without the key in the message.
void TestCipher::keyThatCannotBeUsedIsNeverShown() {
    // The key has a character that GBK cannot hold between "k" and a word that must not appear in
    // any message.
    const QString key = QString::fromUtf8("k\xF0\x9F\x98\x80secret");
    try {
        DesDecryptHex("0123456789ABCDEF", key);
        QFAIL("a key that GBK cannot hold was used");
    } catch (const AppError& e) {
        QVERIFY2(!e.message().contains("secret"), qPrintable(e.message()));
    }
    MessageRecorder messages;
    // Enciphering returns no value and shows a message instead of throwing; that message must not
    // hold the key either.
    QVERIFY(!DesEncryptHex("x", key).has_value());
    QVERIFY(!messages.lastText().contains("secret"));
}

void TestCipher::encipherFailureIsReportedAndShown_data() {
    QTest::addColumn<QString>("plain");
    // Either input gives no value and exactly one plain message with the fixed text checked below.
    QTest::newRow("ends in a zero byte") << QString("abc") + QChar(0);
    QTest::newRow("not representable in GBK") << QString::fromUtf8("pay \xF0\x9F\x98\x80");
}

void TestCipher::encipherFailureIsReportedAndShown() {
    QFETCH(QString, plain);
    MessageRecorder messages;
    QVERIFY(!DesEncryptHex(plain, "kelmira").has_value());
    // Exactly one entry: the failure is shown once, as a plain message and not as a box.
    QCOMPARE(messages.entries().size(), 1);
    QVERIFY(messages.last().plainMessage);
    QCOMPARE(messages.lastText(), QString("MD5 is Error!"));
}

void TestCipher::decipherInput_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("expected"); // empty with error = true
    QTest::addColumn<bool>("error");
    // Hex is read in whole 16-digit blocks. With 17 digits the odd last digit is dropped; with 18
    // the 2-digit remainder is dropped. Both decode the same first block.
    QTest::newRow("odd last digit ignored") << "2C6F0D1E954988E2F"
                                            << "574" << false;
    QTest::newRow("lower case") << "2c6f0d1e954988e2"
                                << "574" << false;
    QTest::newRow("incomplete last block ignored") << "2C6F0D1E954988E2AB"
                                                   << "574" << false;
    // A non-hex character within the block, whether a letter or a blank, throws AppError with the
    // fixed text checked below.
    QTest::newRow("G is not a digit") << "2C6F0D1E954988G2"
                                      << "" << true;
    QTest::newRow("blank is not a digit") << "2C6F0D1E 54988E2"
                                          << "" << true;
}

void TestCipher::decipherInput() {
    QFETCH(QString, hex);
    QFETCH(QString, expected);
    QFETCH(bool, error);
    MessageRecorder messages;
    try {
        QString plain = DesDecryptHex(hex, "kelmira");
        QVERIFY(!error);
        QCOMPARE(plain, expected);
    } catch (const AppError& e) {
        QVERIFY(error);
        QCOMPARE(e.message(), QString("Error: not a Hex String"));
    }
    QVERIFY(messages.entries().isEmpty()); // deciphering shows nothing itself
}

void TestCipher::keyThatGbkCannotHold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    // The key is checked even when there is nothing to encipher or decipher, so the empty row
    // fails like the other.
    QTest::newRow("empty text") << ""
                                << "";
    QTest::newRow("some text") << "574"
                               << "2C6F0D1E954988E2";
}

// No text can have been enciphered under such a key: enciphering fails the usual way, and
// deciphering says what is wrong instead of a converter's error.
void TestCipher::keyThatGbkCannotHold() {
    QFETCH(QString, text);
    QFETCH(QString, hex);
    const QString key = QString::fromUtf8("k\xF0\x9F\x98\x80");
    MessageRecorder messages;
    QVERIFY(!DesEncryptHex(text, key).has_value());
    QCOMPARE(messages.lastText(), QString("MD5 is Error!"));
    try {
        DesDecryptHex(hex, key);
        QFAIL("a key that GBK cannot hold was used");
    } catch (const AppError& e) {
        // The message names the setting, not the key's value.
        QCOMPARE(e.message(),
                 QString("The cipher key (CipherKey) contains characters that GBK cannot hold."));
    }
}

void TestCipher::gbkDecodeShowsEveryBadByte_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString bad(QChar::ReplacementCharacter);
    // A lead byte with no trail byte becomes one replacement character, whether it is at the end
    // or before a line feed; the line feed after it is kept.
    QTest::newRow("lone lead byte at the end") << QByteArray("ab\x81") << "ab" + bad;
    QTest::newRow("only a lead byte") << QByteArray("\xD6") << bad;
    // A complete two-byte character at the end decodes normally.
    QTest::newRow("whole character at the end")
        << QByteArray("ab\xD6\xD0") << QString::fromUtf8("ab\xE4\xB8\xAD");
    QTest::newRow("lead byte before a line feed") << QByteArray("a\x81\n") << "a" + bad + "\n";
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestCipher::gbkDecodeShowsEveryBadByte() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Gbk::decode(bytes), text);
}

QTEST_MAIN(TestCipher)
#include "test_cipher.moc"
