/* The board's seven-segment digit behind the SEGS latch. */
#ifndef SEGS_H
#define SEGS_H

#include "common_types.h"

#define SEGS_OFF 0xff /* every segment dark */

#ifdef __cplusplus
extern "C" {
#endif

void segs_init(void);       /* makes the latch reachable, display dark */
void segs_off(void);        /* display dark */
void segs_putchar(uint8 n); /* shows hexadecimal digit n; above 15 the display goes dark */
uint8 segs_status(void);    /* digit last shown, or SEGS_OFF */

#ifdef __cplusplus
}
#endif

#endif /* SEGS_H */
