#pragma once

#include "GsmModem.h"

#include <QString>

struct _GSM_StateMachine;

// A GSM modem reached through libgammu over AT commands in PDU mode: UCS-2 for text outside the
// GSM alphabet, long texts as concatenated parts, the service centre read from the SIM.
// Port n is the serial device that SystemSettings::SerialPortPath(n) names.
class GammuModem : public GsmModem {
public:
    GammuModem();
    ~GammuModem() override;
    GammuModem(const GammuModem&) = delete;
    GammuModem& operator=(const GammuModem&) = delete;

    bool Sms_Connection(int port, int baudRate) override;
    int Sms_Send(const QString& number, const QString& text) override;
    void Sms_Disconnection() override;

    // Connects to a device by its path (the tests' pseudo-terminals).
    bool connectDevice(const QString& devicePath, int baudRate);

    // The last error of the library, for the log.
    const QString& lastError() const { return m_lastError; }

private:
    bool failed(int error);

    _GSM_StateMachine* m_state = nullptr;
    bool m_connected = false;
    bool m_haveServiceCentre = false;
    // The library's UCS-2 form of the number (GSM_MAX_NUMBER_LENGTH is 200).
    unsigned char m_serviceCentre[2 * (200 + 1)] = {};
    QString m_lastError;
};
