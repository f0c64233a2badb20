/*
 * Register map of the Samsung S3C44B0X: every register is a 32-bit word reached
 * with volatile accesses at its fixed address; changing some bits of a register
 * is a read-modify-write of the whole word.
 *
 * Below each block's registers come the fields of the registers this firmware
 * writes, named REGISTER_FIELD after the data sheet (without the channel number:
 * UCON_ for UCON0). A one-bit field is its mask; a wider one has a _MASK and a
 * macro taking the field's value, or a name for each value it is given.
 */
#ifndef S3C44B0X_H
#define S3C44B0X_H

#include "common_types.h"

#define S3C44B0X_REG(addr) (*(volatile uint32 *)(addr))

/* System configuration and system bus */
#define SYSCFG  S3C44B0X_REG(0x01c00000) /* cache and write buffer control */
#define SBUSCON S3C44B0X_REG(0x01c40000) /* system bus priorities */

/* SYSCFG */
#define SYSCFG_SE      (1U << 0) /* stall enable */
#define SYSCFG_CM_MASK (3U << 1) /* cache mode: */
#define SYSCFG_CM_OFF  (0U << 1) /*   cache off, 8 KB of internal SRAM */
#define SYSCFG_CM_HALF (1U << 1) /*   4 KB of cache, 4 KB of SRAM */
#define SYSCFG_CM_FULL (3U << 1) /*   8 KB of cache */
#define SYSCFG_WE      (1U << 3) /* write buffer enable */
#define SYSCFG_RSE     (1U << 4) /* read stall enable */

/* SBUSCON: the rank of each bus master, 0 first, in bits 7..0 */
#define SBUSCON_FIX        (1U << 31) /* fixed priorities; 0 rotates them */
#define SBUSCON_LCD_DMA(r) ((uint32)(r) << 6)
#define SBUSCON_ZDMA(r)    ((uint32)(r) << 4)
#define SBUSCON_BDMA(r)    ((uint32)(r) << 2)
#define SBUSCON_NBREQ(r)   ((uint32)(r) << 0)

/* Memory controller: set up by the ROM monitor, never written by this firmware */
#define BWSCON   S3C44B0X_REG(0x01c80000)
#define BANKCON0 S3C44B0X_REG(0x01c80004)
#define BANKCON1 S3C44B0X_REG(0x01c80008)
#define BANKCON2 S3C44B0X_REG(0x01c8000c)
#define BANKCON3 S3C44B0X_REG(0x01c80010)
#define BANKCON4 S3C44B0X_REG(0x01c80014)
#define BANKCON5 S3C44B0X_REG(0x01c80018)
#define BANKCON6 S3C44B0X_REG(0x01c8001c)
#define BANKCON7 S3C44B0X_REG(0x01c80020)
#define REFRESH  S3C44B0X_REG(0x01c80024)
#define BANKSIZE S3C44B0X_REG(0x01c80028)
#define MRSRB6   S3C44B0X_REG(0x01c8002c)
#define MRSRB7   S3C44B0X_REG(0x01c80030)

/* UART0; a character travels in the low byte of UTXH0 and URXH0 */
#define ULCON0  S3C44B0X_REG(0x01d00000) /* line control */
#define UCON0   S3C44B0X_REG(0x01d00004) /* control */
#define UFCON0  S3C44B0X_REG(0x01d00008) /* FIFO control */
#define UMCON0  S3C44B0X_REG(0x01d0000c) /* modem control */
#define UFSTAT0 S3C44B0X_REG(0x01d00018) /* FIFO status: 3..0 receive count, 9 transmit full */
#define UTXH0   S3C44B0X_REG(0x01d00020) /* transmit holding */
#define URXH0   S3C44B0X_REG(0x01d00024) /* receive holding */
#define UBRDIV0 S3C44B0X_REG(0x01d00028) /* baud-rate divisor */

