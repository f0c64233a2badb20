/*
 * Register map of the Samsung S3C44B0X: every register is a 32-bit word reached
 * with volatile accesses at its fixed address; changing some bits of a register
 * is a read-modify-write of the whole word.
 */
#ifndef S3C44B0X_H
#define S3C44B0X_H

#include "common_types.h"

#define S3C44B0X_REG(addr) (*(volatile uint32 *)(addr))

/* System configuration and system bus */
#define SYSCFG     S3C44B0X_REG(0x01c00000)  /* cache and write buffer control */
#define SBUSCON    S3C44B0X_REG(0x01c40000)  /* system bus priorities */

/* Memory controller: set up by the ROM monitor, never written by this firmware */
#define BWSCON     S3C44B0X_REG(0x01c80000)
#define BANKCON0   S3C44B0X_REG(0x01c80004)
#define BANKCON1   S3C44B0X_REG(0x01c80008)
#define BANKCON2   S3C44B0X_REG(0x01c8000c)
#define BANKCON3   S3C44B0X_REG(0x01c80010)
#define BANKCON4   S3C44B0X_REG(0x01c80014)
#define BANKCON5   S3C44B0X_REG(0x01c80018)
#define BANKCON6   S3C44B0X_REG(0x01c8001c)
#define BANKCON7   S3C44B0X_REG(0x01c80020)
#define REFRESH    S3C44B0X_REG(0x01c80024)
#define BANKSIZE   S3C44B0X_REG(0x01c80028)
#define MRSRB6     S3C44B0X_REG(0x01c8002c)
#define MRSRB7     S3C44B0X_REG(0x01c80030)

/* UART0; a character travels in the low byte of UTXH0 and URXH0 */
#define ULCON0     S3C44B0X_REG(0x01d00000)  /* line control */
#define UCON0      S3C44B0X_REG(0x01d00004)  /* control */
#define UFCON0     S3C44B0X_REG(0x01d00008)  /* FIFO control */
#define UMCON0     S3C44B0X_REG(0x01d0000c)  /* modem control */
#define UFSTAT0    S3C44B0X_REG(0x01d00018)  /* FIFO status: 3..0 receive count, 9 transmit full */
#define UTXH0      S3C44B0X_REG(0x01d00020)  /* transmit holding */
#define URXH0      S3C44B0X_REG(0x01d00024)  /* receive holding */
#define UBRDIV0    S3C44B0X_REG(0x01d00028)  /* baud-rate divisor */

/* IIS audio interface */
#define IISCON     S3C44B0X_REG(0x01d18000)  /* control and FIFO ready flags */
#define IISMOD     S3C44B0X_REG(0x01d18004)  /* mode */
#define IISPSR     S3C44B0X_REG(0x01d18008)  /* prescalers A and B */
#define IISFCON    S3C44B0X_REG(0x01d1800c)  /* FIFO control */
#define IISFIF     S3C44B0X_REG(0x01d18010)  /* FIFO entry, one 16-bit value per access */

/* I/O ports: PCONx pin functions, PDATx data, PUPx pull-up disable (1 = off) */
#define PCONA      S3C44B0X_REG(0x01d20000)
#define PDATA      S3C44B0X_REG(0x01d20004)
#define PCONB      S3C44B0X_REG(0x01d20008)
#define PDATB      S3C44B0X_REG(0x01d2000c)
#define PCONC      S3C44B0X_REG(0x01d20010)
#define PDATC      S3C44B0X_REG(0x01d20014)
#define PUPC       S3C44B0X_REG(0x01d20018)
#define PCOND      S3C44B0X_REG(0x01d2001c)
#define PDATD      S3C44B0X_REG(0x01d20020)
#define PUPD       S3C44B0X_REG(0x01d20024)
#define PCONE      S3C44B0X_REG(0x01d20028)
#define PDATE      S3C44B0X_REG(0x01d2002c)
#define PUPE       S3C44B0X_REG(0x01d20030)
#define PCONF      S3C44B0X_REG(0x01d20034)
#define PDATF      S3C44B0X_REG(0x01d20038)
#define PUPF       S3C44B0X_REG(0x01d2003c)
#define PCONG      S3C44B0X_REG(0x01d20040)
#define PDATG      S3C44B0X_REG(0x01d20044)
#define PUPG       S3C44B0X_REG(0x01d20048)
#define SPUCR      S3C44B0X_REG(0x01d2004c)  /* pull-ups of the data bus */
#define EXTINT     S3C44B0X_REG(0x01d20050)  /* trigger of EINT0..7, 4 bits each */
#define EXTINTPND  S3C44B0X_REG(0x01d20054)  /* pending EINT4..7; a 1 written clears */

/* Watchdog timer */
#define WTCON      S3C44B0X_REG(0x01d30000)

