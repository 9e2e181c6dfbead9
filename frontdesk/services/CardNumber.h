#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

namespace CardNumber {

// The member's card number from the four serial bytes of his card: each byte as an unsigned
// decimal number without leading zeros, joined in the reader's order (7, 5, 200, 17 give
// "7520017"; 0, 0, 0, 5 give "0005"). Four to twelve digits; different serials can give the same
// number (1, 52, ... and 15, 2, ...), which shops have lived with.
QString FromSerial(const std::array<quint8, 4>& serial);

} // namespace CardNumber