/* ULCON */
#define ULCON_WORD_MASK   (3U << 0) /* data bits: */
#define ULCON_WORD_5      (0U << 0)
#define ULCON_WORD_6      (1U << 0)
#define ULCON_WORD_7      (2U << 0)
#define ULCON_WORD_8      (3U << 0)
#define ULCON_STOP_2      (1U << 2) /* two stop bits; 0 one */
#define ULCON_PARITY_MASK (7U << 3)
#define ULCON_PARITY_NONE (0U << 3)
#define ULCON_PARITY_ODD  (4U << 3)
#define ULCON_PARITY_EVEN (5U << 3)
#define ULCON_INFRARED    (1U << 6) /* infra-red mode; 0 normal */

/* UCON: each direction's mode is off, interrupt request or polling (INT), or BDMA0 */
#define UCON_RXMODE_MASK  (3U << 0)
#define UCON_RXMODE_INT   (1U << 0)
#define UCON_RXMODE_BDMA0 (2U << 0)
#define UCON_TXMODE_MASK  (3U << 2)
#define UCON_TXMODE_INT   (1U << 2)
#define UCON_TXMODE_BDMA0 (2U << 2)
#define UCON_SEND_BREAK   (1U << 4)
#define UCON_LOOPBACK     (1U << 5)
#define UCON_RX_ERROR_INT (1U << 6) /* receive error status interrupt */
#define UCON_RX_TIMEOUT   (1U << 7) /* receive time-out interrupt */
#define UCON_RX_INT_LEVEL (1U << 8) /* receive interrupt by level; 0 by pulse */
#define UCON_TX_INT_LEVEL (1U << 9) /* transmit interrupt by level; 0 by pulse */

/* UFCON */
#define UFCON_FIFO_ENABLE   (1U << 0)
#define UFCON_RX_FIFO_RESET (1U << 1)          /* clears itself */
#define UFCON_TX_FIFO_RESET (1U << 2)          /* clears itself */
#define UFCON_RX_TRIGGER(n) ((uint32)(n) << 4) /* 0..3: 4, 8, 12 or 16 characters */
#define UFCON_TX_TRIGGER(n) ((uint32)(n) << 6) /* 0..3: empty, 4, 8 or 12 characters */

/* UMCON */
#define UMCON_RTS (1U << 0) /* nRTS active */
#define UMCON_AFC (1U << 4) /* automatic flow control */

/* UFSTAT, read only */
#define UFSTAT_RX_COUNT (0xfU << 0) /* characters in the receive FIFO */
#define UFSTAT_TX_COUNT (0xfU << 4) /* characters in the transmit FIFO */
#define UFSTAT_RX_FULL  (1U << 8)
#define UFSTAT_TX_FULL  (1U << 9)

/* IIS audio interface */
#define IISCON  S3C44B0X_REG(0x01d18000) /* control and FIFO ready flags */
#define IISMOD  S3C44B0X_REG(0x01d18004) /* mode */
#define IISPSR  S3C44B0X_REG(0x01d18008) /* prescalers A and B */
#define IISFCON S3C44B0X_REG(0x01d1800c) /* FIFO control */
#define IISFIF  S3C44B0X_REG(0x01d18010) /* FIFO entry, one 16-bit value per access */

/* IISCON */
#define IISCON_ENABLE    (1U << 0) /* interface on */
#define IISCON_PRESCALER (1U << 1) /* prescalers on */
#define IISCON_RX_IDLE   (1U << 2) /* receive channel held idle */
#define IISCON_TX_IDLE   (1U << 3) /* transmit channel held idle */
#define IISCON_RX_DMA    (1U << 4) /* receive DMA request enable */
#define IISCON_TX_DMA    (1U << 5) /* transmit DMA request enable */
#define IISCON_RX_BUSY   (1U << 6) /* read only: set while the receive FIFO has no value to give */
#define IISCON_TX_BUSY   (1U << 7) /* read only: set while the transmit FIFO cannot take a value */
#define IISCON_RIGHT     (1U << 8) /* read only: the slot on the line is the right channel's */

