/* Brovo_OCX for C hosts: the same control and methods as the C++ class in brovo/Brovo_OCX.h.
 *
 * Handles: brovo_create() makes a control, brovo_destroy() ends it. A control is used by one
 * thread at a time.
 *
 * Texts: inputs are NUL-terminated; a NULL input text is refused like a value that does not fit.
 * A text that a method hands back (a char** parameter) is allocated by the library and must be
 * freed with brovo_string_free(). On entry such a parameter holds NULL or the host's current
 * text; it is replaced by a new library text only when the method writes a different value, and
 * the method never frees what it held. Initialise these pointers to NULL.
 *
 * Numbers: int16_t, int32_t and uint8_t are the widths the methods use; in/out numbers are
 * pointers, which must not be NULL. A boolean is -1 (BROVO_TRUE) or 0 (BROVO_FALSE); any other
 * value is refused.
 *
 * Record arrays: the host passes every array with the same number of cells (at least
 * BROVO_RECORD_CELLS); date and card cells are fixed-size text buffers.
 *
 * A refused value (or a NULL handle) gives the method's code for an unexpected error: -99 for
 * the two exchanges, -1 for the card methods, -10 for the terminal methods ("-10" from
 * brovo_Get_Time). Nothing is sent then. */
#ifndef BROVO_C_H
#define BROVO_C_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef BROVO_C_API
#define BROVO_C_API __attribute__((visibility("default")))
#endif

#define BROVO_TYPE_LIBRARY_ID "{803A618F-0BBD-4602-8824-B5EEFAA6E50E}"
#define BROVO_CLASS_ID "{24E77EDA-3B73-4190-9B3C-857734D4B69C}"
#define BROVO_INTERFACE_ID "{3CD3660E-A4B1-43D7-B7B5-346838462F03}"
#define BROVO_EVENT_INTERFACE_ID "{B78C22B2-26F9-463C-9F4B-0150F2D94242}"

#define BROVO_TRUE ((int16_t)-1)
#define BROVO_FALSE ((int16_t)0)

#define BROVO_OK 0
#define BROVO_NO_REPLY (-1)
#define BROVO_PORT_ERROR (-2)
#define BROVO_CHECKSUM_ERROR (-3)
#define BROVO_OTHER_ERROR (-99)
#define BROVO_TERMINAL_UNEXPECTED (-10)

/* The fixed data byte of Init_All, and the fewest cells of a record array. */
#define BROVO_INIT_ALL_GUARD 0x5A
#define BROVO_RECORD_CELLS 15

/* "20YY-MM-DD hh:mm:ss" and six hexadecimal digits, each with its terminating NUL. */
typedef char brovo_date_text[20];
typedef char brovo_card_text[7];

typedef struct brovo_control brovo_control;
typedef void (*brovo_trace_fn)(void* context, const char* line);

/* A new control for the class identifier BROVO_CLASS_ID (braces optional, either case); NULL
 * for any other identifier. */
BROVO_C_API brovo_control* brovo_create(const char* class_id);
BROVO_C_API void brovo_destroy(brovo_control* control);
BROVO_C_API void brovo_string_free(char* text);

/* Port number to device path; see Brovo_OCX::setPortPath. 0, or -1 for a NULL argument. */
BROVO_C_API int32_t brovo_set_port_path(brovo_control* control, int16_t port,
                                        const char* device_path);
BROVO_C_API void brovo_clear_port_paths(brovo_control* control);
/* The device path of a port ("" for none), to be freed with brovo_string_free. */
BROVO_C_API char* brovo_port_path(const brovo_control* control, int16_t port);
BROVO_C_API void brovo_set_reply_silence_ms(brovo_control* control, int32_t milliseconds);
/* One call per trace line; keys and passwords are masked. NULL stops the trace. */
BROVO_C_API void brovo_set_trace(brovo_control* control, brovo_trace_fn trace, void* context);
/* The time that Send_Time sends, in place of the workstation's clock (year with four digits).
 * 0, or -1 for a date or time that cannot be. brovo_use_system_clock() goes back. */
BROVO_C_API int32_t brovo_set_fixed_time(brovo_control* control, int32_t year, int32_t month,
                                         int32_t day, int32_t hour, int32_t minute, int32_t second);
BROVO_C_API void brovo_use_system_clock(brovo_control* control);

/* ---- the methods, in the order and with the parameters of the C++ class ---------------------- */
BROVO_C_API int16_t brovo_Com_All_343(brovo_control* control, uint8_t Command_Com, int16_t Port_Com,
                                      int32_t Baudrate_Com, const char* Address_Com,
                                      int32_t WaitTime_Com, const char* Senddata_Com,
                                      char** Getdata_Com);
