// The two frames byte for byte, and how replies are judged, without a line.
#include "Frames.h"
#include "HexText.h"

#include <gtest/gtest.h>

namespace brovo::detail {
namespace {

Bytes hex(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c != ' ')
            digits.push_back(c);
    }
    return *parseHex(digits);
}

const Address kAddress{0x0A, 0x1B, 0x2C};

TEST(HexText, ReadsEitherCaseAndWritesUpperCase) {
    EXPECT_EQ(toHex(*parseHex("0a1B2c")), "0A1B2C");
    EXPECT_EQ(*parseHex(""), Bytes{});
}

TEST(HexText, RefusesTextThatIsNotDigitPairs) {
    for (const char* bad : {"0", "ABC", "0G", "0x12", " 12", "12 ", "1-"})
        EXPECT_FALSE(parseHex(bad).has_value()) << bad;
}

TEST(HexText, CountsDigitsExactly) {
    EXPECT_TRUE(isHexDigits("a0A1a2A3a4A5", 12));
    EXPECT_FALSE(isHexDigits("A0A1A2A3A4", 12));
    EXPECT_FALSE(isHexDigits("A0A1A2A3A4A5A6", 12));
    EXPECT_FALSE(isHexDigits("A0A1A2A3A4AZ", 12));
}

struct FrameCase {
    const char* name;
    bool terminal;
    uint8_t command;
    const char* data;
    const char* frame;
};

