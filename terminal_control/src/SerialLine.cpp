/*
 * Wraps one POSIX descriptor for a terminal device. open claims it with an advisory lock, and
 * configure makes it raw with reads that never wait. writeAll, readAvailable and waitReadable then
 * move bytes, using poll whenever waiting is needed. The other methods use fd_ without checking
 * it, so they belong after an open that returned 0. close can be called any number of times, and
 * the destructor calls it.
 */
#include "SerialLine.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace brovo::detail {
namespace {

// Maps the four supported rates to termios constants. On false, speed is left unwritten and
// configure keeps the line's current speed and format.
bool knownSpeed(int32_t baudRate, speed_t& speed) {
    switch (baudRate) {
    case 9600:
        speed = B9600;
        return true;
    case 19200:
        speed = B19200;
        return true;
    case 38400:
        speed = B38400;
        return true;
    case 57600:
        speed = B57600;
        return true;
    default:
        return false;
    }
}

// Errors that mean the port number names no serial line at all.
bool isNoSuchPort(int error) {
    return error == ENOENT || error == ENXIO || error == ENODEV || error == ENOTDIR ||
           error == ENOTTY;
}

// Limit in milliseconds on each wait for room in the output queue; the wait starts again after
// every partial write.
constexpr int kWriteTimeoutMs = 2000;

} // namespace

int16_t SerialLine::open(const std::string& devicePath) {
    // Closing first lets one object be reopened on another path without keeping the old descriptor
    // or its lock.
    close();
    if (devicePath.empty())
        return -2;
    // Non-blocking so that a line without carrier cannot hold the open.
    fd_ = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return isNoSuchPort(errno) ? -2 : -99;
    // A path that opens but is not a terminal, such as a plain file, is reported as no serial
    // line.
    if (!::isatty(fd_)) {
        close();
        return -2;
    }
    // The kernel's exclusive-open flag does not stop root; an advisory lock held for the
    // exchange does, among the programs that use it.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        close();
        return -99;
    }
    return 0;
}

int16_t SerialLine::configure(int32_t baudRate) {
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return isNoSuchPort(errno) ? -2 : -99;
    // Replies are binary: no translation, echo, signals or software flow control, ever.
    t.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~CRTSCTS;
    // With VMIN and VTIME both 0, read returns at once with whatever is queued, which
    // readAvailable relies on; waiting is left to poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t speed;
    if (knownSpeed(baudRate, speed)) {
        // CSIZE is a multi-bit field, so it is cleared before CS8 is set.
        t.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
        t.c_cflag |= CS8;
        if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
            return -99;
    }
    // TCSANOW applies the settings at once, without draining pending output.
    return ::tcsetattr(fd_, TCSANOW, &t) == 0 ? 0 : -99;
}

int16_t SerialLine::discardBuffers() {
    return ::tcflush(fd_, TCIOFLUSH) == 0 ? 0 : -99;
}

int16_t SerialLine::writeAll(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return -99;
        // Reached when nothing was written or on EAGAIN. The code then waits up to kWriteTimeoutMs
        // for room to write, and a time-out or poll error fails the whole write.
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, kWriteTimeoutMs) <= 0)
            return -99;
    }
    return 0;
}

int SerialLine::readAvailable(Bytes& into) {
    int total = 0;
    uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            into.insert(into.end(), buffer, buffer + n);
            total += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Zero or EAGAIN means the queue is empty for now. Bytes already appended stay in into
        // even if a later read fails and -1 is returned.
        if (n == 0 || errno == EAGAIN)
            return total;
        return -1;
    }
}

bool SerialLine::waitReadable(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    // POLLIN must be set in revents; an error or hang-up flag alone returns false.
    return r > 0 && (p.revents & POLLIN);
}

void SerialLine::close() {
    if (fd_ >= 0) {
        ::close(fd_); // also releases the lock
        // Setting fd_ to -1 turns a second close, including the destructor's, into a no-op.
        fd_ = -1;
    }
}

} // namespace brovo::detail
