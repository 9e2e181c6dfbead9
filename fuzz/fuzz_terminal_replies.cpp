// The card-terminal control reading replies from a line it cannot trust: a pseudo-terminal in
// this process stands for the serial line, and each time the control waits for a reply the next
// piece of the input arrives on it. Whatever arrives, the control answers with one of its
// documented codes, and what it reports comes from the reply's own frame.
#include "Frames.h"
#include "FuzzCheck.h"
#include "HexText.h"
#include "brovo/Brovo_OCX.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using brovo::detail::Bytes;

namespace {

// The far end of the line: takes what the control sends, and puts the next reply in the line's
// input queue in full before the control reads.
class FakeLine : public brovo::Clock {
public:
    FakeLine() {
        char name[128] = {};
        FUZZ_CHECK(openpty(&master_, &slave_, name, nullptr, nullptr) == 0);
        path_ = name;
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    const std::string& path() const { return path_; }

    void load(std::vector<Bytes> replies) {
        replies_ = std::move(replies);
        next_ = 0;
    }

    void sleepMs(int32_t) override {
        uint8_t sent[512];
        bool any = false;
        while (read(master_, sent, sizeof sent) > 0) {
            any = true;
        }
        if (!any || next_ >= replies_.size()) {
            return;
        }
        const Bytes& reply = replies_[next_++];
        FUZZ_CHECK(write(master_, reply.data(), reply.size()) == ssize_t(reply.size()));
        // The pseudo-terminal hands bytes on a moment later: wait until all of them are there.
        for (int tries = 0; tries < 1000; ++tries) {
            int queued = 0;
            ioctl(slave_, TIOCINQ, &queued);
            if (queued >= int(reply.size())) {
                return;
            }
            poll(nullptr, 0, 1);
        }
        FUZZ_CHECK(!"the reply never reached the line");
    }
    brovo::LocalTime now() override { return {2026, 12, 14, 10, 0, 0}; }

private:
    int master_ = -1;
    int slave_ = -1; // kept open, so the line stays up between exchanges
    std::string path_;
    std::vector<Bytes> replies_;
    std::size_t next_ = 0;
};

bool isUpperHex(const std::string& text, std::size_t digits) {
    return text.size() == digits && text == brovo::detail::upper(text) &&
           brovo::detail::isHexDigits(text, digits);
}

bool oneOf(long code, std::initializer_list<long> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The first bytes that the reply's frame claims as its own.
Bytes framed(const Bytes& reply, std::size_t announced) {
    return Bytes(reply.begin(), reply.begin() + std::min(reply.size(), announced));
}

uint8_t xorOf(const Bytes& bytes, std::size_t from, std::size_t to) {
    uint8_t x = 0;
    for (std::size_t i = from; i < to; ++i) {
        x ^= bytes[i];
    }
    return x;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto line = std::make_shared<FakeLine>();
    static brovo::Brovo_OCX control;
    static bool ready = [] {
        control.setPortPath(1, line->path());
        control.setClock(line);
        control.setReplySilenceMs(0);
        return true;
    }();
    (void)ready;
    if (size == 0) {
        return 0;
    }
    // The method, then the replies, each as a length byte and its bytes.
    const uint8_t method = data[0] % 6;
    std::vector<Bytes> replies;
    for (std::size_t at = 1; at < size;) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        replies.emplace_back(data + at + 1, data + at + 1 + n);
        at += 1 + n;
    }
    line->load(replies);
    const Bytes first = replies.empty() ? Bytes() : replies.front();

    switch (method) {
    case 0: { // the card reader's frame: n, n data bytes, their XOR
        std::string got;
        const int16_t rc = control.Com_All(1, brovo::kReaderBaudRate, 10, "0102", got);
        FUZZ_CHECK(oneOf(rc, {0, -1, -3, -99}));
        const Bytes reply = framed(first, first.empty() ? 0 : first[0] + 2u);
        if (rc == 0) {
            const Bytes body(reply.begin() + 1, reply.end() - 1);
            FUZZ_CHECK(got == brovo::detail::toHex(body));
            FUZZ_CHECK(reply.back() == xorOf(reply, 1, reply.size() - 1));
        } else if (rc == -3 || rc == -99) {
            FUZZ_CHECK(got == brovo::detail::toHex(reply));
        } else {
            FUZZ_CHECK(got.empty());
        }
        break;
    }
    case 1: { // a terminal's frame, which must name the terminal asked
        std::string got;
        const int16_t rc =
            control.Com_All_343(0x10, 1, brovo::kTerminalBaudRate, "0A0B0C", 10, "", got);
        FUZZ_CHECK(oneOf(rc, {0, -1, -3, -99}));
        const Bytes reply =
            framed(first, first.size() < 3 ? 0 : std::max<std::size_t>(first[2], 3));
        if (rc == 0) {
            FUZZ_CHECK(reply.size() > brovo::detail::kTerminalOverhead);
            FUZZ_CHECK(reply[3] == 0x0A && reply[4] == 0x0B && reply[5] == 0x0C);
            FUZZ_CHECK(reply[reply.size() - 2] == xorOf(reply, 0, reply.size() - 2));
            FUZZ_CHECK(got == brovo::detail::toHex(Bytes(reply.begin() + 8, reply.end() - 2)));
        } else if (rc == -1) {
            FUZZ_CHECK(got.empty());
        }
        break;
    }
    case 2: { // a download of records
        int32_t count = -7;
        std::vector<int32_t> sky(brovo::kRecordCells), type(brovo::kRecordCells),
            now(brovo::kRecordCells), left(brovo::kRecordCells), cardSerial(brovo::kRecordCells),
            machineSerial(brovo::kRecordCells), sector(brovo::kRecordCells);
        std::vector<std::string> date(brovo::kRecordCells), card(brovo::kRecordCells);
        const int32_t rc = control.Get_Record_ALL(1, "0A0B0C", 10, 0, count, sky, date, card, type,
                                                  now, left, cardSerial, machineSerial, sector);
        FUZZ_CHECK(oneOf(rc, {0, -1, -2, -3, -99, -10}));
        FUZZ_CHECK(count == -7 || (count >= 0 && count < int32_t(brovo::kRecordCells)));
        for (const auto* cells : {&sky, &type, &now, &left, &cardSerial, &machineSerial, &sector}) {
            FUZZ_CHECK(cells->size() == brovo::kRecordCells);
        }
        FUZZ_CHECK(date.size() == brovo::kRecordCells && card.size() == brovo::kRecordCells);
        break;
    }
    case 3: { // one block of a card
        std::string block = "untouched";
        const int16_t rc = control.Read_ShuJu(1, 1, 1, block);
        FUZZ_CHECK(oneOf(rc, {0, -2, -3}));
        FUZZ_CHECK(rc == 0 ? isUpperHex(block, 32) : block == "untouched");
        break;
    }
    case 4: { // the stored-value record of a card
        std::string unit, cardNumber;
        int32_t value = 0, type = 0, serial = 0;
        const int32_t rc =
            control.Read_Card_Qian(1, 1, "FFFFFFFFFFFF", unit, value, type, serial, cardNumber);
        FUZZ_CHECK(oneOf(rc, {0, -1}));
        FUZZ_CHECK(cardNumber.empty() || isUpperHex(cardNumber, 8));
        if (rc == 0) {
            FUZZ_CHECK(isUpperHex(cardNumber, 8));
            FUZZ_CHECK(value >= 0 && value <= 65535);
        }
        break;
    }
    default: { // a terminal's clock
        const std::string time = control.Get_Time(1, "0A0B0C", 10);
        if (!oneOf(std::atol(time.c_str()), {-1, -2, -3, -99, -10}) || time.size() > 3) {
            FUZZ_CHECK(time.size() == 19 && time.compare(0, 2, "20") == 0 && time[4] == '-' &&
                       time[7] == '-' && time[10] == ' ' && time[13] == ':' && time[16] == ':');
        }
        break;
    }
    }
    return 0;
}
