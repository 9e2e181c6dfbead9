// The two exchanges against simulated devices on pseudo-terminals: frames on the line, status
// codes and what Getdata_Com holds, the port's settings, locking and closing.
#include "TestSupport.h"
#include "sim/ReaderSim.h"
#include "sim/TerminalSim.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace brovo {
namespace {

using sim::bytesOf;
using sim::Fault;
using sim::hexOf;

// Port numbers are only keys into the control's port table; SetUp points them at the two
// pseudo-terminals, so neither names a real serial line.
constexpr int16_t kReaderPort = 3;
constexpr int16_t kTerminalPort = 4;
// Sent in upper case, while OnlyTheAddressedTerminalAnswersOnASharedLine shows that a lower-case
// spelling of the second address is also accepted.
const std::string kTerminal = "0A1B2C";

// Each test gets a fresh reader simulator, a shared line carrying two terminals, and one test
// clock that both devices and the control share, so every recorded sleep comes from the control.
class Exchange : public ::testing::Test {
protected:
    void SetUp() override {
        clock->attach(reader);
        clock->attach(terminals);
        control.setClock(clock);
        control.setPortPath(kReaderPort, reader.path());
        control.setPortPath(kTerminalPort, terminals.path());
        // The exchange does not care what a command means: every terminal just acknowledges.
        terminals.setReplyData(0x37, {0x55});
    }
    // Runs after every fixture test, even those that fail or are refused, so each exchange must
    // close its port whatever status it returns.
    void TearDown() override {
        EXPECT_TRUE(test::portClosed(reader.path()));
        EXPECT_TRUE(test::portClosed(terminals.path()));
    }

    sim::ReaderSim reader;
    // Two terminals share one line, so a reply can come from a terminal other than the one
    // addressed; only the first address is kTerminal.
    sim::TerminalSim terminals{{kTerminal, "0A1B2D"}};
    std::shared_ptr<test::TestClock> clock = std::make_shared<test::TestClock>();
    Brovo_OCX control;
};

// ---- status codes and Getdata_Com --------------------------------------------------------------

struct StatusCase {
    const char* name;
    // Prepares the simulated device before the call, by scripting a reply or injecting a fault; a
    // no-op leaves the default acknowledgement.
    std::function<void(sim::PtyDevice&)> device;
    // 0 means success; -1, -3 and -99 mark the failures listed in the instantiations below.
    int16_t status;
    // Expected hex text of Getdata_Com after the call: the reply's data bytes, the whole raw
    // reply, or empty, depending on the code.
    const char* getdata;
};

class ReaderStatus : public Exchange, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ReaderStatus, GivesTheCodeAndLeavesWhatTheCodePromises) {
    const StatusCase& c = GetParam();
    // A short silence bound here, while AReplyInTwoBurstsIsReadWhole raises it to 2000 so that a
    // 20 ms gap inside a reply does not end it.
    control.setReplySilenceMs(20);
    c.device(reader);
    // Pre-filled so that each case shows whether the call clears, replaces or keeps the caller's
    // string.
    std::string getdata = "left from before";
    EXPECT_EQ(control.Com_All(kReaderPort, 57600, 40, "2026", getdata), c.status);
    EXPECT_EQ(getdata, c.getdata);
    EXPECT_EQ(reader.requestData(), std::vector<std::string>{"2026"});
    EXPECT_EQ(hexOf(reader.requests().at(0)), "0220260600");
    // The wait argument, 40, is handed to the clock exactly once, whatever the device did.
    EXPECT_EQ(clock->sleeps(), std::vector<int32_t>{40});
}

// In the good cases the first reply byte counts the data bytes and the last byte is dropped. "07
// 00 04 00 A1 B2 C3 D5 01" gives seven bytes, "000400A1B2C3D5". Changing only that last byte to 02
// gives -3 and keeps the whole reply. A single byte gives -99, and bytes past the counted frame
// are ignored.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReaderStatus,
    ::testing::Values(
        StatusCase{"SevenDataBytes",
                   [](auto& d) { d.scriptReply(bytesOf("07 00 04 00 A1 B2 C3 D5 01")); }, 0,
                   "000400A1B2C3D5"},
        StatusCase{"NoDataByte", [](auto& d) { d.scriptReply(bytesOf("00 00")); }, -1, ""},
        StatusCase{"Silent", [](auto& d) { d.injectFault(Fault::Silent); }, -1, ""},
        StatusCase{"WrongChecksumKeepsTheWholeReply",
                   [](auto& d) { d.scriptReply(bytesOf("07 00 04 00 A1 B2 C3 D5 02")); }, -3,
                   "07000400A1B2C3D502"},
        StatusCase{"ShorterThanItsLength", [](auto& d) { d.scriptReply(bytesOf("07 00 04")); }, -3,
                   "070004"},
        StatusCase{"TooShortForAFrame", [](auto& d) { d.scriptReply(bytesOf("00")); }, -99, "00"},
        StatusCase{"BytesAfterTheFrameAreNotPartOfIt",
                   [](auto& d) { d.scriptReply(bytesOf("02 00 11 11 FF FF")); }, 0, "0011"}),
    [](const auto& info) { return std::string(info.param.name); });

