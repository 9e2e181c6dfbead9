// DES-hex and the GBK text under it: any text deciphers or gives one of the two documented errors;
// every text that can be enciphered gives upper-case hexadecimal of whole blocks that deciphers
// back to it.
#include "AppError.h"
#include "DesCipher.h"
#include "FuzzCheck.h"
#include "GbkText.h"
#include "Messages.h"

#include <QCoreApplication>
#include <cstdint>

namespace {

// Records the failure message instead of showing it.
class QuietSink : public MessageSink {
public:
    void plain(const QString& text) override { last = text; }
    MessageAnswer box(const QString& text, const QString&, MessageIcon, MessageButtons) override {
        last = text;
        return MessageAnswer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString last;
};

bool upperHex(const QString& text) {
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_des_hex";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QuietSink sink;
    SetMessageSink(&sink);
    if (size == 0) {
        return 0;
    }
    // One length byte, the key, then the text.
    const size_t keyLength = data[0] % 16 < size - 1 ? data[0] % 16 : size - 1;
    const QString key =
        Gbk::decode(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(keyLength)));
    const QByteArray rest(reinterpret_cast<const char*>(data + 1 + keyLength),
                          qsizetype(size - 1 - keyLength));

    // Deciphering what came from outside: text, or a documented error.
    try {
        DesDecryptHex(QString::fromLatin1(rest), key);
    } catch (const AppError& e) {
        FUZZ_CHECK(e.message() == QStringLiteral("Error: not a Hex String") ||
                   e.message() ==
                       QStringLiteral("The cipher key (CipherKey) contains characters that GBK "
                                      "cannot hold."));
    }

    // GBK decoding loses no byte silently: a text without replacement characters is the bytes.
    const QString text = Gbk::decode(rest);
    if (!text.contains(QChar::ReplacementCharacter)) {
        FUZZ_CHECK(Gbk::encode(text) == rest);
    }
    sink.last.clear();
    const std::optional<QString> hex = DesEncryptHex(text, key);
    if (!hex) {
        FUZZ_CHECK(sink.last == QStringLiteral("MD5 is Error!"));
        FUZZ_CHECK(!Gbk::canEncode(key) || !Gbk::canEncode(text) || text.endsWith(QChar(0)));
        return 0;
    }
    FUZZ_CHECK(sink.last.isEmpty());
    const qsizetype bytes = Gbk::encode(text).size();
    FUZZ_CHECK(hex->size() == (bytes + 7) / 8 * 16);
    FUZZ_CHECK(upperHex(*hex));
    FUZZ_CHECK(DesDecryptHex(*hex, key) == text);
    FUZZ_CHECK(DesDecryptHex(hex->toLower(), key) == text);
    return 0;
}
