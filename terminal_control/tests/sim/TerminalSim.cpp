/*
 * Simulates several consumption terminals sharing one serial line. answer() checks a framed
 * request with wellFormed(), picks the terminal by its three address bytes, and lets handle()
 * apply the command to that Terminal's state and build the reply data. It then wraps that data
 * with frame() under the same command. A scripted reply from setReplyData() replaces only the data
 * handle() built, so the terminal's state still changes. Each one-shot misbehaviour flag set from
 * the test side is cleared by the reply that uses it, and the setters and readers take mutex_.
 */
#include "TerminalSim.h"

#include <algorithm>

namespace brovo::sim {

namespace {

// The single data byte of an accepted command; kRefusal is the single byte of a refused one.
constexpr uint8_t kAck = 0x55;
constexpr uint8_t kRefusal = 0x00;
// A record is 17 bytes: cashier, six time bytes, three card-field bytes, type and three two-byte
// words. A download reply holds at most 14 of them.
constexpr std::size_t kRecordLength = 17;
constexpr std::size_t kRecordsPerReply = 14;

// A frame is at least 10 bytes: 06 02, length, three address bytes, their sum, command, XOR, 03.
// The length byte must equal the whole size, so a frame over 255 bytes never passes. The address
// sum is taken modulo 256, and the XOR covers every byte before the XOR byte. Example: command 95
// to 0A1B2C with no data is 06 02 0A 0A 1B 2C 51 95 xx 03, since 0A + 1B + 2C = 51.
bool wellFormed(const Bytes& frame) {
    if (frame.size() < 10 || frame[0] != 0x06 || frame[1] != 0x02 || frame[2] != frame.size() ||
        frame.back() != 0x03)
        return false;
    if (static_cast<uint8_t>(frame[3] + frame[4] + frame[5]) != frame[6])
        return false;
    uint8_t x = 0;
    for (std::size_t i = 0; i + 2 < frame.size(); ++i)
        x ^= frame[i];
    return x == frame[frame.size() - 2];
}

// Bytes 3 to 5 as six hexadecimal digits, the form used as the key of terminals_.
std::string addressOf(const Bytes& frame) {
    return hexOf(Bytes(frame.begin() + 3, frame.begin() + 6));
}

// Runs an address through bytesOf and back, so every spelling bytesOf reads alike (lower-case
// digits, for one) gives the same key that addressOf produces.
std::string normal(const std::string& address) {
    return hexOf(bytesOf(address));
}

} // namespace

// Each address gets a default-constructed Terminal before start() is called; an address given
// twice is one terminal.
TerminalSim::TerminalSim(const std::vector<std::string>& addresses) {
    for (const std::string& a : addresses)
        terminals_[normal(a)];
    start();
}

TerminalSim::~TerminalSim() {
    stop();
}

// The length byte is data.size() + 10 cast to a byte, so data over 245 bytes would wrap, and
// address must yield at least three bytes. The XOR runs over everything before it, matching what
// wellFormed() checks. A 102-byte parameter block gives the length byte 0x70.
Bytes TerminalSim::frame(uint8_t command, const std::string& address, const Bytes& data) {
    const Bytes a = bytesOf(address);
    Bytes f;
    f.reserve(data.size() + 10);
    for (uint8_t byte : {uint8_t(0x06), uint8_t(0x02), static_cast<uint8_t>(data.size() + 10), a[0],
                         a[1], a[2], static_cast<uint8_t>(a[0] + a[1] + a[2]), command})
        f.push_back(byte);
    for (uint8_t byte : data)
        f.push_back(byte);
    uint8_t x = 0;
    for (uint8_t b : f)
        x ^= b;
    f.push_back(x);
    f.push_back(0x03);
    return f;
}

// Words go high byte first. With a 12-digit time and a 6-digit card field the record is 1 + 6 + 3
// + 1 + 6 = 17 bytes. A sectorCounter of 0x0C05 = 3 × 1024 + 5 is written 0C 05.
Bytes TerminalSim::record(uint8_t cashier, const std::string& time, const std::string& cardField,
                          uint8_t type, uint16_t amount, uint16_t balance, uint16_t sectorCounter) {
    Bytes r{cashier};
    for (uint8_t b : bytesOf(time))
        r.push_back(b);
    for (uint8_t b : bytesOf(cardField))
        r.push_back(b);
    r.push_back(type);
    for (uint16_t word : {amount, balance, sectorCounter}) {
        r.push_back(static_cast<uint8_t>(word >> 8));
        r.push_back(static_cast<uint8_t>(word));
    }
    return r;
}

// Returns a copy taken under the lock; at() throws std::out_of_range for an address that was not
// given to the constructor.
TerminalSim::Terminal TerminalSim::terminal(const std::string& address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return terminals_.at(normal(address));
}

// edit runs while mutex_ is held, so it must not call another member of this object that locks.
void TerminalSim::editTerminal(const std::string& address,
                               const std::function<void(Terminal&)>& edit) {
    std::lock_guard<std::mutex> lock(mutex_);
    edit(terminals_.at(normal(address)));
}

// Stays in force for every later request with this command; nothing in this file removes an entry
// from replies_.
void TerminalSim::setReplyData(uint8_t command, const Bytes& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[command] = data;
}

void TerminalSim::answerNextFrom(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    impostor_ = address;
}

void TerminalSim::shortenNextClockReply() {
    std::lock_guard<std::mutex> lock(mutex_);
    shortClock_ = true;
}

void TerminalSim::shortenNextSumReply() {
    std::lock_guard<std::mutex> lock(mutex_);
    shortSum_ = true;
}

// refuseLimitsIn_ counts the limits blocks still to be accepted, and -1 means none is refused.
// With skipped = 1, the first block is stored (1 becomes 0) and the second is refused (0 becomes
// -1).
void TerminalSim::refuseNextLimitsBlock(int skipped) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuseLimitsIn_ = skipped;
}

