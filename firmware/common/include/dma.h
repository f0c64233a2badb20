/* BDMA channel 0: its set-up and its interrupt handler's installation. */
#ifndef DMA_H
#define DMA_H

#include "common_types.h"

/*
 * BDISRC0 and BDIDES0: bits 31..30 the unit (source) or the direction
 * (destination), 29..28 the address step, 27..0 the address
 */
#define BDMA_HALFWORDS   (1U << 30)   /* source: half-word units */
#define BDMA_MEM_TO_IO   (1U << 30)   /* destination: memory to internal peripheral */
#define BDMA_IO_TO_MEM   (2U << 30)   /* destination: internal peripheral to memory */
#define BDMA_INCREMENT   (1U << 28)
#define BDMA_FIXED       (3U << 28)

/* BDICNT0: bits 19..0 the count in bytes */
#define BDICNT_IIS       (1U << 30)   /* requests from the IIS interface */
#define BDICNT_HANDSHAKE (1U << 26)   /* transfer mode 01 */
#define BDICNT_INT_END   (3U << 22)   /* interrupt when the count runs out */
#define BDICNT_RELOAD    (1U << 21)   /* start again when the count runs out */
#define BDICNT_ENABLE    (1U << 20)

#ifdef __cplusplus
extern "C" {
#endif

void bdma0_init(void);                  /* BDMA clock on, channel 0 registers cleared */
void bdma0_open(void (*isr)(void));     /* isr into pISR_BDMA0, the BDMA0 interrupt unmasked */
void bdma0_close(void);                 /* BDMA0 masked, isr_BDMA0_dummy back in its slot */

#ifdef __cplusplus
}
#endif

#endif /* DMA_H */
