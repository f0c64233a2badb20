/*
 * The PWM timers and the delays built on them. Timer 3 ticks at
 * mclk / (prescaler + 1) / divider, the prescaler (TCFG0 bits 15..8) shared
 * with timer 2, the divider in TCFG1 bits 15..12. It serves three users, one
 * at a time, each reprogramming it whole:
 *
 *   use                       prescaler        divider  tick at 64 MHz  count
 *   timer3_delay_ms           0                1/2      32 MHz          mclk / 2000: 1 ms
 *   timer3_delay_s            63               1/32     31250 Hz        mclk / 2048: 1 s
 *   stopwatch and timeout     mclk/320000 - 1  1/32     10 kHz          0xffff, or the timeout
 *
 * All of them run timer 3 one-shot and poll TCNTO3, which counts down and
 * stops at 0. The software delays run one calibrated busy-wait loop and touch
 * no timer, so they can run while the stopwatch does.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "system.h"
#include "timers.h"

/* TCON fields of timer 3 */
#define TCON_T3_FIELDS TCON_TIMER_MASK(3)
#define TCON_T3_START  TCON_START(3)  /* counting */
#define TCON_T3_UPDATE TCON_UPDATE(3) /* TCNTB3 into the count */

/* Manual update of all six timers */
#define TCON_ALL_UPDATE (TCON_UPDATE(0) | TCON_UPDATE(1) | TCON_UPDATE(2) | TCON_UPDATE(3) | TCON_UPDATE(4) | TCON_UPDATE(5))

#define TCFG0_PRESCALER1 TCFG0_PRESCALER_MASK(1) /* prescaler of timers 2 and 3 */
#define TCFG1_MUX3       TCFG1_MUX_MASK(3)       /* divider of timer 3 */
#define TCFG1_MUX3_DIV32 TCFG1_MUX(3, TCFG1_DIV32)

#define TOUT0_PIN 3 /* PE3 */

#define STOPWATCH_HZ   10000U /* 100 us ticks */
#define STOPWATCH_FULL 0xffffU

/* One million passes of the loop, measured in stopwatch ticks; 10^10 / ticks = passes per second. */
#define CALIBRATION_PASSES       1000000U
#define PASSES_TIMES_TICKS_PER_S (10000000000ULL)

extern "C" {

uint32 loop_s = 0;
uint32 loop_ms = 0;

/*
 * The busy-wait loop: a counter in memory loaded with a count, tested for 0
 * and decremented. One and the same code for the calibration and every
 * software delay: never inlined nor specialised, so each pass costs what it
 * cost when it was calibrated.
 */
__attribute__((noinline, noclone)) static void busy_wait(uint32 passes)
{
    for (volatile uint32 i = passes; i != 0; i--) {
    }
}

/* Loads timer 3 with count and starts it one-shot. */
static void timer3_run_once(uint16 count)
{
    TCNTB3 = count;
    TCON = (TCON & ~TCON_T3_FIELDS) | TCON_T3_UPDATE; /* count into the timer, stopped */
    TCON = (TCON & ~TCON_T3_FIELDS) | TCON_T3_START;  /* counting, one-shot, no inverter */
}

/* Timer 3 at 100 us ticks. */
static void timer3_stopwatch_clock(void)
{
    const uint8 prescaler = (uint8)((uint8)(mclk / (STOPWATCH_HZ * 32)) - 1);

    TCFG0 = (TCFG0 & ~TCFG0_PRESCALER1) | TCFG0_PRESCALER(1, prescaler);
    TCFG1 = (TCFG1 & ~TCFG1_MUX3) | TCFG1_MUX3_DIV32;
}

/* Until the count just started shows in TCNTO3. */
static void timer3_wait_count_shows(void)
{
    while (TCNTO3 == 0) {
    }
}

/*
 * One million passes timed by the stopwatch. A quotient that does not fit in
 * 32 bits (a measurement of 0, 1 or 2 ticks: the loop ran faster than the
 * stopwatch can tell) saturates at the largest count instead of dividing by
 * zero or wrapping to a count far too small, so delays stay as long as the
 * variable can make them.
 */
static void sw_delay_init(void)
{
    timer3_start();
    busy_wait(CALIBRATION_PASSES);
    const uint32 ticks = timer3_stop();

    const uint64 passes_per_s = ticks ? PASSES_TIMES_TICKS_PER_S / ticks : ~0ULL;
    loop_s = passes_per_s > 0xffffffffULL ? 0xffffffffU : (uint32)passes_per_s;
    loop_ms = loop_s / 1000;
}

void timers_init(void)
{
    CLKCON |= CLKCON_GPIO | CLKCON_BDMA | CLKCON_PWMTIMER;
    PCONE = (PCONE & ~PCON_PIN_MASK(TOUT0_PIN)) | PCON_PIN(TOUT0_PIN, PCON_ALT1); /* PE3 to TOUT0 */
    PUPE |= PUP_OFF(TOUT0_PIN);                                                   /* its pull-up off */

    TCFG0 = 0; /* prescalers 0, no dead zone */
    TCFG1 = 0; /* every divider 1/2 */
    TCNTB0 = 0;
    TCMPB0 = 0;
    TCNTB1 = 0;
    TCMPB1 = 0;
    TCNTB2 = 0;
    TCMPB2 = 0;
    TCNTB3 = 0;
    TCMPB3 = 0;
    TCNTB4 = 0;
    TCMPB4 = 0;
    TCNTB5 = 0;
    TCON = TCON_ALL_UPDATE; /* those zeros into every timer */
    TCON = 0;               /* all stopped, no reload */

    sw_delay_init();
}

void timer3_delay_ms(uint16 n)
{
    for (; n != 0; n--) {
        TCFG0 &= ~TCFG0_PRESCALER1;             /* prescaler 0 */
        TCFG1 &= ~TCFG1_MUX3;                   /* divider 1/2 */
        timer3_run_once((uint16)(mclk / 2000)); /* 1 ms of mclk / 2 */
        while (TCNTO3 == 0) {
        }
        while (TCNTO3 != 0) {
        }
    }
}

void timer3_delay_s(uint16 n)
{
    for (; n != 0; n--) {
        TCFG0 = (TCFG0 & ~TCFG0_PRESCALER1) | TCFG0_PRESCALER(1, 63);
        TCFG1 = (TCFG1 & ~TCFG1_MUX3) | TCFG1_MUX3_DIV32;
        timer3_run_once((uint16)(mclk >> 11)); /* 1 s of mclk / 64 / 32 */
        while (TCNTO3 == 0) {
        }
        while (TCNTO3 != 0) {
        }
    }
}

void sw_delay_ms(uint16 n)
{
    busy_wait(loop_ms * n);
}

void sw_delay_s(uint16 n)
{
    busy_wait(loop_s * n);
}

void timer3_start(void)
{
    timer3_stopwatch_clock();
    timer3_run_once(STOPWATCH_FULL);
    timer3_wait_count_shows();
}

/* The count stops at 0 after 65535 ticks, so the stopwatch saturates there. */
uint16 timer3_stop(void)
{
    TCON &= ~TCON_T3_START;
    return (uint16)~TCNTO3;
}

/*
 * A timeout of 0 ticks has run out at once: its count never shows as non-zero,
 * so it is not waited for (that wait would never end).
 */
void timer3_start_timeout(uint16 n)
{
    timer3_stopwatch_clock();
    timer3_run_once(n);
    if (n != 0)
        timer3_wait_count_shows();
}

uint16 timer3_timeout(void)
{
    return TCNTO3 == 0 ? 1 : 0;
}

} /* extern "C" */
