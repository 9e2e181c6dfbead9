// The C interface: a thin layer over the C++ class that owns every text it hands out.
#include "brovo/brovo_c.h"

#include "brovo/Brovo_OCX.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

struct brovo_control {
    std::unique_ptr<brovo::Brovo_OCX> control;
};

namespace {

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
    explicit TextParam(char** out) : out_(out) {
        if (*out_)
            value = original_ = *out_;
    }
    ~TextParam() {
        if (value != original_)
            *out_ = copyText(value);
    }
    std::string value;

private:
    char** out_;
    std::string original_;
};

bool toBool(int16_t value, bool& out) {
    if (value != BROVO_TRUE && value != BROVO_FALSE)
        return false;
    out = value == BROVO_TRUE;
    return true;
}

} // namespace

extern "C" {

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

void brovo_destroy(brovo_control* control) {
    delete control;
}

void brovo_string_free(char* text) {
    std::free(text);
}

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

char* brovo_port_path(const brovo_control* control, int16_t port) {
    return copyText(control ? control->control->portPath(port) : std::string());
}

void brovo_set_reply_silence_ms(brovo_control* control, int32_t milliseconds) {
    if (control)
        control->control->setReplySilenceMs(milliseconds);
}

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

int16_t brovo_Com_All_343(brovo_control* control, uint8_t Command_Com, int16_t Port_Com,
                          int32_t Baudrate_Com, const char* Address_Com, int32_t WaitTime_Com,
                          const char* Senddata_Com, char** Getdata_Com) {
    if (!control || !Address_Com || !Senddata_Com || !Getdata_Com)
        return -99;
    TextParam getdata(Getdata_Com);
    return control->control->Com_All_343(Command_Com, Port_Com, Baudrate_Com, Address_Com,
                                         WaitTime_Com, Senddata_Com, getdata.value);
}

int16_t brovo_Com_All(brovo_control* control, int16_t Port_Com, int32_t Baudrate_Com,
                      int32_t WaitTime_Com, const char* Senddata_Com, char** Getdata_Com) {
    if (!control || !Senddata_Com || !Getdata_Com)
        return -99;
    TextParam getdata(Getdata_Com);
    return control->control->Com_All(Port_Com, Baudrate_Com, WaitTime_Com, Senddata_Com,
                                     getdata.value);
}

int16_t brovo_Check_Card(brovo_control* control, int16_t CCC_Port_Com) {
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
    if (!control || !Key_Mima || !toBool(Key_A, keyA))
        return -1;
    return control->control->Ren_Zhen(RC_Port_Com, keyA, Qu_Hao, Key_Mima);
}

int16_t brovo_Read_ShuJu(brovo_control* control, int16_t RC_Port_Com, int16_t RCZ_Qu,
                         int16_t RCZ_Kuai, char** RCZ_Str_Zhi) {
    if (!control || !RCZ_Str_Zhi)
        return -1;
    TextParam block(RCZ_Str_Zhi);
    return control->control->Read_ShuJu(RC_Port_Com, RCZ_Qu, RCZ_Kuai, block.value);
}

int16_t brovo_Write_ShuJu(brovo_control* control, int16_t RC_Port_Com, int16_t RCZ_Qu,
                          int16_t RCZ_Kuai, const char* RCZ_Str_Zhi) {
    if (!control || !RCZ_Str_Zhi)
        return -1;
    return control->control->Write_ShuJu(RC_Port_Com, RCZ_Qu, RCZ_Kuai, RCZ_Str_Zhi);
}

int16_t brovo_Read_Card_Ren_Zhen(brovo_control* control, int16_t RC_Port_Com, int16_t Key_A,
                                 int32_t Qu_Hao, const char* Key_Mima, char** RC_Str_Card) {
    bool keyA;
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
    if (!control || !Card_Unit || !Card_Password)
        return -1;
    return control->control->Open_Card(RC_Port_Com, Card_QuHao_W, Card_LX_0, Card_Unit,
                                       Card_Password);
}

int32_t brovo_End_Card(brovo_control* control, int16_t RC_Port_Com, int32_t Card_QuHao_W,
                       const char* Card_Unit, const char* Card_Password) {
    if (!control || !Card_Password)
        return -1;
    return control->control->End_Card(RC_Port_Com, Card_QuHao_W, Card_Unit ? Card_Unit : "",
                                      Card_Password);
}

int32_t brovo_Read_Card_Qian(brovo_control* control, int16_t RC_Port_Com, int32_t Card_QuHao_W,
                             const char* Card_Password, char** Card_Unit, int32_t* Card_YuE,
                             int32_t* Card_LeiXin, int32_t* Card_LiuShui, char** Card_Hao) {
    if (!control || !Card_Password || !Card_Unit || !Card_YuE || !Card_LeiXin || !Card_LiuShui ||
        !Card_Hao)
        return -1;
    TextParam unit(Card_Unit);
    TextParam card(Card_Hao);
    return control->control->Read_Card_Qian(RC_Port_Com, Card_QuHao_W, Card_Password, unit.value,
                                            *Card_YuE, *Card_LeiXin, *Card_LiuShui, card.value);
}

int32_t brovo_Write_IC_Card(brovo_control* control, int16_t RC_Port_Com, const char* Card_Password,
                            int32_t Card_QuHao_W, int32_t Qian_Or_Ci, int32_t* Card_LiShui_W) {
    if (!control || !Card_Password || !Card_LiShui_W)
        return -1;
    return control->control->Write_IC_Card(RC_Port_Com, Card_Password, Card_QuHao_W, Qian_Or_Ci,
                                           *Card_LiShui_W);
}

} // extern "C"
