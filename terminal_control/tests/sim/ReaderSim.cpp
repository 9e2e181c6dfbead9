/*
 * Simulates a card reader behind PtyDevice, holding a card of 64 blocks grouped four to a sector.
 * The last block of each sector keeps key A in bytes 0 to 5 and key B in bytes 10 to 15. answer()
 * checks a request's XOR and trailing 00, then dispatches on its first data byte.
 * authenticatedSector_ decides which blocks a read or a write may reach. The setters and getters
 * used by tests take mutex_. The run thread calls answer() with mutex_ already held.
 */
#include "ReaderSim.h"

#include <algorithm>
#include <cstring>

namespace brovo::sim {

namespace {

constexpr uint8_t kRequestIdle = 0x20;
constexpr uint8_t kSelectAuthenticate = 0x22;
constexpr uint8_t kAuthenticate = 0x06;
constexpr uint8_t kReadBlock = 0x08;
constexpr uint8_t kWriteBlock = 0x09;
constexpr uint8_t kBuzzer = 0x0B;
constexpr uint8_t kKeyA = 0x60;
constexpr uint8_t kKeyB = 0x61;

// Blocks 3, 7, ..., 63, the last of each group of four.
bool isTrailer(int block) {
    return block % 4 == 3;
}

} // namespace

// Each sector's last block gets both keys FF..FF. start() comes last, so the thread never answers
// from a card that is not yet filled in.
ReaderSim::ReaderSim() {
    // Factory state: every key FF..FF, transport access bits.
    for (int sector = 0; sector < 16; ++sector) {
        auto& trailer = blocks_[static_cast<std::size_t>(sector * 4 + 3)];
        trailer.fill(0xFF);
        // Bytes 6 to 9 are the access bits named above; keys A and B surround them.
        trailer[6] = 0xFF;
        trailer[7] = 0x07;
        trailer[8] = 0x80;
        trailer[9] = 0x69;
    }
    start();
}

ReaderSim::~ReaderSim() {
    stop();
}

// A reply frame is its data length, the data and their XOR, with no trailing 00 as a request has.
// Data 00 02 gives 02 00 02 02.
Bytes ReaderSim::replyFrame(const Bytes& data) {
    Bytes frame{static_cast<uint8_t>(data.size())};
    uint8_t x = 0;
    for (uint8_t b : data) {
        frame.push_back(b);
        x ^= b;
    }
    frame.push_back(x);
    return frame;
}

void ReaderSim::setCardPresent(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = present;
}

void ReaderSim::setSerial(const std::array<uint8_t, 4>& serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    serial_ = serial;
}

// Copies as many bytes as the text holds into the start of the sector's trailer, where keyMatches
// looks for key A.
void ReaderSim::setKeyA(int sector, const std::string& key) {
    const Bytes k = bytesOf(key);
    std::lock_guard<std::mutex> lock(mutex_);
    std::copy(k.begin(), k.end(), blocks_[static_cast<std::size_t>(sector * 4 + 3)].begin());
}

void ReaderSim::setKeyB(int sector, const std::string& key) {
    const Bytes k = bytesOf(key);
    std::lock_guard<std::mutex> lock(mutex_);
    // Key B starts at offset 10 of the trailer, the offset that keyMatches uses for it.
    std::copy(k.begin(), k.end(), blocks_[static_cast<std::size_t>(sector * 4 + 3)].begin() + 10);
}

std::string ReaderSim::block(int sector, int block) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& b = blocks_[static_cast<std::size_t>(sector * 4 + block)];
    return hexOf(Bytes(b.begin(), b.end()));
}

void ReaderSim::setBlock(int sector, int block, const std::string& hex) {
    const Bytes b = bytesOf(hex);
    std::lock_guard<std::mutex> lock(mutex_);
    std::copy(b.begin(), b.end(), blocks_[static_cast<std::size_t>(sector * 4 + block)].begin());
}

// A count of 0 never fails. A negative count fails every write, because it is only decreased while
// positive.
void ReaderSim::failWritesTo(int sector, int block, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    failingWrites_[sector * 4 + block] = times;
}

// Strips the length byte and the last two bytes, the XOR and the 00, from each recorded request. A
// frame under three bytes is shown whole.
std::vector<std::string> ReaderSim::requestData() const {
    std::vector<std::string> out;
    for (const Bytes& frame : requests())
        out.push_back(frame.size() >= 3 ? hexOf(Bytes(frame.begin() + 1, frame.end() - 2))
                                        : hexOf(frame));
    return out;
}

std::size_t ReaderSim::frameLength(const Bytes& pending) const {
    // The length byte counts only the data, so three framing bytes are added: 02 means a five-byte
    // frame.
    return pending.empty() ? 0 : std::size_t(pending[0]) + 3;
}

