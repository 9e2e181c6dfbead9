#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a control by class identifier, reads a card on the reader at the path and copies its
 * number out. The method's result, or -100/-101 when the control cannot be set up. */
int c_host_reads_card(const char* reader_path, char* card_out, int card_out_size);

#ifdef __cplusplus
}
#endif
