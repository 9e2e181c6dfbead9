// The card reader/writer methods: eight primitives of up to three tries each, and the four
// methods that keep a stored-value record in one sector of a card.
#include "ControlImpl.h"

namespace brovo {

using detail::Bytes;

namespace {

// The sleep before the first try, the wait of each try before its reply is read, and the
// pauses between tries. Readers answer slower to requests that must find and select a card.
struct TryPlan {
    // Milliseconds slept once before the first try, only when above 0.
    int32_t before;
    // Passed to Com_All as each try's wait, one per try.
    int32_t waits[3];
    // Slept before the second and third tries.
    int32_t pauses[2];
};
constexpr TryPlan kReadCardPlan{0, {50, 50, 100}, {50, 50}};
constexpr TryPlan kReadCardAuthenticatePlan{0, {100, 200, 200}, {50, 50}};
// Worst case for this plan is 30+50+100 ms of waits plus 30+50 ms of pauses, 260 ms of sleeping
// before any reply collection time.
constexpr TryPlan kBlockPlan{0, {30, 50, 100}, {30, 50}};
constexpr TryPlan kRingPlan{20, {20, 50, 100}, {20, 50}};
// Check_Card and Close_Card send the same request and differ only in whether they use kRingPlan or
// this plan.
constexpr TryPlan kClosePlan{30, {50, 50, 50}, {50, 50}};

constexpr uint8_t kKeyA = 0x60;
constexpr uint8_t kKeyB = 0x61;
constexpr uint8_t kDone = 0x00;

// The value record of a freshly prepared card: zeros, sealed.
constexpr char kEmptyRecord[] = "000000000000000000000000000000FF";
// End_Card writes this to both the value and backup blocks. Its last byte is not the complement of
// its first, so soundRecord rejects it and Read_Card_Qian on such a sector signals failure.
constexpr char kZeroBlock[] = "00000000000000000000000000000000";

// The reader's buzzer patterns that the card methods end with.
constexpr uint8_t kSuccessRings = 1;
constexpr uint8_t kSuccessLength = 20;
constexpr uint8_t kFailureRings = 4;
constexpr uint8_t kFailureLength = 5;

// Read_Card_Qian also uses these as indexes into its texts array, so they must stay 0, 1 and 2.
constexpr int kUnitBlock = 0;
constexpr int kValueBlock = 1;
constexpr int kBackupBlock = 2;

// Sectors 0 to 15 with blocks 0 to 3 each give block bytes 0 to 63.
bool validSector(int32_t sector) {
    return sector >= 0 && sector <= 15;
}
bool validBlock(int32_t block) {
    return block >= 0 && block <= 3;
}
bool validKey(const std::string& key) {
    return detail::isHexDigits(key, 12);
}

// Absolute block number on the card: sector 5, block 2 gives 22, sent as the byte 16 in hex.
std::string blockByte(int32_t sector, int32_t block) {
    return detail::hexByte(static_cast<uint8_t>(sector * 4 + block));
}

// traceRequest masks the key by its position in the frame, so changing this layout also changes
// which bytes the trace hides.
std::string keyRequest(bool keyA, int32_t sector, const std::string& key) {
    return detail::hexByte(keyA ? kKeyA : kKeyB) + detail::hexByte(static_cast<uint8_t>(sector)) +
           detail::upper(key);
}

// Up to three exchanges, stopping at the first that brings data. Returns the last status.
int16_t runTries(Brovo_OCX& control, Clock& clock, int16_t port, const TryPlan& plan,
                 const std::string& request, std::string& reply) {
    if (plan.before > 0)
        clock.sleepMs(plan.before);
    int16_t status = -1;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            clock.sleepMs(plan.pauses[i - 1]);
        // Every try resends the same request at kReaderBaudRate. Any nonzero status, whether
        // silence, a bad checksum or a port failure, earns another try.
        status = control.Com_All(port, kReaderBaudRate, plan.waits[i], request, reply);
        if (status == 0)
            break;
    }
    return status;
}

bool isDone(const std::string& reply) {
    return detail::upper(reply) == "00";
}

// The card number: serial bytes 3 to 6 of a seven-byte "done" reply, last byte first.
bool cardNumberOf(const std::string& reply, std::string& cardNumber) {
    // Example: a reply of 00 aa bb 11 22 33 44 yields the card number from 44 33 22 11. Any other
    // size or a nonzero first byte yields false and leaves cardNumber untouched.
    const auto bytes = detail::parseHex(reply);
    if (!bytes || bytes->size() != 7 || (*bytes)[0] != kDone)
        return false;
    const uint8_t serial[4] = {(*bytes)[6], (*bytes)[5], (*bytes)[4], (*bytes)[3]};
    cardNumber = detail::toHex(serial, 4);
    return true;
}

// A value record is sound when byte 0 is the XOR of bytes 1 to 14 and byte 15 its complement.
uint8_t recordCheck(const Bytes& record) {
    uint8_t x = 0;
    for (int i = 1; i <= 14; ++i)
        x ^= record[i];
    return x;
}

// kEmptyRecord passes: bytes 1 to 14 are zero, so byte 0 must be 00 and byte 15 must be FF.
bool soundRecord(const Bytes& record) {
    return record.size() == 16 && record[0] == recordCheck(record) &&
           record[15] == static_cast<uint8_t>(255 - record[0]);
}

// Recomputes bytes 0 and 15 after bytes 1 to 14 change, so the record passes soundRecord.
void sealRecord(Bytes& record) {
    record[0] = recordCheck(record);
    record[15] = static_cast<uint8_t>(255 - record[0]);
}

// The return value follows success alone; whether the buzzer request itself went through is not
// consulted.
int32_t signalOutcome(Brovo_OCX& control, int16_t port, bool success) {
    if (success) {
        control.Ding_Ring(port, kSuccessRings, kSuccessLength);
        return 0;
    }
    control.Ding_Ring(port, kFailureRings, kFailureLength);
    return -1;
}

// Open_Card and End_Card: value record first, then the unit block, then the backup. A backup
// left with its old content could later be copied over a damaged value record, so its write
// counts like the others.
int32_t writeLayout(Brovo_OCX& control, int16_t port, int32_t sector, const std::string& key,
                    const std::string& valueRecord, const std::string& unitBlock) {
    // The && chain stops at the first failure, so a failed authentication writes nothing and a
    // failed write skips the later ones, while earlier writes stay on the card. Authentication
    // uses key A.
    std::string cardNumber;
    const bool done =
        control.Read_Card_Ren_Zhen(port, true, sector, key, cardNumber) == 0 &&
        control.Write_ShuJu(port, static_cast<int16_t>(sector), kValueBlock, valueRecord) == 0 &&
        control.Write_ShuJu(port, static_cast<int16_t>(sector), kUnitBlock, unitBlock) == 0 &&
        control.Write_ShuJu(port, static_cast<int16_t>(sector), kBackupBlock, valueRecord) == 0;
    return signalOutcome(control, port, done);
}

} // namespace

