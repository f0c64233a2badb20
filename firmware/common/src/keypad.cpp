/*
 * The 4x4 keypad. A byte read at KEYPAD_ADDR + offset drives low the one row
 * whose address bit (1 to 4) is 0 in the offset; the low four data bits are
 * that row's columns, 0 for a key down, column 0 on bit 3:
 *
 *   row  offset  bit 3  bit 2  bit 1  bit 0
 *   0    0xfd    0      1      2      3
 *   1    0xfb    4      5      6      7
 *   2    0xf7    8      9      10     11
 *   3    0xef    12     13     14     15
 *
 * The key-down line, PDATG bit 1, reads 0 while any key is down; its falling
 * edge is EINT1, the keypad interrupt. The port is in bank 3: PB8 must be
 * nGCS3. Debouncing is by time only: KEYPAD_KEYDOWN_DELAY after the line was
 * seen low, KEYPAD_KEYUP_DELAY after it was seen high.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "s3cev40.h"
#include "system.h"
#include "timers.h"
#include "keypad.h"

#define KEYDOWN_PIN  1                     /* PG1 */
#define KEYDOWN_LINE PDAT_PIN(KEYDOWN_PIN) /* 0 while a key is down */
#define COLUMNS      0xf                   /* the data bits of a row read */
#define ROWS         4

static const uint8 row_offset[ROWS] = { 0xfd, 0xfb, 0xf7, 0xef };

static void wait_keydown_line(void)
{
    while (PDATG & KEYDOWN_LINE) {
    }
}

static void wait_keyup_line(void)
{
    while (!(PDATG & KEYDOWN_LINE)) {
    }
}

extern "C" {

void keypad_init(void)
{
    CLKCON |= CLKCON_GPIO | CLKCON_BDMA;
    PCONB |= PCONAB_PIN(8, PCONAB_FUNCTION);   /* PB8 to nGCS3, the bank of the keypad port */
    PCONG |= PCON_PIN(KEYDOWN_PIN, PCON_ALT2); /* PG1 to EINT1 */
    PUPG &= ~PUP_OFF(KEYDOWN_PIN);             /* its pull-up on */
    EXTINT = (EXTINT & ~EXTINT_EINT_MASK(1)) | EXTINT_EINT(1, EXTINT_FALLING);
    timers_init();
}

/* Rows 0 to 3, each column from bit 3 down to bit 0: the smallest code of the keys down wins. */
uint8 keypad_scan(void)
{
    for (uint8 row = 0; row < ROWS; row++) {
        const uint8 columns = KEYPAD_ADDR[row_offset[row]] & COLUMNS;
        if (columns == COLUMNS)
            continue;
        for (uint8 column = 0; column < 4; column++)
            if (!(columns & (0x8 >> column)))
                return (uint8)(4 * row + column);
    }
    return KEYPAD_FAILURE;
}

void keypad_wait_keydown(uint8 scancode)
{
    for (;;) {
        wait_keydown_line();
        sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
        if (keypad_scan() == scancode)
            return;
        wait_keyup_line();
        sw_delay_ms(KEYPAD_KEYUP_DELAY);
    }
}

void keypad_wait_keyup(uint8 scancode)
{
    for (;;) {
        wait_keydown_line();
        sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
        const uint8 code = keypad_scan();
        wait_keyup_line();
        sw_delay_ms(KEYPAD_KEYUP_DELAY);
        if (code == scancode)
            return;
    }
}

void keypad_wait_any_keydown(void)
{
    wait_keydown_line();
    sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
}

void keypad_wait_any_keyup(void)
{
    wait_keydown_line();
    sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
    wait_keyup_line();
    sw_delay_ms(KEYPAD_KEYUP_DELAY);
}

/* A press released before the scan gives KEYPAD_FAILURE. */
uint8 keypad_getchar(void)
{
    wait_keydown_line();
    sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
    const uint8 code = keypad_scan();
    wait_keyup_line();
    sw_delay_ms(KEYPAD_KEYUP_DELAY);
    return code;
}

/* The stopwatch runs from the line seen low to the line seen high, the key-down delay included. */
uint8 keypad_getchartime(uint16 *ms)
{
    wait_keydown_line();
    timer3_start();
    sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
    const uint8 code = keypad_scan();
    wait_keyup_line();
    *ms = timer3_stop() / 10;
    sw_delay_ms(KEYPAD_KEYUP_DELAY);
    return code;
}

/*
 * Each of the two waits, for the press and for the release, is bounded to
 * n x loop_s polls of the line (the line is tested before the count), so
 * n = 0 gives up at once.
 */
uint8 keypad_timeout_getchar(uint16 n)
{
    volatile uint32 i = n * loop_s;
    while ((PDATG & KEYDOWN_LINE) && i != 0)
        i--;
    if (i == 0)
        return KEYPAD_TIMEOUT;

    sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
    const uint8 code = keypad_scan();

    i = n * loop_s;
    while (!(PDATG & KEYDOWN_LINE) && i != 0)
        i--;
    if (i == 0)
        return KEYPAD_TIMEOUT;

    sw_delay_ms(KEYPAD_KEYUP_DELAY);
    return code;
}

/* The slot is filled before the source can interrupt: slot, stale request dropped, then unmasked. */
void keypad_open(void (*isr)(void))
{
    pISR_KEYPAD = (uint32)isr;
    I_ISPC = BIT_KEYPAD;
    INTMSK &= ~(BIT_GLOBAL | BIT_KEYPAD);
}

/* Masked before the dummy goes back, so the slot never changes while the source can interrupt. */
void keypad_close(void)
{
    INTMSK |= BIT_KEYPAD;
    pISR_KEYPAD = (uint32)isr_KEYPAD_dummy;
}

} /* extern "C" */
