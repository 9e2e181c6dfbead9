// The card reader/writer methods against a reader with a virtual card: the primitives' tries,
// waits and pauses, and the stored-value record kept by the four composite methods.
#include "TestSupport.h"
#include "sim/ReaderSim.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>

namespace brovo {
namespace {

using sim::Fault;

// The card tests use port 3, and every call and the SetUp path table use this number.
constexpr int16_t kPort = 3;
constexpr int kSector = 2;
// SetUp installs this key as both key A and key B for every sector, so either choice authenticates
// unless a test changes one.
const std::string kKey = "5A6B7C8D9EAF";
const std::string kCardNumber = "1A2B3C4D";
// This is the sealed record for value 0 and counter 0, the same as record(0, 0).
const std::string kEmptyRecord = "000000000000000000000000000000FF";
// This is the content of a block the simulator has never written. Its last byte is 00 and not
// 0xFF, so it fails the record seal.
const std::string kZeros(32, '0');
// Each composite method ends with one of these two signal requests, depending on its result.
const std::string kSuccessSignal = "0B0B0114";
const std::string kFailureSignal = "0B0B0405";

// A sealed value record with the given value and counter (other bytes zero).
std::string record(uint16_t value, uint16_t counter) {
    // Bytes 2-3 hold the value and bytes 4-5 the counter, high byte first. Byte 0 is the XOR of
    // bytes 1 to 14, and byte 15 is 255 minus byte 0. For record(300, 4), 300 is 0x012C, so byte 0
    // is 0x01 ^ 0x2C ^ 0x04 = 0x29 and byte 15 is 0xD6.
    uint8_t r[16] = {};
    r[2] = static_cast<uint8_t>(value >> 8);
    r[3] = static_cast<uint8_t>(value);
    r[4] = static_cast<uint8_t>(counter >> 8);
    r[5] = static_cast<uint8_t>(counter);
    for (int i = 1; i <= 14; ++i)
        r[0] ^= r[i];
    r[15] = static_cast<uint8_t>(255 - r[0]);
    return sim::hexOf(sim::Bytes(r, r + 16));
}

class CardMethods : public ::testing::Test {
protected:
    void SetUp() override {
        // Attaching the reader lets each recorded sleep make the simulator answer what was sent
        // before it, so tests run without real waits.
        clock->attach(reader);
        control.setClock(clock);
        control.setPortPath(kPort, reader.path());
        for (int sector = 0; sector < 16; ++sector) {
            reader.setKeyA(sector, kKey);
            reader.setKeyB(sector, kKey);
        }
    }
    void TearDown() override { EXPECT_TRUE(test::portClosed(reader.path())); }

    // This drops the requests and sleeps of a test's preparation, so the checks that follow see
    // only the call under test.
    void forget() {
        reader.clearRequests();
        clock->clearSleeps();
    }
    // Returns the data of the most recent request; it throws if nothing was sent.
    std::string last() const { return reader.requestData().back(); }