// ---- primitives ------------------------------------------------------------------------------

int16_t Brovo_OCX::Read_Card(int16_t RC_Port_Com, std::string& RC_Str_Card) {
    // -2 covers both an exchange that never succeeded and a reply that is not a card number; -1 is
    // left for exceptions.
    try {
        RC_Str_Card.clear();
        std::string reply;
        if (runTries(*this, *d->clock, RC_Port_Com, kReadCardPlan, "2026", reply) != 0)
            return -2;
        return cardNumberOf(reply, RC_Str_Card) ? 0 : -2;
    } catch (...) {
        return -1;
    }
}

int16_t Brovo_OCX::Read_Card_Ren_Zhen(int16_t RC_Port_Com, bool Key_A, int32_t Qu_Hao,
                                      const std::string& Key_Mima, std::string& RC_Str_Card) {
    try {
        RC_Str_Card.clear();
        // A bad sector or key returns -1 before anything is sent.
        if (!validSector(Qu_Hao) || !validKey(Key_Mima))
            return -1;
        std::string reply;
        const std::string request = "2252" + keyRequest(Key_A, Qu_Hao, Key_Mima);
        if (runTries(*this, *d->clock, RC_Port_Com, kReadCardAuthenticatePlan, request, reply) != 0)
            return -2;
        return cardNumberOf(reply, RC_Str_Card) ? 0 : -2;
    } catch (...) {
        return -1;
    }
}

int16_t Brovo_OCX::Ren_Zhen(int16_t RC_Port_Com, bool Key_A, int32_t Qu_Hao,
                            const std::string& Key_Mima) {
    try {
        if (!validSector(Qu_Hao) || !validKey(Key_Mima))
            return -1;
        std::string reply;
        const std::string request = "06" + keyRequest(Key_A, Qu_Hao, Key_Mima);
        if (runTries(*this, *d->clock, RC_Port_Com, kBlockPlan, request, reply) != 0)
            return -2;
        // Success needs the one-byte reply 00.
        return isDone(reply) ? 0 : -2;
    } catch (...) {
        return -1;
    }
}

