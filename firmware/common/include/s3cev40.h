/*
 * Board map of the Embest S3CEV40: memory ranges, the board's devices on the
 * external bus, the RAM vector table shared with the ROM monitor, and the
 * board's names for the external interrupt lines.
 */
#ifndef S3CEV40_H
#define S3CEV40_H

#include "common_types.h"
#include "s3c44b0x.h"

#define CPU   "S3C44B0X"
#define CLKIN 8000000U /* input clock, Hz */

/* Flash ROM */
#define ROM_START_ADDRESS 0x00000000U
#define ROM_END_ADDRESS   0x001fffffU
#define ROM_SIZE          (ROM_END_ADDRESS - ROM_START_ADDRESS + 1)

/* Banks of the chip's registers and the board's devices */
#define DEVICES_START 0x01c00000U
#define DEVICES_END   0x0bffffffU

/* Seven-segment latch in bank 1: one byte, a 0 bit lights its segment; write only */
#define SEGS (*(volatile uint8 *)0x02140000)

/* Keypad port in bank 3: a byte read at KEYPAD_ADDR + offset scans one row */
#define KEYPAD_ADDR ((volatile uint8 *)0x06000000)

/* SDRAM */
#define RAM_START_ADDRESS 0x0c000000U
#define RAM_END_ADDRESS   0x0c7fffffU
#define RAM_SIZE          (RAM_END_ADDRESS - RAM_START_ADDRESS + 1)

/* On-chip SRAM and the cache's LRU memory */
#define SP_START_ADDRESS 0x10000000U
#define SP_END_ADDRESS   0x100001ffU
#define CACHE_LRU_START  0x10004000U
#define CACHE_LRU_END    0x100047ffU

/* Debounce delays of the keypad and the push buttons, ms */
#define KEYPAD_KEYDOWN_DELAY 30
#define KEYPAD_KEYUP_DELAY   100
#define PB_KEYDOWN_DELAY     30
#define PB_KEYUP_DELAY       100

/*
 * RAM vector table: the ROM monitor's exception vectors jump through these
 * words; in vectored IRQ mode each source has its own slot at
 * 0x0c7fff20 + 4 * (its bit number). 0x0c7fff14 is the reserved vector.
 */
#define ISR_SLOT(addr) (*(volatile uint32 *)(addr))

#define pISR_RESET    ISR_SLOT(0x0c7fff00)
#define pISR_UNDEF    ISR_SLOT(0x0c7fff04)
#define pISR_SWI      ISR_SLOT(0x0c7fff08)
#define pISR_PABORT   ISR_SLOT(0x0c7fff0c)
#define pISR_DABORT   ISR_SLOT(0x0c7fff10)
#define pISR_IRQ      ISR_SLOT(0x0c7fff18)
#define pISR_FIQ      ISR_SLOT(0x0c7fff1c)
#define pISR_ADC      ISR_SLOT(0x0c7fff20)
#define pISR_RTC      ISR_SLOT(0x0c7fff24)
#define pISR_UTXD1    ISR_SLOT(0x0c7fff28)
#define pISR_UTXD0    ISR_SLOT(0x0c7fff2c)
#define pISR_SIO      ISR_SLOT(0x0c7fff30)
#define pISR_IIC      ISR_SLOT(0x0c7fff34)
#define pISR_URXD1    ISR_SLOT(0x0c7fff38)
#define pISR_URXD0    ISR_SLOT(0x0c7fff3c)
#define pISR_TIMER5   ISR_SLOT(0x0c7fff40)
#define pISR_TIMER4   ISR_SLOT(0x0c7fff44)
#define pISR_TIMER3   ISR_SLOT(0x0c7fff48)
#define pISR_TIMER2   ISR_SLOT(0x0c7fff4c)
#define pISR_TIMER1   ISR_SLOT(0x0c7fff50)
#define pISR_TIMER0   ISR_SLOT(0x0c7fff54)
#define pISR_UERR01   ISR_SLOT(0x0c7fff58)
#define pISR_WDT      ISR_SLOT(0x0c7fff5c)
#define pISR_BDMA1    ISR_SLOT(0x0c7fff60)
#define pISR_BDMA0    ISR_SLOT(0x0c7fff64)
#define pISR_ZDMA1    ISR_SLOT(0x0c7fff68)
#define pISR_ZDMA0    ISR_SLOT(0x0c7fff6c)
#define pISR_TICK     ISR_SLOT(0x0c7fff70)
#define pISR_PB       ISR_SLOT(0x0c7fff74)
#define pISR_ETHERNET ISR_SLOT(0x0c7fff78)
#define pISR_TOUCHPAD ISR_SLOT(0x0c7fff7c)
#define pISR_KEYPAD   ISR_SLOT(0x0c7fff80)
#define pISR_USB      ISR_SLOT(0x0c7fff84)

/* What the board wires to the external interrupt lines (bits of INTMSK...) */
#define BIT_PB       BIT_EINT4567 /* push buttons and IDE, EINT4..7 */
#define BIT_ETHERNET BIT_EINT3
#define BIT_TOUCHPAD BIT_EINT2
#define BIT_KEYPAD   BIT_EINT1 /* key-down line on PG1 */
#define BIT_USB      BIT_EINT0

/* ...and to EINT4..7, which share BIT_PB (bits of EXTINTPND) */
#define BIT_IDE_DMACK BIT_EINT4
#define BIT_IDE_INTRQ BIT_EINT5
#define BIT_LEFTPB    BIT_EINT6 /* left push button, PG6 */
#define BIT_RIGHTPB   BIT_EINT7 /* right push button, PG7 */

#endif /* S3CEV40_H */
