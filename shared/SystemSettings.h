#pragma once

#include <QString>

// Settings shared by every program on this computer, whatever folder each is installed in:
// section [Parvane] of /etc/parvane/parvane.ini (GBK), or of the file that the environment
// variable PARVANE_SETTINGS names. A missing file or key gives the default.
namespace SystemSettings {

QString path();

// The key string of the DES-hex cipher; default "kelmira". Every stored DES-hex value was made
// under it, so the front desk and the agent must read the same value.
QString CipherKey();

// The confirmation code of the data-maintenance actions; default "3806".
QString MaintenanceCode();

// The password that the shipped store gives operator 1001; default "574".
QString InitialPassword();

// The key with which the front desk reads members' cards (sector 8, key A): twelve hexadecimal
// digits; default the published factory key "FFFFFFFFFFFF".
QString CardKey();

// The card devices' passwords that a workstation shows until its options are first saved: the
// unit password (six hexadecimal digits, default "7C9D05") and the card key of the reader/writer
// (twelve, default "5B7F0C9D4A61").
QString UnitPassword();
QString IcPassword();

// The device of serial port number n (1, 2, ...): the key COM<n> when it is set (for example
// COM5=/dev/ttyUSB0), else /dev/ttyS(n-1).
QString SerialPortPath(int port);

} // namespace SystemSettings
