/*
 * Seven-segment digit behind the SEGS latch (bank 1, chip select nGCS1 on PB6).
 * The latch is only written, one byte per change; a 0 bit lights its segment.
 * state holds what was last shown: the digit 0..15, or SEGS_OFF.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "s3cev40.h"
#include "segs.h"

/* Segment bits of the latch */
#define SEG_A 0x80 /* top */
#define SEG_B 0x40 /* upper right */
#define SEG_C 0x20 /* lower right */
#define SEG_P 0x10 /* decimal point, never lit */
#define SEG_D 0x08 /* bottom */
#define SEG_E 0x04 /* lower left */
#define SEG_G 0x02 /* middle */
#define SEG_F 0x01 /* upper left */

#define LIT(segments) ((uint8) ~(segments))

/* Latch bytes of the hexadecimal digits 0..9, A, b, C, d, E, F. */
static const uint8 digits[16] = {
    LIT(SEG_A | SEG_B | SEG_C | SEG_D | SEG_E | SEG_F),         /* 0 */
    LIT(SEG_B | SEG_C),                                         /* 1 */
    LIT(SEG_A | SEG_B | SEG_D | SEG_E | SEG_G),                 /* 2 */
    LIT(SEG_A | SEG_B | SEG_C | SEG_D | SEG_G),                 /* 3 */
    LIT(SEG_B | SEG_C | SEG_F | SEG_G),                         /* 4 */
    LIT(SEG_A | SEG_C | SEG_D | SEG_F | SEG_G),                 /* 5 */
    LIT(SEG_A | SEG_C | SEG_D | SEG_E | SEG_F | SEG_G),         /* 6 */
    LIT(SEG_A | SEG_B | SEG_C),                                 /* 7 */
    LIT(SEG_A | SEG_B | SEG_C | SEG_D | SEG_E | SEG_F | SEG_G), /* 8 */
    LIT(SEG_A | SEG_B | SEG_C | SEG_F | SEG_G),                 /* 9 */
    LIT(SEG_A | SEG_B | SEG_C | SEG_E | SEG_F | SEG_G),         /* A */
    LIT(SEG_C | SEG_D | SEG_E | SEG_F | SEG_G),                 /* b */
    LIT(SEG_A | SEG_D | SEG_E | SEG_F),                         /* C */
    LIT(SEG_B | SEG_C | SEG_D | SEG_E | SEG_G),                 /* d */
    LIT(SEG_A | SEG_D | SEG_E | SEG_F | SEG_G),                 /* E */
    LIT(SEG_A | SEG_E | SEG_F | SEG_G),                         /* F */
};

static uint8 state = 0;

extern "C" {

void segs_init(void)
{
    CLKCON |= CLKCON_GPIO | CLKCON_BDMA;
    PCONB |= PCONAB_PIN(6, PCONAB_FUNCTION); /* PB6 to nGCS1, the bank of the latch */
    segs_off();
}

void segs_off(void)
{
    state = SEGS_OFF;
    SEGS = SEGS_OFF;
}

void segs_putchar(uint8 n)
{
    if (n < sizeof digits) {
        state = n;
        SEGS = digits[n];
    } else {
        state = SEGS_OFF;
        SEGS = SEGS_OFF;
    }
}

uint8 segs_status(void)
{
    return state;
}

} /* extern "C" */