std::optional<uint8_t> ReaderSim::commandOf(const Bytes& frame) const {
    // A frame of three bytes carries no data, so it has no command for a fault rule to match.
    if (frame.size() < 4)
        return std::nullopt;
    return frame[1];
}

void ReaderSim::corruptChecksum(Bytes& reply) const {
    // XOR with a non-zero mask always changes the XOR byte, so the reply can never pass its check
    // by chance.
    reply.back() ^= 0x5A;
}

// Reports kDone, the two fixed bytes and the four serial bytes. Callers hold mutex_.
Bytes ReaderSim::selected() const {
    return replyFrame({kDone, 0x04, 0x00, serial_[0], serial_[1], serial_[2], serial_[3]});
}

bool ReaderSim::keyMatches(uint8_t keyType, int sector, const uint8_t* key) const {
    const auto& trailer = blocks_[static_cast<std::size_t>(sector * 4 + 3)];
    const uint8_t* stored = trailer.data() + (keyType == kKeyA ? 0 : 10);
    return std::memcmp(stored, key, 6) == 0;
}

// Runs with mutex_ held. By the time it is called, the frame is exactly length byte plus three
// bytes long, so the indexes below stay inside it.
std::optional<Bytes> ReaderSim::answer(const Bytes& frame) {
    // A frame must carry its XOR and the trailing 00; a reader ignores anything else.
    const std::size_t n = frame[0];
    uint8_t x = 0;
    for (std::size_t i = 1; i <= n; ++i)
        x ^= frame[i];
    // Returning nothing means no reply at all, not an error status.
    if (frame[n + 1] != x || frame[n + 2] != 0x00)
        return std::nullopt;
    const Bytes data(frame.begin() + 1, frame.begin() + 1 + static_cast<long>(n));
    if (data.empty())
        return status(kBadRequest);

    switch (data[0]) {
    case kRequestIdle:
        // Every idle request drops authentication, even a malformed one.
        authenticatedSector_ = -1;
        if (data.size() != 2 || data[1] != 0x26)
            return status(kBadRequest);
        return present_ ? selected() : status(kNoCard);
    case kSelectAuthenticate: {
        // Authentication is cleared before the checks, so a failed select leaves no sector open.
        authenticatedSector_ = -1;
        if (data.size() != 10 || data[1] != 0x52 || (data[2] != kKeyA && data[2] != kKeyB) ||
            data[3] > 15)
            return status(kBadRequest);
        if (!present_)
            return status(kNoCard);
        if (!keyMatches(data[2], data[3], &data[4]))
            return status(kAuthenticationFailed);
        authenticatedSector_ = data[3];
        return selected();
    }
    case kAuthenticate: {
        if (data.size() != 9 || (data[1] != kKeyA && data[1] != kKeyB) || data[2] > 15)
            return status(kBadRequest);
        if (!present_)
            return status(kNoCard);
        if (!keyMatches(data[1], data[2], &data[3])) {
            // A wrong key also ends any earlier authentication; a malformed request or a missing
            // card leaves it as it was.
            authenticatedSector_ = -1;
            return status(kAuthenticationFailed);
        }
        authenticatedSector_ = data[2];
        return status(kDone);
    }
    case kReadBlock: {
        if (data.size() != 2 || data[1] > 63)
            return status(kBadRequest);
        if (!present_)
            return status(kNoCard);
        // The block's sector is block / 4: block 13 needs sector 3.
        if (authenticatedSector_ != data[1] / 4)
            return status(kNotAuthenticated);
        Bytes reply{kDone};
        const auto& b = blocks_[data[1]];
        reply.insert(reply.end(), b.begin(), b.end());
        if (isTrailer(data[1]))
            std::fill(reply.begin() + 1, reply.begin() + 7, 0x00); // key A never reads back
        return replyFrame(reply);
    }
    case kWriteBlock: {
        if (data.size() != 18 || data[1] > 63)
            return status(kBadRequest);
        if (!present_)
            return status(kNoCard);
        if (authenticatedSector_ != data[1] / 4)
            return status(kNotAuthenticated);
        // Block 0 is refused even with sector 0 authenticated, and the check comes before any
        // injected write failure.
        if (data[1] == 0)
            return status(kNotWritable); // the maker's block
        const auto failing = failingWrites_.find(data[1]);
        if (failing != failingWrites_.end() && failing->second != 0) {
            if (failing->second > 0)
                --failing->second;
            return status(kWriteFailed);
        }
        // A write request is opcode, block and 16 data bytes, so exactly 16 bytes are copied.
        std::copy(data.begin() + 2, data.end(), blocks_[data[1]].begin());
        return status(kDone);
    }
    case kBuzzer:
        // The buzzer needs neither a card nor authentication, only two argument bytes beyond the
        // opcode and one more.
        if (data.size() != 4)
            return status(kBadRequest);
        return status(kDone);
    default:
        return status(kBadRequest);
    }
}

} // namespace brovo::sim
