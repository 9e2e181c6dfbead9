// The consumption-terminal methods against terminals sharing a simulated line: commands and
// their data byte for byte, replies, retries and the mapping of every outcome.
#include "TestSupport.h"
#include "brovo/brovo_c.h"
#include "sim/TerminalSim.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace brovo {
namespace {

using sim::Bytes;
using sim::bytesOf;
using sim::Fault;
using sim::hexOf;
using sim::TerminalSim;

// An arbitrary port number. SetUp maps it to the simulator's pty with setPortPath.
constexpr int16_t kPort = 4;
// Passed as the wait of every call. The tests expect it as the first entry the test clock records
// in sleeps().
constexpr int32_t kWait = 40;
const std::string kAddress = "0A1B2C";
// Differs from kAddress only in its last byte. The simulator answers as this address when a reply
// should come from the wrong terminal.
const std::string kNeighbour = "0A1B2D";

class TerminalMethods : public ::testing::Test {
protected:
    // The same test clock goes to the simulator and to the control, so the waits the control makes
    // show up in clock->sleeps().
    void SetUp() override {
        clock->attach(terminals);
        control.setClock(clock);
        control.setPortPath(kPort, terminals.path());
    }
    // Every test must leave the port closed again, whatever its outcome.
    void TearDown() override { EXPECT_TRUE(test::portClosed(terminals.path())); }

    // The commands and data sent, as "CC:data".
    std::vector<std::string> sent() const {
        // Also checks that every decoded request went to kAddress; a request to any other terminal
        // fails the test.
        std::vector<std::string> out;
        for (const auto& r : terminals.decodedRequests()) {
            EXPECT_EQ(r.address, kAddress);
            out.push_back(hexOf({r.command}) + ":" + hexOf(r.data));
        }
        return out;
    }
    void nothingSent() {
        // Both the simulator and the clock must stay empty: a refused argument has to be caught
        // before any exchange and before any wait.
        terminals.settle();
        EXPECT_TRUE(terminals.requests().empty());
        EXPECT_TRUE(clock->sleeps().empty());
    }

    // Three terminals share the line, so a reply can come from the wrong one, and tests can check
    // that only the addressed one changes.
    TerminalSim terminals{{kAddress, kNeighbour, "112233"}};
    std::shared_ptr<test::TestClock> clock = std::make_shared<test::TestClock>();
    Brovo_OCX control;
};

// ---- parameters ------------------------------------------------------------------------------

struct ParaArgs {
    std::string address = kAddress;
    int16_t type = 1;
    int16_t unit = 2;
    int32_t maxMoney = 5000;
    // Five periods, each a start and an end as hhmm text plus an amount. The 0x8000 in money[4]
    // still fits two bytes.
    std::string times[5][2] = {
        {"0630", "0830"}, {"1100", "1330"}, {"1700", "1900"}, {"2100", "2300"}, {"0000", "0200"}};
    int32_t money[5] = {300, 1500, 1200, 800, 0x8000};
    int32_t keys[10] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    int32_t rechargePassword = 999999;
    std::string unitPassword = "a1b2c3";
    int32_t cashiers = 2;
    // Only the first two cashier codes are set; the rest are 0, and their cards are the field
    // 000000.
    int32_t codes[10] = {1, 2};
    std::string cards[10] = {"1A2B3C4D", "aabbcc", "000000", "000000", "000000",
                             "000000",   "000000", "000000", "000000", "000000"};
    int32_t sector = 5;
};

// Spreads ParaArgs over Send_Para's argument list in the order it takes them. Each period goes as
// start, end and amount, then the ten key amounts, then code and card for each cashier.
int16_t sendPara(Brovo_OCX& c, const ParaArgs& a) {
    return c.Send_Para(
        kPort, a.address, kWait, a.type, a.unit, a.maxMoney, a.times[0][0], a.times[0][1],
        a.money[0], a.times[1][0], a.times[1][1], a.money[1], a.times[2][0], a.times[2][1],
        a.money[2], a.times[3][0], a.times[3][1], a.money[3], a.times[4][0], a.times[4][1],
        a.money[4], a.keys[0], a.keys[1], a.keys[2], a.keys[3], a.keys[4], a.keys[5], a.keys[6],
        a.keys[7], a.keys[8], a.keys[9], a.rechargePassword, a.unitPassword, a.cashiers, a.codes[0],
        a.cards[0], a.codes[1], a.cards[1], a.codes[2], a.cards[2], a.codes[3], a.cards[3],
        a.codes[4], a.cards[4], a.codes[5], a.cards[5], a.codes[6], a.cards[6], a.codes[7],
        a.cards[7], a.codes[8], a.cards[8], a.codes[9], a.cards[9], a.sector);
}

// The block of the default ParaArgs.
const std::string kParameterBlock =
    "0102"
    "1388"
    "30063008012C"
    "0011301305DC"
    "0017001904B0"
    "002100230320"
    "000000028000"
    "006400C8012C019001F4025802BC0320038403E8"
    "000000"
    "A1B2C3"
    "02"
    "014D3C2B"
    "02CCBBAA"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "05";

// 204 hexadecimal digits are 102 bytes. They hold type and unit, the maximum, five periods of six
// bytes, ten two-byte key amounts, three bytes, the unit password, the cashier count, ten
// four-byte cashier entries and the sector. Amounts go high byte first (5000 = 13 88), times
// minute first (0630 = 30 06) and card fields low byte first (1A2B3C4D gives 4D 3C 2B). One
// exchange means one sleep of kWait.
TEST_F(TerminalMethods, SendParaSendsTheWhole102ByteBlock) {
    ASSERT_EQ(kParameterBlock.size(), 204u);
    EXPECT_EQ(sendPara(control, ParaArgs{}), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"90:" + kParameterBlock});
    EXPECT_EQ(hexOf(terminals.terminal(kAddress).parameters), kParameterBlock);
    EXPECT_EQ(clock->sleeps(), std::vector<int32_t>{kWait});
}