    sim::ReaderSim reader;
    std::shared_ptr<test::TestClock> clock = std::make_shared<test::TestClock>();
    Brovo_OCX control;
};

// ---- primitives: tries, waits and pauses -----------------------------------------------------

struct TryCase {
    const char* name;
    std::function<void(Brovo_OCX&)> prepare;
    std::function<int(Brovo_OCX&)> call;
    // The data sent on every try; all tries repeat it unchanged.
    std::string request;
    // The result expected when no try is answered; it differs by method.
    int silentCode;
    std::vector<int32_t> sleeps; // when the reader never answers
};

const std::string kWriteData = "00112233445566778899AABBCCDDEEFF";

const TryCase kTryCases[] = {
    {"Read_Card",
     nullptr,
     [](Brovo_OCX& c) {
         std::string card;
         return c.Read_Card(kPort, card);
     },
     "2026",
     -2,
     {50, 50, 50, 50, 100}},
    {"Read_Card_Ren_Zhen",
     nullptr,
     [](Brovo_OCX& c) {
         std::string card;
         return c.Read_Card_Ren_Zhen(kPort, true, kSector, kKey, card);
     },
     "22526002" + kKey,
     -2,
     {100, 50, 200, 50, 200}},
    {"Ren_Zhen",
     nullptr,
     [](Brovo_OCX& c) { return c.Ren_Zhen(kPort, false, kSector, kKey); },
     "066102" + kKey,
     -2,
     {30, 30, 50, 50, 100}},
    {"Read_ShuJu",
     [](Brovo_OCX& c) { c.Ren_Zhen(kPort, true, 1, kKey); },
     [](Brovo_OCX& c) {
         std::string data;
         return c.Read_ShuJu(kPort, 1, 2, data);
     },
     "0806",
     -3,
     {30, 30, 50, 50, 100}},
    {"Write_ShuJu",
     [](Brovo_OCX& c) { c.Ren_Zhen(kPort, true, kSector, kKey); },
     [](Brovo_OCX& c) { return c.Write_ShuJu(kPort, kSector, 1, kWriteData); },
     "0909" + kWriteData,
     -3,
     {30, 30, 50, 50, 100}},
    {"Ding_Ring",
     nullptr,
     [](Brovo_OCX& c) { return c.Ding_Ring(kPort, 3, 7); },
     "0B0B0307",
     -1,
     {20, 20, 20, 50, 50, 100}},
    {"Check_Card",
     nullptr,
     [](Brovo_OCX& c) { return c.Check_Card(kPort); },
     "0B000000",
     -1,
     {20, 20, 20, 50, 50, 100}},
    {"Close_Card",
     nullptr,
     [](Brovo_OCX& c) { return c.Close_Card(kPort); },
     "0B000000",
     -1,
     {30, 50, 50, 50, 50, 50}},
};

class PrimitiveTries : public CardMethods, public ::testing::WithParamInterface<TryCase> {};

TEST_P(PrimitiveTries, ThreeTriesWithTheirWaitsAndPausesWhenTheReaderIsSilent) {
    const TryCase& c = GetParam();
    if (c.prepare)
        c.prepare(control);
    forget();
    // A count of -1 keeps the reader silent on every try, so all three tries are sent and every
    // wait and pause is recorded.
    reader.injectFault(Fault::Silent, -1);
    EXPECT_EQ(c.call(control), c.silentCode);
    EXPECT_EQ(reader.requestData(), std::vector<std::string>(3, c.request));
    EXPECT_EQ(clock->sleeps(), c.sleeps);
}

TEST_P(PrimitiveTries, StopAtTheFirstTryThatIsAnswered) {
    const TryCase& c = GetParam();
    if (c.prepare)
        c.prepare(control);
    forget();
    // The first try goes unanswered and the second is answered.
    reader.injectFault(Fault::Silent, 1);
    EXPECT_EQ(c.call(control), 0);
    EXPECT_EQ(reader.requestData(), std::vector<std::string>(2, c.request));
    // Everything up to the second try's wait: the first wait and pause of the silent sequence,
    // and the sleep before the first try where there is one.
    const std::size_t upToSecondWait = c.sleeps.size() == 6 ? 4 : 3;
    EXPECT_EQ(clock->sleeps(),
              std::vector<int32_t>(c.sleeps.begin(), c.sleeps.begin() + upToSecondWait));
}

TEST_P(PrimitiveTries, AnswerWithAChecksumErrorCountsAsAFailedTry) {
    const TryCase& c = GetParam();
    if (c.prepare)
        c.prepare(control);
    forget();
    // Two replies fail their checksum and the third is good. The call still returns 0 after three
    // requests, so a bad checksum uses up a try the same way silence does.
    reader.injectFault(Fault::BadChecksum, 2);
    EXPECT_EQ(c.call(control), 0);
    EXPECT_EQ(reader.requestData().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Methods, PrimitiveTries, ::testing::ValuesIn(kTryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- primitives: replies -----------------------------------------------------------------------

TEST_F(CardMethods, ReadCardGivesTheSerialBytesLastFirst) {
    // The output starts as "old" to show that a successful read overwrites it.
    std::string card = "old";
    EXPECT_EQ(control.Read_Card(kPort, card), 0);
    EXPECT_EQ(card, kCardNumber);
    // With the serial set to 01 02 03 AB, the number comes back as AB030201.
    reader.setSerial({0x01, 0x02, 0x03, 0xAB});
    EXPECT_EQ(control.Read_Card_Ren_Zhen(kPort, true, 5, kKey, card), 0);
    EXPECT_EQ(card, "AB030201");
}

TEST_F(CardMethods, ReadCardWithoutACardGivesMinus2AndAnEmptyNumber) {
    reader.setCardPresent(false);
    std::string card = "old";
    EXPECT_EQ(control.Read_Card(kPort, card), -2);
    EXPECT_EQ(card, "");
    // The reader did answer: no further tries.
    EXPECT_EQ(reader.requestData().size(), 1u);
    card = "old";
    EXPECT_EQ(control.Read_Card_Ren_Zhen(kPort, true, kSector, kKey, card), -2);
    EXPECT_EQ(card, "");
}

TEST_F(CardMethods, AuthenticationWithTheWrongKeyIsRefused) {
    // Only key B is changed. Passing false selects key B and is refused, while passing true
    // selects key A and passes.
    reader.setKeyB(kSector, "FFFFFFFFFFFF");
    std::string card;
    EXPECT_EQ(control.Read_Card_Ren_Zhen(kPort, false, kSector, kKey, card), -2);
    EXPECT_EQ(control.Ren_Zhen(kPort, false, kSector, kKey), -2);
    EXPECT_EQ(control.Ren_Zhen(kPort, true, kSector, kKey), 0);
    // A lower-case key is accepted and sent in upper case, as the last request shows.
    EXPECT_EQ(control.Ren_Zhen(kPort, true, kSector, "5a6b7c8d9eaf"), 0);
    EXPECT_EQ(reader.requestData().back(), "066002" + kKey);
}

TEST_F(CardMethods, ReadAndWriteABlock) {
    ASSERT_EQ(control.Ren_Zhen(kPort, true, 1, kKey), 0);
    // Lower-case block data is sent in upper case, matching kWriteData.
    EXPECT_EQ(control.Write_ShuJu(kPort, 1, 2, "00112233445566778899aabbccddeeff"), 0);
    EXPECT_EQ(last(), "0906" + kWriteData);
    std::string data = "old";
    EXPECT_EQ(control.Read_ShuJu(kPort, 1, 2, data), 0);
    EXPECT_EQ(last(), "0806");
    EXPECT_EQ(data, kWriteData);
}

TEST_F(CardMethods, ABlockOutsideTheAuthenticatedSectorIsRefused) {
    ASSERT_EQ(control.Ren_Zhen(kPort, true, 1, kKey), 0);
    std::string data = "old";
    // Sector 1 is authenticated, so a block in sector 2 is refused with -2 and the output is left
    // alone.
    EXPECT_EQ(control.Read_ShuJu(kPort, 2, 1, data), -2);
    EXPECT_EQ(data, "old");
    EXPECT_EQ(control.Write_ShuJu(kPort, 2, 1, kWriteData), -2);
    reader.injectFault(Fault::Silent, -1);
    // When every try of a read goes unanswered, the result is -3 and the output is still left
    // alone.
    EXPECT_EQ(control.Read_ShuJu(kPort, 1, 1, data), -3);
    EXPECT_EQ(data, "old");
}

// ---- values that do not fit: refused before anything is sent ------------------------------------

struct RefusedCase {
    const char* name;
    std::function<int(Brovo_OCX&)> call;
};

const std::string kShortKey = "5A6B7C8D9E";
const std::string kBadKey = "5A6B7C8D9EAG";

// The ranges these cases probe are sectors 0-15, blocks 0-3, keys of 12 hex digits, block data of
// exactly 32 hex digits, card types 0-255, unit codes of 6 hex digits and values 0-65535.
const RefusedCase kRefusedCases[] = {
    {"SectorAbove15",
     [](Brovo_OCX& c) {
         std::string card;
         return c.Read_Card_Ren_Zhen(kPort, true, 16, kKey, card);
     }},
    {"NegativeSector", [](Brovo_OCX& c) { return c.Ren_Zhen(kPort, true, -1, kKey); }},
    {"ShortKey", [](Brovo_OCX& c) { return c.Ren_Zhen(kPort, true, 1, kShortKey); }},
    {"KeyNotHex",
     [](Brovo_OCX& c) {
         std::string card;
         return c.Read_Card_Ren_Zhen(kPort, true, 1, kBadKey, card);
     }},
    {"BlockAbove3",
     [](Brovo_OCX& c) {
         std::string data;
         return c.Read_ShuJu(kPort, 1, 4, data);
     }},
    {"ReadSectorAbove15",
     [](Brovo_OCX& c) {
         std::string data;
         return c.Read_ShuJu(kPort, 16, 0, data);
     }},
    {"BlockDataTooShort",
     [](Brovo_OCX& c) { return c.Write_ShuJu(kPort, 1, 1, kWriteData.substr(2)); }},
    {"BlockDataTooLong",
     [](Brovo_OCX& c) { return c.Write_ShuJu(kPort, 1, 1, kWriteData + "00"); }},
    {"BlockDataNotHex",
     [](Brovo_OCX& c) { return c.Write_ShuJu(kPort, 1, 1, "X" + kWriteData.substr(1)); }},
    {"CardTypeAbove255",
     [](Brovo_OCX& c) { return c.Open_Card(kPort, kSector, 256, "0A0B0C", kKey); }},
    {"NegativeCardType",
     [](Brovo_OCX& c) { return c.Open_Card(kPort, kSector, -1, "0A0B0C", kKey); }},
    {"UnitCodeTooShort", [](Brovo_OCX& c) { return c.Open_Card(kPort, kSector, 1, "0A0B", kKey); }},
    {"UnitCodeNotHex", [](Brovo_OCX& c) { return c.Open_Card(kPort, kSector, 1, "0A0B0G", kKey); }},
    {"OpenSectorAbove15", [](Brovo_OCX& c) { return c.Open_Card(kPort, 16, 1, "0A0B0C", kKey); }},
    {"EndCardBadKey", [](Brovo_OCX& c) { return c.End_Card(kPort, kSector, "", kBadKey); }},
    {"ReadCardQianBadSector",
     [](Brovo_OCX& c) {
         std::string unit, card;
         int32_t value = 0, type = 0, counter = 0;
         return c.Read_Card_Qian(kPort, 16, kKey, unit, value, type, counter, card);
     }},
    {"ValueAbove65535",
     [](Brovo_OCX& c) {
         int32_t counter = 0;
         return c.Write_IC_Card(kPort, kKey, kSector, 65536, counter);
     }},
    {"NegativeValue",
     [](Brovo_OCX& c) {
         int32_t counter = 0;
         return c.Write_IC_Card(kPort, kKey, kSector, -1, counter);
     }},
    {"WriteCardShortKey",
     [](Brovo_OCX& c) {
         int32_t counter = 0;
         return c.Write_IC_Card(kPort, kShortKey, kSector, 10, counter);
     }},
};

class RefusedValue : public CardMethods, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedValue, GivesMinus1WithoutAnyExchangeOrSignal) {
    EXPECT_EQ(GetParam().call(control), -1);
    // Settling first lets any request already written reach the simulator, so an empty list really
    // means nothing was sent.
    reader.settle();
    EXPECT_TRUE(reader.requests().empty());
    // No sleep means the call was refused before any try, wait or failure signal.
    EXPECT_TRUE(clock->sleeps().empty());
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedValue, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the stored-value record -----------------------------------------------------------------

struct CardRead {
    int32_t result;
    std::string unit;
    // The -7 and "untouched" values act as sentinels, showing which outputs a call actually wrote.
    int32_t value = -7;
    int32_t type = -7;
    int32_t counter = -7;
    std::string card = "untouched";
};

CardRead readCard(Brovo_OCX& control, int sector = kSector, const std::string& key = kKey) {
    CardRead r;
    // The unit field has no default initialiser, so its sentinel is set here.
    r.unit = "untouched";
    r.result =
        control.Read_Card_Qian(kPort, sector, key, r.unit, r.value, r.type, r.counter, r.card);
    return r;
}

TEST_F(CardMethods, AFreshlyPreparedCardReadsBackValue0Counter0UnitAndType) {
    EXPECT_EQ(control.Open_Card(kPort, kSector, 7, "0a0b0c", kKey), 0);
    // Open_Card authenticates with key A, writes the empty record to block 1, then writes the
    // upper-cased unit followed by the type byte to block 0, then writes the backup to block 2,
    // and finally sends the success signal.
    EXPECT_EQ(reader.requestData(),
              (std::vector<std::string>{"22526002" + kKey, "0909" + kEmptyRecord,
                                        "0908" + std::string("0A0B0C07") + std::string(24, '0'),
                                        "090A" + kEmptyRecord, kSuccessSignal}));
    EXPECT_EQ(reader.block(kSector, 0), "0A0B0C07" + std::string(24, '0'));
    EXPECT_EQ(reader.block(kSector, 1), kEmptyRecord);
    EXPECT_EQ(reader.block(kSector, 2), kEmptyRecord);

    forget();
    const CardRead r = readCard(control);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.unit, "0A0B0C");
    EXPECT_EQ(r.type, 7);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.counter, 0);
    EXPECT_EQ(r.card, kCardNumber);
    // Reading authenticates the same way, reads blocks 0, 1 and 2 in that order, and then sends
    // the signal.
    EXPECT_EQ(reader.requestData(), (std::vector<std::string>{"22526002" + kKey, "0808", "0809",
                                                              "080A", kSuccessSignal}));
}

TEST_F(CardMethods, OpenCardWithTheWrongKeyWritesNothing) {
    // Open_Card authenticates with key A, so a wrong key A stops it right after authentication
    // with the failure signal.
    reader.setKeyA(kSector, "FFFFFFFFFFFF");
    EXPECT_EQ(control.Open_Card(kPort, kSector, 1, "0A0B0C", kKey), -1);
    EXPECT_EQ(reader.requestData(), (std::vector<std::string>{"22526002" + kKey, kFailureSignal}));
}

TEST_F(CardMethods, OpenCardStopsAtAFailedWriteAndKeepsWhatWasWritten) {
    // Block 1 is written before the failing block 0, so it keeps the empty record. Block 2 is
    // never reached and keeps the simulator's unwritten content.
    reader.failWritesTo(kSector, 0);
    EXPECT_EQ(control.Open_Card(kPort, kSector, 1, "0A0B0C", kKey), -1);
    EXPECT_EQ(reader.block(kSector, 1), kEmptyRecord);
    EXPECT_EQ(reader.block(kSector, 2), kZeros);
    EXPECT_EQ(last(), kFailureSignal);
}

// Sector 0's first block holds the card maker's data: the unit block cannot go there.
TEST_F(CardMethods, OpenCardInSector0FailsAtTheUnitBlock) {
    EXPECT_EQ(control.Open_Card(kPort, 0, 1, "0A0B0C", kKey), -1);
    // Block 1 was written before the write to block 0 failed.
    EXPECT_EQ(reader.block(0, 1), kEmptyRecord);
    EXPECT_EQ(last(), kFailureSignal);
}

struct BackupFailureCase {
    const char* name;
    std::function<int(Brovo_OCX&, int32_t&)> call;
    std::string valueRecordAfter;
};

class BackupWriteFails : public CardMethods,
                         public ::testing::WithParamInterface<BackupFailureCase> {};

// A backup left with old content could later be copied back over the value record and bring
// an old balance back: the failure is reported, not passed over.
TEST_P(BackupWriteFails, TheMethodFailsWithTheFailureSignal) {
    // The unit block and both records are valid, and only writes to the backup in block 2 fail.
    reader.setBlock(kSector, 0, "0A0B0C01" + std::string(24, '0'));
    reader.setBlock(kSector, 1, record(300, 4));
    reader.setBlock(kSector, 2, record(300, 4));
    reader.failWritesTo(kSector, 2);
    int32_t counter = 77;
    EXPECT_EQ(GetParam().call(control, counter), -1);
    EXPECT_EQ(last(), kFailureSignal);
    // On failure the counter output keeps the caller's value.
    EXPECT_EQ(counter, 77);
    // The value record has already been rewritten when the backup write fails. Open_Card leaves
    // the empty record there, End_Card leaves zeros, and Write_IC_Card leaves the new value with
    // counter 4 stepped to 5.
    EXPECT_EQ(reader.block(kSector, 1), GetParam().valueRecordAfter);
    EXPECT_EQ(reader.block(kSector, 2), record(300, 4));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, BackupWriteFails,
    ::testing::Values(BackupFailureCase{"Open_Card",
                                        [](Brovo_OCX& c, int32_t&) {
                                            return c.Open_Card(kPort, kSector, 1, "0A0B0C", kKey);
                                        },
                                        kEmptyRecord},
                      BackupFailureCase{"End_Card",
                                        [](Brovo_OCX& c, int32_t&) {
                                            return c.End_Card(kPort, kSector, "", kKey);
                                        },
                                        kZeros},
                      BackupFailureCase{"Write_IC_Card",
                                        [](Brovo_OCX& c, int32_t& counter) {
                                            return c.Write_IC_Card(kPort, kKey, kSector, 250,
                                                                   counter);
                                        },
                                        record(250, 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardMethods, AWipedCardCannotBeReadButCanBeWritten) {
    ASSERT_EQ(control.Open_Card(kPort, kSector, 3, "0A0B0C", kKey), 0);
    forget();
    // End_Card ignores the unit text and writes zeros to blocks 1, 0 and 2, the same order
    // Open_Card uses.
    EXPECT_EQ(control.End_Card(kPort, kSector, "whatever", kKey), 0);
    EXPECT_EQ(reader.requestData(),
              (std::vector<std::string>{"22526002" + kKey, "0909" + kZeros, "0908" + kZeros,
                                        "090A" + kZeros, kSuccessSignal}));
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(reader.block(kSector, b), kZeros);

    const CardRead wiped = readCard(control);
    // Zeros fail the seal of both records, so the read fails. The card number still comes back,
    // while the value keeps its sentinel.
    EXPECT_EQ(wiped.result, -1);
    EXPECT_EQ(wiped.card, kCardNumber);
    EXPECT_EQ(wiped.value, -7);
    EXPECT_EQ(last(), kFailureSignal);

    int32_t counter = 0;
    // Write_IC_Card does not check the record before writing. The zero counter steps to 1, and
    // both the value record and the backup get record(1500, 1).
    EXPECT_EQ(control.Write_IC_Card(kPort, kKey, kSector, 1500, counter), 0);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(reader.block(kSector, 1), record(1500, 1));
    EXPECT_EQ(reader.block(kSector, 2), record(1500, 1));
    EXPECT_EQ(last(), kSuccessSignal);
}

struct CounterCase {
    uint16_t before;
    uint16_t after;
};

class CounterSteps : public CardMethods, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(CounterSteps, WriteICCardStepsTheCounterAndWrapsAfter999) {
    reader.setBlock(kSector, 1, record(10, GetParam().before));
    int32_t counter = -1;
    // 0xFEDC is 65244, which is within 0-65535.
    EXPECT_EQ(control.Write_IC_Card(kPort, kKey, kSector, 0xFEDC, counter), 0);
    EXPECT_EQ(counter, GetParam().after);
    EXPECT_EQ(reader.block(kSector, 1), record(0xFEDC, GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(Counters, CounterSteps,
                         ::testing::Values(CounterCase{0, 1}, CounterCase{998, 999},
                                           CounterCase{999, 0}, CounterCase{0x0123, 0x0124}),
                         [](const auto& info) { return std::to_string(info.param.before); });

TEST_F(CardMethods, WriteICCardKeepsTheOtherBytesOfTheRecordAsRead) {
    // Byte 1 and bytes 6-14 belong to no field here but are carried over; the record is not
    // tested before it is rewritten.
    reader.setBlock(kSector, 1, "00AB00050007C1C2C3C4C5C6C7C8C900");
    int32_t counter = 0;
    // Starting from value 5 and counter 7, the record gets value 6 and counter 8.
    EXPECT_EQ(control.Write_IC_Card(kPort, kKey, kSector, 6, counter), 0);
    EXPECT_EQ(counter, 8);
    const std::string written = reader.block(kSector, 1);
    EXPECT_EQ(written.substr(2, 28), "AB00060008C1C2C3C4C5C6C7C8C9");
    const std::vector<std::string> requests = reader.requestData();
    // Only block 1 is read. Its rewritten content then goes to block 1 and to the backup in block
    // 2, and the unit block is never touched.
    EXPECT_EQ(requests, (std::vector<std::string>{"22526002" + kKey, "0809", "0909" + written,
                                                  "090A" + written, kSuccessSignal}));
    // Reading back confirms the new value.
    EXPECT_EQ(readCard(control).value, 6);
}

TEST_F(CardMethods, WriteICCardThatCannotWriteTheValueRecordChangesNothing) {
    reader.setBlock(kSector, 1, record(40, 3));
    reader.setBlock(kSector, 2, record(40, 3));
    // The first write, to block 1, fails, so the backup is never written and both blocks keep
    // value 40 and counter 3.
    reader.failWritesTo(kSector, 1);
    int32_t counter = 55;
    EXPECT_EQ(control.Write_IC_Card(kPort, kKey, kSector, 20, counter), -1);
    EXPECT_EQ(counter, 55);
    EXPECT_EQ(reader.block(kSector, 1), record(40, 3));
    EXPECT_EQ(reader.block(kSector, 2), record(40, 3));
    EXPECT_EQ(last(), kFailureSignal);
}

TEST_F(CardMethods, ADamagedValueRecordIsRepairedFromASoundBackup) {
    reader.setBlock(kSector, 0, "0A0B0C02" + std::string(24, '0'));
    // Replacing byte 0 with FF breaks the XOR seal of block 1, while the backup in block 2 stays
    // sound.
    reader.setBlock(kSector, 1, "FF" + record(999, 999).substr(2));
    reader.setBlock(kSector, 2, record(500, 12));
    const CardRead r = readCard(control);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.value, 500);
    EXPECT_EQ(r.counter, 12);
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(reader.block(kSector, 1), record(500, 12));
    // The repair is the fifth request: after authentication and the three reads, and before the
    // signal, the backup's content is copied into block 1.
    EXPECT_EQ(reader.requestData().at(4), "0909" + record(500, 12));

    forget();
    EXPECT_EQ(readCard(control).result, 0);
    EXPECT_EQ(reader.requestData().size(), 5u); // authenticate, three reads, signal: no repair
}

TEST_F(CardMethods, BothRecordsDamagedFailsButKeepsTheCardNumber) {
    // Byte 0 is 01 while bytes 1 to 14 XOR to 0. In block 2, record(5, 5) has its last byte 0xFF
    // replaced by 00. Both seals fail.
    reader.setBlock(kSector, 1, "01" + std::string(28, '0') + "FE");
    reader.setBlock(kSector, 2, record(5, 5).substr(0, 30) + "00");
    const CardRead r = readCard(control);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.card, kCardNumber);
    // Because neither record is sound, the unit is not handed back either, even though block 0 was
    // read.
    EXPECT_EQ(r.unit, "untouched");
    EXPECT_EQ(r.value, -7);
    EXPECT_EQ(last(), kFailureSignal);
}

TEST_F(CardMethods, ARepairThatCannotBeWrittenFails) {
    // Block 1 holds the simulator's unsealed zeros and the backup is sound, so a repair is tried,
    // and that write fails.
    reader.setBlock(kSector, 2, record(500, 12));
    reader.failWritesTo(kSector, 1);
    EXPECT_EQ(readCard(control).result, -1);
    EXPECT_EQ(last(), kFailureSignal);
}

TEST_F(CardMethods, ReadCardQianWithoutACardLeavesEverythingAsItWas) {
    reader.setCardPresent(false);
    const CardRead r = readCard(control);
    EXPECT_EQ(r.result, -1);
    // Unlike the wiped card, a missing card leaves even the card number unwritten.
    EXPECT_EQ(r.card, "untouched");
    EXPECT_EQ(last(), kFailureSignal);
}

TEST_F(CardMethods, ReadCardQianFailsWhenABlockCannotBeRead) {
    reader.setBlock(kSector, 1, record(1, 1));
    reader.injectFault(Fault::Silent, -1, 0x08);
    // Even this failure ends with the failure signal.
    EXPECT_EQ(readCard(control).result, -1);
    EXPECT_EQ(last(), kFailureSignal);
}

// ---- secrets in the trace ---------------------------------------------------------------------

TEST_F(CardMethods, KeysNeverReachTheTrace) {
    std::vector<std::string> lines;
    control.setTrace([&](const std::string& line) { lines.push_back(line); });
    std::string card, data;
    control.Ren_Zhen(kPort, true, kSector, kKey);
    control.Read_Card_Ren_Zhen(kPort, false, kSector, "5a6b7c8d9eaf", card);
    control.Open_Card(kPort, kSector, 1, "0A0B0C", kKey);
    readCard(control);
    int32_t counter = 0;
    control.Write_IC_Card(kPort, kKey, kSector, 5, counter);
    // A host's own authentication through the exchange, and a trailer written and read back.
    control.Com_All(kPort, 57600, 30, "066003" + kKey, data);
    control.Write_ShuJu(kPort, 3, 3, kKey + "FF078069" + kKey);
    control.Read_ShuJu(kPort, 3, 3, data);
    // More than 20 lines proves the trace was really on for these calls, so the absence checks
    // below are not passing by default.
    ASSERT_GT(lines.size(), 20u);

    // This turns "5A6B" into "5A 6B", matching a trace that spaces out its bytes.
    const auto spaced = [](const std::string& hex) {
        std::string out;
        for (std::size_t i = 0; i < hex.size(); i += 2)
            out += (i ? " " : "") + hex.substr(i, 2);
        return out;
    };
    for (std::string line : lines) {
        // Upper-casing each line means a key written in lower case, like the one passed to
        // Read_Card_Ren_Zhen above, is caught as well.
        std::transform(line.begin(), line.end(), line.begin(), ::toupper);
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
        EXPECT_EQ(line.find(spaced(kKey)), std::string::npos) << line;
        // substr(2, 6) is 6B7C8D, the key's middle three bytes, so even a partial spaced dump of
        // the key is caught.
        EXPECT_EQ(line.find(spaced(kKey.substr(2, 6))), std::string::npos) << line;
    }
}

// ---- in real time ------------------------------------------------------------------------------

TEST(CardMethodsInRealTime, PrepareChargeAndReadACard) {
    sim::ReaderSim reader;
    // No TestClock is set here, so the control's waits take real time and the simulator answers on
    // its own.
    Brovo_OCX control;
    control.setPortPath(kPort, reader.path());
    // SetUp does not run for this test, so sector 4 is used with the key the simulator has by
    // default.
    ASSERT_EQ(control.Open_Card(kPort, 4, 9, "123456", "FFFFFFFFFFFF"), 0);
    int32_t counter = 0;
    ASSERT_EQ(control.Write_IC_Card(kPort, "FFFFFFFFFFFF", 4, 1234, counter), 0);
    EXPECT_EQ(counter, 1);
    CardRead r;
    r.result = control.Read_Card_Qian(kPort, 4, "FFFFFFFFFFFF", r.unit, r.value, r.type, r.counter,
                                      r.card);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.unit, "123456");
    EXPECT_EQ(r.type, 9);
    EXPECT_EQ(r.value, 1234);
    EXPECT_EQ(r.counter, 1);
    EXPECT_EQ(r.card, kCardNumber);
    // After three composite calls, the port must be released.
    EXPECT_TRUE(test::portClosed(reader.path()));
}

} // namespace
} // namespace brovo