/* IISMOD */
#define IISMOD_SCLK_MASK     (3U << 0) /* serial bit clock: */
#define IISMOD_SCLK_16FS     (0U << 0)
#define IISMOD_SCLK_32FS     (1U << 0)
#define IISMOD_SCLK_48FS     (2U << 0)
#define IISMOD_CODECLK_384FS (1U << 2) /* codec clock 384 fs; 0 256 fs */
#define IISMOD_16BIT         (1U << 3) /* 16 bits a channel; 0 8 bits */
#define IISMOD_MSB_JUSTIFIED (1U << 4) /* MSB-justified format; 0 IIS format */
#define IISMOD_LEFT_HIGH     (1U << 5) /* left channel while IISLRCK is high; 0 while low */
#define IISMOD_MODE_MASK     (3U << 6) /* transfer mode: */
#define IISMOD_NO_TRANSFER   (0U << 6)
#define IISMOD_RX            (1U << 6)
#define IISMOD_TX            (2U << 6)
#define IISMOD_TXRX          (3U << 6)
#define IISMOD_SLAVE         (1U << 8) /* slave; 0 master */

/* IISPSR: the division factors of prescalers A and B; both at 7 make CODECLK MCLK / 16 */
#define IISPSR_A(n) ((uint32)(n) << 4)
#define IISPSR_B(n) ((uint32)(n) << 0)

/* IISFCON; bits 7..0, read only, count the values in each FIFO */
#define IISFCON_RX_FIFO (1U << 8)  /* receive FIFO on */
#define IISFCON_TX_FIFO (1U << 9)  /* transmit FIFO on */
#define IISFCON_RX_DMA  (1U << 10) /* receive FIFO served by DMA; 0 by the processor */
#define IISFCON_TX_DMA  (1U << 11) /* transmit FIFO served by DMA; 0 by the processor */

/* I/O ports: PCONx pin functions, PDATx data, PUPx pull-up disable (1 = off) */
#define PCONA     S3C44B0X_REG(0x01d20000)
#define PDATA     S3C44B0X_REG(0x01d20004)
#define PCONB     S3C44B0X_REG(0x01d20008)
#define PDATB     S3C44B0X_REG(0x01d2000c)
#define PCONC     S3C44B0X_REG(0x01d20010)
#define PDATC     S3C44B0X_REG(0x01d20014)
#define PUPC      S3C44B0X_REG(0x01d20018)
#define PCOND     S3C44B0X_REG(0x01d2001c)
#define PDATD     S3C44B0X_REG(0x01d20020)
#define PUPD      S3C44B0X_REG(0x01d20024)
#define PCONE     S3C44B0X_REG(0x01d20028)
#define PDATE     S3C44B0X_REG(0x01d2002c)
#define PUPE      S3C44B0X_REG(0x01d20030)
#define PCONF     S3C44B0X_REG(0x01d20034)
#define PDATF     S3C44B0X_REG(0x01d20038)
#define PUPF      S3C44B0X_REG(0x01d2003c)
#define PCONG     S3C44B0X_REG(0x01d20040)
#define PDATG     S3C44B0X_REG(0x01d20044)
#define PUPG      S3C44B0X_REG(0x01d20048)
#define SPUCR     S3C44B0X_REG(0x01d2004c) /* pull-ups of the data bus */
#define EXTINT    S3C44B0X_REG(0x01d20050) /* trigger of EINT0..7, 4 bits each */
#define EXTINTPND S3C44B0X_REG(0x01d20054) /* pending EINT4..7; a 1 written clears */

/*
 * PCONA and PCONB: one bit per pin, 0 an output, 1 the pin's function (address
 * lines, chip selects and bus control).
 */
#define PCONAB_OUTPUT               0U
#define PCONAB_FUNCTION             1U
#define PCONAB_PIN(pin, mode)       ((uint32)(mode) << (pin))
#define PCONAB_PINS(first, n, mode) (((uint32)(mode) * (0xffffffffU >> (32 - (n)))) << (first))

