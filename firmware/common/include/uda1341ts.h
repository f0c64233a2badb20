/* The Philips UDA1341TS codec, set up over L3 for the IIS interface: IIS format, 256 fs. */
#ifndef UDA1341TS_H
#define UDA1341TS_H

#include "common_types.h"

#define DAC 1 /* digital-to-analogue converter: playback */
#define ADC 2 /* analogue-to-digital converter: recording */

#define VOL_MAX 0x3F
#define VOL_MED 0x20
#define VOL_MIN 0x0

#define MUTE_ON  1
#define MUTE_OFF 0

#ifdef __cplusplus
extern "C" {
#endif

void uda1341ts_init(void);               /* L3 set up; codec reset, configured, both converters on, full volume */
void uda1341ts_mute(uint8 on);           /* mute on for any non-zero on, off for 0 */
void uda1341ts_on(uint8 converter);      /* powers DAC, ADC or both up */
void uda1341ts_off(uint8 converter);     /* powers them down */
uint8 uda1341ts_status(uint8 converter); /* 1 if that converter is on, else 0 */
void uda1341ts_setvol(uint8 vol);        /* volume 0..63 (low 6 bits kept) */
uint8 uda1341ts_getvol(void);            /* the volume last set */

#ifdef __cplusplus
}
#endif

#endif /* UDA1341TS_H */
