/* UART0 console: 8N1 at UART0_BAUD_RATE, polled; a line feed goes out as CR LF. */
#ifndef UART_H
#define UART_H

#include "common_types.h"

#ifdef __cplusplus
extern "C" {
#endif

void uart0_init(void);          /* pins, FIFOs, line format and speed from mclk */
void uart0_putchar(char ch);    /* sends ch, '\n' as "\r\n"; waits for room */
char uart0_getchar(void);       /* waits for a character and echoes it */
void uart0_puts(const char *s); /* sends a NUL-terminated text */
void uart0_putint(int32 i);     /* sends i in signed decimal */
void uart0_puthex(uint32 i);    /* sends i in lower-case hexadecimal, no prefix */
void uart0_gets(char *s);       /* reads a line up to CR, keeps at most 255 characters */
int32 uart0_getint(void);       /* reads a line as a signed decimal number */
uint32 uart0_gethex(void);      /* reads a line as a hexadecimal number */

#ifdef __cplusplus
}
#endif

#endif /* UART_H */
