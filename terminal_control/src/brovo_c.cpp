// The C interface: a thin layer over the C++ class that owns every text it hands out.
#include "brovo/brovo_c.h"

#include "brovo/Brovo_OCX.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The opaque handle C callers hold. It owns the control, so brovo_destroy frees everything behind
// it.
struct brovo_control {
    std::unique_ptr<brovo::Brovo_OCX> control;
};

namespace {

// Copies the text with its terminator into malloc memory for brovo_string_free to release. Returns
// NULL when the allocation fails.
char* copyText(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// An in/out text: read from the host's pointer (NULL reads as empty), handed back as a new
// library text only when the method changed it.
class TextParam {
public:
    // Reads the caller's text at once. A NULL pointer leaves both value and original_ empty.
    explicit TextParam(char** out) : out_(out) {
        if (*out_)
            value = original_ = *out_;
    }
    // Runs when the wrapper function ends, after the method has filled value. Only a changed value
    // allocates a new text and overwrites *out_, and the caller's earlier pointer is not freed
    // here. If the copy fails, *out_ becomes NULL.
    ~TextParam() {
        if (value != original_)
            *out_ = copyText(value);
    }
    std::string value;

private:
    char** out_;
    std::string original_;
};

// C-side refusals of null arguments report the same code as the class's own refusals, so terminal
// callers see one code for both.
constexpr int32_t kTerminalRefused = brovo::kTerminalUnexpected;

// The host's record arrays: copied into the class's arrays for a download and back after it.
struct HostRecords {
    // The length of every host array, taken from the caller's cells argument with negative values
    // clamped to 0.
    std::size_t cells;
    int32_t* sky;
    brovo_date_text* date;
    brovo_card_text* card;
    int32_t* type;
    int32_t* now;
    int32_t* balance;
    int32_t* cardSerial;
    int32_t* terminalSerial;
    int32_t* sector;

    // Any null array refuses the whole download.
    bool complete() const {
        return sky && date && card && type && now && balance && cardSerial && terminalSerial &&
               sector;
    }
};

// Copies at most size - 1 bytes and always terminates, so a longer text is cut short; size must be
// at least 1.
void fillCell(char* cell, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(cell, text.data(), n);
    cell[n] = '\0';
}

// Copies the host arrays into vectors, lets download fill them, then copies all of them back
// whatever the result. A failure that leaves the vectors alone therefore writes the caller's own
// values back.
template <typename Download> int32_t downloadInto(const HostRecords& host, Download download) {
    using Ints = std::vector<int32_t>;
    // Reads exactly host.cells entries from each pointer, so every host array must hold that many.
    const auto in = [&](const int32_t* cells) { return Ints(cells, cells + host.cells); };
    const auto out = [&](const Ints& cells, int32_t* to) {
        std::copy(cells.begin(), cells.end(), to);
    };
    Ints sky = in(host.sky), type = in(host.type), now = in(host.now), balance = in(host.balance),
         cardSerial = in(host.cardSerial), terminalSerial = in(host.terminalSerial),
         sector = in(host.sector);
    std::vector<std::string> date, card;
    for (std::size_t i = 0; i < host.cells; ++i) {
        // strnlen limits the read to the cell size minus one, so a host cell without a terminator
        // is not overrun.
        date.emplace_back(host.date[i], strnlen(host.date[i], sizeof(brovo_date_text) - 1));
        card.emplace_back(host.card[i], strnlen(host.card[i], sizeof(brovo_card_text) - 1));
    }
    // The vectors go in the order the class expects: sky, date, card, type, now, balance, card
    // serial, terminal serial, sector.
    const int32_t result =
        download(sky, date, card, type, now, balance, cardSerial, terminalSerial, sector);
    out(sky, host.sky);
    out(type, host.type);
    out(now, host.now);
    out(balance, host.balance);
    out(cardSerial, host.cardSerial);
    out(terminalSerial, host.terminalSerial);
    out(sector, host.sector);
    // Each text is written back into its fixed-size host cell through fillCell, cut short if it
    // does not fit.
    for (std::size_t i = 0; i < host.cells; ++i) {
        fillCell(host.date[i], sizeof(brovo_date_text), date[i]);
        fillCell(host.card[i], sizeof(brovo_card_text), card[i]);
    }
    return result;
}

// Accepts only BROVO_TRUE or BROVO_FALSE. Any other value makes the caller return -1 without
// reaching the class.
bool toBool(int16_t value, bool& out) {
    if (value != BROVO_TRUE && value != BROVO_FALSE)
        return false;
    out = value == BROVO_TRUE;
    return true;
}

} // namespace

extern "C" {

// A null id, a null result or any exception gives NULL, so no C++ exception crosses into C.
brovo_control* brovo_create(const char* class_id) {
    if (!class_id)
        return nullptr;
    try {
        auto control = brovo::CreateControl(class_id);
        if (!control)
            return nullptr;
        return new brovo_control{std::move(control)};
    } catch (...) {
        return nullptr;
    }
}

// Deleting NULL does nothing, so destroying a NULL handle is allowed.
void brovo_destroy(brovo_control* control) {
    delete control;
}

// Releases texts made by copyText, such as those from brovo_Get_Time, brovo_port_path and changed
// in/out texts. free(NULL) does nothing.
void brovo_string_free(char* text) {
    std::free(text);
}

// Returns -1 for a null handle or path, and 0 otherwise.
int32_t brovo_set_port_path(brovo_control* control, int16_t port, const char* device_path) {
    if (!control || !device_path)
        return -1;
    control->control->setPortPath(port, device_path);
    return 0;
}

void brovo_clear_port_paths(brovo_control* control) {
    if (control)
        control->control->clearPortPaths();
}

// Returns a new text even for a NULL handle, empty in that case and NULL only if allocation fails;
// the caller frees it with brovo_string_free.
char* brovo_port_path(const brovo_control* control, int16_t port) {
    return copyText(control ? control->control->portPath(port) : std::string());
}

void brovo_set_reply_silence_ms(brovo_control* control, int32_t milliseconds) {
    if (control)
        control->control->setReplySilenceMs(milliseconds);
}

// The lambda captures the C function and context by value, so both must stay valid until the trace
// is replaced. The line pointer lasts only for the call, and a null trace clears the trace.
void brovo_set_trace(brovo_control* control, brovo_trace_fn trace, void* context) {
    if (!control)
        return;
    if (!trace) {
        control->control->setTrace(nullptr);
        return;
    }
    control->control->setTrace(
        [trace, context](const std::string& line) { trace(context, line.c_str()); });
}

int32_t brovo_set_fixed_time(brovo_control* control, int32_t year, int32_t month, int32_t day,
                             int32_t hour, int32_t minute, int32_t second) {
    // February is listed with 29 days so the table check passes the 29th; the leap-year test below
    // then rejects it in common years. Seconds stop at 59 here.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!control || year < 0 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return -1;
    // Gregorian rule: year 100 is not a leap year, but year 400 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return -1;
    // Hands the control a clock built from this time; brovo_use_system_clock hands it nullptr
    // instead.
    control->control->setClock(
        brovo::fixedTimeClock(brovo::LocalTime{year, month, day, hour, minute, second}));
    return 0;
}

void brovo_use_system_clock(brovo_control* control) {
    if (control)
        control->control->setClock(nullptr);
}

// Even refusals come back as allocated text holding the code, so the result must always be freed.
char* brovo_Get_Time(brovo_control* control, int16_t GT_Port_Com, const char* GT_Address_Com,
                     int32_t GT_WaitTime_Com) {
    if (!control || !GT_Address_Com)
        return copyText(std::to_string(kTerminalRefused));
    return copyText(control->control->Get_Time(GT_Port_Com, GT_Address_Com, GT_WaitTime_Com));
}

int16_t brovo_Send_Time(brovo_control* control, int16_t ST_Port_Com, const char* ST_Address_Com,
                        int32_t ST_WaitTime_Com) {
    if (!control || !ST_Address_Com)
        return kTerminalRefused;
    return control->control->Send_Time(ST_Port_Com, ST_Address_Com, ST_WaitTime_Com);
}

int16_t brovo_Get_Record_Sum(brovo_control* control, int16_t GRS_Port_Com,
                             const char* GRS_Address_Com, int32_t GRS_WaitTime_Com,
                             int32_t* GRS_Sum, int32_t* GRS_Begin, int32_t* GRS_End,
                             int32_t* GRS_Max) {
    // Null output pointers are refused before any port is touched.
    if (!control || !GRS_Address_Com || !GRS_Sum || !GRS_Begin || !GRS_End || !GRS_Max)
        return kTerminalRefused;
    return control->control->Get_Record_Sum(GRS_Port_Com, GRS_Address_Com, GRS_WaitTime_Com,
                                            *GRS_Sum, *GRS_Begin, *GRS_End, *GRS_Max);
}

int32_t brovo_Get_Record_ALL(brovo_control* control, int16_t GRA_Port_Com,
                             const char* GRA_Address_Com, int32_t GRA_WaitTime_Com,
                             int32_t GRA_ZhiZheng, int32_t* GRA_Num, int32_t* GRA_SKY,
                             brovo_date_text* GRA_Date, brovo_card_text* GRA_Card,
                             int32_t* GRA_Type, int32_t* GRA_XF_Now, int32_t* GRA_XF_YuE,
                             int32_t* GRA_Card_Liu, int32_t* GRA_Mach_Liu, int32_t* GRA_QuHao,
                             int32_t cells) {
    // Negative counts are clamped so they do not turn into huge sizes, and counts under
    // BROVO_RECORD_CELLS are refused just below.
    const HostRecords host{static_cast<std::size_t>(cells > 0 ? cells : 0),
                           GRA_SKY,
                           GRA_Date,
                           GRA_Card,
                           GRA_Type,
                           GRA_XF_Now,
                           GRA_XF_YuE,
                           GRA_Card_Liu,
                           GRA_Mach_Liu,
                           GRA_QuHao};
    // host is built before these checks but is read only after they pass.
    if (!control || !GRA_Address_Com || !GRA_Num || !host.complete() || cells < BROVO_RECORD_CELLS)
        return kTerminalRefused;
    // The generic lambda receives downloadInto's nine vectors and forwards them, in order, after
    // the port, address, wait, pointer value and GRA_Num.
    return downloadInto(host, [&](auto&... arrays) {
        return control->control->Get_Record_ALL(GRA_Port_Com, GRA_Address_Com, GRA_WaitTime_Com,
                                                GRA_ZhiZheng, *GRA_Num, arrays...);
    });
}

int32_t brovo_Get_Record_ALL_Repeat(brovo_control* control, int16_t GRA_Port_Com,
                                    const char* GRA_Address_Com, int32_t GRA_WaitTime_Com,
                                    int32_t GRA_QiShi, int32_t* GRA_Num, int32_t* GRA_SKY,
                                    brovo_date_text* GRA_Date, brovo_card_text* GRA_Card,
                                    int32_t* GRA_Type, int32_t* GRA_XF_Now, int32_t* GRA_XF_YuE,
                                    int32_t* GRA_Card_Liu, int32_t* GRA_Mach_Liu,
                                    int32_t* GRA_QuHao, int32_t cells) {
    // Built the same way as for brovo_Get_Record_ALL; only the starting value and the class method
    // differ.
    const HostRecords host{static_cast<std::size_t>(cells > 0 ? cells : 0),
                           GRA_SKY,
                           GRA_Date,
                           GRA_Card,
                           GRA_Type,
                           GRA_XF_Now,
                           GRA_XF_YuE,
                           GRA_Card_Liu,
                           GRA_Mach_Liu,
                           GRA_QuHao};
    if (!control || !GRA_Address_Com || !GRA_Num || !host.complete() || cells < BROVO_RECORD_CELLS)
        return kTerminalRefused;
    return downloadInto(host, [&](auto&... arrays) {
        return control->control->Get_Record_ALL_Repeat(
            GRA_Port_Com, GRA_Address_Com, GRA_WaitTime_Com, GRA_QiShi, *GRA_Num, arrays...);
    });
}

int32_t brovo_Init_All(brovo_control* control, int16_t IA_Port_Com, const char* IA_Address_Com,
                       int32_t IA_WaitTime_Com) {
    if (!control || !IA_Address_Com)
        return kTerminalRefused;
    return control->control->Init_All(IA_Port_Com, IA_Address_Com, IA_WaitTime_Com);
}

int16_t brovo_Send_Para(brovo_control* control, int16_t SP_Port_Com, const char* SP_Address_Com,
                        int32_t SP_WaitTime_Com, int16_t SP_Type, int16_t SP_Unit,
                        int32_t SP_Max_Money, const char* SP_Zao_Time_B, const char* SP_Zao_Time_E,
                        int32_t SP_Zao_Money, const char* SP_Zho_Time_B, const char* SP_Zho_Time_E,
                        int32_t SP_Zho_Money, const char* SP_Wan_Time_B, const char* SP_Wan_Time_E,
                        int32_t SP_Wan_Money, const char* SP_Ye_Time_B, const char* SP_Ye_Time_E,
                        int32_t SP_Ye_Money, const char* SP_Xiao_Time_B, const char* SP_Xiao_Time_E,
                        int32_t SP_Xiao_Money, int32_t SP_Jian_0, int32_t SP_Jian_1,
                        int32_t SP_Jian_2, int32_t SP_Jian_3, int32_t SP_Jian_4, int32_t SP_Jian_5,
                        int32_t SP_Jian_6, int32_t SP_Jian_7, int32_t SP_Jian_8, int32_t SP_Jian_9,
                        int32_t SP_Chong_PW, const char* SP_Unit_PW, int32_t SP_SKY_Num,
                        int32_t SP_SKY_DH_1, const char* SP_SKY_Card_1, int32_t SP_SKY_DH_2,
                        const char* SP_SKY_Card_2, int32_t SP_SKY_DH_3, const char* SP_SKY_Card_3,
                        int32_t SP_SKY_DH_4, const char* SP_SKY_Card_4, int32_t SP_SKY_DH_5,
                        const char* SP_SKY_Card_5, int32_t SP_SKY_DH_6, const char* SP_SKY_Card_6,
                        int32_t SP_SKY_DH_7, const char* SP_SKY_Card_7, int32_t SP_SKY_DH_8,
                        const char* SP_SKY_Card_8, int32_t SP_SKY_DH_9, const char* SP_SKY_Card_9,
                        int32_t SP_SKY_DH_10, const char* SP_SKY_Card_10, int32_t SP_IC_ShanQu) {
    // Every text is checked before the handle, and any null gives kTerminalRefused, so nothing is
    // sent.
    for (const char* text :
         {SP_Address_Com, SP_Zao_Time_B, SP_Zao_Time_E, SP_Zho_Time_B, SP_Zho_Time_E,
          SP_Wan_Time_B,  SP_Wan_Time_E, SP_Ye_Time_B,  SP_Ye_Time_E,  SP_Xiao_Time_B,
          SP_Xiao_Time_E, SP_Unit_PW,    SP_SKY_Card_1, SP_SKY_Card_2, SP_SKY_Card_3,
          SP_SKY_Card_4,  SP_SKY_Card_5, SP_SKY_Card_6, SP_SKY_Card_7, SP_SKY_Card_8,
          SP_SKY_Card_9,  SP_SKY_Card_10}) {
        if (!text)
            return kTerminalRefused;
    }
    if (!control)
        return kTerminalRefused;
    // SP_Chong_PW is forwarded, but the class does not place it in the block.
    return control->control->Send_Para(
        SP_Port_Com, SP_Address_Com, SP_WaitTime_Com, SP_Type, SP_Unit, SP_Max_Money, SP_Zao_Time_B,
        SP_Zao_Time_E, SP_Zao_Money, SP_Zho_Time_B, SP_Zho_Time_E, SP_Zho_Money, SP_Wan_Time_B,
        SP_Wan_Time_E, SP_Wan_Money, SP_Ye_Time_B, SP_Ye_Time_E, SP_Ye_Money, SP_Xiao_Time_B,
        SP_Xiao_Time_E, SP_Xiao_Money, SP_Jian_0, SP_Jian_1, SP_Jian_2, SP_Jian_3, SP_Jian_4,
        SP_Jian_5, SP_Jian_6, SP_Jian_7, SP_Jian_8, SP_Jian_9, SP_Chong_PW, SP_Unit_PW, SP_SKY_Num,
        SP_SKY_DH_1, SP_SKY_Card_1, SP_SKY_DH_2, SP_SKY_Card_2, SP_SKY_DH_3, SP_SKY_Card_3,
        SP_SKY_DH_4, SP_SKY_Card_4, SP_SKY_DH_5, SP_SKY_Card_5, SP_SKY_DH_6, SP_SKY_Card_6,
        SP_SKY_DH_7, SP_SKY_Card_7, SP_SKY_DH_8, SP_SKY_Card_8, SP_SKY_DH_9, SP_SKY_Card_9,
        SP_SKY_DH_10, SP_SKY_Card_10, SP_IC_ShanQu);
}

int32_t brovo_Read_Para(brovo_control* control, int16_t RP_Port_Com, const char* RP_Address_Com,
                        int32_t RP_WaitTime_Com, int32_t* RP_Lei_Xin) {
    // A null output pointer is refused; on success only byte 2 of the reply lands in *RP_Lei_Xin.
    if (!control || !RP_Address_Com || !RP_Lei_Xin)
        return kTerminalRefused;
    return control->control->Read_Para(RP_Port_Com, RP_Address_Com, RP_WaitTime_Com, *RP_Lei_Xin);
}

int32_t brovo_Add_BlackList(brovo_control* control, int16_t AB_Port_Com, const char* AB_Address_Com,
                            int32_t AB_WaitTime_Com, const char* AB_Card_Hao) {
    // The card text is checked for null here; its eight-digit form is checked by the class.
    if (!control || !AB_Address_Com || !AB_Card_Hao)
        return kTerminalRefused;
    return control->control->Add_BlackList(AB_Port_Com, AB_Address_Com, AB_WaitTime_Com,
                                           AB_Card_Hao);
}

int32_t brovo_Del_BlackList(brovo_control* control, int16_t DB_Port_Com, const char* DB_Address_Com,
                            int32_t DB_WaitTime_Com, const char* DB_Card_Hao) {
    if (!control || !DB_Address_Com || !DB_Card_Hao)
        return kTerminalRefused;
    return control->control->Del_BlackList(DB_Port_Com, DB_Address_Com, DB_WaitTime_Com,
                                           DB_Card_Hao);
}

int16_t brovo_Del_Xian(brovo_control* control, int16_t DX_Port_Com, const char* DX_Address_Com,
                       int32_t DX_WaitTime_Com) {
    if (!control || !DX_Address_Com)
        return kTerminalRefused;
    return control->control->Del_Xian(DX_Port_Com, DX_Address_Com, DX_WaitTime_Com);
}

int16_t brovo_Send_Xian(brovo_control* control, int16_t SX_Port_Com, const char* SX_Address_Com,
                        int32_t SX_WaitTime_Com, uint8_t SX_CanDuan, uint8_t SX_Ci_1,
                        int32_t SX_Money_1, uint8_t SX_Ci_2, int32_t SX_Money_2, uint8_t SX_Ci_3,
                        int32_t SX_Money_3, uint8_t SX_Ci_4, int32_t SX_Money_4, uint8_t SX_Ci_5,
                        int32_t SX_Money_5, uint8_t SX_Ci_6, int32_t SX_Money_6, uint8_t SX_Ci_7,
                        int32_t SX_Money_7, uint8_t SX_Ci_8, int32_t SX_Money_8, uint8_t SX_Ci_9,
                        int32_t SX_Money_9, uint8_t SX_Ci_10, int32_t SX_Money_10) {
    // The count and period bytes pass as uint8_t, so only the amounts can be refused by the class.
    if (!control || !SX_Address_Com)
        return kTerminalRefused;
    return control->control->Send_Xian(SX_Port_Com, SX_Address_Com, SX_WaitTime_Com, SX_CanDuan,
                                       SX_Ci_1, SX_Money_1, SX_Ci_2, SX_Money_2, SX_Ci_3,
                                       SX_Money_3, SX_Ci_4, SX_Money_4, SX_Ci_5, SX_Money_5,
                                       SX_Ci_6, SX_Money_6, SX_Ci_7, SX_Money_7, SX_Ci_8,
                                       SX_Money_8, SX_Ci_9, SX_Money_9, SX_Ci_10, SX_Money_10);
}

int32_t brovo_Send_BuTie(brovo_control* control, int16_t SB_Port_Com, const char* SB_Address_Com,
                         int32_t SB_WaitTime_Com, const char* SB_Card, uint8_t SB_CardType,
                         int32_t SB_Card_YuE, uint8_t SB_Month) {
    // Only the texts can be null; the byte arguments are passed through unchanged.
    if (!control || !SB_Address_Com || !SB_Card)
        return kTerminalRefused;
    return control->control->Send_BuTie(SB_Port_Com, SB_Address_Com, SB_WaitTime_Com, SB_Card,
                                        SB_CardType, SB_Card_YuE, SB_Month);
}

int16_t brovo_Com_All_343(brovo_control* control, uint8_t Command_Com, int16_t Port_Com,
                          int32_t Baudrate_Com, const char* Address_Com, int32_t WaitTime_Com,
                          const char* Senddata_Com, char** Getdata_Com) {
    // A null argument gives -99, the class's own failure code for this method, rather than
    // kTerminalRefused.
    if (!control || !Address_Com || !Senddata_Com || !Getdata_Com)
        return -99;
    // getdata's destructor runs after Com_All_343 returns, and a new text is handed back only if
    // the reply differs from what the caller passed in.
    TextParam getdata(Getdata_Com);
    return control->control->Com_All_343(Command_Com, Port_Com, Baudrate_Com, Address_Com,
                                         WaitTime_Com, Senddata_Com, getdata.value);
}

int16_t brovo_Com_All(brovo_control* control, int16_t Port_Com, int32_t Baudrate_Com,
                      int32_t WaitTime_Com, const char* Senddata_Com, char** Getdata_Com) {
    if (!control || !Senddata_Com || !Getdata_Com)
        return -99;
    // The same in/out rule as brovo_Com_All_343: the caller's pointer is replaced only when the
    // reply text changes.
    TextParam getdata(Getdata_Com);
    return control->control->Com_All(Port_Com, Baudrate_Com, WaitTime_Com, Senddata_Com,
                                     getdata.value);
}

int16_t brovo_Check_Card(brovo_control* control, int16_t CCC_Port_Com) {
    // The card-reader wrappers report a null handle as -1 rather than kTerminalRefused.
    return control ? control->control->Check_Card(CCC_Port_Com) : -1;
}

int16_t brovo_Close_Card(brovo_control* control, int16_t CCO_Port_Com) {
    return control ? control->control->Close_Card(CCO_Port_Com) : -1;
}

int16_t brovo_Ding_Ring(brovo_control* control, int16_t DR_Port_Com, uint8_t DR_Num,
                        uint8_t DR_Time) {
    return control ? control->control->Ding_Ring(DR_Port_Com, DR_Num, DR_Time) : -1;
}

int16_t brovo_Ren_Zhen(brovo_control* control, int16_t RC_Port_Com, int16_t Key_A, int32_t Qu_Hao,
                       const char* Key_Mima) {
    bool keyA;
    // Key_A must be exactly BROVO_TRUE or BROVO_FALSE; it is turned into a bool for the class.
    if (!control || !Key_Mima || !toBool(Key_A, keyA))
        return -1;
    return control->control->Ren_Zhen(RC_Port_Com, keyA, Qu_Hao, Key_Mima);
}

int16_t brovo_Read_ShuJu(brovo_control* control, int16_t RC_Port_Com, int16_t RCZ_Qu,
                         int16_t RCZ_Kuai, char** RCZ_Str_Zhi) {
    if (!control || !RCZ_Str_Zhi)
        return -1;
    // The caller's current text becomes the starting value, and *RCZ_Str_Zhi is replaced only if
    // the class changes it.
    TextParam block(RCZ_Str_Zhi);
    return control->control->Read_ShuJu(RC_Port_Com, RCZ_Qu, RCZ_Kuai, block.value);
}

int16_t brovo_Write_ShuJu(brovo_control* control, int16_t RC_Port_Com, int16_t RCZ_Qu,
                          int16_t RCZ_Kuai, const char* RCZ_Str_Zhi) {
    // The block text is passed as given; its format is left to the class.
    if (!control || !RCZ_Str_Zhi)
        return -1;
    return control->control->Write_ShuJu(RC_Port_Com, RCZ_Qu, RCZ_Kuai, RCZ_Str_Zhi);
}

int16_t brovo_Read_Card_Ren_Zhen(brovo_control* control, int16_t RC_Port_Com, int16_t Key_A,
                                 int32_t Qu_Hao, const char* Key_Mima, char** RC_Str_Card) {
    bool keyA;
    // Null pointers and a Key_A outside the two allowed values are all refused with -1.
    if (!control || !Key_Mima || !RC_Str_Card || !toBool(Key_A, keyA))
        return -1;
    TextParam card(RC_Str_Card);
    return control->control->Read_Card_Ren_Zhen(RC_Port_Com, keyA, Qu_Hao, Key_Mima, card.value);
}

int16_t brovo_Read_Card(brovo_control* control, int16_t RC_Port_Com, char** RC_Str_Card) {
    if (!control || !RC_Str_Card)
        return -1;
    TextParam card(RC_Str_Card);
    return control->control->Read_Card(RC_Port_Com, card.value);
}

int32_t brovo_Open_Card(brovo_control* control, int16_t RC_Port_Com, int32_t Card_QuHao_W,
                        int32_t Card_LX_0, const char* Card_Unit, const char* Card_Password) {
    // Both texts are required here, unlike End_Card, which accepts a NULL unit.
    if (!control || !Card_Unit || !Card_Password)
        return -1;
    return control->control->Open_Card(RC_Port_Com, Card_QuHao_W, Card_LX_0, Card_Unit,
                                       Card_Password);
}

int32_t brovo_End_Card(brovo_control* control, int16_t RC_Port_Com, int32_t Card_QuHao_W,
                       const char* Card_Unit, const char* Card_Password) {
    if (!control || !Card_Password)
        return -1;
    // A NULL Card_Unit is read as empty text, unlike Open_Card, which refuses it.
    return control->control->End_Card(RC_Port_Com, Card_QuHao_W, Card_Unit ? Card_Unit : "",
                                      Card_Password);
}

int32_t brovo_Read_Card_Qian(brovo_control* control, int16_t RC_Port_Com, int32_t Card_QuHao_W,
                             const char* Card_Password, char** Card_Unit, int32_t* Card_YuE,
                             int32_t* Card_LeiXin, int32_t* Card_LiuShui, char** Card_Hao) {
    // Every output pointer must be non-null, even those the caller may not need.
    if (!control || !Card_Password || !Card_Unit || !Card_YuE || !Card_LeiXin || !Card_LiuShui ||
        !Card_Hao)
        return -1;
    // Two independent in/out texts. Each is written back in its own destructor, card before unit,
    // and only when changed.
    TextParam unit(Card_Unit);
    TextParam card(Card_Hao);
    return control->control->Read_Card_Qian(RC_Port_Com, Card_QuHao_W, Card_Password, unit.value,
                                            *Card_YuE, *Card_LeiXin, *Card_LiuShui, card.value);
}

int32_t brovo_Write_IC_Card(brovo_control* control, int16_t RC_Port_Com, const char* Card_Password,
                            int32_t Card_QuHao_W, int32_t Qian_Or_Ci, int32_t* Card_LiShui_W) {
    // Card_LiShui_W is an in/out value and must not be null.
    if (!control || !Card_Password || !Card_LiShui_W)
        return -1;
    return control->control->Write_IC_Card(RC_Port_Com, Card_Password, Card_QuHao_W, Qian_Or_Ci,
                                           *Card_LiShui_W);
}

} // extern "C"
