/*
 * Converts between raw bytes and hexadecimal text. parseHex reads digit pairs of either case
 * through digitValue. toHex and hexByte write upper-case pairs from kDigits. isHexDigits checks
 * text without converting it, and upper folds only ASCII letters.
 */
#include "HexText.h"

namespace brovo::detail {
namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for anything else; every caller treats a
// negative as rejection.
int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

constexpr char kDigits[] = "0123456789ABCDEF";

} // namespace

std::optional<Bytes> parseHex(std::string_view text) {
    // An odd length would leave half a byte, so the whole text is refused. An empty text gives an
    // empty vector, not nullopt.
    if (text.size() % 2 != 0)
        return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digitValue(text[i]);
        const int low = digitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For example, "3f" gives 3 * 16 + 15 = 63.
        out.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return out;
}

bool isHexDigits(std::string_view text, std::size_t digits) {
    if (text.size() != digits)
        return false;
    for (char c : text) {
        if (digitValue(c) < 0)
            return false;
    }
    return true;
}

std::string toHex(const uint8_t* bytes, std::size_t count) {
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // Shifting by 4 takes the high nibble first, so 0xA5 gives "A5".
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

std::string hexByte(uint8_t value) {
    return toHex(&value, 1);
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

} // namespace brovo::detail
