#pragma once

#include <cstdint>

// The constant tables of the pinyin initials, made by the build (HzTableMaker) from ICU's GBK
// converter and its "Han-Latin; Latin-ASCII" reading of each character.
namespace HzTables {

constexpr int Rows = 126;    // lead bytes 0x81 to 0xFE
constexpr int Columns = 191; // trail bytes 0x40 to 0xFE

// Syllables in alphabetical order, lower-case ASCII letters without tone. Number 0 means no
// reading; syllable n is Syllables[n - 1].
extern const int SyllableCount;
extern const char* const Syllables[];

// The syllable number of each two-byte GBK character: Cells[lead - 0x81][trail - 0x40].
extern const std::uint16_t Cells[Rows][Columns];

} // namespace HzTables