/* PWM timers */
#define TCFG0      S3C44B0X_REG(0x01d50000)  /* prescalers */
#define TCFG1      S3C44B0X_REG(0x01d50004)  /* dividers */
#define TCON       S3C44B0X_REG(0x01d50008)  /* control */
#define TCNTB0     S3C44B0X_REG(0x01d5000c)
#define TCMPB0     S3C44B0X_REG(0x01d50010)
#define TCNTB1     S3C44B0X_REG(0x01d50018)
#define TCMPB1     S3C44B0X_REG(0x01d5001c)
#define TCNTB2     S3C44B0X_REG(0x01d50024)
#define TCMPB2     S3C44B0X_REG(0x01d50028)
#define TCNTB3     S3C44B0X_REG(0x01d50030)
#define TCMPB3     S3C44B0X_REG(0x01d50034)
#define TCNTO3     S3C44B0X_REG(0x01d50038)  /* timer 3 count, read only */
#define TCNTB4     S3C44B0X_REG(0x01d5003c)
#define TCMPB4     S3C44B0X_REG(0x01d50040)
#define TCNTB5     S3C44B0X_REG(0x01d50048)  /* timer 5 has no compare buffer */

/* Clock and power management */
#define PLLCON     S3C44B0X_REG(0x01d80000)  /* PLL: MDIV, PDIV, SDIV */
#define CLKCON     S3C44B0X_REG(0x01d80004)  /* clock gates of the blocks, IDLE bit */
#define CLKSLOW    S3C44B0X_REG(0x01d80008)  /* slow clock divider */
#define LOCKTIME   S3C44B0X_REG(0x01d8000c)  /* PLL lock time count */

/* Interrupt controller */
#define INTCON     S3C44B0X_REG(0x01e00000)  /* vectored mode, IRQ and FIQ lines */
#define INTPND     S3C44B0X_REG(0x01e00004)  /* pending sources */
#define INTMOD     S3C44B0X_REG(0x01e00008)  /* IRQ or FIQ per source */
#define INTMSK     S3C44B0X_REG(0x01e0000c)  /* masks, BIT_GLOBAL included */
#define I_PSLV     S3C44B0X_REG(0x01e00010)  /* priorities of the slave units */
#define I_PMST     S3C44B0X_REG(0x01e00014)  /* priority of the master unit */
#define I_ISPC     S3C44B0X_REG(0x01e00024)  /* IRQ pending clear; a 1 written clears */

/* LCD controller */
#define LCDCON1    S3C44B0X_REG(0x01f00000)
#define LCDCON2    S3C44B0X_REG(0x01f00004)
#define LCDSADDR1  S3C44B0X_REG(0x01f00008)
#define LCDSADDR2  S3C44B0X_REG(0x01f0000c)
#define LCDSADDR3  S3C44B0X_REG(0x01f00010)
#define REDLUT     S3C44B0X_REG(0x01f00014)
#define GREENLUT   S3C44B0X_REG(0x01f00018)
#define BLUELUT    S3C44B0X_REG(0x01f0001c)
#define DP1_2      S3C44B0X_REG(0x01f00020)
#define DP4_7      S3C44B0X_REG(0x01f00024)
#define DP3_5      S3C44B0X_REG(0x01f00028)
#define DP2_3      S3C44B0X_REG(0x01f0002c)
#define DP5_7      S3C44B0X_REG(0x01f00030)
#define DP3_4      S3C44B0X_REG(0x01f00034)
#define DP4_5      S3C44B0X_REG(0x01f00038)
#define DP6_7      S3C44B0X_REG(0x01f0003c)
#define LCDCON3    S3C44B0X_REG(0x01f00040)
#define DITHMODE   S3C44B0X_REG(0x01f00044)

/* Bridge DMA channel 0 */
#define BDCON0     S3C44B0X_REG(0x01f80000)  /* control */
#define BDISRC0    S3C44B0X_REG(0x01f80004)  /* source */
#define BDIDES0    S3C44B0X_REG(0x01f80008)  /* destination */
#define BDICNT0    S3C44B0X_REG(0x01f8000c)  /* count */

/* Interrupt sources: bits of INTPND, INTMOD, INTMSK and I_ISPC */
#define BIT_ADC      (1U << 0)
#define BIT_RTC      (1U << 1)
#define BIT_UTXD1    (1U << 2)
#define BIT_UTXD0    (1U << 3)
#define BIT_SIO      (1U << 4)
#define BIT_IIC      (1U << 5)
#define BIT_URXD1    (1U << 6)
#define BIT_URXD0    (1U << 7)
#define BIT_TIMER5   (1U << 8)
#define BIT_TIMER4   (1U << 9)
#define BIT_TIMER3   (1U << 10)
#define BIT_TIMER2   (1U << 11)
#define BIT_TIMER1   (1U << 12)
#define BIT_TIMER0   (1U << 13)
#define BIT_UERR01   (1U << 14)
#define BIT_WDT      (1U << 15)
#define BIT_BDMA1    (1U << 16)
#define BIT_BDMA0    (1U << 17)
#define BIT_ZDMA1    (1U << 18)
#define BIT_ZDMA0    (1U << 19)
#define BIT_TICK     (1U << 20)
#define BIT_EINT4567 (1U << 21)
#define BIT_EINT3    (1U << 22)
#define BIT_EINT2    (1U << 23)
#define BIT_EINT1    (1U << 24)
#define BIT_EINT0    (1U << 25)
#define BIT_GLOBAL   (1U << 26)  /* INTMSK only: masks every source while set */

/* External interrupts 4 to 7, sharing BIT_EINT4567: bits of EXTINTPND */
#define BIT_EINT4    (1U << 0)
#define BIT_EINT5    (1U << 1)
#define BIT_EINT6    (1U << 2)
#define BIT_EINT7    (1U << 3)

#endif /* S3C44B0X_H */
