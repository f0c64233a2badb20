/* BDMA channel 0: its set-up and its interrupt handler's installation. */
#ifndef DMA_H
#define DMA_H

#include "common_types.h"

#ifdef __cplusplus
extern "C" {
#endif

void bdma0_init(void);              /* BDMA clock on, channel 0 registers cleared */
void bdma0_open(void (*isr)(void)); /* isr into pISR_BDMA0, the BDMA0 interrupt unmasked */
void bdma0_close(void);             /* BDMA0 masked, isr_BDMA0_dummy back in its slot */

#ifdef __cplusplus
}
#endif

#endif /* DMA_H */
