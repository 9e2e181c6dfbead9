#include "SmsText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace SmsText {

std::optional<QByteArray> ToGbk(const QString& text) {
    QStringEncoder encoder("GBK");
    if (!encoder.isValid()) {
        return std::nullopt;
    }
    const QByteArray bytes = encoder.encode(text);
    // The converter writes a substitute for a character that it cannot hold: only a text that
    // comes back unchanged is GBK.
    if (encoder.hasError() || FromGbk(bytes) != text) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> FromGbk(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

int SmsTextLength(const QString& text) {
    QStringEncoder encoder("GBK");
    const QByteArray bytes = encoder.encode(text);
    int whole = 0;
    int halves = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 127) {
            ++halves;
        } else if (b >= 33) {
            ++whole;
        }
    }
    return whole + halves / 2;
}

} // namespace SmsText
