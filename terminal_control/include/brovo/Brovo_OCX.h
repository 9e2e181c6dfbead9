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

#include <cstddef>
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

// The baud rates of every card reader/writer method and of every terminal method.
inline constexpr int32_t kReaderBaudRate = 57600;
inline constexpr int32_t kTerminalBaudRate = 38400;

// The unexpected-error code of the terminal methods ("-10" from Get_Time).
inline constexpr int32_t kTerminalUnexpected = -10;

// The fixed data byte of Init_All. A terminal resets itself only when the command carries it, so
// that no stray frame can wipe it; terminals must be set up with the same value.
inline constexpr uint8_t kInitAllGuard = 0x5A;

// Get_Record_ALL and Get_Record_ALL_Repeat need arrays of at least this many cells: record k of
// a reply goes to cell k, cell 0 stays cleared, and one reply holds at most 14 records.
inline constexpr std::size_t kRecordCells = 15;

// ---- seams a host or a test may replace ------------------------------------------------------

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
// Sleeps for real but always reports the given time: a host that must send terminals a time of
// its own choosing installs it with setClock().
BROVO_API std::shared_ptr<Clock> fixedTimeClock(const LocalTime& time);

// ---- the control -----------------------------------------------------------------------------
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
    // (default 50); the reply is then judged as it stands. Whatever the line sends, collecting
    // a reply never takes longer than this silence plus the time the longest frame needs at the
    // exchange's speed.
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

    // ---- consumption terminals (38400 baud, the caller's port, address and wait) ---------------
    // Codes: 0 success; -1 no answer; -2 no such port; -3 a checksum error or a reply that is not
    // the one the command wants; -99 any other error of the exchange; -10 an unexpected error,
    // or a value refused before anything was sent: an address that is not six hexadecimal
    // digits, a one-byte field above 255, a two-byte field above 65535, a card text too short for
    // its form, a time text that is not four decimal digits, arrays of fewer than kRecordCells
    // cells. Cards are named on a terminal by three bytes: the card number's digits 7-8, 5-6
    // and 3-4 (card 1A2B3C4D is 4D 3C 2B).

    // The terminal's clock as "20YY-MM-DD hh:mm:ss", or the code as text ("-1", "-3", ...).
    // A failed exchange is tried once more after 500 ms.
    std::string Get_Time(int16_t GT_Port_Com, const std::string& GT_Address_Com,
                         int32_t GT_WaitTime_Com);
    // Sets the terminal's clock to the workstation's (see setClock). Retried once as Get_Time.
    int16_t Send_Time(int16_t ST_Port_Com, const std::string& ST_Address_Com,
                      int32_t ST_WaitTime_Com);
    // Count, first, last and capacity of the terminal's records; written only on success.
    // Retried once as Get_Time.
    int16_t Get_Record_Sum(int16_t GRS_Port_Com, const std::string& GRS_Address_Com,
                           int32_t GRS_WaitTime_Com, int32_t& GRS_Sum, int32_t& GRS_Begin,
                           int32_t& GRS_End, int32_t& GRS_Max);
    // Downloads records: on an answer, GRA_Num and cells 0 to 14 of every array are cleared,
    // then record k fills cell k. The arrays are never resized; records beyond their last cell
    // give -10 after the cells that fit are filled. A reply shorter than its header and the
    // records it announces gives -3 and changes nothing.
    int32_t Get_Record_ALL(int16_t GRA_Port_Com, const std::string& GRA_Address_Com,
                           int32_t GRA_WaitTime_Com, int32_t GRA_ZhiZheng, int32_t& GRA_Num,
                           std::vector<int32_t>& GRA_SKY, std::vector<std::string>& GRA_Date,
                           std::vector<std::string>& GRA_Card, std::vector<int32_t>& GRA_Type,
                           std::vector<int32_t>& GRA_XF_Now, std::vector<int32_t>& GRA_XF_YuE,
                           std::vector<int32_t>& GRA_Card_Liu, std::vector<int32_t>& GRA_Mach_Liu,
                           std::vector<int32_t>& GRA_QuHao);
    // The same from the terminal's record serial GRA_QiShi (0-65535).
    int32_t Get_Record_ALL_Repeat(int16_t GRA_Port_Com, const std::string& GRA_Address_Com,
                                  int32_t GRA_WaitTime_Com, int32_t GRA_QiShi, int32_t& GRA_Num,
                                  std::vector<int32_t>& GRA_SKY, std::vector<std::string>& GRA_Date,
                                  std::vector<std::string>& GRA_Card,
                                  std::vector<int32_t>& GRA_Type, std::vector<int32_t>& GRA_XF_Now,
                                  std::vector<int32_t>& GRA_XF_YuE,
                                  std::vector<int32_t>& GRA_Card_Liu,
                                  std::vector<int32_t>& GRA_Mach_Liu,
                                  std::vector<int32_t>& GRA_QuHao);
    // Resets the terminal (the command carries kInitAllGuard).
    int32_t Init_All(int16_t IA_Port_Com, const std::string& IA_Address_Com,
                     int32_t IA_WaitTime_Com);
    // Sends the parameter block: type, unit, maximum amount, five meal periods (times as "hhmm"
    // texts), the amounts of keys 0 to 9, the unit password (six hexadecimal digits), and up
    // to ten cashiers (code, and a card text of at least six digits, whose last six count).
    // SP_Chong_PW is carried by the interface but not sent.
    int16_t Send_Para(
        int16_t SP_Port_Com, const std::string& SP_Address_Com, int32_t SP_WaitTime_Com,
        int16_t SP_Type, int16_t SP_Unit, int32_t SP_Max_Money, const std::string& SP_Zao_Time_B,
        const std::string& SP_Zao_Time_E, int32_t SP_Zao_Money, const std::string& SP_Zho_Time_B,
        const std::string& SP_Zho_Time_E, int32_t SP_Zho_Money, const std::string& SP_Wan_Time_B,
        const std::string& SP_Wan_Time_E, int32_t SP_Wan_Money, const std::string& SP_Ye_Time_B,
        const std::string& SP_Ye_Time_E, int32_t SP_Ye_Money, const std::string& SP_Xiao_Time_B,
        const std::string& SP_Xiao_Time_E, int32_t SP_Xiao_Money, int32_t SP_Jian_0,
        int32_t SP_Jian_1, int32_t SP_Jian_2, int32_t SP_Jian_3, int32_t SP_Jian_4,
        int32_t SP_Jian_5, int32_t SP_Jian_6, int32_t SP_Jian_7, int32_t SP_Jian_8,
        int32_t SP_Jian_9, int32_t SP_Chong_PW, const std::string& SP_Unit_PW, int32_t SP_SKY_Num,
        int32_t SP_SKY_DH_1, const std::string& SP_SKY_Card_1, int32_t SP_SKY_DH_2,
        const std::string& SP_SKY_Card_2, int32_t SP_SKY_DH_3, const std::string& SP_SKY_Card_3,
        int32_t SP_SKY_DH_4, const std::string& SP_SKY_Card_4, int32_t SP_SKY_DH_5,
        const std::string& SP_SKY_Card_5, int32_t SP_SKY_DH_6, const std::string& SP_SKY_Card_6,
        int32_t SP_SKY_DH_7, const std::string& SP_SKY_Card_7, int32_t SP_SKY_DH_8,
        const std::string& SP_SKY_Card_8, int32_t SP_SKY_DH_9, const std::string& SP_SKY_Card_9,
        int32_t SP_SKY_DH_10, const std::string& SP_SKY_Card_10, int32_t SP_IC_ShanQu);
    // Reads the terminal's parameters: byte 2 of the reply goes to RP_Lei_Xin.
    int32_t Read_Para(int16_t RP_Port_Com, const std::string& RP_Address_Com,
                      int32_t RP_WaitTime_Com, int32_t& RP_Lei_Xin);
    // Adds a card (eight hexadecimal digits) to the terminal's blacklist, or takes it off.
    int32_t Add_BlackList(int16_t AB_Port_Com, const std::string& AB_Address_Com,
                          int32_t AB_WaitTime_Com, const std::string& AB_Card_Hao);
    int32_t Del_BlackList(int16_t DB_Port_Com, const std::string& DB_Address_Com,
                          int32_t DB_WaitTime_Com, const std::string& DB_Card_Hao);
    // Clears the spending limits.
    int16_t Del_Xian(int16_t DX_Port_Com, const std::string& DX_Address_Com,
                     int32_t DX_WaitTime_Com);
    // Sets the spending limits of one meal period: first an empty limits block, then, only when
    // the terminal acknowledged it, the ten counts and amounts.
    int16_t Send_Xian(int16_t SX_Port_Com, const std::string& SX_Address_Com,
                      int32_t SX_WaitTime_Com, uint8_t SX_CanDuan, uint8_t SX_Ci_1,
                      int32_t SX_Money_1, uint8_t SX_Ci_2, int32_t SX_Money_2, uint8_t SX_Ci_3,
                      int32_t SX_Money_3, uint8_t SX_Ci_4, int32_t SX_Money_4, uint8_t SX_Ci_5,
                      int32_t SX_Money_5, uint8_t SX_Ci_6, int32_t SX_Money_6, uint8_t SX_Ci_7,
                      int32_t SX_Money_7, uint8_t SX_Ci_8, int32_t SX_Money_8, uint8_t SX_Ci_9,
                      int32_t SX_Money_9, uint8_t SX_Ci_10, int32_t SX_Money_10);
    // Gives a card (eight hexadecimal digits) a subsidy; waits SB_WaitTime_Com + 100 ms.
    int32_t Send_BuTie(int16_t SB_Port_Com, const std::string& SB_Address_Com,
                       int32_t SB_WaitTime_Com, const std::string& SB_Card, uint8_t SB_CardType,
                       int32_t SB_Card_YuE, uint8_t SB_Month);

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
