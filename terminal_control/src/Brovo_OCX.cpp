/*
 * Provides the control's clocks, its port-to-device mapping, the serial exchange behind the raw
 * methods, and the factory CreateControl. Com_All and Com_All_343 check and parse their hex text,
 * build a reader or terminal frame, and pass it to Impl::exchange. Impl::exchange opens the port's
 * device, writes the frame, sleeps through the caller's wait on the control's clock, then collects
 * and judges the reply. The clock, port paths, reply silence and trace callback live in the Impl
 * that the setters change, so each change applies to every exchange made after it.
 */
#include "ControlImpl.h"
#include "SerialLine.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <utility>

namespace brovo {

using detail::Bytes;
using detail::FrameKind;

Clock::~Clock() = default;

namespace {

class SystemClock final : public Clock {
public:
    // Sleeps the whole span even when signals interrupt it: nanosleep writes the unslept time back
    // into left, so each retry after EINTR sleeps only what remains. For example, 1500 ms becomes
    // 1 s plus 500000000 ns. Zero or negative requests return at once.
    void sleepMs(int32_t milliseconds) override {
        if (milliseconds <= 0)
            return;
        timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    LocalTime now() override {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        ::localtime_r(&t, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
};

// now() reports one frozen time, while sleeps still go through the system clock, so waits between
// tries keep their real length.
class FixedTimeClock final : public Clock {
public:
    explicit FixedTimeClock(const LocalTime& time) : time_(time) {}
    void sleepMs(int32_t milliseconds) override { systemClock()->sleepMs(milliseconds); }
    LocalTime now() override { return time_; }

private:
    LocalTime time_;
};

// Drops one enclosing pair of braces and passes the rest through detail::upper, so an id with or
// without braces compares in the same form. An id braced on one side only is kept whole.
std::string withoutBraces(std::string_view id) {
    if (id.size() >= 2 && id.front() == '{' && id.back() == '}')
        id = id.substr(1, id.size() - 2);
    return detail::upper(id);
}

} // namespace

std::shared_ptr<Clock> systemClock() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

std::shared_ptr<Clock> fixedTimeClock(const LocalTime& time) {
    return std::make_shared<FixedTimeClock>(time);
}

// ---- private state ---------------------------------------------------------------------------

std::string Brovo_OCX::Impl::pathOf(int16_t port) const {
    // A path set by setPortPath wins for any port number. Otherwise port 1 gives /dev/ttyS0 and
    // port 4 gives /dev/ttyS3. Port 0 or below with no mapping gives an empty path.
    const auto it = portPaths.find(port);
    if (it != portPaths.end())
        return it->second;
    if (port < 1)
        return {};
    return "/dev/ttyS" + std::to_string(port - 1);
}

void Brovo_OCX::Impl::log(const std::string& line) const {
    if (trace)
        trace(line);
}

// A nonzero status from open, configure or discarding buffers is returned as it is. A failed write
// or read gives -99, and no reply at all after the wait gives -1. Otherwise the judge's status is
// returned, and finish logs each status before returning it.
int16_t Brovo_OCX::Impl::exchange(FrameKind kind, int16_t port, int32_t baudRate, int32_t waitMs,
                                  const Bytes& frame, const detail::Address* addressed,
                                  std::string& getdata) const {
    using Steady = std::chrono::steady_clock;
    const std::string path = pathOf(port);
    const std::string where = "port " + std::to_string(port) + " (" + path + ")";
    Bytes reply;
    const auto finish = [&](int16_t status) {
        log(where + ": status " + std::to_string(status));
        return status;
    };

    detail::SerialLine line;
    int16_t status = line.open(path);
    if (status == 0)
        status = line.configure(baudRate);
    // Whatever came in since the last exchange (a late reply among it) is not this reply.
    if (status == 0)
        status = line.discardBuffers();
    if (status != 0)
        return finish(status);
    log(where + " " + std::to_string(baudRate) + ": send " + detail::traceRequest(kind, frame));
    if (line.writeAll(frame) != 0)
        return finish(-99);

    clock->sleepMs(waitMs > 0 ? waitMs : 0);

    // Nothing after the wait: the device is silent, and the exchange does not wait longer.
    if (line.readAvailable(reply) < 0) {
        getdata = detail::toHex(reply);
        return finish(-99);
    }
    if (reply.empty())
        return finish(-1);

    // The reply is complete when the length its frame announces has arrived; a device that
    // pauses in mid-reply is waited for, up to a bounded silence, before the reply is judged.
    // However the line goes on talking (a length byte of 0 announces nothing), the collection
    // ends at the read limit: that silence plus the time the longest frame takes on the line.
    const auto silence = std::chrono::milliseconds(replySilenceMs > 0 ? replySilenceMs : 0);
    // deadline is the silence window and moves forward whenever bytes arrive, while limit is
    // fixed. At 9600 baud with the default 50 ms silence, limit is about 50 + 268 ms away.
    auto deadline = Steady::now() + silence;
    const auto limit = Steady::now() + silence + detail::longestFrameTime(baudRate);
    for (;;) {
        // For reader replies the wanted size is the first byte plus 2, so it is never 0 once a
        // byte has arrived. For terminal replies it stays 0 until three bytes are in.
        std::size_t wanted = detail::announcedReplyLength(kind, reply);
        // The length byte is the third byte, so an announced 2 would otherwise resize the length
        // byte itself away.
        if (kind == FrameKind::Terminal && wanted != 0 && wanted < 3)
            wanted = 3;
        if (wanted != 0 && reply.size() >= wanted) {
            reply.resize(wanted); // anything after the frame is not part of it
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min(deadline, limit) - Steady::now());
        if (left.count() <= 0 || !line.waitReadable(static_cast<int>(left.count())))
            break;
        const int got = line.readAvailable(reply);
        if (got < 0) {
            getdata = detail::toHex(reply);
            return finish(-99);
        }
        if (got > 0)
            deadline = Steady::now() + silence;
    }
    line.close();
    log(where + ": receive " + detail::traceReply(kind, frame, reply));

    const detail::Judgement judged = kind == FrameKind::Reader
                                         ? detail::judgeReaderReply(reply)
                                         : detail::judgeTerminalReply(reply, *addressed);
    // Getdata_Com gets the data bytes on success, or the whole raw reply on a checksum (-3) or
    // malformed (-99) verdict. On -1 it stays as the calling method cleared it.
    if (judged.status == 0)
        getdata = detail::toHex(judged.data);
    else if (judged.status == -3 || judged.status == -99)
        getdata = detail::toHex(reply);
    return finish(judged.status);
}

// ---- the control ---------------------------------------------------------------------------

Brovo_OCX::Brovo_OCX() : d(std::make_unique<Impl>()) {}
Brovo_OCX::~Brovo_OCX() = default;

void Brovo_OCX::setPortPath(int16_t port, std::string devicePath) {
    d->portPaths[port] = std::move(devicePath);
}

void Brovo_OCX::clearPortPaths() {
    d->portPaths.clear();
}

std::string Brovo_OCX::portPath(int16_t port) const {
    return d->pathOf(port);
}

void Brovo_OCX::setClock(std::shared_ptr<Clock> clock) {
    d->clock = clock ? std::move(clock) : systemClock();
}

void Brovo_OCX::setReplySilenceMs(int32_t milliseconds) {
    // With a silence of 0, the reply is whatever the first read after the wait brought, unless its
    // announced length is already complete.
    d->replySilenceMs = milliseconds > 0 ? milliseconds : 0;
}

void Brovo_OCX::setTrace(std::function<void(const std::string&)> trace) {
    d->trace = std::move(trace);
}

// Text that fails to parse, or that holds more than the 255 bytes one length byte can count, is
// refused before the port is touched.
int16_t Brovo_OCX::Com_All(int16_t Port_Com, int32_t Baudrate_Com, int32_t WaitTime_Com,
                           const std::string& Senddata_Com, std::string& Getdata_Com) {
    try {
        Getdata_Com.clear();
        const auto data = detail::parseHex(Senddata_Com);
        if (!data || data->size() > detail::kReaderMaxData) {
            d->log("port " + std::to_string(Port_Com) + ": request refused, nothing sent");
            return -99;
        }
        return d->exchange(FrameKind::Reader, Port_Com, Baudrate_Com, WaitTime_Com,
                           detail::buildReaderFrame(*data), nullptr, Getdata_Com);
    } catch (...) {
        return -99;
    }
}

// The address must be exactly six hex digits, giving the three bytes the reply is checked against.
// Data may be at most 245 bytes because the terminal's length byte counts the ten framing bytes
// too (245 + 10 = 255).
int16_t Brovo_OCX::Com_All_343(uint8_t Command_Com, int16_t Port_Com, int32_t Baudrate_Com,
                               const std::string& Address_Com, int32_t WaitTime_Com,
                               const std::string& Senddata_Com, std::string& Getdata_Com) {
    try {
        Getdata_Com.clear();
        const auto data = detail::parseHex(Senddata_Com);
        const auto addressBytes =
            detail::isHexDigits(Address_Com, 6) ? detail::parseHex(Address_Com) : std::nullopt;
        if (!data || data->size() > detail::kTerminalMaxData || !addressBytes) {
            d->log("port " + std::to_string(Port_Com) + ": request refused, nothing sent");
            return -99;
        }
        const detail::Address address{(*addressBytes)[0], (*addressBytes)[1], (*addressBytes)[2]};
        return d->exchange(FrameKind::Terminal, Port_Com, Baudrate_Com, WaitTime_Com,
                           detail::buildTerminalFrame(Command_Com, address, *data), &address,
                           Getdata_Com);
    } catch (...) {
        return -99;
    }
}

std::unique_ptr<Brovo_OCX> CreateControl(std::string_view classId) {
    if (withoutBraces(classId) != withoutBraces(kClassId))
        return nullptr;
    return std::make_unique<Brovo_OCX>();
}

} // namespace brovo
