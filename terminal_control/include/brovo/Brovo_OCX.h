// Brovo_OCX: the card-terminal control for any host.
//
// One control speaks two serial protocols: the card reader/writer's frame (Com_All) and the
// addressed consumption terminals' frame (Com_All_343). Every method blocks its caller for its
// serial exchanges and sleeps, opens the port only for the length of one exchange, and reports
// its outcome in its result; no method throws.
//
// Status codes of the two exchanges: 0 a reply with at least one data byte and a right checksum;
// -1 no reply, or a reply without data; -2 no such port (no device behind the port number, or
// the device is not a serial line); -3 a reply with a wrong checksum; -99 any other error (the
// port is held by someone else, a request that is not hexadecimal text or does not fit its
// frame, a reply too short for its frame). The card methods and the terminal methods map these
// onto their own codes, method by method (see each method).
//
// A control is not shared between threads; two controls may run at once on different ports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifndef BROVO_API
#define BROVO_API __attribute__((visibility("default")))
#endif

namespace brovo {

// ---- identifiers of the control, kept from its COM surface ----------------------------------
// COM does not exist here: hosts create the control through CreateControl() by its class
// identifier, and may keep these identifiers in their own settings as before.
inline constexpr char kTypeLibraryName[] = "Brovo";
inline constexpr char kTypeLibraryId[] = "{803A618F-0BBD-4602-8824-B5EEFAA6E50E}";
inline constexpr int kTypeLibraryVersionMajor = 6;
inline constexpr int kTypeLibraryVersionMinor = 6;
inline constexpr char kClassName[] = "Brovo_OCX";
inline constexpr char kClassId[] = "{24E77EDA-3B73-4190-9B3C-857734D4B69C}";
inline constexpr char kInterfaceName[] = "_Brovo_OCX";
inline constexpr char kInterfaceId[] = "{3CD3660E-A4B1-43D7-B7B5-346838462F03}";
inline constexpr int kInterfaceVersionMajor = 1;
inline constexpr int kInterfaceVersionMinor = 15;
inline constexpr char kEventInterfaceName[] = "__Brovo_OCX";
inline constexpr char kEventInterfaceId[] = "{B78C22B2-26F9-463C-9F4B-0150F2D94242}";

// Earlier versions of the interface, kept as aliases of it.
struct InterfaceAlias {
    const char* name;
    const char* id;
    int versionMajor;
    int versionMinor;
};
inline constexpr InterfaceAlias kInterfaceAliases[] = {
    {"Brovo_OCX___v0", "{1389283B-294B-403A-8371-C7ECF94C5B4C}", 1, 0},
    {"Brovo_OCX___v1", "{07E6D2B2-C2E4-4464-82C1-D373D5BA7E45}", 1, 1},
    {"Brovo_OCX___v2", "{F78FED26-324C-4E3F-88A3-53FD56BCA743}", 1, 2},
    {"Brovo_OCX___v3", "{B3895D39-C1D8-4E14-8A64-F1EFAAF3984A}", 1, 3},
    {"Brovo_OCX___v4", "{93CA1411-A9C3-4A8F-ACCB-1ED1EC8590C3}", 1, 4},
    {"Brovo_OCX___v5", "{E524D47A-E54F-40FE-B7CE-A0D793E7926D}", 1, 5},
};

// ---- status codes ------------------------------------------------------------------------------
inline constexpr int16_t kOk = 0;
inline constexpr int16_t kNoReply = -1;
inline constexpr int16_t kPortError = -2;
inline constexpr int16_t kChecksumError = -3;
inline constexpr int16_t kOtherError = -99;

// The baud rate of every card reader/writer method.
inline constexpr int32_t kReaderBaudRate = 57600;

// ---- seams a host or a test may replace
// ----------------------------------------------------------

// A date and time of the workstation's clock (year with four digits, month 1-12, day 1-31).
struct LocalTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The sleeps of the protocols (the wait before the first read of a reply, the pauses between
// tries) and the workstation's clock. The default sleeps for real and reads the system clock.
class BROVO_API Clock {
public:
    virtual ~Clock();
    virtual void sleepMs(int32_t milliseconds) = 0;
    virtual LocalTime now() = 0;
};
BROVO_API std::shared_ptr<Clock> systemClock();

// ---- the control
// ---------------------------------------------------------------------------------
class BROVO_API Brovo_OCX {
public:
    Brovo_OCX();
    ~Brovo_OCX();
    Brovo_OCX(const Brovo_OCX&) = delete;
    Brovo_OCX& operator=(const Brovo_OCX&) = delete;

    // Port numbers name serial devices through a table. A number without an entry of its own is
    // COMn: port n (n >= 1) is /dev/ttyS(n-1), so port 1 is /dev/ttyS0; port 0 and below name no
    // device and every exchange on them gives -2.
    void setPortPath(int16_t port, std::string devicePath);
    void clearPortPaths();
    std::string portPath(int16_t port) const;

    // The clock used for every sleep and for the time sent to terminals (null restores the
    // system clock).
    void setClock(std::shared_ptr<Clock> clock);

    // A reply counts as complete once its frame's own length has arrived. A device that stops
    // in the middle of a reply is waited for until no byte has come for this many milliseconds
    // (default 50); the reply is then judged as it stands.
    void setReplySilenceMs(int32_t milliseconds);

    // Receives one line per frame sent or received and the status of each exchange, for a
    // host's diagnostics. Keys, card trailers and passwords are masked before they reach it.
    void setTrace(std::function<void(const std::string&)> trace);

    // ---- the two exchanges --------------------------------------------------------------------
    // One exchange with a consumption terminal: command byte and data (hexadecimal text, at most
    // 245 bytes) to the terminal at Address_Com (six hexadecimal digits). A reply counts only when
    // it names that address (another terminal's reply on a shared line gives -1). Getdata_Com is
    // emptied first; on 0 it holds the reply's data bytes, on -3 the whole reply as received,
    // on -2 and -99 what had been collected.
    int16_t Com_All_343(uint8_t Command_Com, int16_t Port_Com, int32_t Baudrate_Com,
                        const std::string& Address_Com, int32_t WaitTime_Com,
                        const std::string& Senddata_Com, std::string& Getdata_Com);

    // One exchange with the card reader/writer: the data (hexadecimal text, at most 255 bytes)
    // in the reader frame. Getdata_Com as for Com_All_343.
    int16_t Com_All(int16_t Port_Com, int32_t Baudrate_Com, int32_t WaitTime_Com,
                    const std::string& Senddata_Com, std::string& Getdata_Com);

    // ---- card reader/writer primitives (up to three tries each) ------------------------------
    // A value that does not fit its field (a sector outside 0-15, a block outside 0-3, a key that
    // is not twelve hexadecimal digits, block data that is not 32) gives -1 and sends nothing.

    // Whether the reader answers: 0, or -1 when it does not.
    int16_t Check_Card(int16_t CCC_Port_Com);
    int16_t Close_Card(int16_t CCO_Port_Com);
    // Sounds the buzzer: DR_Num times, DR_Time long in the reader's units. 0, or -1 no answer.
    int16_t Ding_Ring(int16_t DR_Port_Com, uint8_t DR_Num, uint8_t DR_Time);
    // Authenticates sector Qu_Hao with key A (Key_A true) or key B. 0, or -2 for no answer or a
    // refusal.
    int16_t Ren_Zhen(int16_t RC_Port_Com, bool Key_A, int32_t Qu_Hao, const std::string& Key_Mima);
    // Reads block RCZ_Kuai of sector RCZ_Qu into RCZ_Str_Zhi (32 hexadecimal digits), which is
    // left untouched unless the read succeeds. 0; -3 no answer; -2 a reply of another form.
    int16_t Read_ShuJu(int16_t RC_Port_Com, int16_t RCZ_Qu, int16_t RCZ_Kuai,
                       std::string& RCZ_Str_Zhi);
    // Writes 16 bytes (32 hexadecimal digits) to a block. 0; -3 no answer; -2 a refusal.
    int16_t Write_ShuJu(int16_t RC_Port_Com, int16_t RCZ_Qu, int16_t RCZ_Kuai,
                        const std::string& RCZ_Str_Zhi);
    // Finds a card, selects it and authenticates a sector; RC_Str_Card is emptied, then set to
    // the card number (eight upper-case hexadecimal digits) on success. 0, or -2.
    int16_t Read_Card_Ren_Zhen(int16_t RC_Port_Com, bool Key_A, int32_t Qu_Hao,
                               const std::string& Key_Mima, std::string& RC_Str_Card);
    // Finds a card and reads its number, as above. 0, or -2.
    int16_t Read_Card(int16_t RC_Port_Com, std::string& RC_Str_Card);

    // ---- stored-value record in one sector (always key A) ------------------------------------
    // Block 0 holds the unit code and the card type, block 1 the value record, block 2 its
    // backup. Each method gives 0 with the reader's success signal, or -1: with the failure
    // signal when a step on the card failed, without one when a value was refused beforehand.
    //
    // Open_Card, End_Card and Write_IC_Card also fail when the backup block cannot be written.
    // After such a failure the value record (block 1) may already hold the new content while the
    // backup holds the old one: read the card again (Read_Card_Qian) before retrying.

    // Prepares a card: empty value record and backup, unit block with Card_Unit (six
    // hexadecimal digits) and Card_LX_0 (0-255).
    int32_t Open_Card(int16_t RC_Port_Com, int32_t Card_QuHao_W, int32_t Card_LX_0,
                      const std::string& Card_Unit, const std::string& Card_Password);
    // Wipes the three blocks to zeros. Card_Unit takes no part.
    int32_t End_Card(int16_t RC_Port_Com, int32_t Card_QuHao_W, const std::string& Card_Unit,
                     const std::string& Card_Password);
    // Reads unit, type, value and counter; a damaged value record is repaired from a sound
    // backup. Card_Hao is set as soon as the card is found, whatever follows.
    int32_t Read_Card_Qian(int16_t RC_Port_Com, int32_t Card_QuHao_W,
                           const std::string& Card_Password, std::string& Card_Unit,
                           int32_t& Card_YuE, int32_t& Card_LeiXin, int32_t& Card_LiuShui,
                           std::string& Card_Hao);
    // Writes the new value Qian_Or_Ci (0-65535) and the next counter (999 wraps to 0), which
    // is returned in Card_LiShui_W on success.
    int32_t Write_IC_Card(int16_t RC_Port_Com, const std::string& Card_Password,
                          int32_t Card_QuHao_W, int32_t Qian_Or_Ci, int32_t& Card_LiShui_W);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Creates a control by its class identifier (kClassId, with or without braces, in either case).
// Returns null for any other identifier.
BROVO_API std::unique_ptr<Brovo_OCX> CreateControl(std::string_view classId);

} // namespace brovo
