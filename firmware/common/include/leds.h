/* The board's two LEDs, on PB9 (left) and PB10 (right), lit while their pin is low. */
#ifndef LEDS_H
#define LEDS_H

#include "common_types.h"

#define LEFT_LED  1
#define RIGHT_LED 2

#ifdef __cplusplus
extern "C" {
#endif

void leds_init(void);        /* pins to outputs, both LEDs off */
void led_on(uint8 led);      /* lights the LED(s) */
void led_off(uint8 led);     /* puts the LED(s) out */
void led_toggle(uint8 led);  /* inverts the LED(s) */
uint8 led_status(uint8 led); /* 1 if that LED is lit, else 0; both OR-ed give the two bits */

#ifdef __cplusplus
}
#endif

#endif /* LEDS_H */
