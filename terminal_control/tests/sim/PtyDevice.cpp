/*
 * Plays a serial device on a pseudo-terminal for tests: the constructor opens the pair in raw mode
 * with a non-blocking master and a wake pipe, and start() runs run() on its own thread. That loop
 * polls the master and the pipe, reads all bytes waiting, and cuts them into frames with the
 * derived class's frameLength(). Each frame is recorded, answered from a scripted reply or the
 * derived answer(), and possibly spoiled by the first matching fault rule. Delayed bytes wait in
 * scheduled_ or held_, and settle() hands the loop a ticket to wait on. Every field shared with
 * test threads is touched only under mutex_, and bytes are written to the line with that lock
 * released.
 */
#include "PtyDevice.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace brovo::sim {

namespace {

// Returns the value of one hex digit of either case, or -1 so that bytesOf can reject the text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Upper bound on one settle() wait; when it runs out, settle() returns without saying so.
constexpr auto kSettleLimit = std::chrono::seconds(10);

} // namespace

// Spaces may fall anywhere, even inside a byte: "0 A1B" gives 0A 1B. Any other non-digit, or a
// digit left over at the end, throws std::invalid_argument.
Bytes bytesOf(const std::string& hex) {
    Bytes out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ')
            continue;
        const int v = hexDigit(c);
        if (v < 0)
            throw std::invalid_argument("not hexadecimal: " + hex);
        // high holds the first digit of a pair until the second arrives; -1 means no digit is
        // waiting.
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd digit count: " + hex);
    return out;
}

// Each byte gives two upper-case digits with no separator: 0x0A becomes "0A".
std::string hexOf(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

PtyDevice::PtyDevice() {
    char name[128] = {};
    // The name buffer receives the slave's path, which tests hand to the code under test through
    // path().
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    path_ = name;
    // Raw from the start, so nothing is ever echoed back or translated on the line.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // The wake pipe lets other threads cut short run()'s poll: stop(), settle() and babble() write
    // a byte into it.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
}

// stop() comes first, so the thread has finished before the descriptors it polls are closed.
PtyDevice::~PtyDevice() {
    stop();
    for (int fd : {master_, slave_, wakeRead_, wakeWrite_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Must be called only once the derived object can answer, because run() calls its virtual methods
// straight away.
void PtyDevice::start() {
    thread_ = std::thread([this] { run(); });
}

// stopping_ is set under the lock, which is where run() checks it, and wake() makes a blocked poll
// return to see it.
void PtyDevice::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable())
        thread_.join();
}

// The byte's value does not matter. A failed write is ignored: it can only fail when the
// non-blocking pipe is full, and then a wake is already waiting.
void PtyDevice::wake() {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &c, 1);
}

// Takes a ticket number, then wakes the loop. run() marks a ticket done only after a full pass of
// reading, answering and writing what is due, so a ticket taken after the bytes were written
// proves they have been handled.
void PtyDevice::settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t ticket = ++settleAsked_;
    lock.unlock();
    wake();
    lock.lock();
    settled_.wait_for(lock, kSettleLimit, [&] { return settleDone_ >= ticket || stopping_; });
}

// The new rule goes to the back of the list; handleFrame() uses the first rule that matches, so an
// earlier rule for the same command takes precedence.
void PtyDevice::injectFault(Fault fault, int times, std::optional<uint8_t> command) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back({fault, times, command});
}

void PtyDevice::setLateDelayMs(int milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    lateDelayMs_ = milliseconds;
}

void PtyDevice::setSplitDelayMs(int milliseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    splitDelayMs_ = milliseconds;
}

// The held replies are taken out under the lock and written after it is released, so writeLine()
// never blocks with mutex_ held.
void PtyDevice::releaseLate() {
    std::vector<Bytes> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held.swap(held_);
    }
    for (const Bytes& bytes : held)
        writeLine(bytes);
}

void PtyDevice::scriptReply(const Bytes& raw) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripted_.push_back(raw);
}

// Replaces any earlier count, and wakes the loop so it switches to one-millisecond polls at once.
void PtyDevice::babble(int bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        babbleLeft_ = bytes;
    }
    wake();
}

bool PtyDevice::babbling() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return babbleLeft_ > 0;
}

void PtyDevice::writeRaw(const Bytes& raw) {
    writeLine(raw);
}

std::vector<Bytes> PtyDevice::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void PtyDevice::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// Writes the whole buffer, resuming after partial writes. When the non-blocking master is full it
// waits up to 100 ms for room. Any other failure, or a zero return, gives up and drops the rest.
void PtyDevice::writeLine(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return;
        }
    }
}

