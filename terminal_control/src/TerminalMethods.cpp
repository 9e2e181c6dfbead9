// The consumption-terminal methods: each builds one command's data, runs it through
// Com_All_343 and maps the outcome to its own result.
#include "ControlImpl.h"

#include <algorithm>
#include <climits>

namespace brovo {

using detail::Bytes;

namespace {

// Command bytes given to Com_All_343, one per terminal operation; kRecords and kRecordsAgain share
// the same download and parsing path.
constexpr uint8_t kSendParameters = 0x90;
constexpr uint8_t kReadParameters = 0x95;
constexpr uint8_t kRecordSum = 0x96;
constexpr uint8_t kRecords = 0x97;
constexpr uint8_t kRecordsAgain = 0x98;
constexpr uint8_t kSubsidy = 0x9B;
constexpr uint8_t kBlacklistAdd = 0x9C;
constexpr uint8_t kBlacklistRemove = 0x9D;
constexpr uint8_t kReset = 0x3F;
constexpr uint8_t kLimitsClear = 0xA4;
constexpr uint8_t kLimits = 0xA5;
constexpr uint8_t kSetClock = 0x35;
constexpr uint8_t kReadClock = 0x37;

// The exact reply text that acknowledged and Send_Time accept as success. Any other reply, even a
// longer one that starts with it, gives -3.
constexpr char kAcknowledged[] = "55";
// Pause, taken through the control's clock, before exchangeTwice makes its second attempt.
constexpr int32_t kRetryPauseMs = 500;
// Added to the caller's wait for a subsidy command. Send_BuTie saturates the sum at INT32_MAX.
constexpr int32_t kSubsidyExtraWaitMs = 100;
// A record reply starts with six header bytes: the count at offset 2, the record length at 3 and
// the first serial as a word at 4. Records follow the header.
constexpr std::size_t kRecordHeader = 6;
// The number of bytes fill reads from each record (offsets 0 to 16); any bytes beyond that in a
// longer record are skipped by stepping a full length.
constexpr std::size_t kRecordBytesRead = 17;

// A value refused before anything is sent.
struct Refused {};

// Throws Refused. Every public method catches it with catch (...) and returns kTerminalUnexpected,
// so an argument that fails a check means nothing is sent.
void require(bool condition) {
    if (!condition)
        throw Refused{};
}

// A value outside 0 to 255, such as 256 or -1, is refused rather than truncated.
uint8_t byteField(int32_t value) {
    require(value >= 0 && value <= 0xFF);
    return static_cast<uint8_t>(value);
}

void appendWordField(Bytes& out, int32_t value) {
    require(value >= 0 && value <= 0xFFFF);
    detail::appendWord(out, static_cast<uint16_t>(value));
}

// Three bytes naming a card on a terminal: digits 5-6, 3-4 and 1-2 of the text's last six.
void appendCardField(Bytes& out, const std::string& text) {
    // The whole text must be hex, not just the tail that is used. For "12345678", the last six
    // digits "345678" go out as 0x78, 0x56, 0x34.
    require(text.size() >= 6 && detail::isHexDigits(text, text.size()));
    // The dereference cannot fail here, because the check above makes the last six characters
    // valid hex digits.
    const auto last = *detail::parseHex(text.substr(text.size() - 6));
    out.push_back(last[2]);
    out.push_back(last[1]);
    out.push_back(last[0]);
}

// A card number of eight hexadecimal digits, named by its field.
void appendCardNumber(Bytes& out, const std::string& cardNumber) {
    // Exactly eight digits are required, yet only the low six reach the terminal through
    // appendCardField.
    require(detail::isHexDigits(cardNumber, 8));
    appendCardField(out, cardNumber);
}

// "hhmm": minute then hour, each pair of digits sent as one byte of those digits.
void appendTime(Bytes& out, const std::string& text) {
    // Only decimal digits pass, but parseHex reads them as hex pairs. So "0830" becomes 0x08 and
    // 0x30, and the bytes go out as 0x30 then 0x08.
    require(text.size() == 4 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
    const Bytes hourMinute = *detail::parseHex(text);
    out.push_back(hourMinute[1]);
    out.push_back(hourMinute[0]);
}

// Packs a two-digit decimal value into one byte, so 45 gives 4 * 16 + 5 = 0x45. Callers keep the
// value within 0 to 99: possibleTime, year % 100 and weekday's 1 to 7.
uint8_t decimalByte(int value) {
    return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}

// A range check only. Day 31 passes in any month, second 60 passes, and a year of 0 or more is
// accepted.
bool possibleTime(const LocalTime& t) {
    return t.year >= 0 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 60;
}

// Monday 1 to Sunday 7.
int weekday(int year, int month, int day) {
    // Days since 1970-01-01 (a Thursday), by the civil-calendar count.
    year -= month <= 2;
    // The era is rounded toward minus infinity, so years before 0 still land in the right 400-year
    // cycle.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    // Months are counted from March, so the leap day falls at the end of the counted year; this is
    // why year was reduced for January and February above.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Subtracting 719468 makes 1970-01-01 day 0 of the count.
    const long days = static_cast<long>(era) * 146097 + dayOfEra - 719468;
    // Day 0 gives (0 + 7 + 3) % 7 + 1 = 4, which is Thursday. The + 7 keeps the negative
    // remainders of earlier days from going below zero.
    return static_cast<int>(((days % 7) + 7 + 3) % 7) + 1;
}

// Passes -2, -3 and -99 through unchanged and turns every other nonzero status into -1.
int32_t failureCode(int16_t status) {
    return status == -2 || status == -3 || status == -99 ? status : -1;
}

// Reads six bytes from b[second] upward, seconds first, and prints each as two hex digits. Packed
// decimal bytes therefore show as decimal, in the form "20YY-MM-DD hh:mm:ss". The century is
// always written as "20".
std::string timeText(const Bytes& b, std::size_t second) {
    const auto two = [&](std::size_t i) { return detail::hexByte(b[second + i]); };
    return "20" + two(5) + "-" + two(4) + "-" + two(3) + " " + two(2) + ":" + two(1) + ":" + two(0);
}

// Binds the caller's output arrays by reference so downloadRecords writes straight into them.
// Records fill cells from index 1; cell 0 is only ever cleared.
struct RecordArrays {
    int32_t& num;
    std::vector<int32_t>& sky;
    std::vector<std::string>& date;
    std::vector<std::string>& card;
    std::vector<int32_t>& type;
    std::vector<int32_t>& now;
    std::vector<int32_t>& balance;
    std::vector<int32_t>& cardSerial;
    std::vector<int32_t>& terminalSerial;
    std::vector<int32_t>& sector;

    // The shortest array sets the usable count, so one short vector limits every field.
    std::size_t cells() const {
        return std::min({sky.size(), date.size(), card.size(), type.size(), now.size(),
                         balance.size(), cardSerial.size(), terminalSerial.size(), sector.size()});
    }
    // Touches indices below kRecordCells only. downloadRecords has checked cells() against that
    // count before calling this.
    void clear() {
        num = 0;
        for (std::size_t i = 0; i < kRecordCells; ++i) {
            sky[i] = type[i] = now[i] = balance[i] = cardSerial[i] = terminalSerial[i] = sector[i] =
                0;
            date[i].clear();
            card[i].clear();
        }
    }
    // Record layout from offset at: 0 sky, 1 to 6 the time, 7 to 9 the card bytes (read in reverse
    // into text order), 10 type, 11 to 12 now, 13 to 14 balance, and 15 to 16 sector with counter.
    void fill(std::size_t cell, const Bytes& data, std::size_t at, int32_t serial) {
        sky[cell] = data[at];
        date[cell] = timeText(data, at + 1);
        const uint8_t cardBytes[3] = {data[at + 9], data[at + 8], data[at + 7]};
        card[cell] = detail::toHex(cardBytes, 3);
        type[cell] = data[at + 10];
        now[cell] = detail::wordAt(data, at + 11);
        balance[cell] = detail::wordAt(data, at + 13);
        const uint16_t sectorAndCounter = detail::wordAt(data, at + 15);
        // The top six bits give the sector and the low ten give the card serial, so 0x0C05 (3077)
        // yields sector 3 and serial 5.
        sector[cell] = sectorAndCounter / 1024;
        cardSerial[cell] = sectorAndCounter % 1024;
        terminalSerial[cell] = serial;
    }
};

// One terminal command: the exchange and the mapping of its outcome.
struct TerminalCommand {
    // control and address are held by reference, so a TerminalCommand must not outlive the call
    // that built it.
    Brovo_OCX& control;
    int16_t port;
    const std::string& address;
    int32_t wait;

    // Sends the data as upper-case hex at kTerminalBaudRate; reply receives the text Com_All_343
    // fills in.
    int16_t exchange(uint8_t command, const Bytes& data, std::string& reply) const {
        return control.Com_All_343(command, port, kTerminalBaudRate, address, wait,
                                   detail::toHex(data), reply);
    }
    // Tried once more after a pause when the first exchange fails.
    int16_t exchangeTwice(Clock& clock, uint8_t command, const Bytes& data,
                          std::string& reply) const {
        int16_t status = exchange(command, data, reply);
        // Any nonzero status, -3 included, leads to one more attempt, and the second attempt's
        // reply overwrites the first.
        if (status != 0) {
            clock.sleepMs(kRetryPauseMs);
            status = exchange(command, data, reply);
        }
        return status;
    }
    // Makes a single attempt, unlike exchangeTwice. A transport failure is mapped by failureCode,
    // and a wrong reply gives -3.
    int32_t acknowledged(uint8_t command, const Bytes& data) const {
        std::string reply;
        const int16_t status = exchange(command, data, reply);
        if (status != 0)
            return failureCode(status);
        return reply == kAcknowledged ? 0 : -3;
    }
};

// The address must be exactly six hex digits; otherwise Refused is thrown before any port is
// touched.
TerminalCommand checkedCommand(Brovo_OCX& control, int16_t port, const std::string& address,
                               int32_t wait) {
    require(detail::isHexDigits(address, 6));
    return TerminalCommand{control, port, address, wait};
}

int32_t downloadRecords(const TerminalCommand& terminal, uint8_t command, const Bytes& request,
                        RecordArrays arrays) {
    // Host arrays shorter than kRecordCells are refused before any exchange.
    require(arrays.cells() >= kRecordCells);
    std::string text;
    const int16_t status = terminal.exchange(command, request, text);
    if (status != 0)
        return failureCode(status);
    const Bytes data = *detail::parseHex(text);

    // This test comes before the header-size test, so a two-byte reply with 0x01 at index 1 clears
    // the arrays and succeeds.
    if (data.size() >= 2 && data[1] == 0x01) { // the terminal has nothing to give
        arrays.clear();
        return 0;
    }
    // Nothing is read past the reply: it must hold its header and every record it announces.
    if (data.size() < kRecordHeader)
        return -3;
    const std::size_t count = data[2];
    const std::size_t length = data[3];
    // For example, 3 records of length 20 need 6 + 60 = 66 bytes. A length under 17 is refused
    // because fill reads 17 bytes. A count of 0 skips both checks and leaves num at 0.
    if (count > 0 && (length < kRecordBytesRead || data.size() < kRecordHeader + count * length))
        return -3;

    arrays.clear();
    arrays.num = static_cast<int32_t>(count);
    const int32_t firstSerial = detail::wordAt(data, 4);
    // Cell 0 is never filled, so at most cells() - 1 records fit. With 11 cells and 15 records
    // announced, 10 are filled, num says 15, and the result is kTerminalUnexpected.
    const std::size_t fitting = std::min(count, arrays.cells() - 1);
    for (std::size_t k = 1; k <= fitting; ++k)
        arrays.fill(k, data, kRecordHeader + (k - 1) * length,
                    firstSerial + static_cast<int32_t>(k - 1));
    return count > fitting ? kTerminalUnexpected : 0;
}

} // namespace

// Every outcome comes back as text, so failures appear as a decimal code such as "-2". The reply
// must be exactly seven bytes, and timeText shows the first six.
std::string Brovo_OCX::Get_Time(int16_t GT_Port_Com, const std::string& GT_Address_Com,
                                int32_t GT_WaitTime_Com) {
    try {
        const TerminalCommand terminal =
            checkedCommand(*this, GT_Port_Com, GT_Address_Com, GT_WaitTime_Com);
        std::string reply;
        const int16_t status = terminal.exchangeTwice(*d->clock, kReadClock, {}, reply);
        if (status != 0)
            return std::to_string(failureCode(status));
        const Bytes clock = *detail::parseHex(reply);
        if (clock.size() != 7)
            return "-3";
        return timeText(clock, 0);
    } catch (...) {
        return std::to_string(kTerminalUnexpected);
    }
}

int16_t Brovo_OCX::Send_Time(int16_t ST_Port_Com, const std::string& ST_Address_Com,
                             int32_t ST_WaitTime_Com) {
    try {
        const TerminalCommand terminal =
            checkedCommand(*this, ST_Port_Com, ST_Address_Com, ST_WaitTime_Com);
        // The time is read from d->clock, the same object whose sleepMs paces the retry. A time
        // that fails possibleTime is refused.
        const LocalTime now = d->clock->now();
        require(possibleTime(now));
        // Seven packed decimal bytes: second, minute, hour, day, month, two-digit year, then
        // weekday 1 to 7. Get_Time's timeText reads the first six back in this order.
        const Bytes block{decimalByte(now.second),
                          decimalByte(now.minute),
                          decimalByte(now.hour),
                          decimalByte(now.day),
                          decimalByte(now.month),
                          decimalByte(now.year % 100),
                          decimalByte(weekday(now.year, now.month, now.day))};
        std::string reply;
        const int16_t status = terminal.exchangeTwice(*d->clock, kSetClock, block, reply);
        if (status != 0)
            return static_cast<int16_t>(failureCode(status));
        return reply == kAcknowledged ? 0 : -3;
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int16_t Brovo_OCX::Get_Record_Sum(int16_t GRS_Port_Com, const std::string& GRS_Address_Com,
                                  int32_t GRS_WaitTime_Com, int32_t& GRS_Sum, int32_t& GRS_Begin,
                                  int32_t& GRS_End, int32_t& GRS_Max) {
    try {
        const TerminalCommand terminal =
            checkedCommand(*this, GRS_Port_Com, GRS_Address_Com, GRS_WaitTime_Com);
        std::string reply;
        // The request data is the single byte 0x02. The reply must be nine bytes, with four words
        // at offsets 1, 3, 5 and 7; byte 0 is not read.
        const int16_t status = terminal.exchangeTwice(*d->clock, kRecordSum, {0x02}, reply);
        if (status != 0)
            return static_cast<int16_t>(failureCode(status));
        const Bytes sums = *detail::parseHex(reply);
        if (sums.size() != 9)
            return -3;
        GRS_Sum = detail::wordAt(sums, 1);
        GRS_Begin = detail::wordAt(sums, 3);
        GRS_End = detail::wordAt(sums, 5);
        GRS_Max = detail::wordAt(sums, 7);
        return 0;
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int32_t Brovo_OCX::Get_Record_ALL(int16_t GRA_Port_Com, const std::string& GRA_Address_Com,
                                  int32_t GRA_WaitTime_Com, int32_t GRA_ZhiZheng, int32_t& GRA_Num,
                                  std::vector<int32_t>& GRA_SKY, std::vector<std::string>& GRA_Date,
                                  std::vector<std::string>& GRA_Card,
                                  std::vector<int32_t>& GRA_Type, std::vector<int32_t>& GRA_XF_Now,
                                  std::vector<int32_t>& GRA_XF_YuE,
                                  std::vector<int32_t>& GRA_Card_Liu,
                                  std::vector<int32_t>& GRA_Mach_Liu,
                                  std::vector<int32_t>& GRA_QuHao) {
    try {
        const TerminalCommand terminal =
            checkedCommand(*this, GRA_Port_Com, GRA_Address_Com, GRA_WaitTime_Com);
        // GRA_ZhiZheng must fit in one byte, or nothing is sent.
        const Bytes request{0x02, byteField(GRA_ZhiZheng)};
        return downloadRecords(terminal, kRecords, request,
                               {GRA_Num, GRA_SKY, GRA_Date, GRA_Card, GRA_Type, GRA_XF_Now,
                                GRA_XF_YuE, GRA_Card_Liu, GRA_Mach_Liu, GRA_QuHao});
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int32_t Brovo_OCX::Get_Record_ALL_Repeat(
    int16_t GRA_Port_Com, const std::string& GRA_Address_Com, int32_t GRA_WaitTime_Com,
    int32_t GRA_QiShi, int32_t& GRA_Num, std::vector<int32_t>& GRA_SKY,
    std::vector<std::string>& GRA_Date, std::vector<std::string>& GRA_Card,
    std::vector<int32_t>& GRA_Type, std::vector<int32_t>& GRA_XF_Now,
    std::vector<int32_t>& GRA_XF_YuE, std::vector<int32_t>& GRA_Card_Liu,
    std::vector<int32_t>& GRA_Mach_Liu, std::vector<int32_t>& GRA_QuHao) {
    try {
        const TerminalCommand terminal =
            checkedCommand(*this, GRA_Port_Com, GRA_Address_Com, GRA_WaitTime_Com);
        Bytes request{0x02};
        // GRA_QiShi goes out high byte first after 0x02 and is refused outside 0 to 65535.
        appendWordField(request, GRA_QiShi);
        return downloadRecords(terminal, kRecordsAgain, request,
                               {GRA_Num, GRA_SKY, GRA_Date, GRA_Card, GRA_Type, GRA_XF_Now,
                                GRA_XF_YuE, GRA_Card_Liu, GRA_Mach_Liu, GRA_QuHao});
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int32_t Brovo_OCX::Init_All(int16_t IA_Port_Com, const std::string& IA_Address_Com,
                            int32_t IA_WaitTime_Com) {
    try {
        // A single attempt through acknowledged, with kInitAllGuard as the only data byte.
        return checkedCommand(*this, IA_Port_Com, IA_Address_Com, IA_WaitTime_Com)
            .acknowledged(kReset, {kInitAllGuard});
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int16_t Brovo_OCX::Send_Para(
    int16_t SP_Port_Com, const std::string& SP_Address_Com, int32_t SP_WaitTime_Com,
    int16_t SP_Type, int16_t SP_Unit, int32_t SP_Max_Money, const std::string& SP_Zao_Time_B,
    const std::string& SP_Zao_Time_E, int32_t SP_Zao_Money, const std::string& SP_Zho_Time_B,
    const std::string& SP_Zho_Time_E, int32_t SP_Zho_Money, const std::string& SP_Wan_Time_B,
    const std::string& SP_Wan_Time_E, int32_t SP_Wan_Money, const std::string& SP_Ye_Time_B,
    const std::string& SP_Ye_Time_E, int32_t SP_Ye_Money, const std::string& SP_Xiao_Time_B,
    const std::string& SP_Xiao_Time_E, int32_t SP_Xiao_Money, int32_t SP_Jian_0, int32_t SP_Jian_1,
    int32_t SP_Jian_2, int32_t SP_Jian_3, int32_t SP_Jian_4, int32_t SP_Jian_5, int32_t SP_Jian_6,
    int32_t SP_Jian_7, int32_t SP_Jian_8, int32_t SP_Jian_9, int32_t /*SP_Chong_PW*/,
    const std::string& SP_Unit_PW, int32_t SP_SKY_Num, int32_t SP_SKY_DH_1,
    const std::string& SP_SKY_Card_1, int32_t SP_SKY_DH_2, const std::string& SP_SKY_Card_2,
    int32_t SP_SKY_DH_3, const std::string& SP_SKY_Card_3, int32_t SP_SKY_DH_4,
    const std::string& SP_SKY_Card_4, int32_t SP_SKY_DH_5, const std::string& SP_SKY_Card_5,
    int32_t SP_SKY_DH_6, const std::string& SP_SKY_Card_6, int32_t SP_SKY_DH_7,
    const std::string& SP_SKY_Card_7, int32_t SP_SKY_DH_8, const std::string& SP_SKY_Card_8,
    int32_t SP_SKY_DH_9, const std::string& SP_SKY_Card_9, int32_t SP_SKY_DH_10,
    const std::string& SP_SKY_Card_10, int32_t SP_IC_ShanQu) {
    try {
        const TerminalCommand terminal =
            checkedCommand(*this, SP_Port_Com, SP_Address_Com, SP_WaitTime_Com);
        Bytes block;
        // Layout: type, unit, max word, five 6-byte periods, ten words, three zero bytes, a 3-byte
        // password, the cashier count, ten 4-byte cashier entries and the sector byte. That totals
        // 1+1+2+30+20+3+3+1+40+1 = 102.
        block.reserve(102);
        block.push_back(byteField(SP_Type));
        block.push_back(byteField(SP_Unit));
        appendWordField(block, SP_Max_Money);
        const struct {
            const std::string& begin;
            const std::string& end;
            int32_t amount;
        } periods[] = {{SP_Zao_Time_B, SP_Zao_Time_E, SP_Zao_Money},
                       {SP_Zho_Time_B, SP_Zho_Time_E, SP_Zho_Money},
                       {SP_Wan_Time_B, SP_Wan_Time_E, SP_Wan_Money},
                       {SP_Ye_Time_B, SP_Ye_Time_E, SP_Ye_Money},
                       {SP_Xiao_Time_B, SP_Xiao_Time_E, SP_Xiao_Money}};
        // Each period adds its begin time, its end time and a word amount, 6 bytes in all. Any bad
        // time text refuses the whole block.
        for (const auto& period : periods) {
            appendTime(block, period.begin);
            appendTime(block, period.end);
            appendWordField(block, period.amount);
        }
        for (int32_t amount : {SP_Jian_0, SP_Jian_1, SP_Jian_2, SP_Jian_3, SP_Jian_4, SP_Jian_5,
                               SP_Jian_6, SP_Jian_7, SP_Jian_8, SP_Jian_9})
            appendWordField(block, amount);
        // Three zero bytes go between the amounts and the unit password. SP_Chong_PW contributes
        // nothing to the block.
        block.insert(block.end(), 3, 0x00);
        require(detail::isHexDigits(SP_Unit_PW, 6));
        // Six hex digits give three bytes, sent in text order, unlike card fields, which are
        // reversed.
        const Bytes unitPassword = *detail::parseHex(SP_Unit_PW);
        block.insert(block.end(), unitPassword.begin(), unitPassword.end());
        block.push_back(byteField(SP_SKY_Num));
        const struct {
            int32_t code;
            const std::string& card;
        } cashiers[] = {{SP_SKY_DH_1, SP_SKY_Card_1}, {SP_SKY_DH_2, SP_SKY_Card_2},
                        {SP_SKY_DH_3, SP_SKY_Card_3}, {SP_SKY_DH_4, SP_SKY_Card_4},
                        {SP_SKY_DH_5, SP_SKY_Card_5}, {SP_SKY_DH_6, SP_SKY_Card_6},
                        {SP_SKY_DH_7, SP_SKY_Card_7}, {SP_SKY_DH_8, SP_SKY_Card_8},
                        {SP_SKY_DH_9, SP_SKY_Card_9}, {SP_SKY_DH_10, SP_SKY_Card_10}};
        for (const auto& cashier : cashiers) {
            // Each cashier adds a code byte and three reversed card bytes. All ten card texts must
            // pass appendCardField's check whatever SP_SKY_Num says.
            block.push_back(byteField(cashier.code));
            appendCardField(block, cashier.card);
        }
        block.push_back(byteField(SP_IC_ShanQu));
        return static_cast<int16_t>(terminal.acknowledged(kSendParameters, block));
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int32_t Brovo_OCX::Read_Para(int16_t RP_Port_Com, const std::string& RP_Address_Com,
                             int32_t RP_WaitTime_Com, int32_t& RP_Lei_Xin) {
    try {
        const TerminalCommand terminal =
            checkedCommand(*this, RP_Port_Com, RP_Address_Com, RP_WaitTime_Com);
        std::string reply;
        // A single attempt. The reply must be at least four bytes long, and only byte 2 is
        // returned.
        const int16_t status = terminal.exchange(kReadParameters, {}, reply);
        if (status != 0)
            return failureCode(status);
        const Bytes parameters = *detail::parseHex(reply);
        if (parameters.size() < 4)
            return -3;
        RP_Lei_Xin = parameters[2];
        return 0;
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int32_t Brovo_OCX::Add_BlackList(int16_t AB_Port_Com, const std::string& AB_Address_Com,
                                 int32_t AB_WaitTime_Com, const std::string& AB_Card_Hao) {
    try {
        const TerminalCommand terminal =
            checkedCommand(*this, AB_Port_Com, AB_Address_Com, AB_WaitTime_Com);
        // Adding sends 0x01, three card bytes and 0x00, five bytes in all. Del_BlackList sends the
        // same without the leading 0x01.
        Bytes data{0x01};
        appendCardNumber(data, AB_Card_Hao);
        data.push_back(0x00);
        return terminal.acknowledged(kBlacklistAdd, data);
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int32_t Brovo_OCX::Del_BlackList(int16_t DB_Port_Com, const std::string& DB_Address_Com,
                                 int32_t DB_WaitTime_Com, const std::string& DB_Card_Hao) {
    try {
        const TerminalCommand terminal =
            checkedCommand(*this, DB_Port_Com, DB_Address_Com, DB_WaitTime_Com);
        Bytes data;
        appendCardNumber(data, DB_Card_Hao);
        data.push_back(0x00);
        return terminal.acknowledged(kBlacklistRemove, data);
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int16_t Brovo_OCX::Del_Xian(int16_t DX_Port_Com, const std::string& DX_Address_Com,
                            int32_t DX_WaitTime_Com) {
    try {
        return static_cast<int16_t>(
            checkedCommand(*this, DX_Port_Com, DX_Address_Com, DX_WaitTime_Com)
                .acknowledged(kLimitsClear, {}));
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int16_t Brovo_OCX::Send_Xian(int16_t SX_Port_Com, const std::string& SX_Address_Com,
                             int32_t SX_WaitTime_Com, uint8_t SX_CanDuan, uint8_t SX_Ci_1,
                             int32_t SX_Money_1, uint8_t SX_Ci_2, int32_t SX_Money_2,
                             uint8_t SX_Ci_3, int32_t SX_Money_3, uint8_t SX_Ci_4,
                             int32_t SX_Money_4, uint8_t SX_Ci_5, int32_t SX_Money_5,
                             uint8_t SX_Ci_6, int32_t SX_Money_6, uint8_t SX_Ci_7,
                             int32_t SX_Money_7, uint8_t SX_Ci_8, int32_t SX_Money_8,
                             uint8_t SX_Ci_9, int32_t SX_Money_9, uint8_t SX_Ci_10,
                             int32_t SX_Money_10) {
    try {
        const TerminalCommand terminal =
            checkedCommand(*this, SX_Port_Com, SX_Address_Com, SX_WaitTime_Com);
        // The block is 0x01, the period, then 0x0A for ten entries, each a count byte and a word
        // amount: 3 + 30 = 33 bytes.
        Bytes limits{0x01, SX_CanDuan, 0x0A};
        const std::pair<uint8_t, int32_t> entries[] = {
            {SX_Ci_1, SX_Money_1},  {SX_Ci_2, SX_Money_2}, {SX_Ci_3, SX_Money_3},
            {SX_Ci_4, SX_Money_4},  {SX_Ci_5, SX_Money_5}, {SX_Ci_6, SX_Money_6},
            {SX_Ci_7, SX_Money_7},  {SX_Ci_8, SX_Money_8}, {SX_Ci_9, SX_Money_9},
            {SX_Ci_10, SX_Money_10}};
        for (const auto& [count, amount] : entries) {
            limits.push_back(count);
            appendWordField(limits, amount);
        }
        // A block of the same length and header, but with period 0 and all entries zero, is
        // acknowledged first. The real limits go out only when that first step returns 0.
        Bytes empty{0x01, 0x00, 0x0A};
        empty.resize(limits.size(), 0x00);

        const int32_t first = terminal.acknowledged(kLimits, empty);
        if (first != 0)
            return static_cast<int16_t>(first);
        return static_cast<int16_t>(terminal.acknowledged(kLimits, limits));
    } catch (...) {
        return kTerminalUnexpected;
    }
}

int32_t Brovo_OCX::Send_BuTie(int16_t SB_Port_Com, const std::string& SB_Address_Com,
                              int32_t SB_WaitTime_Com, const std::string& SB_Card,
                              uint8_t SB_CardType, int32_t SB_Card_YuE, uint8_t SB_Month) {
    try {
        // The saturating add avoids signed overflow, so a wait near INT32_MAX stays at INT32_MAX
        // instead of wrapping negative.
        const int32_t wait = SB_WaitTime_Com > INT32_MAX - kSubsidyExtraWaitMs
                                 ? INT32_MAX
                                 : SB_WaitTime_Com + kSubsidyExtraWaitMs;
        const TerminalCommand terminal = checkedCommand(*this, SB_Port_Com, SB_Address_Com, wait);
        // The data is 0x01, 0x07, three reversed card bytes, 0x00, the card type, the balance word
        // and the month, 10 bytes in all.
        Bytes data{0x01, 0x07};
        appendCardNumber(data, SB_Card);
        data.push_back(0x00);
        data.push_back(SB_CardType);
        appendWordField(data, SB_Card_YuE);
        data.push_back(SB_Month);
        return terminal.acknowledged(kSubsidy, data);
    } catch (...) {
        return kTerminalUnexpected;
    }
}

} // namespace brovo
