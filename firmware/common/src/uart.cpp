/*
 * UART0 console on PE1 (TxD0) and PE2 (RxD0): 8 data bits, no parity, 1 stop
 * bit, FIFOs on, driven by polling UFSTAT0. Receive errors are not looked at.
 */
#include "common_types.h"
#include "common_conf.h"
#include "s3c44b0x.h"
#include "system.h"
#include "uart.h"

#define CR '\r'
#define LF '\n'
#define BS '\b'

extern "C" {

void uart0_init(void)
{
    CLKCON |= CLKCON_GPIO | CLKCON_UART0 | CLKCON_BDMA;
    PCONE = (PCONE & ~(PCON_PIN_MASK(1) | PCON_PIN_MASK(2))) | PCON_PIN(1, PCON_ALT1) | PCON_PIN(2, PCON_ALT1); /* PE1 TxD0, PE2 RxD0 */
    PUPE |= PUP_OFF(1) | PUP_OFF(2);                                                                            /* their pull-ups off */
    UFCON0 = UFCON_FIFO_ENABLE;
    UMCON0 = 0;                                          /* no UMCON_AFC: no automatic flow control */
    ULCON0 = ULCON_WORD_8 | ULCON_PARITY_NONE;           /* one stop bit, normal mode */
    UBRDIV0 = (uint16)(mclk / 16 / UART0_BAUD_RATE - 1); /* truncated: 33 at 64 MHz */
    UCON0 = UCON_RXMODE_INT | UCON_TXMODE_INT;           /* receive and transmit by polling */
}

void uart0_putchar(char ch)
{
    if (ch == LF) {
        while (UFSTAT0 & UFSTAT_TX_FULL) {
        }
        UTXH0 = CR;
    }
    while (UFSTAT0 & UFSTAT_TX_FULL) {
    }
    UTXH0 = (uint8)ch;
}

/* Echoes what it returns; a backspace is echoed as "\b \b", which erases the last character on the terminal. */
char uart0_getchar(void)
{
    while ((UFSTAT0 & UFSTAT_RX_COUNT) == 0) {
    }
    char ch = (char)(URXH0 & 0xff);
    if (ch == BS)
        uart0_puts("\b \b");
    else
        uart0_putchar(ch);
    return ch;
}

void uart0_puts(const char *s)
{
    while (*s != '\0')
        uart0_putchar(*s++);
}

/* Digits from the least significant one; a negative i gives its digits from negative remainders, so INT32_MIN needs no negation. */
void uart0_putint(int32 i)
{
    char buf[12];
    char *p = buf + sizeof buf - 1;
    boolean negative = i < 0;

    *p = '\0';
    do {
        int32 r = i % 10;
        *--p = (char)(negative ? '0' - r : '0' + r);
        i /= 10;
    } while (i != 0);
    if (negative)
        *--p = '-';
    uart0_puts(p);
}

void uart0_puthex(uint32 i)
{
    char buf[9];
    char *p = buf + sizeof buf - 1;

    *p = '\0';
    do {
        uint32 d = i & 0xf;
        *--p = (char)(d < 10 ? '0' + d : 'a' + (d - 10));
        i >>= 4;
    } while (i != 0);
    uart0_puts(p);
}

/*
 * Reads a line up to the carriage return, echoing it, and keeps at most
 * room - 1 characters of it plus the terminator; the rest of a longer line is
 * still read and echoed, then dropped. A line feed or a backspace is stored
 * like any other character.
 */
static void gets_bounded(char *s, uint32 room)
{
    uint32 n = 0;
    char ch;

    while ((ch = uart0_getchar()) != CR) {
        if (n < room - 1)
            s[n++] = ch;
    }
    s[n] = '\0';
}

/* Bounded like the number readers: at most UART0_FIFO_SIZE - 1 characters are kept, so s needs UART0_FIFO_SIZE bytes at most. */
void uart0_gets(char *s)
{
    gets_bounded(s, UART0_FIFO_SIZE);
}

/* Every character counts as c - '0', none is rejected; the value wraps in 32 bits. */
int32 uart0_getint(void)
{
    char buf[UART0_FIFO_SIZE];
    const char *p = buf;
    boolean negative = FALSE;
    uint32 value = 0;

    gets_bounded(buf, sizeof buf);
    if (*p == '-') {
        negative = TRUE;
        p++;
    }
    for (; *p != '\0'; p++)
        value = value * 10 + ((uint32)(uint8)*p - '0');
    return (int32)(negative ? 0U - value : value);
}

/* A to F and a to f count 10 to 15, every other character c - '0'; no sign or prefix; wraps in 32 bits. */
uint32 uart0_gethex(void)
{
    char buf[UART0_FIFO_SIZE];
    uint32 value = 0;

    gets_bounded(buf, sizeof buf);
    for (const char *p = buf; *p != '\0'; p++) {
        uint32 c = (uint8)*p;
        uint32 d;
        if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            d = c - '0';
        value = value * 16 + d;
    }
    return value;
}

} /* extern "C" */