// Cashier 3's entry starts at byte 61 + 2 × 4 = 69. It holds code 03, then the digits 2B3C4D low
// byte first.
TEST_F(TerminalMethods, SendParaTakesTheLastSixDigitsOfACashiersCard) {
    ParaArgs a;
    a.cards[2] = "FF001A2B3C4D"; // longer: only its last six digits count
    a.codes[2] = 3;
    EXPECT_EQ(sendPara(control, a), 0);
    EXPECT_EQ(hexOf(terminals.terminal(kAddress).parameters).substr(2 * 69, 8), "034D3C2B");
}

// Period 1 starts at byte 4, and period 5 ends at byte 28 + 2 = 30. 0730 becomes 30 07 and 2359
// becomes 59 23.
TEST_F(TerminalMethods, ATimeTextGoesMinuteFirst) {
    ParaArgs a;
    a.times[0][0] = "0730";
    a.times[4][1] = "2359";
    EXPECT_EQ(sendPara(control, a), 0);
    const std::string block = hexOf(terminals.terminal(kAddress).parameters);
    EXPECT_EQ(block.substr(2 * 4, 4), "3007");
    EXPECT_EQ(block.substr(2 * 30, 4), "5923");
}

struct RefusedPara {
    const char* name;
    std::function<void(ParaArgs&)> change;
};

class SendParaRefuses : public TerminalMethods,
                        public ::testing::WithParamInterface<RefusedPara> {};

// Each case breaks one field of an otherwise good ParaArgs. The control answers -10 and neither
// exchanges anything nor waits.
TEST_P(SendParaRefuses, AValueThatDoesNotFitItsField) {
    ParaArgs a;
    GetParam().change(a);
    EXPECT_EQ(sendPara(control, a), -10);
    nothingSent();
}