/*
 * PCONC to PCONG: two bits per pin (PCONF: pins 0 to 4), an input, an output or
 * one of the pin's two functions, ALT1 (10) and ALT2 (11) in the data sheet's
 * tables. PCONF gives pins 5 to 8 three bits each, from bit 10 on.
 */
#define PCON_INPUT                0U
#define PCON_OUTPUT               1U
#define PCON_ALT1                 2U
#define PCON_ALT2                 3U
#define PCON_PIN(pin, mode)       ((uint32)(mode) << (2 * (pin)))
#define PCON_PIN_MASK(pin)        PCON_PIN(pin, 3U)
#define PCON_PINS(first, n, mode) (((uint32)(mode) * (0x55555555U >> (32 - 2 * (n)))) << (2 * (first)))
#define PCON_PINS_MASK(first, n)  PCON_PINS(first, n, 3U)
#define PCONF_PIN3(pin, mode)     ((uint32)(mode) << (10 + 3 * ((pin)-5))) /* pins 5..8: 000 input, 001 output */
#define PCONF3_OUTPUT             1U

/* PDATx: one bit per pin. PUPC to PUPG: one bit per pin, 1 turns its pull-up off */
#define PDAT_PIN(pin)          (1U << (pin))
#define PDAT_ALL_HIGH          0xffffffffU
#define PUP_OFF(pin)           (1U << (pin))
#define PUP_OFF_PINS(first, n) ((0xffffffffU >> (32 - (n))) << (first))
#define PUP_ALL_OFF            0xffffffffU

/* SPUCR */
#define SPUCR_D7_0_OFF  (1U << 0) /* pull-ups of data bus bits 7..0 off */
#define SPUCR_D15_8_OFF (1U << 1) /* pull-ups of data bus bits 15..8 off */
#define SPUCR_HZ_STOP   (1U << 2) /* the pins high-impedance in STOP mode */

/* EXTINT: the trigger of EINTn in bits 4n + 2..4n */
#define EXTINT_LOW_LEVEL        0U
#define EXTINT_HIGH_LEVEL       1U
#define EXTINT_FALLING          2U
#define EXTINT_RISING           4U
#define EXTINT_BOTH_EDGES       6U
#define EXTINT_EINT(n, trigger) ((uint32)(trigger) << (4 * (n)))
#define EXTINT_EINT_MASK(n)     EXTINT_EINT(n, 0xfU)
#define EXTINT_ALL(trigger)     ((uint32)(trigger)*0x11111111U)

/* Watchdog timer */
#define WTCON S3C44B0X_REG(0x01d30000)

/* WTCON */
#define WTCON_RESET        (1U << 0)          /* a time-out resets the chip */
#define WTCON_INT          (1U << 2)          /* a time-out interrupts */
#define WTCON_CLKSEL(n)    ((uint32)(n) << 3) /* 0..3: divides by 16, 32, 64 or 128 */
#define WTCON_ENABLE       (1U << 5)
#define WTCON_PRESCALER(n) ((uint32)(n) << 8)

/* PWM timers */
#define TCFG0  S3C44B0X_REG(0x01d50000) /* prescalers */
#define TCFG1  S3C44B0X_REG(0x01d50004) /* dividers */
#define TCON   S3C44B0X_REG(0x01d50008) /* control */
#define TCNTB0 S3C44B0X_REG(0x01d5000c)
#define TCMPB0 S3C44B0X_REG(0x01d50010)
#define TCNTB1 S3C44B0X_REG(0x01d50018)
#define TCMPB1 S3C44B0X_REG(0x01d5001c)
#define TCNTB2 S3C44B0X_REG(0x01d50024)
#define TCMPB2 S3C44B0X_REG(0x01d50028)
#define TCNTB3 S3C44B0X_REG(0x01d50030)
#define TCMPB3 S3C44B0X_REG(0x01d50034)
#define TCNTO3 S3C44B0X_REG(0x01d50038) /* timer 3 count, read only */
#define TCNTB4 S3C44B0X_REG(0x01d5003c)
#define TCMPB4 S3C44B0X_REG(0x01d50040)
#define TCNTB5 S3C44B0X_REG(0x01d50048) /* timer 5 has no compare buffer */

