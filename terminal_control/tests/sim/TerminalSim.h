// Consumption terminals sharing one line, each with a three-byte address, speaking the terminal
// frame: 06 02, whole length, address, address sum, command, data, XOR, 03. Only the addressed
// terminal answers, with its own address and the command it was given. Each keeps its
// parameter block, blacklist, subsidies, spending limits, clock and a record store.
#pragma once

#include "PtyDevice.h"

#include <functional>
#include <map>
#include <set>

namespace brovo::sim {

class TerminalSim : public PtyDevice {
public:
    struct Request {
        std::string address; // six hexadecimal digits
        uint8_t command;
        Bytes data;
    };
    struct Terminal {
        Bytes parameters;                // the last parameter block received
        uint8_t parameterKind = 0x02;    // byte 2 of the parameter read-back
        std::set<std::string> blacklist; // card fields, six hexadecimal digits
        std::vector<Bytes> subsidies;    // the data of each subsidy command
        std::vector<Bytes> limits;       // limits blocks received since the last clearing
        Bytes clock{0x00, 0x00, 0x08, 0x01, 0x01, 0x24, 0x01}; // as the clock block orders it
        std::vector<Bytes> records;                            // 17 bytes each
        int firstSerial = 1;        // the terminal's serial of records[0]
        std::size_t downloaded = 0; // records already handed out by a download
        int resets = 0;
    };

    // The data byte a reset must carry.
    static constexpr uint8_t kResetGuard = 0x5A;
    static constexpr uint16_t kRecordCapacity = 2000;

    explicit TerminalSim(const std::vector<std::string>& addresses);
    ~TerminalSim() override;

    static Bytes frame(uint8_t command, const std::string& address, const Bytes& data);
    // A transaction record: cashier, time (second, minute, hour, day, month, year as decimal
    // digit bytes), card field, type, amount, balance, sector x 1024 + counter.
    static Bytes record(uint8_t cashier, const std::string& time, const std::string& cardField,
                        uint8_t type, uint16_t amount, uint16_t balance, uint16_t sectorCounter);

    Terminal terminal(const std::string& address) const;
    void editTerminal(const std::string& address, const std::function<void(Terminal&)>& edit);

    // Data that a command is answered with, in place of what the terminal would answer.
    void setReplyData(uint8_t command, const Bytes& data);
    // Misbehaviour, each for the next occasion only.
    void answerNextFrom(const std::string& address);
    void shortenNextClockReply();
    void shortenNextSumReply();
    // Refuses the limits block that comes after `skipped` others.
    void refuseNextLimitsBlock(int skipped = 0);
    void overstateNextRecordCount(int by);

    // Every well-formed request, decoded, in order.
    std::vector<Request> decodedRequests() const;

protected:
    std::size_t frameLength(const Bytes& pending) const override;
    std::optional<uint8_t> commandOf(const Bytes& frame) const override;
    std::optional<Bytes> answer(const Bytes& frame) override;
    void corruptChecksum(Bytes& reply) const override;

private:
    Bytes handle(Terminal& t, uint8_t command, const Bytes& data);
    Bytes recordsFrom(Terminal& t, std::size_t first);

    std::map<std::string, Terminal> terminals_;
    std::map<uint8_t, Bytes> replies_;
    std::string impostor_;
    bool shortClock_ = false;
    bool shortSum_ = false;
    int refuseLimitsIn_ = -1;
    int overstate_ = 0;
};

} // namespace brovo::sim
