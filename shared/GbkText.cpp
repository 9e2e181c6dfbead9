#include "GbkText.h"

#include "AppError.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Gbk {

namespace {

// GB18030 is a superset of GBK that also encodes every Unicode character; comparing the GBK
// result against a round trip tells whether anything was substituted.
QByteArray encodeOrEmpty(const QString& text, bool* ok) {
    QStringEncoder encoder("GBK");
    if (!encoder.isValid()) {
        throw AppError(QStringLiteral("The GBK text converter is not available."));
    }
    QByteArray bytes = encoder.encode(text);
    QStringDecoder decoder("GBK");
    *ok = !encoder.hasError() && QString(decoder.decode(bytes)) == text;
    return bytes;
}

} // namespace

QByteArray encode(const QString& text) {
    bool ok = false;
    QByteArray bytes = encodeOrEmpty(text, &ok);
    if (!ok) {
        throw AppError(
            QStringLiteral("The text \"%1\" contains characters that GBK cannot hold.").arg(text));
    }
    return bytes;
}

QString decode(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    if (!decoder.isValid()) {
        throw AppError(QStringLiteral("The GBK text converter is not available."));
    }
    // The decoder keeps a lead byte at the end for a next call that never comes, and would drop
    // it. A line feed is never a trail byte: behind a lone lead byte it turns that byte into a
    // replacement character, and is then taken away again.
    QString text = decoder.decode(bytes + '\n');
    text.chop(1);
    return text;
}

bool canEncode(const QString& text) {
    bool ok = false;
    encodeOrEmpty(text, &ok);
    return ok;
}

} // namespace Gbk
