/* A C host of the control: compiled as C, so the header stays usable from C. */
#include "capi_host.h"

#include "brovo/brovo_c.h"

#include <string.h>

int c_host_reads_card(const char* reader_path, char* card_out, int card_out_size) {
    brovo_control* control = brovo_create(BROVO_CLASS_ID);
    char* card = NULL;
    int16_t status;
    if (!control)
        return -100;
    if (brovo_set_port_path(control, 5, reader_path) != 0) {
        brovo_destroy(control);
        return -101;
    }
    status = brovo_Read_Card(control, 5, &card);
    if (card) {
        strncpy(card_out, card, (size_t)card_out_size - 1);
        card_out[card_out_size - 1] = '\0';
        brovo_string_free(card);
    }
    brovo_destroy(control);
    return status;
}
