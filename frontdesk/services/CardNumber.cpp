/*
 * Builds the card number by joining the decimal text of each serial byte, in the reader's order.
 */
#include "CardNumber.h"

namespace CardNumber {

QString FromSerial(const std::array<quint8, 4>& serial) {
    QString number;
    for (quint8 b : serial) {
        number += QString::number(b);
    }
    return number;
}

} // namespace CardNumber
