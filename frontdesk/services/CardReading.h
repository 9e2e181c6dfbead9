#pragma once

#include "CardReader.h"

#include <QString>

// How the front desk reads a member's card (Ctrl+R): the reader call, the card number made of
// its serial, and what a failed read tells the operator.
namespace CardReading {

constexpr quint8 Control = 0x17; // find the card, read it, halt it
constexpr quint8 Area = 8;       // the sector that the key must open
constexpr quint8 KeyA = 1;
constexpr int BeepMs = 50;

// The key of the reads: the setting CardKey, twelve hexadecimal digits, whose default is the
// published factory key FFFFFFFFFFFF. Throws AppError when the setting is not of that form.
CardReader::Key ReadKey();

struct Result {
    quint8 status = CardReader::ReadFailed;
    QString cardNo; // set when status is ReadOk
};

// One read of the card on the reader with the key of ReadKey().
Result Read(CardReader& reader);

// The text of the message box (caption "错误") for a failed read.
QString FailureText(quint8 status);
// Whether the failure sounds the two short beeps first (a failed read, not a key refusal).
bool BeepsOnFailure(quint8 status);
// Beep, a pause of the same length, beep.
void FailureBeeps(CardReader& reader);

} // namespace CardReading