void PtyDevice::run() {
    for (;;) {
        // -1 makes poll wait with no limit, until input arrives or wake() is called.
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
            if (!scheduled_.empty()) {
                const auto next = std::min_element(
                    scheduled_.begin(), scheduled_.end(),
                    [](const Scheduled& a, const Scheduled& b) { return a.due < b.due; });
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    next->due - std::chrono::steady_clock::now());
                // duration_cast truncates, so 1 ms is added to keep poll from waking just before
                // the due time: 4.6 ms left gives 4, then 5. A time already passed gives 0.
                timeout = static_cast<int>(std::max<int64_t>(0, left.count() + 1));
            }
            // While babbling, each pass waits at most 1 ms, and each pass writes one zero byte,
            // which gives the pace of about one byte a millisecond.
            if (babbleLeft_ > 0)
                timeout = timeout < 0 ? 1 : std::min(timeout, 1);
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        ::poll(fds, 2, timeout);
        // All wake bytes are drained. Otherwise the pipe would stay readable and every later poll
        // would return at once.
        char drain[64];
        while (::read(wakeRead_, drain, sizeof drain) > 0) {
        }

        // Taken before the line is read: everything written before settle() was called is on
        // the line by now, and a non-blocking read of a pseudo-terminal sees all of it.
        uint64_t ticket;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ticket = settleAsked_;
        }
        handleInput();

        // Due bytes are gathered under the lock and written after it is released. A late or split
        // reply therefore goes out on the first pass after its due time.
        std::vector<Bytes> due;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = scheduled_.begin(); it != scheduled_.end();) {
                if (it->due <= now) {
                    due.push_back(std::move(it->bytes));
                    it = scheduled_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const Bytes& bytes : due)
            writeLine(bytes);
        // Exactly one zero byte per pass. babbling() turns false once the count reaches zero, just
        // before the last byte is written.
        bool babble = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (babbleLeft_ > 0) {
                babble = true;
                --babbleLeft_;
            }
        }
        if (babble)
            writeLine(Bytes{0x00});

        {
            std::lock_guard<std::mutex> lock(mutex_);
            // settleDone_ only ever grows. Every settle() whose ticket is at or below the one
            // taken for this pass is released together.
            if (ticket > settleDone_) {
                settleDone_ = ticket;
                settled_.notify_all();
            }
        }
    }
}

// First reads everything the non-blocking master holds, looping on EINTR and stopping at EAGAIN or
// any other failure. Then every complete frame is handed on, and a partial frame stays in pending_
// for the next pass.
void PtyDevice::handleInput() {
    uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.insert(pending_.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    for (;;) {
        const std::size_t length = frameLength(pending_);
        // The derived frameLength returns 0 until it can tell the length. With a reader's length
        // byte 02, five bytes are needed before anything is cut.
        if (length == 0 || pending_.size() < length)
            return;
        const Bytes frame(pending_.begin(), pending_.begin() + static_cast<long>(length));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
        handleFrame(frame);
    }
}

// Every frame is recorded in requests_, including a frame that gets no reply.
void PtyDevice::handleFrame(const Bytes& frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    requests_.push_back(frame);
    std::optional<Bytes> reply;
    // A scripted reply is used up by the next frame whatever it asks; answer() is not called for
    // that frame.
    if (!scripted_.empty()) {
        reply = scripted_.front();
        scripted_.pop_front();
    } else {
        reply = answer(frame);
    }
    // With no reply, no fault rule is consulted, so none of their counts is used up.
    if (!reply)
        return;

    std::optional<Fault> fault;
    const std::optional<uint8_t> command = commandOf(frame);
    // The first rule whose command is unset or equal to the frame's command applies. Its count
    // falls by one only when positive, so a rule set with -1 or 0 stays in force for good. The
    // loop breaks right after erase, so the erased iterator is never advanced.
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (it->command && it->command != command)
            continue;
        fault = it->fault;
        if (it->remaining > 0 && --it->remaining == 0)
            rules_.erase(it);
        break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!fault) {
        lock.unlock();
        writeLine(*reply);
        return;
    }
    switch (*fault) {
    // The reply is dropped, but the rule's count was still used.
    case Fault::Silent:
        return;
    case Fault::BadChecksum:
        corruptChecksum(*reply);
        lock.unlock();
        writeLine(*reply);
        return;
    case Fault::Late:
        // Held replies wait for releaseLate(). Scheduled ones are picked up by run() on its next
        // pass, which sets its poll timeout from them; handleFrame runs on that same thread.
        if (lateDelayMs_ < 0)
            held_.push_back(*reply);
        else
            scheduled_.push_back({now + std::chrono::milliseconds(lateDelayMs_), *reply});
        return;
    case Fault::Split: {
        // The first half goes out now and the rest after splitDelayMs_: a 9-byte reply goes as 4
        // bytes and then 5.
        const std::size_t half = reply->size() / 2;
        const Bytes first(reply->begin(), reply->begin() + static_cast<long>(half));
        scheduled_.push_back({now + std::chrono::milliseconds(splitDelayMs_),
                              Bytes(reply->begin() + static_cast<long>(half), reply->end())});
        lock.unlock();
        writeLine(first);
        return;
    }
    }
}

} // namespace brovo::sim