int16_t Brovo_OCX::Read_ShuJu(int16_t RC_Port_Com, int16_t RCZ_Qu, int16_t RCZ_Kuai,
                              std::string& RCZ_Str_Zhi) {
    // Returns -1 for bad input, -3 when no try brought data, and -2 for a reply that is not 17
    // bytes. The first byte is dropped, so RCZ_Str_Zhi gets the 16 block bytes as 32 hex digits;
    // it is left untouched on every failure.
    try {
        if (!validSector(RCZ_Qu) || !validBlock(RCZ_Kuai))
            return -1;
        std::string reply;
        const std::string request = "08" + blockByte(RCZ_Qu, RCZ_Kuai);
        if (runTries(*this, *d->clock, RC_Port_Com, kBlockPlan, request, reply) != 0)
            return -3;
        if (reply.size() != 17 * 2)
            return -2;
        RCZ_Str_Zhi = reply.substr(2);
        return 0;
    } catch (...) {
        return -1;
    }
}

int16_t Brovo_OCX::Write_ShuJu(int16_t RC_Port_Com, int16_t RCZ_Qu, int16_t RCZ_Kuai,
                               const std::string& RCZ_Str_Zhi) {
    try {
        // The block text must be exactly 32 hex digits, 16 bytes. A write to block 3 of any sector
        // makes the trace mask those bytes.
        if (!validSector(RCZ_Qu) || !validBlock(RCZ_Kuai) || !detail::isHexDigits(RCZ_Str_Zhi, 32))
            return -1;
        std::string reply;
        const std::string request = "09" + blockByte(RCZ_Qu, RCZ_Kuai) + detail::upper(RCZ_Str_Zhi);
        if (runTries(*this, *d->clock, RC_Port_Com, kBlockPlan, request, reply) != 0)
            return -3;
        return isDone(reply) ? 0 : -2;
    } catch (...) {
        return -1;
    }
}

