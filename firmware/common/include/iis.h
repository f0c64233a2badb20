/*
 * IIS audio interface: interleaved 16-bit stereo (ch0 first) between SDRAM and the
 * codec at mclk / 4096 frames per second, by polling or by BDMA channel 0. Lengths
 * are in bytes.
 */
#ifndef IIS_H
#define IIS_H

#include "common_types.h"

#define IIS_DMA     1
#define IIS_POLLING 2

#ifdef __cplusplus
extern "C" {
#endif

void iis_init(uint8 mode);                                  /* clocks, pins and interface for the mode */
void iis_putSample(int16 ch0, int16 ch1);                   /* sends one frame through the FIFO, polling */
void iis_getSample(int16 *ch0, int16 *ch1);                 /* receives one frame from the FIFO, polling */
void iis_playwav(int16 *buffer, uint32 length, uint8 loop); /* polling: plays it once; DMA: starts it */
void iis_recwav(int16 *buffer, uint32 length);              /* polling: fills it; DMA: starts filling it */
void iis_pausewav(void);                                    /* stops the interface */
void iis_continuewav(void);                                 /* starts the interface again */
uint8 iis_statuswav(void);                                  /* 1 while a DMA transfer runs (or after a continue) */

#ifdef __cplusplus
}
#endif

#endif /* IIS_H */
