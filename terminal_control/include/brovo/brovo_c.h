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
 * A refused value (or a NULL handle) gives the method's code for an unexpected error: -99 for
 * the two exchanges, -1 for the card methods. Nothing is sent then. */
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

/* ---- the methods, in the order and with the parameters of the C++ class ---------------------- */
BROVO_C_API int16_t brovo_Com_All_343(brovo_control* control, uint8_t Command_Com, int16_t Port_Com,
                                      int32_t Baudrate_Com, const char* Address_Com,
                                      int32_t WaitTime_Com, const char* Senddata_Com,
                                      char** Getdata_Com);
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