int16_t Brovo_OCX::Ding_Ring(int16_t DR_Port_Com, uint8_t DR_Num, uint8_t DR_Time) {
    try {
        std::string reply;
        const std::string request = "0B0B" + detail::hexByte(DR_Num) + detail::hexByte(DR_Time);
        // The ring count and ring length go in as one byte each. The reply's content is not
        // examined, so any successful exchange counts.
        return runTries(*this, *d->clock, DR_Port_Com, kRingPlan, request, reply) == 0 ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int16_t Brovo_OCX::Check_Card(int16_t CCC_Port_Com) {
    try {
        std::string reply;
        return runTries(*this, *d->clock, CCC_Port_Com, kRingPlan, "0B000000", reply) == 0 ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int16_t Brovo_OCX::Close_Card(int16_t CCO_Port_Com) {
    try {
        std::string reply;
        return runTries(*this, *d->clock, CCO_Port_Com, kClosePlan, "0B000000", reply) == 0 ? 0
                                                                                            : -1;
    } catch (...) {
        return -1;
    }
}

// ---- stored-value record ------------------------------------------------------------------------

int32_t Brovo_OCX::Open_Card(int16_t RC_Port_Com, int32_t Card_QuHao_W, int32_t Card_LX_0,
                             const std::string& Card_Unit, const std::string& Card_Password) {
    try {
        if (!validSector(Card_QuHao_W) || Card_LX_0 < 0 || Card_LX_0 > 255 ||
            !detail::isHexDigits(Card_Unit, 6) || !validKey(Card_Password))
            return -1;
        // Unit block layout is three unit bytes, the type byte, then twelve zero bytes. Unit
        // a1b2c3 with type 7 gives A1B2C307 followed by 24 zeros.
        const std::string unitBlock = detail::upper(Card_Unit) +
                                      detail::hexByte(static_cast<uint8_t>(Card_LX_0)) +
                                      std::string(24, '0');
        return writeLayout(*this, RC_Port_Com, Card_QuHao_W, Card_Password, kEmptyRecord,
                           unitBlock);
    } catch (...) {
        return -1;
    }
}

int32_t Brovo_OCX::End_Card(int16_t RC_Port_Com, int32_t Card_QuHao_W,
                            const std::string& /*Card_Unit*/, const std::string& Card_Password) {
    try {
        // Card_Unit is not used; the sector's blocks are cleared under the given key A.
        if (!validSector(Card_QuHao_W) || !validKey(Card_Password))
            return -1;
        return writeLayout(*this, RC_Port_Com, Card_QuHao_W, Card_Password, kZeroBlock, kZeroBlock);
    } catch (...) {
        return -1;
    }
}

int32_t Brovo_OCX::Read_Card_Qian(int16_t RC_Port_Com, int32_t Card_QuHao_W,
                                  const std::string& Card_Password, std::string& Card_Unit,
                                  int32_t& Card_YuE, int32_t& Card_LeiXin, int32_t& Card_LiuShui,
                                  std::string& Card_Hao) {
    try {
        if (!validSector(Card_QuHao_W) || !validKey(Card_Password))
            return -1;
        const auto sector = static_cast<int16_t>(Card_QuHao_W);
        std::string cardNumber;
        if (Read_Card_Ren_Zhen(RC_Port_Com, true, sector, Card_Password, cardNumber) != 0)
            return signalOutcome(*this, RC_Port_Com, false);
        // Card_Hao is filled as soon as authentication succeeds, so a later failure can leave the
        // card number set.
        Card_Hao = cardNumber;

        std::string texts[3];
        // texts is indexed by block number, so the unit, value and backup blocks land at
        // kUnitBlock, kValueBlock and kBackupBlock.
        for (int block = kUnitBlock; block <= kBackupBlock; ++block) {
            if (Read_ShuJu(RC_Port_Com, sector, static_cast<int16_t>(block), texts[block]) != 0)
                return signalOutcome(*this, RC_Port_Com, false);
        }
        const Bytes unit = *detail::parseHex(texts[kUnitBlock]);
        Bytes record = *detail::parseHex(texts[kValueBlock]);
        // A damaged value record is replaced by a sound backup, which is first written back over
        // the value block. If the backup is unsound too, or that write fails, the read fails.
        if (!soundRecord(record)) {
            const Bytes backup = *detail::parseHex(texts[kBackupBlock]);
            if (!soundRecord(backup) ||
                Write_ShuJu(RC_Port_Com, sector, kValueBlock, texts[kBackupBlock]) != 0)
                return signalOutcome(*this, RC_Port_Com, false);
            record = backup;
        }
        Card_Unit = texts[kUnitBlock].substr(0, 6);
        // The type byte that Open_Card placed after the three unit bytes.
        Card_LeiXin = unit[3];
        // Value and counter come from record offsets 2 and 4, where Write_IC_Card stores them high
        // byte first.
        Card_YuE = detail::wordAt(record, 2);
        Card_LiuShui = detail::wordAt(record, 4);
        return signalOutcome(*this, RC_Port_Com, true);
    } catch (...) {
        return -1;
    }
}

int32_t Brovo_OCX::Write_IC_Card(int16_t RC_Port_Com, const std::string& Card_Password,
                                 int32_t Card_QuHao_W, int32_t Qian_Or_Ci, int32_t& Card_LiShui_W) {
    try {
        // The amount must fit the record's two value bytes, 0 to 65535. It replaces the stored
        // value rather than adding to it.
        if (Qian_Or_Ci < 0 || Qian_Or_Ci > 0xFFFF || !validSector(Card_QuHao_W) ||
            !validKey(Card_Password))
            return -1;
        const auto sector = static_cast<int16_t>(Card_QuHao_W);
        std::string cardNumber;
        std::string text;
        if (Read_Card_Ren_Zhen(RC_Port_Com, true, sector, Card_Password, cardNumber) != 0 ||
            Read_ShuJu(RC_Port_Com, sector, kValueBlock, text) != 0)
            return signalOutcome(*this, RC_Port_Com, false);

        // The record is rewritten as read (it is not tested): only value, counter and seal change.
        Bytes record = *detail::parseHex(text);
        const uint16_t previous = detail::wordAt(record, 4);
        // The counter steps by one and wraps from 999 back to 0: 41 becomes 42, and 999 becomes 0.
        const uint16_t counter = previous == 999 ? 0 : static_cast<uint16_t>(previous + 1);
        // The value is stored high byte then low byte, so 1000 (0x03E8) is stored as 03 E8.
        record[2] = static_cast<uint8_t>(Qian_Or_Ci >> 8);
        record[3] = static_cast<uint8_t>(Qian_Or_Ci & 0xFF);
        record[4] = static_cast<uint8_t>(counter >> 8);
        record[5] = static_cast<uint8_t>(counter & 0xFF);
        sealRecord(record);
        const std::string newRecord = detail::toHex(record);
        // The backup gets the same new record, so the copy that Read_Card_Qian falls back on
        // matches the value block.
        if (Write_ShuJu(RC_Port_Com, sector, kValueBlock, newRecord) != 0 ||
            Write_ShuJu(RC_Port_Com, sector, kBackupBlock, newRecord) != 0)
            return signalOutcome(*this, RC_Port_Com, false);
        // The success ring's own status is not checked, and the counter is reported only after
        // both writes have succeeded.
        signalOutcome(*this, RC_Port_Com, true);
        Card_LiShui_W = counter;
        return 0;
    } catch (...) {
        return -1;
    }
}

} // namespace brovo