/* The terminal's clock as text or its code as text; free it with brovo_string_free. */
BROVO_C_API char* brovo_Get_Time(brovo_control* control, int16_t GT_Port_Com,
                                 const char* GT_Address_Com, int32_t GT_WaitTime_Com);
BROVO_C_API int16_t brovo_Send_Time(brovo_control* control, int16_t ST_Port_Com,
                                    const char* ST_Address_Com, int32_t ST_WaitTime_Com);
BROVO_C_API int16_t brovo_Get_Record_Sum(brovo_control* control, int16_t GRS_Port_Com,
                                         const char* GRS_Address_Com, int32_t GRS_WaitTime_Com,
                                         int32_t* GRS_Sum, int32_t* GRS_Begin, int32_t* GRS_End,
                                         int32_t* GRS_Max);
/* `cells` is the number of cells of every array. */
BROVO_C_API int32_t brovo_Get_Record_ALL(brovo_control* control, int16_t GRA_Port_Com,
                                         const char* GRA_Address_Com, int32_t GRA_WaitTime_Com,
                                         int32_t GRA_ZhiZheng, int32_t* GRA_Num, int32_t* GRA_SKY,
                                         brovo_date_text* GRA_Date, brovo_card_text* GRA_Card,
                                         int32_t* GRA_Type, int32_t* GRA_XF_Now,
                                         int32_t* GRA_XF_YuE, int32_t* GRA_Card_Liu,
                                         int32_t* GRA_Mach_Liu, int32_t* GRA_QuHao, int32_t cells);
BROVO_C_API int32_t brovo_Get_Record_ALL_Repeat(
    brovo_control* control, int16_t GRA_Port_Com, const char* GRA_Address_Com,
    int32_t GRA_WaitTime_Com, int32_t GRA_QiShi, int32_t* GRA_Num, int32_t* GRA_SKY,
    brovo_date_text* GRA_Date, brovo_card_text* GRA_Card, int32_t* GRA_Type, int32_t* GRA_XF_Now,
    int32_t* GRA_XF_YuE, int32_t* GRA_Card_Liu, int32_t* GRA_Mach_Liu, int32_t* GRA_QuHao,
    int32_t cells);
BROVO_C_API int32_t brovo_Init_All(brovo_control* control, int16_t IA_Port_Com,
                                   const char* IA_Address_Com, int32_t IA_WaitTime_Com);
BROVO_C_API int16_t brovo_Send_Para(
    brovo_control* control, int16_t SP_Port_Com, const char* SP_Address_Com,
    int32_t SP_WaitTime_Com, int16_t SP_Type, int16_t SP_Unit, int32_t SP_Max_Money,
    const char* SP_Zao_Time_B, const char* SP_Zao_Time_E, int32_t SP_Zao_Money,
    const char* SP_Zho_Time_B, const char* SP_Zho_Time_E, int32_t SP_Zho_Money,
    const char* SP_Wan_Time_B, const char* SP_Wan_Time_E, int32_t SP_Wan_Money,
    const char* SP_Ye_Time_B, const char* SP_Ye_Time_E, int32_t SP_Ye_Money,
    const char* SP_Xiao_Time_B, const char* SP_Xiao_Time_E, int32_t SP_Xiao_Money,
    int32_t SP_Jian_0, int32_t SP_Jian_1, int32_t SP_Jian_2, int32_t SP_Jian_3, int32_t SP_Jian_4,
    int32_t SP_Jian_5, int32_t SP_Jian_6, int32_t SP_Jian_7, int32_t SP_Jian_8, int32_t SP_Jian_9,
    int32_t SP_Chong_PW, const char* SP_Unit_PW, int32_t SP_SKY_Num, int32_t SP_SKY_DH_1,
    const char* SP_SKY_Card_1, int32_t SP_SKY_DH_2, const char* SP_SKY_Card_2, int32_t SP_SKY_DH_3,
    const char* SP_SKY_Card_3, int32_t SP_SKY_DH_4, const char* SP_SKY_Card_4, int32_t SP_SKY_DH_5,
    const char* SP_SKY_Card_5, int32_t SP_SKY_DH_6, const char* SP_SKY_Card_6, int32_t SP_SKY_DH_7,
    const char* SP_SKY_Card_7, int32_t SP_SKY_DH_8, const char* SP_SKY_Card_8, int32_t SP_SKY_DH_9,
    const char* SP_SKY_Card_9, int32_t SP_SKY_DH_10, const char* SP_SKY_Card_10,
    int32_t SP_IC_ShanQu);
BROVO_C_API int32_t brovo_Read_Para(brovo_control* control, int16_t RP_Port_Com,
                                    const char* RP_Address_Com, int32_t RP_WaitTime_Com,
                                    int32_t* RP_Lei_Xin);
