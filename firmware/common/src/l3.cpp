/*
 * The L3 bus, bit-banged: L3MODE (PB4), L3CLOCK (PB5), L3DATA (PA9). The codec
 * takes L3DATA on each rising edge of L3CLOCK, least significant bit first; an
 * address byte goes with L3MODE low, a data byte with it high.
 *
 * PDATB is written whole and never read back: every word carries the two LED
 * pins rebuilt from the leds module's record (a 1 for an LED that is off), noted
 * once at the start of each call, so the bus leaves the LEDs as they are.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "leds.h"
#include "l3.h"

#define L3MODE  PDAT_PIN(4) /* PB4 */
#define L3CLOCK PDAT_PIN(5) /* PB5 */
#define L3DATA  9           /* PA9 */

/* Longer than the codec's L3 clock-high, clock-low and set-up times at 64 MHz. */
#define SHORT_DELAY                             \
    do {                                        \
        for (volatile int8 j = 0; j < 4; j++) { \
        }                                       \
    } while (0)

/* PB10 and PB9 high for the LEDs that are off: the right one asked first. */
static uint32 leds_off(void)
{
    uint32 bits = 0;
    if (!led_status(RIGHT_LED))
        bits |= RIGHT_LED << 9;
    if (!led_status(LEFT_LED))
        bits |= LEFT_LED << 9;
    return bits;
}

extern "C" {

void L3_init(void)
{
    const uint32 leds = leds_off();

    CLKCON |= CLKCON_GPIO | CLKCON_BDMA;
    PCONA &= ~PCONAB_PIN(L3DATA, PCONAB_FUNCTION); /* PA9 output */
    PCONB &= ~PCONAB_PINS(4, 2, PCONAB_FUNCTION);  /* PB4 and PB5 outputs */
    PDATB = leds | L3MODE | L3CLOCK;
}

void L3_putByte(uint8 byte, uint8 mode)
{
    const uint32 leds = leds_off();
    const uint32 l3mode = (uint32)mode << 4;

    PDATB = leds | L3CLOCK | l3mode;
    SHORT_DELAY;
    for (int i = 0; i < 8; i++) {
        PDATB = leds | l3mode;                 /* L3CLOCK low */
        PDATA = ((uint32)byte >> i) << L3DATA; /* bit i on PA9; the rest of port A's outputs go low */
        SHORT_DELAY;
        PDATB = leds | L3CLOCK | l3mode; /* rising edge: the codec takes the bit */
        SHORT_DELAY;
    }
    PDATB = leds | L3MODE | L3CLOCK;
}

} /* extern "C" */
