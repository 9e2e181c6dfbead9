#pragma once

#include <QString>
#include <optional>

// The DES-hex form of stored secrets that must be read back (database password, shop binding,
// terminal codes, the amount copy of money rows): DES in ECB mode, key and text filled with zero
// bytes, texts as GBK bytes, each cipher byte as two upper-case hexadecimal digits.

// Enciphers a text. On failure (a text ending in a zero byte, or a text or key that GBK cannot
// hold) it shows "MD5 is Error!" and returns nothing, so that no caller stores an empty cipher
// text.
[[nodiscard]] std::optional<QString> DesEncryptHex(const QString& text, const QString& key);

// Deciphers a DES-hex text. Throws AppError("Error: not a Hex String") for a character that is
// not a hexadecimal digit, and AppError("The cipher key (CipherKey) contains characters that GBK
// cannot hold.") for such a key, whatever the text (no text can have been made under it); a text
// made under another key deciphers to other text without error.
QString DesDecryptHex(const QString& hex, const QString& key);
