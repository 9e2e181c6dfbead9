/*
 * Builds the reader and terminal frames, reports how long a partial reply says it is and how long
 * the longest frame can take, judges finished replies, and renders frames for the trace.
 * Impl::exchange calls these around each exchange: build, trace the request, measure while
 * collecting, trace the reply, then judge. The judges return 0 with the data bytes, or -1, -3 or
 * -99 with none.
 */
#include "Frames.h"

#include <vector>

namespace brovo::detail {
namespace {

// XOR of bytes [from, to); an empty range gives 0.
uint8_t xorOf(const Bytes& bytes, std::size_t from, std::size_t to) {
    uint8_t x = 0;
    for (std::size_t i = from; i < to; ++i)
        x ^= bytes[i];
    return x;
}

// Reader commands whose requests carry a key, and where the key starts in the frame.
constexpr uint8_t kReaderAuthenticate = 0x06;
constexpr uint8_t kReaderSelectAuthenticate = 0x22;
constexpr uint8_t kReaderReadBlock = 0x08;
constexpr uint8_t kReaderWriteBlock = 0x09;
// The terminal's parameter block carries the unit password at data offsets 54 to 59 (the
// password and the three bytes reserved beside it).
constexpr uint8_t kTerminalSendParameters = 0x90;
// These are offsets into the data, so the masked frame positions are 62 to 67, after the eight
// header bytes.
constexpr std::size_t kParameterSecretFrom = 54;
constexpr std::size_t kParameterSecretTo = 60;

bool isTrailerBlock(uint8_t block) {
    return block % 4 == 3;
}

// Space-separated hex with each masked byte shown as **; masked must be at least as long as bytes.
std::string render(const Bytes& bytes, const std::vector<bool>& masked) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out.push_back(' ');
        out += masked[i] ? std::string("**") : hexByte(bytes[i]);
    }
    return out;
}

void maskRange(std::vector<bool>& masked, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < masked.size(); ++i)
        masked[i] = true;
}

} // namespace

// Example: data 01 02 gives 02 01 02 03 00.
Bytes buildReaderFrame(const Bytes& data) {
    Bytes frame;
    frame.reserve(data.size() + 3);
    frame.push_back(static_cast<uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(xorOf(data, 0, data.size()));
    frame.push_back(0x00);
    return frame;
}

Bytes buildTerminalFrame(uint8_t command, const Address& address, const Bytes& data) {
    Bytes frame;
    frame.reserve(data.size() + kTerminalOverhead);
    frame.push_back(0x06);
    frame.push_back(0x02);
    frame.push_back(static_cast<uint8_t>(data.size() + kTerminalOverhead));
    frame.insert(frame.end(), address.begin(), address.end());
    // Sum of the three address bytes truncated to a byte: 12 34 56 gives 9C.
    frame.push_back(static_cast<uint8_t>(address[0] + address[1] + address[2]));
    frame.push_back(command);
    frame.insert(frame.end(), data.begin(), data.end());
    // XOR over everything pushed so far, from the leading 06 through the last data byte.
    frame.push_back(xorOf(frame, 0, frame.size()));
    frame.push_back(0x03);
    return frame;
}

std::size_t announcedReplyLength(FrameKind kind, const Bytes& received) {
    if (kind == FrameKind::Reader)
        return received.empty() ? 0 : std::size_t(received[0]) + 2;
    return received.size() < 3 ? 0 : received[2];
}

std::chrono::milliseconds longestFrameTime(int32_t baudRate) {
    const int64_t speed =
        baudRate == 19200 || baudRate == 38400 || baudRate == 57600 ? baudRate : 9600;
    // 257 bytes of ten bits each: at 9600 baud 2570 bits take 268 ms rounded up, and at 57600 they
    // take 45 ms.
    constexpr int64_t bits = (kReaderMaxData + 2) * 10;
    return std::chrono::milliseconds((bits * 1000 + speed - 1) / speed);
}

Judgement judgeReaderReply(const Bytes& reply) {
    const std::size_t n = reply.size();
    if (n == 0)
        return {-1, {}};
    // The checksum is the last byte and covers everything between the length and itself.
    const uint8_t expected = n >= 2 ? xorOf(reply, 1, n - 1) : 0;
    // A one-byte reply checks against 0, the XOR of nothing. A lone 00 falls through to -99, and
    // any other lone byte gives -3.
    if (expected != reply[n - 1])
        return {-3, {}};
    if (n < 2)
        return {-99, {}};
    Bytes data(reply.begin() + 1, reply.end() - 1);
    // A length byte and checksum with no data between, such as 00 00, gives -1, not success.
    if (data.empty())
        return {-1, {}};
    return {0, std::move(data)};
}

Judgement judgeTerminalReply(const Bytes& reply, const Address& addressed) {
    const std::size_t n = reply.size();
    if (n == 0)
        return {-1, {}};
    if (n < 2)
        return {-99, {}};
    // The checksum is the second-last byte and covers everything before it.
    if (xorOf(reply, 0, n - 2) != reply[n - 2])
        return {-3, {}};
    // Fewer than ten bytes cannot hold header, checksum and end byte, so even with a good checksum
    // they give -99.
    if (n < kTerminalOverhead)
        return {-99, {}};
    // On a shared line only the addressed terminal's reply is ours.
    if (reply[3] != addressed[0] || reply[4] != addressed[1] || reply[5] != addressed[2])
        return {-1, {}};
    // Data starts after 06 02, length, three address bytes, sum and command, and stops before the
    // checksum and end byte.
    Bytes data(reply.begin() + 8, reply.end() - 2);
    if (data.empty())
        return {-1, {}};
    return {0, std::move(data)};
}

std::string traceRequest(FrameKind kind, const Bytes& frame) {
    std::vector<bool> masked(frame.size(), false);
    bool secret = false;
    if (kind == FrameKind::Reader && frame.size() >= 2) {
        const uint8_t command = frame[1];
        if (command == kReaderAuthenticate) {
            // The layout here is length, command, key type, sector, then the six key bytes at 4 to
            // 9. The select-authenticate request carries one more byte before its key type, which
            // shifts its key to 5 to 10.
            maskRange(masked, 4, 10);
            secret = true;
        } else if (command == kReaderSelectAuthenticate) {
            maskRange(masked, 5, 11);
            secret = true;
        } else if (command == kReaderWriteBlock && frame.size() >= 3 && isTrailerBlock(frame[2])) {
            maskRange(masked, 3, frame.size() - 2);
            secret = true;
        }
        if (secret)
            masked[frame.size() - 2] = true;
    } else if (kind == FrameKind::Terminal && frame.size() > 8 &&
               frame[7] == kTerminalSendParameters) {
        maskRange(masked, 8 + kParameterSecretFrom, 8 + kParameterSecretTo);
        masked[frame.size() - 2] = true;
    }
    return render(frame, masked);
}

std::string traceReply(FrameKind kind, const Bytes& request, const Bytes& reply) {
    std::vector<bool> masked(reply.size(), false);
    // A trailer block read back carries key B, and the access bits that tell which key reads it.
    if (kind == FrameKind::Reader && request.size() >= 3 && request[1] == kReaderReadBlock &&
        isTrailerBlock(request[2]))
        maskRange(masked, 1, reply.size());
    return render(reply, masked);
}

} // namespace brovo::detail