// overstate_ is added to the count byte of the next records reply and then reset.
void TerminalSim::overstateNextRecordCount(int by) {
    std::lock_guard<std::mutex> lock(mutex_);
    overstate_ = by;
}

// Requests that fail wellFormed() are left out. The data is everything between the command byte
// and the XOR byte.
std::vector<TerminalSim::Request> TerminalSim::decodedRequests() const {
    std::vector<Request> out;
    for (const Bytes& f : requests()) {
        if (wellFormed(f))
            out.push_back({addressOf(f), f[7], Bytes(f.begin() + 8, f.end() - 2)});
    }
    return out;
}

// A byte other than 06 at the head is taken alone as a frame, which wellFormed() then refuses.
// Until the length byte has arrived the result is 0. After that it is at least 3, so a length byte
// below 3 still takes the bytes already read.
std::size_t TerminalSim::frameLength(const Bytes& pending) const {
    if (pending.empty())
        return 0;
    if (pending[0] != 0x06)
        return 1; // noise before a frame: taken alone and ignored
    if (pending.size() < 3)
        return 0;
    return std::max<std::size_t>(pending[2], 3);
}

// Frames under 10 bytes cannot hold a command byte at index 7.
std::optional<uint8_t> TerminalSim::commandOf(const Bytes& frame) const {
    if (frame.size() < 10)
        return std::nullopt;
    return frame[7];
}

// 0x5A is non-zero, so the XOR byte always changes and the reply fails its check.
void TerminalSim::corruptChecksum(Bytes& reply) const {
    reply[reply.size() - 2] ^= 0x5A;
}

// A malformed request, or one for an address not in terminals_, gets no reply, as a silent line
// would. handle() runs before the scripted data is looked up, so a scripted reply to 97 still
// advances the download position. An impostor address is used for one reply and then cleared.
std::optional<Bytes> TerminalSim::answer(const Bytes& request) {
    if (!wellFormed(request))
        return std::nullopt;
    const std::string address = addressOf(request);
    const auto it = terminals_.find(address);
    if (it == terminals_.end())
        return std::nullopt;
    const uint8_t command = request[7];
    const Bytes data(request.begin() + 8, request.end() - 2);
    Bytes reply = handle(it->second, command, data);
    const auto scripted = replies_.find(command);
    if (scripted != replies_.end())
        reply = scripted->second;
    std::string from = address;
    if (!impostor_.empty()) {
        from = impostor_;
        impostor_.clear();
    }
    return frame(command, from, reply);
}

// Past the end of the store, the reply is the six-byte header 00 01 00 11 00 00 with no records.
// Otherwise it is 00 00, the count, the record length, the serial of the first record sent (high
// byte first) and up to 14 records. Example: 20 records from serial 300 with first = 14 give count
// 6 and serial 314 = 01 3A.
Bytes TerminalSim::recordsFrom(Terminal& t, std::size_t first) {
    if (first >= t.records.size())
        return {0x00, 0x01, 0x00, kRecordLength, 0x00, 0x00};
    const std::size_t count = std::min(kRecordsPerReply, t.records.size() - first);
    const int serial = t.firstSerial + static_cast<int>(first);
    Bytes reply{0x00,
                0x00,
                static_cast<uint8_t>(count + overstate_),
                kRecordLength,
                static_cast<uint8_t>(serial >> 8),
                static_cast<uint8_t>(serial)};
    // The overstated count applies to this one reply only.
    overstate_ = 0;
    for (std::size_t i = first; i < first + count; ++i)
        reply.insert(reply.end(), t.records[i].begin(), t.records[i].end());
    return reply;
}

