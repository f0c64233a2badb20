/*
 * The two push buttons on PDATG bits 6 (left) and 7 (right), 0 while pressed;
 * no button is down while both read 1. As EINT6 and EINT7 they share the
 * interrupt BIT_PB; which of them is pending shows in EXTINTPND (BIT_LEFTPB,
 * BIT_RIGHTPB). A handler installed with pbs_open clears both itself.
 * Debouncing is by time only: PB_KEYDOWN_DELAY after a press was seen,
 * PB_KEYUP_DELAY after a release.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "s3cev40.h"
#include "system.h"
#include "timers.h"
#include "pbs.h"

#define PB_LINES (PB_LEFT | PB_RIGHT)

static boolean any_down(void)
{
    return (PDATG & PB_LINES) != PB_LINES;
}

static void wait_press(void)
{
    while (!any_down()) {
    }
}

static void wait_release(void)
{
    while (any_down()) {
    }
}

/* With both buttons down the left one wins. */
static uint8 pb_scan(void)
{
    if (!(PDATG & PB_LEFT))
        return PB_LEFT;
    if (!(PDATG & PB_RIGHT))
        return PB_RIGHT;
    return PB_FAILURE;
}

extern "C" {

void pbs_init(void)
{
    CLKCON |= CLKCON_GPIO | CLKCON_BDMA;
    PCONG |= PCON_PINS(6, 2, PCON_ALT2); /* PG6 to EINT6, PG7 to EINT7 */
    PUPG &= ~PUP_OFF_PINS(6, 2);         /* their pull-ups on */
    EXTINT = (EXTINT & ~(EXTINT_EINT_MASK(6) | EXTINT_EINT_MASK(7))) | EXTINT_EINT(6, EXTINT_FALLING) | EXTINT_EINT(7, EXTINT_FALLING);
    timers_init();
}

uint8 pb_status(uint8 pb)
{
    return (PDATG & pb) == 0 ? PB_DOWN : PB_UP;
}

/* No scan is made: with both bits in pb, it waits until both buttons are down. */
void pb_wait_keydown(uint8 pb)
{
    while (PDATG & pb) {
    }
    sw_delay_ms(PB_KEYDOWN_DELAY);
}

void pb_wait_keyup(uint8 pb)
{
    while (PDATG & pb) {
    }
    sw_delay_ms(PB_KEYDOWN_DELAY);
    while (!(PDATG & pb)) {
    }
    sw_delay_ms(PB_KEYUP_DELAY);
}

/* The scan is made 30 ms after the first press; the call returns once both buttons are up. */
uint8 pb_getchar(void)
{
    wait_press();
    sw_delay_ms(PB_KEYDOWN_DELAY);
    const uint8 code = pb_scan();
    wait_release();
    sw_delay_ms(PB_KEYUP_DELAY);
    return code;
}

uint8 pb_getchartime(uint16 *ms)
{
    wait_press();
    timer3_start();
    sw_delay_ms(PB_KEYDOWN_DELAY);
    const uint8 code = pb_scan();
    wait_release();
    *ms = timer3_stop() / 10;
    sw_delay_ms(PB_KEYUP_DELAY);
    return code;
}

/* Each wait is bounded to n x loop_s polls (the lines tested first), so n = 0 gives up at once. */
uint8 pb_timeout_getchar(uint16 n)
{
    volatile uint32 i = n * loop_s;
    while (!any_down() && i != 0)
        i--;
    if (i == 0)
        return PB_TIMEOUT;

    sw_delay_ms(PB_KEYDOWN_DELAY);
    const uint8 code = pb_scan();

    i = n * loop_s;
    while (any_down() && i != 0)
        i--;
    if (i == 0)
        return PB_TIMEOUT;

    sw_delay_ms(PB_KEYUP_DELAY);
    return code;
}

/* Slot first, then the buttons' pending bits and the source's, unmasked last. */
void pbs_open(void (*isr)(void))
{
    pISR_PB = (uint32)isr;
    EXTINTPND = BIT_RIGHTPB | BIT_LEFTPB;
    I_ISPC = BIT_PB;
    INTMSK &= ~(BIT_GLOBAL | BIT_PB);
}

void pbs_close(void)
{
    INTMSK |= BIT_PB;
    pISR_PB = (uint32)isr_PB_dummy;
}

} /* extern "C" */
