// Consumption terminals sharing one line, each with a three-byte address, speaking the terminal
// frame: 06 02, whole length, address, address sum, command, data, XOR, 03. Only the addressed
// terminal answers, with its own address and the command it was given.
#pragma once

#include "PtyDevice.h"

#include <map>

namespace brovo::sim {

class TerminalSim : public PtyDevice {
public:
    struct Request {
        std::string address; // six hexadecimal digits
        uint8_t command;
        Bytes data;
    };

    explicit TerminalSim(const std::vector<std::string>& addresses);
    ~TerminalSim() override;

    static Bytes frame(uint8_t command, const std::string& address, const Bytes& data);

    // The data that a command is answered with (default: the acknowledgement 55).
    void setReplyData(uint8_t command, const Bytes& data);
    // The next reply names this address in place of the terminal's own.
    void answerNextFrom(const std::string& address);

    // Every well-formed request, decoded, in order.
    std::vector<Request> decodedRequests() const;

protected:
    std::size_t frameLength(const Bytes& pending) const override;
    std::optional<uint8_t> commandOf(const Bytes& frame) const override;
    std::optional<Bytes> answer(const Bytes& frame) override;
    void corruptChecksum(Bytes& reply) const override;

private:
    std::vector<std::string> addresses_;
    std::map<uint8_t, Bytes> replies_;
    std::string impostor_;
};

} // namespace brovo::sim