// Cases that check the data length refuse a wrong length with kRefusal before touching the
// terminal. Any command not listed is acknowledged without changing anything.
Bytes TerminalSim::handle(Terminal& t, uint8_t command, const Bytes& data) {
    switch (command) {
    case 0x90: // parameters
        if (data.size() != 102)
            return {kRefusal};
        t.parameters = data;
        return {kAck};
    case 0x95: // parameter read-back
        // A terminal that never received a block reports 00 in place of its first two bytes.
        return {0x00, t.parameters.empty() ? uint8_t(0) : t.parameters[0], t.parameterKind,
                t.parameters.empty() ? uint8_t(0) : t.parameters[1]};
    case 0x96: { // record sums
        // The reply is 00 followed by four words, high byte first: count, first serial, last
        // serial and capacity, nine bytes in all. With 30 records from 0x8100 the last is 0x811D;
        // with an empty store, last is firstSerial - 1.
        const int count = static_cast<int>(t.records.size());
        const int last = t.firstSerial + count - 1;
        Bytes reply{0x00};
        for (int word : {count, t.firstSerial, last, int(kRecordCapacity)}) {
            reply.push_back(static_cast<uint8_t>(word >> 8));
            reply.push_back(static_cast<uint8_t>(word));
        }
        // Drops the capacity's low byte for one reply, leaving eight bytes.
        if (shortSum_) {
            reply.pop_back();
            shortSum_ = false;
        }
        return reply;
    }
    case 0x97: { // the next records not yet handed out
        // Each call moves the download position by up to 14 records, capped at the store size.
        // Once everything is handed out, the empty header comes back again.
        const std::size_t first = t.downloaded;
        Bytes reply = recordsFrom(t, first);
        t.downloaded = std::min(t.records.size(), first + kRecordsPerReply);
        return reply;
    }
    case 0x98: { // records again, from a serial on
        if (data.size() != 3)
            return {kRefusal};
        // Data byte 0 is not checked; bytes 1 and 2 are the serial, high byte first. A serial
        // below firstSerial starts at record 0. Example: 0x0105 with firstSerial 0x0100 starts at
        // records[5]. The download position of 97 is left alone.
        const int from = (data[1] << 8) | data[2];
        return recordsFrom(t, static_cast<std::size_t>(std::max(0, from - t.firstSerial)));
    }
    case 0x9B:
        t.subsidies.push_back(data);
        return {kAck};
    case 0x9C:
        if (data.size() != 5 || data[0] != 0x01)
            return {kRefusal};
        // The data is 01, three card-field bytes and one more byte. Only the card field is stored,
        // as six hexadecimal digits.
        t.blacklist.insert(hexOf(Bytes(data.begin() + 1, data.begin() + 4)));
        return {kAck};
    case 0x9D:
        if (data.size() != 4)
            return {kRefusal};
        // The data is the three card-field bytes and one more byte.
        t.blacklist.erase(hexOf(Bytes(data.begin(), data.begin() + 3)));
        return {kAck};
    case 0x3F: // reset, only with the guard byte
        if (data != Bytes{kResetGuard})
            return {kRefusal};
        {
            // The braces keep resets local; without them, the later case labels would jump past
            // its initialization, which C++ forbids. The reset count survives the reset. Every
            // other field returns to its default, records, clock and parameterKind included.
            const int resets = t.resets + 1;
            t = Terminal{};
            t.resets = resets;
        }
        return {kAck};
    case 0xA4:
        t.limits.clear();
        return {kAck};
    case 0xA5:
        // The post-decrement leaves -1 after the refused block, so only that one block is refused.
        if (refuseLimitsIn_ >= 0 && refuseLimitsIn_-- == 0)
            return {kRefusal};
        t.limits.push_back(data);
        return {kAck};
    case 0x35:
        if (data.size() != 7)
            return {kRefusal};
        t.clock = data;
        return {kAck};
    case 0x37:
        // Drops the last clock byte, leaving six, for one reply.
        if (shortClock_) {
            shortClock_ = false;
            return Bytes(t.clock.begin(), t.clock.end() - 1);
        }
        return t.clock;
    default:
        return {kAck};
    }
}

} // namespace brovo::sim
