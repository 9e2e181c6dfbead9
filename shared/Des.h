#pragma once

#include <array>
#include <cstdint>

// DES block cipher as FIPS 46-3 defines it. Bit 1 of a block or key is the most significant
// bit of its first byte; the parity bits of the key are ignored.
class Des {
public:
    using Block = std::array<std::uint8_t, 8>;

    explicit Des(const Block& key);

    Block encrypt(const Block& plain) const;
    Block decrypt(const Block& cipher) const;

private:
    std::uint64_t crypt(std::uint64_t block, bool decrypt) const;

    std::array<std::uint64_t, 16> m_subkeys{}; // 48 bits each, right-aligned
};