class TerminalStatus : public Exchange, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(TerminalStatus, GivesTheCodeAndLeavesWhatTheCodePromises) {
    const StatusCase& c = GetParam();
    control.setReplySilenceMs(20);
    c.device(terminals);
    std::string getdata = "left from before";
    EXPECT_EQ(control.Com_All_343(0x37, kTerminalPort, 38400, kTerminal, 40, "", getdata),
              c.status);
    EXPECT_EQ(getdata, c.getdata);
    ASSERT_EQ(terminals.requests().size(), 1u);
    // The request frame is the same in every case, because the device's behaviour cannot change
    // what was sent.
    EXPECT_EQ(hexOf(terminals.requests().at(0)), "06020A0A1B2C51375503");
}

// Each reply must carry our address and at least one data byte. The command byte in the reply is
// not checked, since 0x90 still counts. A bad checksum gives -3 with the whole eleven-byte reply
// in hex.
INSTANTIATE_TEST_SUITE_P(
    Codes, TerminalStatus,
    ::testing::Values(
        StatusCase{"Acknowledged", [](auto&) {}, 0, "55"},
        StatusCase{
            "ReplyToAnotherCommandCounts",
            [](auto& d) { d.scriptReply(sim::TerminalSim::frame(0x90, kTerminal, bytesOf("55"))); },
            0, "55"},
        StatusCase{"NoDataByte",
                   [](auto& d) { d.scriptReply(sim::TerminalSim::frame(0x37, kTerminal, {})); }, -1,
                   ""},
        StatusCase{
            "AnotherTerminalsReplyIsNotOurs",
            [](auto& d) { d.scriptReply(sim::TerminalSim::frame(0x37, "0A1B2D", bytesOf("55"))); },
            -1, ""},
        StatusCase{"Silent", [](auto& d) { d.injectFault(Fault::Silent); }, -1, ""},
        StatusCase{"WrongChecksumKeepsTheWholeReply",
                   [](auto& d) { d.injectFault(Fault::BadChecksum); }, -3,
                   "06020B0A1B2C5137555B03"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Exchange, OnlyTheAddressedTerminalAnswersOnASharedLine) {
    std::string getdata;
    // The address match ignores case: "0a1b2d" reaches the second terminal and it answers.
    EXPECT_EQ(control.Com_All_343(0x37, kTerminalPort, 38400, "0a1b2d", 40, "", getdata), 0);
    // No terminal on the line has this address, so no reply arrives and the call gives -1.
    EXPECT_EQ(control.Com_All_343(0x37, kTerminalPort, 38400, "0A1B2E", 40, "", getdata), -1);
    // The next reply comes from the other terminal, so the exchange addressed to kTerminal finds
    // nothing of its own and clears getdata.
    terminals.answerNextFrom("0A1B2D");
    EXPECT_EQ(control.Com_All_343(0x37, kTerminalPort, 38400, kTerminal, 40, "", getdata), -1);
    EXPECT_EQ(getdata, "");
}

// ---- requests ----------------------------------------------------------------------------------

TEST_F(Exchange, EmptyRequestsStillTravelInAFrame) {
    std::string getdata;
    control.Com_All(kReaderPort, 57600, 30, "", getdata);
    // With no data the reader frame still has three bytes, so the reader adds three bytes around
    // its data.
    EXPECT_EQ(hexOf(reader.requests().at(0)), "000000");
    control.Com_All_343(0x95, kTerminalPort, 38400, kTerminal, 30, "", getdata);
    const sim::Bytes frame = terminals.requests().at(0);
    EXPECT_EQ(frame.size(), 10u);
    // The empty terminal frame is ten bytes, and its third byte is 0x0A.
    EXPECT_EQ(frame[2], 0x0A);
}

// Limits worked out: a reader request of 255 data bytes gives 255 + 3 = 258 bytes, and a terminal
// request of 245 gives 245 + 10 = 255. One byte more is refused, as RefusedRequest shows.
TEST_F(Exchange, LargestRequestsGoOutWhole) {
    std::string getdata;
    control.Com_All(kReaderPort, 57600, 30, std::string(255 * 2, 'A'), getdata);
    ASSERT_EQ(reader.requests().size(), 1u);
    EXPECT_EQ(reader.requests()[0].size(), 258u);
    control.Com_All_343(0x90, kTerminalPort, 38400, kTerminal, 30, std::string(245 * 2, 'b'),
                        getdata);
    ASSERT_EQ(terminals.requests().size(), 1u);
    EXPECT_EQ(terminals.requests()[0].size(), 255u);
}

struct RefusedCase {
    const char* name;
    // Selects Com_All_343 on the terminal port; otherwise Com_All on the reader port, and address
    // is ignored.
    bool terminal;
    std::string address;
    std::string data;
};

class RefusedRequest : public Exchange, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequest, SendsNothingAndGivesMinus99) {
    const RefusedCase& c = GetParam();
    std::string getdata = "left from before";
    const int16_t status =
        c.terminal ? control.Com_All_343(0x90, kTerminalPort, 38400, c.address, 30, c.data, getdata)
                   : control.Com_All(kReaderPort, 57600, 30, c.data, getdata);
    EXPECT_EQ(status, -99);
    EXPECT_EQ(getdata, "");
    // Refusal happens before any wait, so validation comes ahead of sleeping and sending.
    EXPECT_TRUE(clock->sleeps().empty());
    // Lets both simulators take in anything already written before their request lists are checked
    // as empty.
    reader.settle();
    terminals.settle();
    EXPECT_TRUE(reader.requests().empty());
    EXPECT_TRUE(terminals.requests().empty());
}

// Covers data past the size limits, non-hex, odd-length and spaced data, and addresses that are
// not exactly six hex digits.
INSTANTIATE_TEST_SUITE_P(
    Oversize, RefusedRequest,
    ::testing::Values(RefusedCase{"Reader256Bytes", false, "", std::string(256 * 2, '0')},
                      RefusedCase{"ReaderNotHex", false, "", "20G6"},
                      RefusedCase{"ReaderOddDigits", false, "", "202"},
                      RefusedCase{"ReaderSpaces", false, "", "20 26"},
                      RefusedCase{"Terminal246Bytes", true, kTerminal, std::string(246 * 2, '0')},
                      RefusedCase{"TerminalNotHex", true, kTerminal, "5X"},
                      RefusedCase{"AddressTooShort", true, "0A1B2", ""},
                      RefusedCase{"AddressTooLong", true, "0A1B2C3D", ""},
                      RefusedCase{"AddressNotHex", true, "0A1B2G", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the port ----------------------------------------------------------------------------------

TEST(PortTable, DefaultsToTheSerialPortsAndCanBeSet) {
    Brovo_OCX control;
    EXPECT_EQ(control.portPath(1), "/dev/ttyS0");
    // Port n defaults to /dev/ttyS(n-1), so 12 maps to /dev/ttyS11.
    EXPECT_EQ(control.portPath(12), "/dev/ttyS11");
    // Ports 0 and below have no default path, but setPortPath can still give them one, as port 0
    // shows below.
    EXPECT_EQ(control.portPath(0), "");
    EXPECT_EQ(control.portPath(-3), "");
    control.setPortPath(1, "/dev/ttyUSB0");
    control.setPortPath(0, "/dev/ttyACM0");
    EXPECT_EQ(control.portPath(1), "/dev/ttyUSB0");
    EXPECT_EQ(control.portPath(0), "/dev/ttyACM0");
    EXPECT_EQ(control.portPath(2), "/dev/ttyS1");
    // Clearing drops every override and brings back the defaults.
    control.clearPortPaths();
    EXPECT_EQ(control.portPath(1), "/dev/ttyS0");
}

// A missing device, a file that is not a terminal, and ports with no path all give -2 from both
// exchanges, with no wait and an empty getdata.
TEST_F(Exchange, APortWithoutASerialLineGivesMinus2) {
    control.setPortPath(7, "/nonexistent/ttyS6");
    control.setPortPath(8, "/dev/null");
    // Comparing counts of open descriptors on /dev/null before and after shows that each failed
    // open of port 8 was closed again.
    const int openOnNull = test::descriptorsOpenOn("/dev/null");
    std::string getdata = "left from before";
    for (int16_t port : {int16_t(0), int16_t(-1), int16_t(7), int16_t(8)}) {
        EXPECT_EQ(control.Com_All(port, 57600, 30, "2026", getdata), -2) << port;
        EXPECT_EQ(getdata, "");
        EXPECT_EQ(control.Com_All_343(0x37, port, 38400, kTerminal, 30, "", getdata), -2);
    }
    EXPECT_TRUE(clock->sleeps().empty());
    EXPECT_EQ(test::descriptorsOpenOn("/dev/null"), openOnNull);
}

TEST_F(Exchange, APortThatAnotherProgramHoldsGivesMinus99AndSendsNothing) {
    const int holder = ::open(reader.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // Another holder's exclusive non-blocking flock must make the exchange give up with -99 rather
    // than wait for it.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    std::string getdata;
    EXPECT_EQ(control.Com_All(kReaderPort, 57600, 30, "2026", getdata), -99);
    ::close(holder);
    reader.settle();
    EXPECT_TRUE(reader.requests().empty());
    // Once the holder is gone the same port works, so the refusal left nothing behind.
    EXPECT_EQ(control.Com_All(kReaderPort, 57600, 30, "2026", getdata), 0);
}

TEST_F(Exchange, ThePortIsLockedWhileTheExchangeRuns) {
    // Records, at each sleep, whether the line could be locked from outside, which shows whether
    // the control still holds its lock during the wait.
    struct ProbingClock : test::TestClock {
        std::string path;
        std::vector<bool> unlocked;
        void sleepMs(int32_t ms) override {
            unlocked.push_back(test::lineUnlocked(path));
            test::TestClock::sleepMs(ms);
        }
    };
    auto probe = std::make_shared<ProbingClock>();
    probe->path = reader.path();
    probe->attach(reader);
    control.setClock(probe);
    std::string getdata;
    EXPECT_EQ(control.Com_All(kReaderPort, 57600, 30, "2026", getdata), 0);
    // One sleep, taken while the line was still locked.
    EXPECT_EQ(probe->unlocked, std::vector<bool>{false});
}

struct SpeedCase {
    int32_t baudRate;
    speed_t speed;
};

class SpeedTable : public Exchange, public ::testing::WithParamInterface<SpeedCase> {};

// Listed rates must give raw input with 8 data bits, no parity and one stop bit, starting from
// 1200 baud with two stop bits and canonical echo.
TEST_P(SpeedTable, SetsRaw8N1AtTheListedSpeeds) {
    // Start from a line in another state altogether.
    termios t{};
    ASSERT_EQ(::tcgetattr(reader.slaveFd(), &t), 0);
    ::cfsetispeed(&t, B1200);
    ::cfsetospeed(&t, B1200);
    t.c_cflag |= CSTOPB; // a pseudo-terminal keeps 8 data bits and no parity whatever is set
    t.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(::tcsetattr(reader.slaveFd(), TCSANOW, &t), 0);

    std::string getdata;
    // The rate that Com_All sets is read back through the slave side of the pseudo-terminal.
    EXPECT_EQ(control.Com_All(kReaderPort, GetParam().baudRate, 30, "2026", getdata), 0);
    EXPECT_EQ(getdata, "0004004D3C2B1A"); // every byte arrived as sent

    ASSERT_EQ(::tcgetattr(reader.slaveFd(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), GetParam().speed);
    // Canonical mode and echo are cleared even at an unlisted rate.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    if (GetParam().speed == B1200) {
        // An unlisted rate leaves speed and character format as they stood.
        EXPECT_EQ(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));
    } else {
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
    }
}

// 4800 is not in the control's table, so its expected speed is the 1200 baud set beforehand.
INSTANTIATE_TEST_SUITE_P(Rates, SpeedTable,
                         ::testing::Values(SpeedCase{9600, B9600}, SpeedCase{19200, B19200},
                                           SpeedCase{38400, B38400}, SpeedCase{57600, B57600},
                                           SpeedCase{4800, B1200}),
                         [](const auto& info) { return std::to_string(info.param.baudRate); });

// ---- timing of replies ------------------------------------------------------------------------

TEST_F(Exchange, ALateAnswerIsMissedAndTheNextExchangeStartsClean) {
    // The reply is held back past the wait, so the first call gives -1 with getdata emptied.
    reader.scriptReply(bytesOf("02 00 11 11"));
    reader.injectFault(Fault::Late);
    std::string getdata;
    EXPECT_EQ(control.Com_All(kReaderPort, 57600, 30, "2026", getdata), -1);
    EXPECT_EQ(getdata, "");
    reader.releaseLate(); // the old answer now waits on the line

    // The new reply comes after the stale one on the line, so getting "0022" shows that old bytes
    // are dropped before the next request.
    reader.scriptReply(bytesOf("02 00 22 22"));
    EXPECT_EQ(control.Com_All(kReaderPort, 57600, 30, "2026", getdata), 0);
    EXPECT_EQ(getdata, "0022");
}

// A reply whose length byte is 0 announces no end, and the line keeps sending: the collection
// stops at the read limit, long before the line falls silent.
TEST_F(Exchange, ALineThatKeepsTalkingIsCutOffAtTheReadLimit) {
    control.setReplySilenceMs(20);
    terminals.scriptReply(bytesOf("06 02 00 0A 1B 2C 51 37 55 00 03"));
    terminals.babble(3000); // about three seconds of zero bytes
    std::string getdata;
    const int16_t status =
        control.Com_All_343(0x37, kTerminalPort, 38400, kTerminal, 30, "", getdata);
    // Still babbling after the call returns means the collection stopped at its read limit, before
    // the three seconds of zeros ended.
    EXPECT_TRUE(terminals.babbling()) << "the call lasted as long as the line talked";
    EXPECT_NE(status, 0);
    terminals.babble(0);
    // The port is closed even after a nonzero status.
    EXPECT_TRUE(test::portClosed(terminals.path()));
}

// A complete, valid frame left waiting before the call must not be taken as the reply: the silent
// reader gives -1.
TEST_F(Exchange, StaleBytesOnTheLineAreDiscarded) {
    reader.writeRaw(bytesOf("07 00 04 00 A1 B2 C3 D5 01"));
    reader.injectFault(Fault::Silent);
    std::string getdata;
    EXPECT_EQ(control.Com_All(kReaderPort, 57600, 30, "2026", getdata), -1);
    // The stale terminal frame carries 99, but getdata gets 55 from the fresh acknowledgement.
    terminals.writeRaw(sim::TerminalSim::frame(0x37, kTerminal, bytesOf("99")));
    EXPECT_EQ(control.Com_All_343(0x37, kTerminalPort, 38400, kTerminal, 30, "", getdata), 0);
    EXPECT_EQ(getdata, "55");
}

TEST_F(Exchange, AReplyInTwoBurstsIsReadWhole) {
    // A pause well beyond the poll gaps of a byte-by-byte reader, as USB adapters make.
    control.setReplySilenceMs(2000);
    // Both devices split their reply with a 20 ms gap, far below the 2000 ms silence bound.
    reader.setSplitDelayMs(20);
    terminals.setSplitDelayMs(20);
    reader.scriptReply(bytesOf("07 00 04 00 A1 B2 C3 D5 01"));
    reader.injectFault(Fault::Split);
    terminals.injectFault(Fault::Split);
    std::string getdata;
    EXPECT_EQ(control.Com_All(kReaderPort, 57600, 30, "2026", getdata), 0);
    EXPECT_EQ(getdata, "000400A1B2C3D5");
    EXPECT_EQ(control.Com_All_343(0x37, kTerminalPort, 38400, kTerminal, 30, "", getdata), 0);
    EXPECT_EQ(getdata, "55");
}

// Uses the real clock and no fixture, so the port-closed check is done by hand at the end.
TEST(ExchangeInRealTime, ALateAnswerIsMissedAndTheNextExchangeStartsClean) {
    // Real sleeps: the device answers 300 ms after a 20 ms wait, then promptly.
    sim::ReaderSim reader;
    Brovo_OCX control;
    control.setPortPath(kReaderPort, reader.path());
    reader.setLateDelayMs(300);
    reader.scriptReply(bytesOf("02 00 11 11"));
    reader.injectFault(Fault::Late);
    std::string getdata;
    // A 20 ms wait ends long before the 300 ms answer, giving -1.
    EXPECT_EQ(control.Com_All(kReaderPort, 57600, 20, "2026", getdata), -1);
    // Waits long enough for the late answer to reach the line before the next exchange starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    reader.scriptReply(bytesOf("02 00 22 22"));
    // A 400 ms wait covers a prompt answer; the late "0011" already on the line must not be
    // returned.
    EXPECT_EQ(control.Com_All(kReaderPort, 57600, 400, "2026", getdata), 0);
    EXPECT_EQ(getdata, "0022");
    EXPECT_TRUE(test::portClosed(reader.path()));
}

TEST_F(Exchange, TraceShowsFramesAndStatus) {
    std::vector<std::string> lines;
    control.setTrace([&](const std::string& line) { lines.push_back(line); });
    reader.scriptReply(bytesOf("02 00 11 11"));
    std::string getdata;
    control.Com_All(kReaderPort, 57600, 30, "2026", getdata);
    // One line each for the sent frame, the received bytes and the status, in that order.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("send 02 20 26 06 00"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("receive 02 00 11 11"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("status 0"), std::string::npos) << lines[2];
}

} // namespace
} // namespace brovo
