// A card reader/writer with one virtual Mifare card of sixteen sectors, speaking the reader
// frame: requests n, data, XOR, 00; replies n, data, XOR.
#pragma once

#include "PtyDevice.h"

#include <array>
#include <map>

namespace brovo::sim {

class ReaderSim : public PtyDevice {
public:
    // Reader status bytes (the first data byte of a reply).
    static constexpr uint8_t kDone = 0x00;
    static constexpr uint8_t kNoCard = 0x01;
    static constexpr uint8_t kBadRequest = 0x02;
    static constexpr uint8_t kAuthenticationFailed = 0x04;
    static constexpr uint8_t kNotAuthenticated = 0x05;
    static constexpr uint8_t kNotWritable = 0x06;
    static constexpr uint8_t kWriteFailed = 0x07;

    ReaderSim();
    ~ReaderSim() override;

    void setCardPresent(bool present);
    // The serial bytes in the order the reader reports them; the card number reads them from
    // last to first. Default 4D 3C 2B 1A, card number 1A2B3C4D.
    void setSerial(const std::array<uint8_t, 4>& serial);
    void setKeyA(int sector, const std::string& key);
    void setKeyB(int sector, const std::string& key);
    std::string block(int sector, int block) const; // 32 hexadecimal digits
    void setBlock(int sector, int block, const std::string& hex);
    // Writes to this block are refused (`times` times; -1: always).
    void failWritesTo(int sector, int block, int times = -1);

    // The data of every request (length, checksum and trailing 00 left out), in order.
    std::vector<std::string> requestData() const;

    static Bytes replyFrame(const Bytes& data);

protected:
    std::size_t frameLength(const Bytes& pending) const override;
    std::optional<uint8_t> commandOf(const Bytes& frame) const override;
    std::optional<Bytes> answer(const Bytes& frame) override;
    void corruptChecksum(Bytes& reply) const override;

private:
    Bytes status(uint8_t code) const { return replyFrame({code}); }
    Bytes selected() const;
    bool keyMatches(uint8_t keyType, int sector, const uint8_t* key) const;

    bool present_ = true;
    std::array<uint8_t, 4> serial_{0x4D, 0x3C, 0x2B, 0x1A};
    std::array<std::array<uint8_t, 16>, 64> blocks_{};
    int authenticatedSector_ = -1;
    std::map<int, int> failingWrites_;
};

} // namespace brovo::sim