// The limits shown are these: one-byte fields up to 255, amounts up to 65535, and times of exactly
// four decimal digits. The unit password and the address need exactly six hexadecimal digits, and
// a cashier card needs at least six.
INSTANTIATE_TEST_SUITE_P(
    Values, SendParaRefuses,
    ::testing::Values(
        RefusedPara{"TypeAbove255", [](ParaArgs& a) { a.type = 256; }},
        RefusedPara{"NegativeUnit", [](ParaArgs& a) { a.unit = -1; }},
        RefusedPara{"MaximumAbove65535", [](ParaArgs& a) { a.maxMoney = 65536; }},
        RefusedPara{"PeriodAmountAbove65535", [](ParaArgs& a) { a.money[3] = 70000; }},
        RefusedPara{"NegativeKeyAmount", [](ParaArgs& a) { a.keys[9] = -1; }},
        RefusedPara{"TimeOfThreeDigits", [](ParaArgs& a) { a.times[0][0] = "730"; }},
        RefusedPara{"TimeWithAColon", [](ParaArgs& a) { a.times[1][1] = "7:30"; }},
        RefusedPara{"TimeWithALetter", [](ParaArgs& a) { a.times[2][0] = "0A30"; }},
        RefusedPara{"ShortUnitPassword", [](ParaArgs& a) { a.unitPassword = "A1B2C"; }},
        RefusedPara{"UnitPasswordNotHex", [](ParaArgs& a) { a.unitPassword = "A1B2CG"; }},
        RefusedPara{"CashierCountAbove255", [](ParaArgs& a) { a.cashiers = 256; }},
        RefusedPara{"CashierCodeAbove255", [](ParaArgs& a) { a.codes[4] = 300; }},
        RefusedPara{"ShortCashierCard", [](ParaArgs& a) { a.cards[9] = "12345"; }},
        RefusedPara{"EmptyCashierCard", [](ParaArgs& a) { a.cards[5] = ""; }},
        RefusedPara{"SectorAbove255", [](ParaArgs& a) { a.sector = 256; }},
        RefusedPara{"ShortAddress", [](ParaArgs& a) { a.address = "0A1B2"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The block carries the password bytes A1 B2 C3. Neither the spaced nor the packed spelling may
// appear in any trace line, while at least one line must be written.
TEST_F(TerminalMethods, TheUnitPasswordNeverReachesTheTrace) {
    std::vector<std::string> lines;
    control.setTrace([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(sendPara(control, ParaArgs{}), 0);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("A1 B2 C3"), std::string::npos) << line;
        EXPECT_EQ(line.find("A1B2C3"), std::string::npos) << line;
    }
}

// The default read-back is 00, parameters[0], parameterKind, parameters[1], so kind comes out as
// parameterKind. A scripted three-byte reply makes the call fail with -3 and leaves kind at its
// mark.
TEST_F(TerminalMethods, ReadParaGivesByte2OfTheReply) {
    terminals.editTerminal(kAddress, [](auto& t) { t.parameterKind = 0x07; });
    int32_t kind = -5;
    EXPECT_EQ(control.Read_Para(kPort, kAddress, kWait, kind), 0);
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(sent(), std::vector<std::string>{"95:"});

    terminals.setReplyData(0x95, bytesOf("00 01 09"));
    kind = -5;
    EXPECT_EQ(control.Read_Para(kPort, kAddress, kWait, kind), -3);
    EXPECT_EQ(kind, -5);
}

// ---- acknowledged commands -------------------------------------------------------------------

struct AckCase {
    const char* name;
    std::function<int32_t(Brovo_OCX&)> call;
    std::string request; // "CC:data"
    int32_t wait;
};

// Each case gives its expected request as "CC:data". A card number goes as its last six digits,
// low byte first, plus a 00 byte, upper or lower case alike: 1a2b3c4d gives 4D3C2B00. Send_BuTie
// packs 01 07, the card, 3 as 03, 0x8123 as 81 23 and 6 as 06, and waits 100 longer than the
// others.
const AckCase kAckCases[] = {
    {"Add_BlackList",
     [](Brovo_OCX& c) { return c.Add_BlackList(kPort, kAddress, kWait, "1a2b3c4d"); },
     "9C:014D3C2B00", kWait},
    {"Del_BlackList",
     [](Brovo_OCX& c) { return c.Del_BlackList(kPort, kAddress, kWait, "1A2B3C4D"); },
     "9D:4D3C2B00", kWait},
    {"Init_All", [](Brovo_OCX& c) { return c.Init_All(kPort, kAddress, kWait); },
     "3F:" + hexOf({kInitAllGuard}), kWait},
    {"Del_Xian", [](Brovo_OCX& c) { return int32_t(c.Del_Xian(kPort, kAddress, kWait)); },
     "A4:", kWait},
    {"Send_BuTie",
     [](Brovo_OCX& c) { return c.Send_BuTie(kPort, kAddress, kWait, "1A2B3C4D", 3, 0x8123, 6); },
     "9B:01074D3C2B0003812306", kWait + 100},
    {"Send_Para", [](Brovo_OCX& c) { return int32_t(sendPara(c, ParaArgs{})); },
     "90:" + kParameterBlock, kWait},
};

class AcknowledgedCommand : public TerminalMethods,
                            public ::testing::WithParamInterface<AckCase> {};

// One request and one sleep: an acknowledged command is sent once and waited for once.
TEST_P(AcknowledgedCommand, SendsItsDataOnceAndSucceedsOnTheAcknowledgement) {
    EXPECT_EQ(GetParam().call(control), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{GetParam().request});
    EXPECT_EQ(clock->sleeps(), std::vector<int32_t>{GetParam().wait});
}

TEST_P(AcknowledgedCommand, AnyOtherReplyIsMinus3) {
    // The command byte is the two digits before the colon. A single 00 reply counts as a refusal,
    // and the command is not sent again.
    const uint8_t command = bytesOf(GetParam().request.substr(0, 2))[0];
    terminals.setReplyData(command, bytesOf("00"));
    EXPECT_EQ(GetParam().call(control), -3);
    EXPECT_EQ(sent().size(), 1u);
}

struct Outcome {
    const char* name;
    std::function<void(TerminalSim&, Brovo_OCX&)> arrange;
    int32_t code;
    std::size_t requests;
};

// Each outcome comes with its code and the number of requests it causes. Silence gives -1 and a
// bad checksum -3. A reply from the neighbour gives -1, like silence. A path with no device gives
// -2 with nothing sent.
const Outcome kOutcomes[] = {
    {"Silent", [](TerminalSim& t, Brovo_OCX&) { t.injectFault(Fault::Silent, -1); }, -1, 1},
    {"ChecksumError", [](TerminalSim& t, Brovo_OCX&) { t.injectFault(Fault::BadChecksum, -1); }, -3,
     1},
    {"AnotherTerminalAnswers", [](TerminalSim& t, Brovo_OCX&) { t.answerNextFrom(kNeighbour); }, -1,
     1},
    {"NoSuchPort", [](TerminalSim&, Brovo_OCX& c) { c.setPortPath(kPort, "/nonexistent/tty"); }, -2,
     0},
};

class CommandOutcome : public TerminalMethods,
                       public ::testing::WithParamInterface<std::tuple<AckCase, Outcome>> {};

// Six commands times four outcomes. The request count shows that none of these commands repeats an
// exchange.
TEST_P(CommandOutcome, MapsTheExchangeStatusWithoutRetrying) {
    const auto& [command, outcome] = GetParam();
    outcome.arrange(terminals, control);
    EXPECT_EQ(command.call(control), outcome.code);
    terminals.settle();
    EXPECT_EQ(terminals.requests().size(), outcome.requests);
}

INSTANTIATE_TEST_SUITE_P(Commands, AcknowledgedCommand, ::testing::ValuesIn(kAckCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Commands, CommandOutcome,
                         ::testing::Combine(::testing::ValuesIn(kAckCases),
                                            ::testing::ValuesIn(kOutcomes)),
                         [](const auto& info) {
                             // Test names join the command and the outcome, as in Init_All_Silent.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST_F(TerminalMethods, APortThatAnotherProgramHoldsGivesMinus99) {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. LOCK_NB makes the
    // assertion fail rather than block if the lock cannot be had. While this descriptor holds the
    // exclusive lock, the control answers -99, and Get_Time gives that code as text.
    const int holder = ::open(terminals.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(control.Init_All(kPort, kAddress, kWait), -99);
    EXPECT_EQ(control.Get_Time(kPort, kAddress, kWait), "-99");
    ::close(holder);
}

TEST_F(TerminalMethods, OnlyTheAddressedTerminalIsChanged) {
    // Only the neighbour's blacklist gets the card field 4D3C2B; the terminal at kAddress is left
    // as it was.
    EXPECT_EQ(control.Add_BlackList(kPort, kNeighbour, kWait, "1A2B3C4D"), 0);
    EXPECT_EQ(terminals.terminal(kNeighbour).blacklist, std::set<std::string>{"4D3C2B"});
    EXPECT_TRUE(terminals.terminal(kAddress).blacklist.empty());
    EXPECT_EQ(control.Del_BlackList(kPort, kNeighbour, kWait, "1A2B3C4D"), 0);
    EXPECT_TRUE(terminals.terminal(kNeighbour).blacklist.empty());
    // Nobody at this address: no answer.
    EXPECT_EQ(control.Add_BlackList(kPort, "0A1B2E", kWait, "1A2B3C4D"), -1);
}

TEST_F(TerminalMethods, InitAllResetsTheTerminal) {
    // The blacklist entry is there to show that the reset empties it, while the simulator keeps
    // counting resets.
    control.Add_BlackList(kPort, kAddress, kWait, "1A2B3C4D");
    EXPECT_EQ(control.Init_All(kPort, kAddress, kWait), 0);
    EXPECT_EQ(terminals.terminal(kAddress).resets, 1);
    EXPECT_TRUE(terminals.terminal(kAddress).blacklist.empty());
}

struct CardTextCase {
    const char* name;
    std::string card;
};

class CardNumberRefused : public TerminalMethods,
                          public ::testing::WithParamInterface<CardTextCase> {};

// Each of the three methods refuses these card texts with -10 before anything is sent or waited
// for. Of the shown lengths, only eight hexadecimal digits pass elsewhere.
TEST_P(CardNumberRefused, BeforeAnythingIsSent) {
    const std::string& card = GetParam().card;
    EXPECT_EQ(control.Add_BlackList(kPort, kAddress, kWait, card), -10);
    EXPECT_EQ(control.Del_BlackList(kPort, kAddress, kWait, card), -10);
    EXPECT_EQ(control.Send_BuTie(kPort, kAddress, kWait, card, 1, 100, 1), -10);
    nothingSent();
}

INSTANTIATE_TEST_SUITE_P(Cards, CardNumberRefused,
                         ::testing::Values(CardTextCase{"Empty", ""},
                                           CardTextCase{"SixDigits", "2B3C4D"},
                                           CardTextCase{"SevenDigits", "A2B3C4D"},
                                           CardTextCase{"NineDigits", "11A2B3C4D"},
                                           CardTextCase{"NotHex", "1A2B3C4G"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalMethods, SubsidyAmountMustFitTwoBytes) {
    // 65536 and -1 do not fit the two-byte amount, and a five-digit address is refused the same
    // way. The largest values still fit: 255 as FF, 65535 as FF FF and 12 as 0C.
    EXPECT_EQ(control.Send_BuTie(kPort, kAddress, kWait, "1A2B3C4D", 1, 65536, 1), -10);
    EXPECT_EQ(control.Send_BuTie(kPort, kAddress, kWait, "1A2B3C4D", 1, -1, 1), -10);
    EXPECT_EQ(control.Add_BlackList(kPort, "0A1B2", kWait, "1A2B3C4D"), -10);
    nothingSent();
    EXPECT_EQ(control.Send_BuTie(kPort, kAddress, kWait, "1A2B3C4D", 255, 65535, 12), 0);
    EXPECT_EQ(hexOf(terminals.terminal(kAddress).subsidies.at(0)), "01074D3C2B00FFFFFF0C");
}

// ---- spending limits ---------------------------------------------------------------------------

const std::string kEmptyLimits =
    "01000A000000000000000000000000000000000000000000000000000000000000";

// The argument 3 is followed by ten pairs of index and amount; lastAmount is the amount of pair
// 10.
int16_t sendLimits(Brovo_OCX& c, int32_t lastAmount = 0xFFFF) {
    return c.Send_Xian(kPort, kAddress, kWait, 3, 1, 100, 2, 200, 3, 300, 4, 400, 5, 500, 6, 600, 7,
                       700, 8, 800, 9, 900, 10, lastAmount);
}

// The limits block is 01, the 3 given, 0A, then each index with its amount high byte first, as 07
// 02 BC for 700 and 0A FF FF for 0xFFFF. The empty block has 00 in place of the 3 and zero in
// every byte after 0A.
const std::string kLimits = "01030A"
                            "010064"
                            "0200C8"
                            "03012C"
                            "040190"
                            "0501F4"
                            "060258"
                            "0702BC"
                            "080320"
                            "090384"
                            "0AFFFF";

// Two A5 exchanges, the empty block first. The terminal keeps both blocks until the A4 of Del_Xian
// clears them.
TEST_F(TerminalMethods, SendXianSendsTheEmptyBlockThenTheLimits) {
    EXPECT_EQ(sendLimits(control), 0);
    EXPECT_EQ(sent(), (std::vector<std::string>{"A5:" + kEmptyLimits, "A5:" + kLimits}));
    EXPECT_EQ(terminals.terminal(kAddress).limits.size(), 2u);
    EXPECT_EQ(control.Del_Xian(kPort, kAddress, kWait), 0);
    EXPECT_TRUE(terminals.terminal(kAddress).limits.empty());
}

TEST_F(TerminalMethods, SendXianStopsAtItsFirstBlock) {
    // A refused or unanswered first block ends the call, so the limits block is never sent.
    terminals.refuseNextLimitsBlock();
    EXPECT_EQ(sendLimits(control), -3);
    EXPECT_EQ(sent(), std::vector<std::string>{"A5:" + kEmptyLimits});

    terminals.clearRequests();
    terminals.injectFault(Fault::Silent);
    EXPECT_EQ(sendLimits(control), -1);
    EXPECT_EQ(sent(), std::vector<std::string>{"A5:" + kEmptyLimits});
}

TEST_F(TerminalMethods, SendXianReportsARefusedSecondBlock) {
    // Skipping one block makes the simulator refuse the second. Both are sent, and the call still
    // fails with -3.
    terminals.refuseNextLimitsBlock(1);
    EXPECT_EQ(sendLimits(control), -3);
    EXPECT_EQ(sent(), (std::vector<std::string>{"A5:" + kEmptyLimits, "A5:" + kLimits}));
}

TEST_F(TerminalMethods, SendXianRefusesAnAmountAbove65535) {
    // 65536 does not fit the two-byte amount of pair 10.
    EXPECT_EQ(sendLimits(control, 65536), -10);
    nothingSent();
}

// ---- clock -------------------------------------------------------------------------------------

struct ClockCase {
    const char* name;
    LocalTime now;
    std::string block;
};

class SendTime : public TerminalMethods, public ::testing::WithParamInterface<ClockCase> {};

// The block is second, minute, hour, day, month, two-digit year and weekday, each written as its
// decimal digits in one byte (14 o'clock is 0x14). The cases run the weekday from 01 for Monday to
// 07 for Sunday. Sunday 2024-03-10 14:05:09 gives 09 05 14 10 03 24 07.
TEST_P(SendTime, SendsTheWorkstationClockAsDecimalDigitBytes) {
    clock->setNow(GetParam().now);
    EXPECT_EQ(control.Send_Time(kPort, kAddress, kWait), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"35:" + GetParam().block});
    EXPECT_EQ(hexOf(terminals.terminal(kAddress).clock), GetParam().block);
}

INSTANTIATE_TEST_SUITE_P(
    Days, SendTime,
    ::testing::Values(ClockCase{"Sunday", {2024, 3, 10, 14, 5, 9}, "09051410032407"},
                      ClockCase{"Monday", {2024, 3, 11, 0, 0, 0}, "00000011032401"},
                      ClockCase{"SaturdayOfYear2000", {2000, 1, 1, 23, 59, 58}, "58592301010006"},
                      ClockCase{"NewYearsEveSunday", {2023, 12, 31, 12, 30, 45}, "45301231122307"},
                      ClockCase{"LeapDayThursday", {2024, 2, 29, 8, 7, 6}, "06070829022404"}),
    [](const auto& info) { return std::string(info.param.name); });

// One silent try is followed by a 500 ms wait and one more try, which succeeds. With two silent
// tries, the call gives -1 after the same three sleeps, so there is no third try.
TEST_F(TerminalMethods, SendTimeTriesOnceMoreAfter500Ms) {
    terminals.injectFault(Fault::Silent, 1);
    EXPECT_EQ(control.Send_Time(kPort, kAddress, kWait), 0);
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(clock->sleeps(), (std::vector<int32_t>{kWait, 500, kWait}));

    terminals.clearRequests();
    clock->clearSleeps();
    terminals.injectFault(Fault::Silent, 2);
    EXPECT_EQ(control.Send_Time(kPort, kAddress, kWait), -1);
    EXPECT_EQ(clock->sleeps(), (std::vector<int32_t>{kWait, 500, kWait}));
}

TEST_F(TerminalMethods, SendTimeDoesNotRepeatARefusal) {
    // A 00 reply is a refusal: -3 and no second try, unlike silence.
    terminals.setReplyData(0x35, bytesOf("00"));
    EXPECT_EQ(control.Send_Time(kPort, kAddress, kWait), -3);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(TerminalMethods, SendTimeRefusesAClockThatCannotBe) {
    // Month 13 is refused before anything is sent.
    clock->setNow({2024, 13, 1, 0, 0, 0});
    EXPECT_EQ(control.Send_Time(kPort, kAddress, kWait), -10);
    nothingSent();
}

TEST_F(TerminalMethods, GetTimeReadsTheTerminalsClock) {
    // The bytes 05 04 03 02 01 24 03 read as second 5, minute 4, hour 3, day 2, month 1 and year
    // 24. The weekday byte does not show in the text.
    terminals.editTerminal(kAddress, [](auto& t) { t.clock = bytesOf("05 04 03 02 01 24 03"); });
    EXPECT_EQ(control.Get_Time(kPort, kAddress, kWait), "2024-01-02 03:04:05");
    EXPECT_EQ(sent(), std::vector<std::string>{"37:"});
    EXPECT_EQ(clock->sleeps(), std::vector<int32_t>{kWait});
}

struct GetTimeCase {
    const char* name;
    std::function<void(TerminalSim&)> arrange;
    std::string result;
    std::vector<int32_t> sleeps;
};

class GetTimeOutcome : public TerminalMethods, public ::testing::WithParamInterface<GetTimeCase> {};

// Get_Time returns its failure codes as text. The cases show which failures it retries after 500
// ms: silence, a bad checksum and a reply from the wrong terminal, but not a short reply. The
// simulator's default clock reads 2024-01-01 08:00:00.
TEST_P(GetTimeOutcome, GivesTheTimeOrItsCodeAsText) {
    GetParam().arrange(terminals);
    EXPECT_EQ(control.Get_Time(kPort, kAddress, kWait), GetParam().result);
    EXPECT_EQ(clock->sleeps(), GetParam().sleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, GetTimeOutcome,
    ::testing::Values(
        GetTimeCase{"ShortReply", [](TerminalSim& t) { t.shortenNextClockReply(); }, "-3", {kWait}},
        GetTimeCase{"SilentTwice",
                    [](TerminalSim& t) { t.injectFault(Fault::Silent, 2); },
                    "-1",
                    {kWait, 500, kWait}},
        GetTimeCase{"SilentOnTheFirstTry",
                    [](TerminalSim& t) { t.injectFault(Fault::Silent, 1); },
                    "2024-01-01 08:00:00",
                    {kWait, 500, kWait}},
        GetTimeCase{"ChecksumErrorTwice",
                    [](TerminalSim& t) { t.injectFault(Fault::BadChecksum, 2); },
                    "-3",
                    {kWait, 500, kWait}},
        GetTimeCase{"AnotherTerminalAnswersFirst",
                    [](TerminalSim& t) { t.answerNextFrom(kNeighbour); },
                    "2024-01-01 08:00:00",
                    {kWait, 500, kWait}}),
    [](const auto& info) { return std::string(info.param.name); });

// A five-digit address and one with a non-hex digit are refused before anything is sent.
TEST_F(TerminalMethods, GetTimeRefusesABadAddress) {
    EXPECT_EQ(control.Get_Time(kPort, "0A1B2", kWait), "-10");
    EXPECT_EQ(control.Send_Time(kPort, "0A1B2X", kWait), -10);
    nothingSent();
}

// ---- records -----------------------------------------------------------------------------------

TEST_F(TerminalMethods, GetRecordSumGivesCountFirstLastAndCapacity) {
    // 30 records from serial 0x8100 give 30, 0x8100, 0x8100 + 29 = 0x811D and the capacity 2000.
    // The request data is the single byte 02.
    terminals.editTerminal(kAddress, [](auto& t) {
        t.records.assign(30, TerminalSim::record(1, "000000010124", "000000", 1, 1, 1, 1));
        t.firstSerial = 0x8100;
    });
    int32_t sum = -5, first = -5, last = -5, max = -5;
    EXPECT_EQ(control.Get_Record_Sum(kPort, kAddress, kWait, sum, first, last, max), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"96:02"});
    EXPECT_EQ(sum, 30);
    EXPECT_EQ(first, 0x8100);
    EXPECT_EQ(last, 0x8100 + 29);
    EXPECT_EQ(max, TerminalSim::kRecordCapacity);
}

TEST_F(TerminalMethods, GetRecordSumWithAShortReplyLeavesItsOutputs) {
    // A reply one byte short gives -3 without a retry, and the four outputs keep their marks. A
    // single silence is retried after 500 ms and then succeeds.
    terminals.shortenNextSumReply();
    int32_t sum = -5, first = -5, last = -5, max = -5;
    EXPECT_EQ(control.Get_Record_Sum(kPort, kAddress, kWait, sum, first, last, max), -3);
    EXPECT_EQ(std::vector<int32_t>({sum, first, last, max}), std::vector<int32_t>(4, -5));
    EXPECT_EQ(sent().size(), 1u);

    terminals.injectFault(Fault::Silent, 1);
    clock->clearSleeps();
    EXPECT_EQ(control.Get_Record_Sum(kPort, kAddress, kWait, sum, first, last, max), 0);
    EXPECT_EQ(clock->sleeps(), (std::vector<int32_t>{kWait, 500, kWait}));
}

// The host's nine arrays, filled with marks that show what the control wrote.
struct Records {
    // Each array starts with kRecordCells cells of -5 or "mark", so any cell the control writes or
    // clears can be told from one it left alone.
    explicit Records(std::size_t cells = kRecordCells)
        : sky(cells, -5), type(cells, -5), now(cells, -5), balance(cells, -5),
          cardSerial(cells, -5), terminalSerial(cells, -5), sector(cells, -5), date(cells, "mark"),
          card(cells, "mark") {}

    // The pointer goes out after 02 in the 97 request, as 97:0209 for 9.
    int32_t download(Brovo_OCX& c, int32_t pointer = 0) {
        return c.Get_Record_ALL(kPort, kAddress, kWait, pointer, num, sky, date, card, type, now,
                                balance, cardSerial, terminalSerial, sector);
    }
    int32_t downloadFrom(Brovo_OCX& c, int32_t serial) {
        return c.Get_Record_ALL_Repeat(kPort, kAddress, kWait, serial, num, sky, date, card, type,
                                       now, balance, cardSerial, terminalSerial, sector);
    }
    // Checks only num, sky and date.
    bool untouched() const {
        return num == -5 && sky == std::vector<int32_t>(sky.size(), -5) &&
               date == std::vector<std::string>(date.size(), "mark");
    }
    // A cleared cell holds 0 in every number and an empty date and card.
    bool cleared(std::size_t cell) const {
        return sky[cell] == 0 && type[cell] == 0 && now[cell] == 0 && balance[cell] == 0 &&
               cardSerial[cell] == 0 && terminalSerial[cell] == 0 && sector[cell] == 0 &&
               date[cell].empty() && card[cell].empty();
    }

    int32_t num = -5;
    std::vector<int32_t> sky, type, now, balance, cardSerial, terminalSerial, sector;
    std::vector<std::string> date, card;
};

Bytes firstRecord() {
    // Cashier 7, time 05 04 03 02 01 24 and card field 4D3C2B. Then type 2, amount 0x8000 and
    // balance 0xFFFF. The last word, 0x0C05 = 3 × 1024 + 5, reads back as sector 3 and card serial
    // 5.
    return TerminalSim::record(7, "050403020124", "4D3C2B", 2, 0x8000, 0xFFFF, 0x0C05);
}

// Record i, from 2 on, has cashier i, time 2023-12-31 23:59:59, card field 010203, type 1, amount
// i and balance 500. Its last word is 1024 + i, which reads back as sector 1 and card serial i.
// firstSerial is the terminal serial of the first record.
void storeRecords(TerminalSim& terminals, int count, int firstSerial) {
    terminals.editTerminal(kAddress, [&](auto& t) {
        t.firstSerial = firstSerial;
        t.records.push_back(firstRecord());
        for (int i = 2; i <= count; ++i)
            t.records.push_back(TerminalSim::record(static_cast<uint8_t>(i), "595923311223",
                                                    "010203", 1, static_cast<uint16_t>(i), 500,
                                                    static_cast<uint16_t>(1024 + i)));
    });
}

// Cell 0 is cleared, and the records go to cells 1 to 14 with terminal serials 300 to 313. The
// next download brings 314 to 319 and clears the later cells. Card fields read back with their
// bytes reversed: 4D3C2B gives 2B3C4D.
TEST_F(TerminalMethods, ADownloadOf14RecordsFillsCells1To14) {
    storeRecords(terminals, 20, 300);
    Records r;
    EXPECT_EQ(r.download(control, 9), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"97:0209"});
    EXPECT_EQ(r.num, 14);
    EXPECT_TRUE(r.cleared(0));
    // Record 1: every field.
    EXPECT_EQ(r.sky[1], 7);
    EXPECT_EQ(r.date[1], "2024-01-02 03:04:05");
    EXPECT_EQ(r.card[1], "2B3C4D");
    EXPECT_EQ(r.type[1], 2);
    EXPECT_EQ(r.now[1], 0x8000);
    EXPECT_EQ(r.balance[1], 65535);
    EXPECT_EQ(r.sector[1], 3);
    EXPECT_EQ(r.cardSerial[1], 5);
    EXPECT_EQ(r.terminalSerial[1], 300);
    // The last cell: the terminal's serial counts on from the first record's.
    EXPECT_EQ(r.sky[14], 14);
    EXPECT_EQ(r.date[14], "2023-12-31 23:59:59");
    EXPECT_EQ(r.card[14], "030201");
    EXPECT_EQ(r.now[14], 14);
    EXPECT_EQ(r.sector[14], 1);
    EXPECT_EQ(r.cardSerial[14], 14);
    EXPECT_EQ(r.terminalSerial[14], 313);

    // The next download holds the six left; the cells after them are cleared.
    EXPECT_EQ(r.download(control), 0);
    EXPECT_EQ(r.num, 6);
    EXPECT_EQ(r.terminalSerial[1], 314);
    EXPECT_EQ(r.terminalSerial[6], 319);
    for (std::size_t cell = 7; cell < kRecordCells; ++cell)
        EXPECT_TRUE(r.cleared(cell)) << cell;
}

TEST_F(TerminalMethods, NoRecordsClearsCells0To14AndNoOthers) {
    // With 20 cells, an empty download clears every cell below kRecordCells and leaves each cell
    // from kRecordCells on at its mark.
    Records r(20);
    EXPECT_EQ(r.download(control), 0);
    EXPECT_EQ(r.num, 0);
    for (std::size_t cell = 0; cell < kRecordCells; ++cell)
        EXPECT_TRUE(r.cleared(cell)) << cell;
    for (std::size_t cell = kRecordCells; cell < 20; ++cell) {
        EXPECT_EQ(r.sky[cell], -5);
        EXPECT_EQ(r.date[cell], "mark");
    }
}

TEST_F(TerminalMethods, RepeatDownloadStartsAtTheGivenSerial) {
    // Serial 0x0105 with first serial 0x0100 starts at the sixth record, cashier 6. The request
    // carries 02 01 05.
    storeRecords(terminals, 20, 0x0100);
    Records r;
    EXPECT_EQ(r.downloadFrom(control, 0x0105), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"98:020105"});
    EXPECT_EQ(r.num, 14);
    EXPECT_EQ(r.terminalSerial[1], 0x0105);
    EXPECT_EQ(r.sky[1], 6);
}

TEST_F(TerminalMethods, RecordsLongerThan17BytesAreReadByTheirLength) {
    const Bytes first = firstRecord();
    // The header is status 00 00, count 2, record length 0x14 = 20 and first serial 0x0020. Each
    // record is 17 real bytes and three EE fillers. Reading by the length puts the second record's
    // date in place and gives it serial 0x21.
    Bytes reply = bytesOf("00 00 02 14 00 20");
    for (int i = 0; i < 2; ++i) {
        reply.insert(reply.end(), first.begin(), first.end());
        reply.insert(reply.end(), {0xEE, 0xEE, 0xEE});
    }
    terminals.setReplyData(0x97, reply);
    Records r;
    EXPECT_EQ(r.download(control), 0);
    EXPECT_EQ(r.num, 2);
    EXPECT_EQ(r.date[2], "2024-01-02 03:04:05");
    EXPECT_EQ(r.terminalSerial[2], 0x21);
}

struct BadDownload {
    const char* name;
    std::function<void(TerminalSim&)> arrange;
    int32_t code;
};

class DownloadRefused : public TerminalMethods,
                        public ::testing::WithParamInterface<BadDownload> {};

TEST_P(DownloadRefused, LeavesTheCountAndTheArraysUntouched) {
    // Each failure below must leave num and the arrays as they were, although the 14 stored
    // records would otherwise fill cells 1 to 14.
    storeRecords(terminals, 14, 1);
    GetParam().arrange(terminals);
    Records r;
    EXPECT_EQ(r.download(control), GetParam().code);
    EXPECT_TRUE(r.untouched());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DownloadRefused,
    ::testing::Values(
        BadDownload{"MoreRecordsAnnouncedThanSent",
                    [](TerminalSim& t) { t.overstateNextRecordCount(6); }, -3},
        BadDownload{"RecordLengthUnder17",
                    [](TerminalSim& t) {
                        // A record length of 0x10 = 16, below 17, with one 16-byte record after
                        // the header.
                        Bytes reply = bytesOf("00 00 01 10 00 01");
                        reply.resize(reply.size() + 16, 0x11);
                        t.setReplyData(0x97, reply);
                    },
                    -3},
        BadDownload{"ShorterThanItsHeader",
                    [](TerminalSim& t) { t.setReplyData(0x97, bytesOf("00 00 01 11 00")); }, -3},
        BadDownload{"OneByte", [](TerminalSim& t) { t.setReplyData(0x97, bytesOf("00")); }, -3},
        BadDownload{"Silent", [](TerminalSim& t) { t.injectFault(Fault::Silent); }, -1},
        BadDownload{"AnotherTerminalAnswers", [](TerminalSim& t) { t.answerNextFrom(kNeighbour); },
                    -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalMethods, DownloadsRefuseArraysAndValuesThatDoNotFit) {
    // Arrays one cell short of kRecordCells, one array shorter than the others, a pointer of 256,
    // and serials outside 0 to 65535 each give -10 before sending. The arrays keep their sizes and
    // marks.
    Records small(kRecordCells - 1);
    EXPECT_EQ(small.download(control), -10);
    Records oneShort;
    // Dropping one date cell is enough for the call to be refused.
    oneShort.date.pop_back();
    EXPECT_EQ(oneShort.download(control), -10);
    Records r;
    EXPECT_EQ(r.download(control, 256), -10);
    EXPECT_EQ(r.downloadFrom(control, 65536), -10);
    EXPECT_EQ(r.downloadFrom(control, -1), -10);
    nothingSent();
    EXPECT_TRUE(r.untouched());
    EXPECT_EQ(small.sky.size(), kRecordCells - 1);
}

// ---- in real time, and from C -----------------------------------------------------------------

TEST(TerminalMethodsInRealTime, SetAndReadTheClock) {
    // No test clock here: the waits are real, and the control's time is fixed at 2031-07-04
    // 09:08:07, which the terminal then reports back.
    TerminalSim terminals{{kAddress}};
    Brovo_OCX control;
    control.setPortPath(kPort, terminals.path());
    control.setClock(fixedTimeClock({2031, 7, 4, 9, 8, 7}));
    EXPECT_EQ(control.Send_Time(kPort, kAddress, 50), 0);
    EXPECT_EQ(control.Get_Time(kPort, kAddress, 50), "2031-07-04 09:08:07");
    EXPECT_EQ(control.Add_BlackList(kPort, kAddress, 50, "1A2B3C4D"), 0);
    EXPECT_TRUE(test::portClosed(terminals.path()));
}

// The C interface takes fixed-size text cells and the cell count as its last argument. Cell 0 is
// cleared, and the records go to cells 1 to 3 with serials 40 to 42. Cell 15 keeps its marks.
TEST_F(TerminalMethods, CHostDownloadsIntoFixedSizeCells) {
    storeRecords(terminals, 3, 40);
    brovo_control* c = brovo_create(BROVO_CLASS_ID);
    ASSERT_NE(c, nullptr);
    brovo_set_port_path(c, kPort, terminals.path().c_str());
    constexpr int kCells = 16;
    int32_t num = -5, sky[kCells], type[kCells], now[kCells], balance[kCells], cardSerial[kCells],
            terminalSerial[kCells], sector[kCells];
    brovo_date_text date[kCells];
    brovo_card_text card[kCells];
    for (int i = 0; i < kCells; ++i) {
        sky[i] = -5;
        std::snprintf(date[i], sizeof date[i], "mark");
        std::snprintf(card[i], sizeof card[i], "mark");
    }
    EXPECT_EQ(brovo_Get_Record_ALL(c, kPort, kAddress.c_str(), kWait, 0, &num, sky, date, card,
                                   type, now, balance, cardSerial, terminalSerial, sector, kCells),
              0);
    EXPECT_EQ(num, 3);
    EXPECT_STREQ(date[0], "");
    EXPECT_STREQ(date[1], "2024-01-02 03:04:05");
    EXPECT_STREQ(card[1], "2B3C4D");
    EXPECT_EQ(terminalSerial[3], 42);
    EXPECT_EQ(sky[15], -5);
    EXPECT_STREQ(date[15], "mark");
    // With 14 cells, the same call gives BROVO_TERMINAL_UNEXPECTED.
    EXPECT_EQ(brovo_Get_Record_ALL(c, kPort, kAddress.c_str(), kWait, 0, &num, sky, date, card,
                                   type, now, balance, cardSerial, terminalSerial, sector, 14),
              BROVO_TERMINAL_UNEXPECTED);

    // 2023 has no 29 February, so the fixed time is refused with -1.
    EXPECT_EQ(brovo_set_fixed_time(c, 2023, 2, 29, 0, 0, 0), -1);
    EXPECT_EQ(brovo_set_fixed_time(c, 2024, 2, 29, 23, 59, 59), 0);
    EXPECT_EQ(brovo_Send_Time(c, kPort, kAddress.c_str(), kWait), 0);
    // The returned text is released with brovo_string_free. A null address gives -10 as text.
    char* time = brovo_Get_Time(c, kPort, kAddress.c_str(), kWait);
    EXPECT_STREQ(time, "2024-02-29 23:59:59");
    brovo_string_free(time);
    time = brovo_Get_Time(c, kPort, nullptr, kWait);
    EXPECT_STREQ(time, "-10");
    brovo_string_free(time);
    brovo_destroy(c);
}

} // namespace
} // namespace brovo
