// Byte strings cross the control's interface as hexadecimal text, two digits a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brovo::detail {

using Bytes = std::vector<uint8_t>;

// The bytes of a text of hexadecimal digit pairs (either case); nothing for any other text.
std::optional<Bytes> parseHex(std::string_view text);
// True when the text is exactly `digits` hexadecimal digits.
bool isHexDigits(std::string_view text, std::size_t digits);

// Upper-case digits, two a byte, no separator.
std::string toHex(const uint8_t* bytes, std::size_t count);
inline std::string toHex(const Bytes& bytes) {
    return toHex(bytes.data(), bytes.size());
}
std::string hexByte(uint8_t value);
std::string upper(std::string_view text);

// Unsigned 16-bit values travel high byte first.
inline void appendWord(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}
inline uint16_t wordAt(const Bytes& bytes, std::size_t offset) {
    return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

} // namespace brovo::detail
