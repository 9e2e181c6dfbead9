#pragma once

#include <QString>

// The GSM modem as the agent uses it: connect to a serial port, send one text, disconnect.
class GsmModem {
public:
    virtual ~GsmModem() = default;

    // True when the modem answered on the port and is ready to send. A connection that was open
    // is closed first.
    virtual bool Sms_Connection(int port, int baudRate) = 0;

    // 1 when the network accepted the whole text (every part of a long one); any other value
    // is a failure. Texts that do not fit one message go out as concatenated parts.
    virtual int Sms_Send(const QString& number, const QString& text) = 0;

    // Closes the connection; harmless when none is open.
    virtual void Sms_Disconnection() = 0;
};