/* TCFG0: prescaler 0 serves timers 0 and 1, 1 timers 2 and 3, 2 timers 4 and 5 */
#define TCFG0_PRESCALER_MASK(p) (0xffU << (8 * (p)))
#define TCFG0_PRESCALER(p, n)   ((uint32)(n) << (8 * (p)))
#define TCFG0_DEADZONE(n)       ((uint32)(n) << 24)

/* TCFG1: the divider of each timer */
#define TCFG1_MUX_MASK(t) (0xfU << (4 * (t)))
#define TCFG1_MUX(t, div) ((uint32)(div) << (4 * (t)))
#define TCFG1_DIV2        0U
#define TCFG1_DIV4        1U
#define TCFG1_DIV8        2U
#define TCFG1_DIV16       3U
#define TCFG1_DIV32       4U

/* TCON: timer 0 in bits 4..0, timer t of 1 to 5 from bit 4t + 4; timer 5 has no inverter and its reload at bit 26 */
#define TCON_SHIFT(t)      ((t) == 0 ? 0 : 4 * (t) + 4)
#define TCON_START(t)      (1U << TCON_SHIFT(t))
#define TCON_UPDATE(t)     (2U << TCON_SHIFT(t)) /* manual update: the buffers into the count */
#define TCON_INVERTER(t)   (4U << TCON_SHIFT(t))
#define TCON_RELOAD(t)     ((t) == 5 ? 1U << 26 : 8U << TCON_SHIFT(t))
#define TCON_TIMER_MASK(t) (0xfU << TCON_SHIFT(t))
#define TCON_DEADZONE      (1U << 4)

/* Clock and power management */
#define PLLCON   S3C44B0X_REG(0x01d80000) /* PLL: MDIV, PDIV, SDIV */
#define CLKCON   S3C44B0X_REG(0x01d80004) /* clock gates of the blocks, IDLE bit */
#define CLKSLOW  S3C44B0X_REG(0x01d80008) /* slow clock divider */
#define LOCKTIME S3C44B0X_REG(0x01d8000c) /* PLL lock time count */

/* PLLCON: Fout = (MDIV + 8) x Fin / ((PDIV + 2) x 2^SDIV) */
#define PLLCON_MDIV(m) ((uint32)(m) << 12)
#define PLLCON_PDIV(p) ((uint32)(p) << 4)
#define PLLCON_SDIV(s) ((uint32)(s) << 0)

/* CLKCON: the power-down modes, then the clock gate of each block */
#define CLKCON_STOP     (1U << 0)
#define CLKCON_SL_IDLE  (1U << 1)
#define CLKCON_IDLE     (1U << 2) /* stops the processor's clock until an interrupt */
#define CLKCON_PWMTIMER (1U << 3)
#define CLKCON_ZDMA     (1U << 4)
#define CLKCON_SIO      (1U << 5)
#define CLKCON_LCDC     (1U << 6)
#define CLKCON_BDMA     (1U << 7)
#define CLKCON_UART0    (1U << 8)
#define CLKCON_UART1    (1U << 9)
#define CLKCON_GPIO     (1U << 10)
#define CLKCON_RTC      (1U << 11)
#define CLKCON_ADC      (1U << 12)
#define CLKCON_IIC      (1U << 13)
#define CLKCON_IIS      (1U << 14)

/* CLKSLOW: the slow clock is Fin / (2 x SLOW_VAL), Fin for SLOW_VAL 0 */
#define CLKSLOW_SLOW_VAL(n) ((uint32)(n) << 0)
#define CLKSLOW_SLOW_BIT    (1U << 4) /* the slow clock drives the chip */
#define CLKSLOW_PLL_OFF     (1U << 5)

