/*
 * The two LEDs: LEFT_LED on PB9, RIGHT_LED on PB10, lit while the pin is low.
 * An LED's pin bit is its constant shifted left by 9.
 *
 * state is the module's record of the lit LEDs (bit 0 left, bit 1 right); the
 * port is never read back for it. The L3 code, which shares port B, rebuilds
 * the LED bits from led_status. Every change writes state first, then a
 * read-modify-write of PDATB that leaves the other pins alone.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "leds.h"

#define LED_PIN(led) ((uint32)(led) << 9)

static uint8 state = 0;

extern "C" {

void leds_init(void)
{
    CLKCON |= CLKCON_GPIO | CLKCON_BDMA;
    PCONB &= ~LED_PIN(LEFT_LED | RIGHT_LED); /* PB9 and PB10 outputs */
    led_off(RIGHT_LED);
    led_off(LEFT_LED);
}

void led_on(uint8 led)
{
    state |= led;
    PDATB &= ~LED_PIN(led);
}

void led_off(uint8 led)
{
    state &= (uint8)~led;
    PDATB |= LED_PIN(led);
}

void led_toggle(uint8 led)
{
    state ^= led;
    PDATB ^= LED_PIN(led);
}

uint8 led_status(uint8 led)
{
    if (led == RIGHT_LED)
        return (uint8)((state & led) >> 1);
    return (uint8)(state & led);
}

} /* extern "C" */
