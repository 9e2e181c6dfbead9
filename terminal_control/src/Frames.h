// The two frames on the serial line: the card reader/writer's and the consumption terminals'.
#pragma once

#include "HexText.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace brovo::detail {

using Address = std::array<uint8_t, 3>;

enum class FrameKind { Reader, Terminal };

// Largest requests: the reader's length byte counts the data alone; the terminal's counts the
// whole frame, ten bytes of which are not data.
inline constexpr std::size_t kReaderMaxData = 255;
inline constexpr std::size_t kTerminalMaxData = 245;
inline constexpr std::size_t kTerminalOverhead = 10;

// n, data, XOR of the data, 00.
Bytes buildReaderFrame(const Bytes& data);
// 06 02, whole length, address, address sum, command, data, XOR of all before, 03.
Bytes buildTerminalFrame(uint8_t command, const Address& address, const Bytes& data);

// The number of bytes that the reply received so far announces for itself (the reader's first
// byte counts its data; the terminal's third byte counts the whole frame), or 0 while too few
// bytes have come to tell.
std::size_t announcedReplyLength(FrameKind kind, const Bytes& received);

// How long the longest frame (257 bytes, ten bits each) takes on a line of that speed; a speed
// the exchange leaves as it stands counts as the slowest it sets, 9600.
std::chrono::milliseconds longestFrameTime(int32_t baudRate);

struct Judgement {
    int16_t status; // 0, -1, -3 or -99
    Bytes data;     // the data bytes when status is 0
};
// Tests a complete reply. A terminal reply must name the terminal addressed.
Judgement judgeReaderReply(const Bytes& reply);
Judgement judgeTerminalReply(const Bytes& reply, const Address& addressed);

// The frames as a trace shows them: bytes that carry keys, card trailers or passwords become
// "**", and so does the checksum that would give a key's XOR away. `request` is the frame that
// a reply answers.
std::string traceRequest(FrameKind kind, const Bytes& frame);
std::string traceReply(FrameKind kind, const Bytes& request, const Bytes& reply);

} // namespace brovo::detail