class FrameEncoding : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameEncoding, BuildsTheFrame) {
    const FrameCase& c = GetParam();
    const Bytes frame = c.terminal ? buildTerminalFrame(c.command, kAddress, hex(c.data))
                                   : buildReaderFrame(hex(c.data));
    EXPECT_EQ(toHex(frame), toHex(hex(c.frame)));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameEncoding,
    ::testing::Values(FrameCase{"ReaderTwoBytes", false, 0, "20 26", "02 20 26 06 00"},
                      FrameCase{"ReaderEmpty", false, 0, "", "00 00 00"},
                      FrameCase{"ReaderAuthenticate", false, 0, "06 60 01 FF FF FF FF FF FF",
                                "09 06 60 01 FF FF FF FF FF FF 67 00"},
                      FrameCase{"TerminalWithoutData", true, 0x37, "",
                                "06 02 0A 0A 1B 2C 51 37 55 03"},
                      FrameCase{"TerminalWithData", true, 0x9C, "01 4D 3C 2B 00",
                                "06 02 0F 0A 1B 2C 51 9C 01 4D 3C 2B 00 A0 03"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameEncoding, LargestRequestsKeepTheirLengthInOneByte) {
    const Bytes reader = buildReaderFrame(Bytes(kReaderMaxData, 0x11));
    EXPECT_EQ(reader.size(), 258u);
    EXPECT_EQ(reader[0], 255);
    const Bytes terminal = buildTerminalFrame(0x90, kAddress, Bytes(kTerminalMaxData, 0x11));
    EXPECT_EQ(terminal.size(), 255u);
    EXPECT_EQ(terminal[2], 255);
}

TEST(FrameEncoding, AddressSumWrapsAtOneByte) {
    const Bytes frame = buildTerminalFrame(0x37, Address{0xF0, 0x20, 0x30}, {});
    EXPECT_EQ(frame[6], 0x40);
}

struct ReplyCase {
    const char* name;
    bool terminal;
    const char* reply;
    int16_t status;
    const char* data;
};

class ReplyJudgement : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyJudgement, JudgesTheReply) {
    const ReplyCase& c = GetParam();
    const Judgement j =
        c.terminal ? judgeTerminalReply(hex(c.reply), kAddress) : judgeReaderReply(hex(c.reply));
    EXPECT_EQ(j.status, c.status);
    EXPECT_EQ(toHex(j.data), c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyJudgement,
    ::testing::Values(
        ReplyCase{"ReaderSevenBytes", false, "07 00 04 00 A1 B2 C3 D5 01", 0, "000400A1B2C3D5"},
        ReplyCase{"ReaderLengthNotCompared", false, "09 00 04 00 A1 B2 C3 D5 01", 0,
                  "000400A1B2C3D5"},
        ReplyCase{"ReaderNoData", false, "00 00", -1, ""},
        ReplyCase{"ReaderWrongChecksum", false, "07 00 04 00 A1 B2 C3 D5 02", -3, ""},
        ReplyCase{"ReaderOneByteMatching", false, "00", -99, ""},
        ReplyCase{"ReaderOneByteWrong", false, "05", -3, ""},
        ReplyCase{"TerminalAck", true, "06 02 0B 0A 1B 2C 51 37 55 01 03", 0, "55"},
        ReplyCase{"TerminalOtherCommand", true, "06 02 0B 0A 1B 2C 51 90 55 A6 03", 0, "55"},
        ReplyCase{"TerminalHeaderSumNotCompared", true, "06 02 0B 0A 1B 2C 00 37 55 50 03", 0,
                  "55"},
        ReplyCase{"TerminalNoData", true, "06 02 0A 0A 1B 2C 51 37 55 03", -1, ""},
        ReplyCase{"TerminalWrongChecksum", true, "06 02 0B 0A 1B 2C 51 37 55 02 03", -3, ""},
        ReplyCase{"TerminalOtherAddress", true, "06 02 0B 0A 1B 2D 50 37 55 01 03", -1, ""},
        ReplyCase{"TerminalTooShort", true, "06 02 04 00 03", -99, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyLength, ReaderAnnouncesItsDataTerminalItsWholeFrame) {
    EXPECT_EQ(announcedReplyLength(FrameKind::Reader, {}), 0u);
    EXPECT_EQ(announcedReplyLength(FrameKind::Reader, hex("07")), 9u);
    EXPECT_EQ(announcedReplyLength(FrameKind::Reader, hex("00")), 2u);
    EXPECT_EQ(announcedReplyLength(FrameKind::Terminal, hex("06 02")), 0u);
    EXPECT_EQ(announcedReplyLength(FrameKind::Terminal, hex("06 02 0B")), 11u);
}

TEST(Trace, MasksKeysTrailersAndTheUnitPassword) {
    const std::string key = "A0 A1 A2 A3 A4 A5";
    const std::string selectTrace =
        traceRequest(FrameKind::Reader, buildReaderFrame(hex("22 52 60 03 " + key)));
    EXPECT_EQ(selectTrace, "0A 22 52 60 03 ** ** ** ** ** ** ** 00");
    const std::string authTrace =
        traceRequest(FrameKind::Reader, buildReaderFrame(hex("06 61 03 " + key)));
    EXPECT_EQ(authTrace, "09 06 61 03 ** ** ** ** ** ** ** 00");
    const Bytes trailerWrite = buildReaderFrame(hex("09 0F " + key + " FF 07 80 69 " + key));
    EXPECT_EQ(traceRequest(FrameKind::Reader, trailerWrite).find("A0"), std::string::npos);
    EXPECT_EQ(traceRequest(FrameKind::Reader, buildReaderFrame(hex("09 0D 00 11"))),
              "04 09 0D 00 11 15 00");

    const Bytes readTrailer = buildReaderFrame(hex("08 07"));
    EXPECT_EQ(traceReply(FrameKind::Reader, readTrailer, hex("03 00 B1 B2 00")), "03 ** ** ** **");
    EXPECT_EQ(traceReply(FrameKind::Reader, buildReaderFrame(hex("08 06")), hex("02 00 B1 B1")),
              "02 00 B1 B1");

    Bytes parameters(102, 0x00);
    parameters[57] = 0x12;
    parameters[58] = 0x34;
    parameters[59] = 0x56;
    const std::string parameterTrace =
        traceRequest(FrameKind::Terminal, buildTerminalFrame(0x90, kAddress, parameters));
    EXPECT_EQ(parameterTrace.find("12 34 56"), std::string::npos);
    EXPECT_NE(parameterTrace.find("** ** **"), std::string::npos);
}

} // namespace
} // namespace brovo::detail
