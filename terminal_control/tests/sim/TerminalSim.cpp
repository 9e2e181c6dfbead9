#include "TerminalSim.h"

#include <algorithm>

namespace brovo::sim {

namespace {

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

std::string addressOf(const Bytes& frame) {
    return hexOf(Bytes(frame.begin() + 3, frame.begin() + 6));
}

} // namespace

TerminalSim::TerminalSim(const std::vector<std::string>& addresses) {
    for (const std::string& a : addresses)
        addresses_.push_back(hexOf(bytesOf(a)));
    start();
}

TerminalSim::~TerminalSim() {
    stop();
}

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

void TerminalSim::setReplyData(uint8_t command, const Bytes& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[command] = data;
}

void TerminalSim::answerNextFrom(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    impostor_ = address;
}

std::vector<TerminalSim::Request> TerminalSim::decodedRequests() const {
    std::vector<Request> out;
    for (const Bytes& f : requests()) {
        if (wellFormed(f))
            out.push_back({addressOf(f), f[7], Bytes(f.begin() + 8, f.end() - 2)});
    }
    return out;
}

std::size_t TerminalSim::frameLength(const Bytes& pending) const {
    if (pending.empty())
        return 0;
    if (pending[0] != 0x06)
        return 1; // noise before a frame: taken alone and ignored
    if (pending.size() < 3)
        return 0;
    return std::max<std::size_t>(pending[2], 3);
}

std::optional<uint8_t> TerminalSim::commandOf(const Bytes& frame) const {
    if (frame.size() < 10)
        return std::nullopt;
    return frame[7];
}

void TerminalSim::corruptChecksum(Bytes& reply) const {
    reply[reply.size() - 2] ^= 0x5A;
}

std::optional<Bytes> TerminalSim::answer(const Bytes& request) {
    if (!wellFormed(request))
        return std::nullopt;
    const std::string address = addressOf(request);
    if (std::find(addresses_.begin(), addresses_.end(), address) == addresses_.end())
        return std::nullopt;
    const uint8_t command = request[7];
    const auto it = replies_.find(command);
    const Bytes data = it != replies_.end() ? it->second : Bytes{0x55};
    std::string from = address;
    if (!impostor_.empty()) {
        from = impostor_;
        impostor_.clear();
    }
    return frame(command, from, data);
}

} // namespace brovo::sim
