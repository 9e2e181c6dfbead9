#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Text messages are counted and sent in the GBK code page.
namespace SmsText {

// The text in GBK; nothing when GBK cannot hold one of its characters.
std::optional<QByteArray> ToGbk(const QString& text);
// GBK bytes as text; nothing when they are not GBK.
std::optional<QString> FromGbk(const QByteArray& bytes);

// The length of a message as the send counts it, over its GBK bytes: a visible ASCII byte
// (33..126) counts 1, a byte of 127 or more one half (a Chinese character counts 1, the halves
// summed and truncated), blanks, line breaks and control bytes nothing.
int SmsTextLength(const QString& text);

// One message unit holds 66 counted characters; a longer message is split and costs more.
constexpr int UnitLength = 66;
// The units a send costs: (length div 67 + 1) per recipient.
inline int Units(int length, int recipients) {
    return (length / (UnitLength + 1) + 1) * recipients;
}

} // namespace SmsText
