// A serial device played on a pseudo-terminal: the control opens the slave side by its path,
// the simulator answers on the master side from a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brovo::sim {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& hex); // "0A 1b2C" and the like; spaces ignored
std::string hexOf(const Bytes& bytes); // upper case, no separator

enum class Fault {
    Silent,      // no reply at all
    Late,        // the reply comes after the reader has looked (see setLateDelayMs)
    Split,       // the reply in two bursts with a pause between them
    BadChecksum, // the reply's checksum byte is wrong
};

class PtyDevice {
public:
    virtual ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    const std::string& path() const { return path_; }
    // The simulator's own descriptor of the slave side: it keeps the line up while the control
    // has the port closed, and shows the line's settings.
    int slaveFd() const { return slave_; }

    // Returns once every byte written to the line so far has been read and answered (replies
    // that a fault delays excepted). A test clock calls it in place of sleeping.
    void settle();

    // The next `times` replies (-1: every reply), to the given command only if one is named,
    // suffer the fault.
    void injectFault(Fault fault, int times = 1, std::optional<uint8_t> command = std::nullopt);
    // A late reply is held until releaseLate() when the delay is negative (the default), else
    // written that many milliseconds after the request.
    void setLateDelayMs(int milliseconds);
    void releaseLate();
    // Pause between the two bursts of a split reply.
    void setSplitDelayMs(int milliseconds);

    // A line that keeps talking: from now on the device writes a zero byte about every
    // millisecond, `bytes` of them in all. babbling() is true until the last one is written.
    void babble(int bytes);
    bool babbling() const;

    // The next request is answered with exactly these bytes, whatever it asks.
    void scriptReply(const Bytes& raw);
    // Bytes onto the line now, unasked.
    void writeRaw(const Bytes& raw);

    // Every request frame received, whole, in order.
    std::vector<Bytes> requests() const;
    void clearRequests();

protected:
    PtyDevice();
    // Derived constructors call start() once they are ready to answer, derived destructors
    // call stop() before their members go.
    void start();
    void stop();

    // The length of the frame at the start of `pending`, or 0 while more bytes are needed.
    virtual std::size_t frameLength(const Bytes& pending) const = 0;
    virtual std::optional<uint8_t> commandOf(const Bytes& frame) const = 0;
    // The reply to a complete request frame (nothing for none); called with the lock held.
    virtual std::optional<Bytes> answer(const Bytes& frame) = 0;
    virtual void corruptChecksum(Bytes& reply) const = 0;

    mutable std::mutex mutex_;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Rule {
        Fault fault;
        int remaining;
        std::optional<uint8_t> command;
    };
    struct Scheduled {
        TimePoint due;
        Bytes bytes;
    };

    void run();
    void handleInput();
    void handleFrame(const Bytes& frame);
    void writeLine(const Bytes& bytes);
    void wake();

    std::string path_;
    int master_ = -1;
    int slave_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;
    bool stopping_ = false;

    Bytes pending_;
    std::vector<Bytes> requests_;
    std::deque<Rule> rules_;
    std::deque<Bytes> scripted_;
    std::vector<Bytes> held_;
    std::vector<Scheduled> scheduled_;
    int lateDelayMs_ = -1;
    int splitDelayMs_ = 15;
    int babbleLeft_ = 0;

    std::condition_variable settled_;
    uint64_t settleAsked_ = 0;
    uint64_t settleDone_ = 0;
};

} // namespace brovo::sim
