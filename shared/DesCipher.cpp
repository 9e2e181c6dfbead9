/*
 * Turns texts into DES-ECB cipher text written as upper-case hex, and back. Both texts and key go
 * through GBK bytes, and the key is the first eight bytes, zero-filled. Enciphering pads the text
 * with zero bytes to whole 8-byte blocks; deciphering strips every trailing zero byte. A text that
 * itself ends in a zero byte therefore could not come back intact, and enciphering refuses it.
 */
#include "DesCipher.h"

#include "AppError.h"
#include "Des.h"
#include "GbkText.h"
#include "Messages.h"

namespace {

Des::Block keyBlock(const QString& keyString) {
    if (!Gbk::canEncode(keyString)) {
        // The key itself is a secret: the message never shows it.
        throw AppError(QStringLiteral("The cipher key (CipherKey) contains characters that GBK "
                                      "cannot hold."));
    }
    QByteArray bytes = Gbk::encode(keyString);
    Des::Block key{};
    // Bytes past the eighth are ignored. A 3-byte key fills key bytes 0 to 2, and the other five
    // stay zero.
    for (int i = 0; i < 8 && i < bytes.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    return key;
}

int hexDigit(QChar c) {
    char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    throw AppError(QStringLiteral("Error: not a Hex String"));
}

QString encipher(const QString& text, const QString& keyString) {
    QByteArray plain = Gbk::encode(text);
    // Deciphering strips trailing zero bytes, so such a text would come back shorter.
    if (!plain.isEmpty() && plain.back() == '\0') {
        throw AppError(QStringLiteral("Error: the last char is NULL char."));
    }
    // An 11-byte text is padded to 16 bytes: two blocks, 32 hex digits.
    while (plain.size() % 8 != 0) {
        plain.append('\0');
    }
    const Des des(keyBlock(keyString));
    static const char digits[] = "0123456789ABCDEF";
    QString hex;
    hex.reserve(plain.size() * 2);
    for (qsizetype at = 0; at < plain.size(); at += 8) {
        Des::Block block{};
        for (int i = 0; i < 8; ++i) {
            block[i] = static_cast<std::uint8_t>(plain[at + i]);
        }
        for (auto byte : des.encrypt(block)) {
            hex.append(QLatin1Char(digits[byte >> 4]));
            hex.append(QLatin1Char(digits[byte & 0x0f]));
        }
    }
    return hex;
}

} // namespace

// Only AppError is caught, whether from the text's encoding, the zero-byte check or the key. Any
// other exception passes on to the caller.
std::optional<QString> DesEncryptHex(const QString& text, const QString& key) {
    try {
        return encipher(text, key);
    } catch (const AppError&) {
        ShowMessage(QStringLiteral("MD5 is Error!"));
        return std::nullopt;
    }
}

QString DesDecryptHex(const QString& hex, const QString& key) {
    QByteArray cipher;
    cipher.reserve(hex.size() / 2);
    // Each pair of digits becomes one byte: "4F" gives 0x4F.
    for (qsizetype at = 0; at + 1 < hex.size(); at += 2) {
        cipher.append(static_cast<char>(hexDigit(hex[at]) * 16 + hexDigit(hex[at + 1])));
    }
    const Des des(keyBlock(key));
    QByteArray plain;
    plain.reserve(cipher.size());
    for (qsizetype at = 0; at + 8 <= cipher.size(); at += 8) {
        Des::Block block{};
        for (int i = 0; i < 8; ++i) {
            block[i] = static_cast<std::uint8_t>(cipher[at + i]);
        }
        for (auto byte : des.decrypt(block)) {
            plain.append(static_cast<char>(byte));
        }
    }
    // Removes the zero padding added when enciphering.
    while (!plain.isEmpty() && plain.back() == '\0') {
        plain.chop(1);
    }
    return Gbk::decode(plain);
}
