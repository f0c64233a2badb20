/*
 * The board's 4x4 matrix keypad: a read port at KEYPAD_ADDR that scans one
 * row per read, and the key-down line on PG1 (EINT1, the keypad interrupt).
 * Every operation busy-waits, with the debounce delays of s3cev40.h; only
 * keypad_timeout_getchar has a bound. keypad_init runs before the others.
 */
#ifndef KEYPAD_H
#define KEYPAD_H

#include "common_types.h"

/* Scan codes: 4 x row + column */
#define KEYPAD_KEY0    0x0
#define KEYPAD_KEY1    0x1
#define KEYPAD_KEY2    0x2
#define KEYPAD_KEY3    0x3
#define KEYPAD_KEY4    0x4
#define KEYPAD_KEY5    0x5
#define KEYPAD_KEY6    0x6
#define KEYPAD_KEY7    0x7
#define KEYPAD_KEY8    0x8
#define KEYPAD_KEY9    0x9
#define KEYPAD_KEYA    0xa
#define KEYPAD_KEYB    0xb
#define KEYPAD_KEYC    0xc
#define KEYPAD_KEYD    0xd
#define KEYPAD_KEYE    0xe
#define KEYPAD_KEYF    0xf
#define KEYPAD_TIMEOUT 0xfe /* no complete press within the time allowed */
#define KEYPAD_FAILURE 0xff /* a scan found no key down */

#ifdef __cplusplus
extern "C" {
#endif

void keypad_init(void);                   /* port and interrupt line set-up, then timers_init */
uint8 keypad_scan(void);                  /* scan code of the key down (the smallest), or KEYPAD_FAILURE */
void keypad_wait_keydown(uint8 scancode); /* returns while that key is down */
void keypad_wait_keyup(uint8 scancode);   /* returns once that key has been pressed and released */
void keypad_wait_any_keydown(void);       /* returns once any key is down */
void keypad_wait_any_keyup(void);         /* returns once any key has been pressed and released */
uint8 keypad_getchar(void);               /* waits for a full press, returns its scan code */
uint8 keypad_getchartime(uint16 *ms);     /* the same, and the press's length in ms into *ms (at most 6553) */
uint8 keypad_timeout_getchar(uint16 n);   /* keypad_getchar giving up with KEYPAD_TIMEOUT after about n s */
void keypad_open(void (*isr)(void));      /* installs isr as the keypad interrupt handler, unmasked */
void keypad_close(void);                  /* masks the keypad interrupt, its dummy handler back */

#ifdef __cplusplus
}
#endif

#endif /* KEYPAD_H */
