// One serial port for the length of one exchange: opened, locked, set up raw, closed on exit.
#pragma once

#include "HexText.h"

#include <cstdint>
#include <string>

namespace brovo::detail {

class SerialLine {
public:
    SerialLine() = default;
    ~SerialLine() { close(); }
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // 0; -2 when nothing that could be a serial line is there; -99 when the device refuses or
    // another program holds it.
    int16_t open(const std::string& devicePath);
    // Raw bytes, 8 data bits, no parity, one stop bit at 9600, 19200, 38400 and 57600 baud. Any
    // other rate leaves the speed and character format as they stand. 0 or -99.
    int16_t configure(int32_t baudRate);
    // Discards whatever the line received or holds to send. 0 or -99.
    int16_t discardBuffers();
    int16_t writeAll(const Bytes& bytes);
    // Appends what has arrived, without waiting. The count appended, or -1 on an error.
    int readAvailable(Bytes& into);
    // Waits until a byte can be read or the time is up; false on time-out or error.
    bool waitReadable(int timeoutMs);
    void close();

private:
    int fd_ = -1;
};

} // namespace brovo::detail
