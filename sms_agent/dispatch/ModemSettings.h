#pragma once

#include <QString>

class OptionIni;

// Keys Com (the modem's serial port number) and Rate (its baud rate) of section SMS of the
// agent's Option.ini, kept as the texts typed.
namespace ModemSettings {

QString ReadCom(const OptionIni& ini);
QString ReadRate(const OptionIni& ini);
void Write(const OptionIni& ini, const QString& com, const QString& rate);

// A port or baud rate as a whole number; throws AppError "'<text>' is not a valid integer
// value" for any other text.
int WholeNumber(const QString& text);

} // namespace ModemSettings
