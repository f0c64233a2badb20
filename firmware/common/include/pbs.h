/*
 * The board's two push buttons: the left one on PG6 (EINT6), the right one on
 * PG7 (EINT7), each pulling its line low while pressed; both share the
 * interrupt BIT_PB. Every operation busy-waits, with the debounce delays of
 * s3cev40.h; only pb_timeout_getchar has a bound. pbs_init runs before the others.
 */
#ifndef PBS_H
#define PBS_H

#include "common_types.h"

#define PB_LEFT    (1 << 6) /* code of the left button and the mask of its line in PDATG */
#define PB_RIGHT   (1 << 7) /* code of the right button and the mask of its line in PDATG */
#define PB_FAILURE 0xff     /* a scan found no button down */
#define PB_TIMEOUT 0xfe     /* no complete press within the time allowed */

#define PB_DOWN 1 /* pb_status: pressed */
#define PB_UP   0 /* pb_status: released */

#ifdef __cplusplus
extern "C" {
#endif

void pbs_init(void);                /* pins to EINT6 and EINT7 with pull-ups, then timers_init */
uint8 pb_status(uint8 pb);          /* PB_DOWN if every line of the mask pb reads 0, else PB_UP */
void pb_wait_keydown(uint8 pb);     /* returns once the lines of pb read 0 */
void pb_wait_keyup(uint8 pb);       /* returns once button pb has been pressed and released */
uint8 pb_getchar(void);             /* waits for a full press of either button, returns its code */
uint8 pb_getchartime(uint16 *ms);   /* the same, and the press's length in ms into *ms (at most 6553) */
uint8 pb_timeout_getchar(uint16 n); /* pb_getchar giving up with PB_TIMEOUT after about n s */
void pbs_open(void (*isr)(void));   /* installs isr as the push-button interrupt handler, unmasked */
void pbs_close(void);               /* masks the push-button interrupt, its dummy handler back */

#ifdef __cplusplus
}
#endif

#endif /* PBS_H */