/* Interrupt controller */
#define INTCON S3C44B0X_REG(0x01e00000) /* vectored mode, IRQ and FIQ lines */
#define INTPND S3C44B0X_REG(0x01e00004) /* pending sources */
#define INTMOD S3C44B0X_REG(0x01e00008) /* IRQ or FIQ per source */
#define INTMSK S3C44B0X_REG(0x01e0000c) /* masks, BIT_GLOBAL included */
#define I_PSLV S3C44B0X_REG(0x01e00010) /* priorities of the slave units */
#define I_PMST S3C44B0X_REG(0x01e00014) /* priority of the master unit */
#define I_ISPC S3C44B0X_REG(0x01e00024) /* IRQ pending clear; a 1 written clears */

/* INTCON */
#define INTCON_FIQ_OFF     (1U << 0) /* FIQ line off */
#define INTCON_IRQ_OFF     (1U << 1) /* IRQ line off */
#define INTCON_NONVECTORED (1U << 2) /* every IRQ through the IRQ vector; 0 vectored */

/*
 * I_PMST and I_PSLV: the four programmable priorities of a unit are two bits
 * each, the first at bits 7..6. I_PMST holds the master unit's in bits 7..0,
 * and fixes the priorities of the master (bit 12) and of slaves A to D (bits
 * 11..8); I_PSLV holds those of slave units A to D, A in bits 31..24.
 */
#define I_PRIORITIES(p0, p1, p2, p3) \
    (((uint32)(p0) << 6) | ((uint32)(p1) << 4) | ((uint32)(p2) << 2) | (uint32)(p3))
#define I_PMST_FIXED_MASTER      (1U << 12)
#define I_PMST_FIXED_SLAVES      (0xfU << 8)
#define I_PMST_MASTER(prio)      ((uint32)(prio) << 0)
#define I_PSLV_SLAVE(unit, prio) ((uint32)(prio) << (24 - 8 * (unit)))

/* LCD controller */
#define LCDCON1   S3C44B0X_REG(0x01f00000)
#define LCDCON2   S3C44B0X_REG(0x01f00004)
#define LCDSADDR1 S3C44B0X_REG(0x01f00008)
#define LCDSADDR2 S3C44B0X_REG(0x01f0000c)
#define LCDSADDR3 S3C44B0X_REG(0x01f00010)
#define REDLUT    S3C44B0X_REG(0x01f00014)
#define GREENLUT  S3C44B0X_REG(0x01f00018)
#define BLUELUT   S3C44B0X_REG(0x01f0001c)
#define DP1_2     S3C44B0X_REG(0x01f00020)
#define DP4_7     S3C44B0X_REG(0x01f00024)
#define DP3_5     S3C44B0X_REG(0x01f00028)
#define DP2_3     S3C44B0X_REG(0x01f0002c)
#define DP5_7     S3C44B0X_REG(0x01f00030)
#define DP3_4     S3C44B0X_REG(0x01f00034)
#define DP4_5     S3C44B0X_REG(0x01f00038)
#define DP6_7     S3C44B0X_REG(0x01f0003c)
#define LCDCON3   S3C44B0X_REG(0x01f00040)
#define DITHMODE  S3C44B0X_REG(0x01f00044)

/* LCDCON1 */
#define LCDCON1_ENVID               (1U << 0) /* display output and signals on */
#define LCDCON1_INVCLK              (1U << 1)
#define LCDCON1_INVLINE             (1U << 2)
#define LCDCON1_INVFRAME            (1U << 3)
#define LCDCON1_INVVD               (1U << 4)
#define LCDCON1_DISMODE_MASK        (3U << 5) /* panel: */
#define LCDCON1_DISMODE_4BIT_DUAL   (0U << 5)
#define LCDCON1_DISMODE_4BIT_SINGLE (1U << 5)
#define LCDCON1_DISMODE_8BIT_SINGLE (2U << 5)
#define LCDCON1_WDLY(n)             ((uint32)(n) << 7)
#define LCDCON1_WLH(n)              ((uint32)(n) << 9)
#define LCDCON1_MMODE               (1U << 11)
#define LCDCON1_CLKVAL(n)           ((uint32)(n) << 12) /* VCLK = MCLK / (2 x CLKVAL) */