BROVO_C_API int32_t brovo_Add_BlackList(brovo_control* control, int16_t AB_Port_Com,
                                        const char* AB_Address_Com, int32_t AB_WaitTime_Com,
                                        const char* AB_Card_Hao);
BROVO_C_API int32_t brovo_Del_BlackList(brovo_control* control, int16_t DB_Port_Com,
                                        const char* DB_Address_Com, int32_t DB_WaitTime_Com,
                                        const char* DB_Card_Hao);
BROVO_C_API int16_t brovo_Del_Xian(brovo_control* control, int16_t DX_Port_Com,
                                   const char* DX_Address_Com, int32_t DX_WaitTime_Com);
BROVO_C_API int16_t brovo_Send_Xian(brovo_control* control, int16_t SX_Port_Com,
                                    const char* SX_Address_Com, int32_t SX_WaitTime_Com,
                                    uint8_t SX_CanDuan, uint8_t SX_Ci_1, int32_t SX_Money_1,
                                    uint8_t SX_Ci_2, int32_t SX_Money_2, uint8_t SX_Ci_3,
                                    int32_t SX_Money_3, uint8_t SX_Ci_4, int32_t SX_Money_4,
                                    uint8_t SX_Ci_5, int32_t SX_Money_5, uint8_t SX_Ci_6,
                                    int32_t SX_Money_6, uint8_t SX_Ci_7, int32_t SX_Money_7,
                                    uint8_t SX_Ci_8, int32_t SX_Money_8, uint8_t SX_Ci_9,
                                    int32_t SX_Money_9, uint8_t SX_Ci_10, int32_t SX_Money_10);
BROVO_C_API int32_t brovo_Send_BuTie(brovo_control* control, int16_t SB_Port_Com,
                                     const char* SB_Address_Com, int32_t SB_WaitTime_Com,
                                     const char* SB_Card, uint8_t SB_CardType, int32_t SB_Card_YuE,
                                     uint8_t SB_Month);
BROVO_C_API int16_t brovo_Com_All(brovo_control* control, int16_t Port_Com, int32_t Baudrate_Com,
                                  int32_t WaitTime_Com, const char* Senddata_Com,
                                  char** Getdata_Com);
BROVO_C_API int16_t brovo_Check_Card(brovo_control* control, int16_t CCC_Port_Com);
BROVO_C_API int16_t brovo_Close_Card(brovo_control* control, int16_t CCO_Port_Com);
BROVO_C_API int16_t brovo_Ding_Ring(brovo_control* control, int16_t DR_Port_Com, uint8_t DR_Num,
                                    uint8_t DR_Time);
BROVO_C_API int16_t brovo_Ren_Zhen(brovo_control* control, int16_t RC_Port_Com, int16_t Key_A,
                                   int32_t Qu_Hao, const char* Key_Mima);
BROVO_C_API int16_t brovo_Read_ShuJu(brovo_control* control, int16_t RC_Port_Com, int16_t RCZ_Qu,
                                     int16_t RCZ_Kuai, char** RCZ_Str_Zhi);
BROVO_C_API int16_t brovo_Write_ShuJu(brovo_control* control, int16_t RC_Port_Com, int16_t RCZ_Qu,
                                      int16_t RCZ_Kuai, const char* RCZ_Str_Zhi);
BROVO_C_API int16_t brovo_Read_Card_Ren_Zhen(brovo_control* control, int16_t RC_Port_Com,
                                             int16_t Key_A, int32_t Qu_Hao, const char* Key_Mima,
                                             char** RC_Str_Card);
BROVO_C_API int16_t brovo_Read_Card(brovo_control* control, int16_t RC_Port_Com,
                                    char** RC_Str_Card);
BROVO_C_API int32_t brovo_Open_Card(brovo_control* control, int16_t RC_Port_Com,
                                    int32_t Card_QuHao_W, int32_t Card_LX_0, const char* Card_Unit,
                                    const char* Card_Password);
/* Card_Unit takes no part and may be NULL. */
BROVO_C_API int32_t brovo_End_Card(brovo_control* control, int16_t RC_Port_Com,
                                   int32_t Card_QuHao_W, const char* Card_Unit,
                                   const char* Card_Password);
BROVO_C_API int32_t brovo_Read_Card_Qian(brovo_control* control, int16_t RC_Port_Com,
                                         int32_t Card_QuHao_W, const char* Card_Password,
                                         char** Card_Unit, int32_t* Card_YuE, int32_t* Card_LeiXin,
                                         int32_t* Card_LiuShui, char** Card_Hao);
BROVO_C_API int32_t brovo_Write_IC_Card(brovo_control* control, int16_t RC_Port_Com,
                                        const char* Card_Password, int32_t Card_QuHao_W,
                                        int32_t Qian_Or_Ci, int32_t* Card_LiShui_W);

#ifdef __cplusplus
}
#endif

#endif
