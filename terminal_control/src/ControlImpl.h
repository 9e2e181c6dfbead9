// The control's private state and the one routine that carries every serial exchange.
#pragma once

#include "Frames.h"
#include "HexText.h"
#include "brovo/Brovo_OCX.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace brovo {

struct Brovo_OCX::Impl {
    std::map<int16_t, std::string> portPaths;
    std::shared_ptr<Clock> clock = systemClock();
    int32_t replySilenceMs = 50;
    std::function<void(const std::string&)> trace;

    std::string pathOf(int16_t port) const;
    void log(const std::string& line) const;

    // Sends one frame and collects and judges the reply. `addressed` is the terminal that must
    // have answered (terminal frames only). Getdata_Com is filled as the exchanges promise.
    int16_t exchange(detail::FrameKind kind, int16_t port, int32_t baudRate, int32_t waitMs,
                     const detail::Bytes& frame, const detail::Address* addressed,
                     std::string& getdata) const;
};

} // namespace brovo