/* LCDCON2 */
#define LCDCON2_LINEVAL(n)   ((uint32)(n) << 0)  /* lines - 1 */
#define LCDCON2_HOZVAL(n)    ((uint32)(n) << 10) /* VCLKs per line - 1 */
#define LCDCON2_LINEBLANK(n) ((uint32)(n) << 21)

/* LCDCON3 */
#define LCDCON3_SELFREF (1U << 0) /* self-refresh */

/* LCDSADDR1..3: the frame memory, addresses and sizes in half-words */
#define LCDSADDR1_MODESEL_MONO   (0U << 27)
#define LCDSADDR1_MODESEL_4GREY  (1U << 27)
#define LCDSADDR1_MODESEL_16GREY (2U << 27)
#define LCDSADDR1_LCDBANK(a)     (((uint32)(a) >> 22) << 21)   /* address bits 27..22 */
#define LCDSADDR1_LCDBASEU(a)    (((uint32)(a)&0x3fffff) >> 1) /* bits 21..1 of the first byte */
#define LCDSADDR2_BSWP           (1U << 29)                    /* byte swap */
#define LCDSADDR2_MVAL(n)        ((uint32)(n) << 21)
#define LCDSADDR2_LCDBASEL(a)    (((uint32)(a)&0x3fffff) >> 1) /* bits 21..1 of the first byte after the frame */
#define LCDSADDR3_PAGEWIDTH(n)   ((uint32)(n) << 0)            /* half-words of one line */
#define LCDSADDR3_OFFSIZE(n)     ((uint32)(n) << 9)            /* half-words skipped between lines */

/* Bridge DMA channel 0 */
#define BDCON0  S3C44B0X_REG(0x01f80000) /* control */
#define BDISRC0 S3C44B0X_REG(0x01f80004) /* source */
#define BDIDES0 S3C44B0X_REG(0x01f80008) /* destination */
#define BDICNT0 S3C44B0X_REG(0x01f8000c) /* count */

/* BDCON: bits 1..0 a command, bits 5..4 read only the channel's status */
#define BDCON_CMD_CANCEL (3U << 0)

/*
 * BDISRC and BDIDES: bits 31..30 the unit (source) or the direction
 * (destination), 29..28 the address step, 27..0 the address
 */
#define BDMA_BYTES     (0U << 30) /* source: byte units */
#define BDMA_HALFWORDS (1U << 30) /* source: half-word units */
#define BDMA_WORDS     (2U << 30) /* source: word units */
#define BDMA_MEM_TO_IO (1U << 30) /* destination: memory to internal peripheral */
#define BDMA_IO_TO_MEM (2U << 30) /* destination: internal peripheral to memory */
#define BDMA_INCREMENT (1U << 28)
#define BDMA_DECREMENT (2U << 28)
#define BDMA_FIXED     (3U << 28)

/* BDICNT: bits 19..0 the count in bytes */
#define BDICNT_IIS        (1U << 30) /* requests from the IIS interface */
#define BDICNT_HANDSHAKE  (1U << 26) /* transfer mode 01 */
#define BDICNT_INT_END    (3U << 22) /* interrupt when the count runs out */
#define BDICNT_RELOAD     (1U << 21) /* start again when the count runs out */
#define BDICNT_ENABLE     (1U << 20)
#define BDICNT_COUNT_MASK 0x000fffffU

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
#define BIT_ALL      0xffffffffU /* every bit: in INTMSK every source and BIT_GLOBAL; in I_ISPC and EXTINTPND every pending one */

/* External interrupts 4 to 7, sharing BIT_EINT4567: bits of EXTINTPND */
#define BIT_EINT4 (1U << 0)
#define BIT_EINT5 (1U << 1)
#define BIT_EINT6 (1U << 2)
#define BIT_EINT7 (1U << 3)

#endif /* S3C44B0X_H */
