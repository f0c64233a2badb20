/*
 * System start-up, the RAM vector table's catching handlers, the start-up
 * banner, the heap, fatal errors and idle.
 *
 * sys_init leaves: watchdog off; every source masked and every pending bit
 * cleared; PLL at 64 MHz with only the GPIO and BDMA clocks on; cache off;
 * vectored IRQ mode with every slot holding its catching handler; supervisor
 * mode, IRQ enabled, FIQ disabled; the ports in their base state; UART0 up
 * and the banner sent.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "s3cev40.h"
#include "system.h"
#include "uart.h"
#include "leds.h"
#include "segs.h"

/* Linker symbols: a symbol's value is its address. */
extern "C" {
extern uint8 _image_end[];
extern uint8 _code_start[], _code_end[], _code_size[];
extern uint8 _data_start[], _data_end[], _data_size[];
extern uint8 _total_size[];
}

#define SYMVAL(sym) ((uint32)(sym))

/* PCONB of the port base state: PB0..3, PB6 (nGCS1) and PB8 (nGCS3) on their bus function, the rest outputs. */
#define PCONB_BASE (PCONAB_PINS(0, 4, PCONAB_FUNCTION) | PCONAB_PIN(6, PCONAB_FUNCTION) | PCONAB_PIN(8, PCONAB_FUNCTION))

/* Interrupt priorities as at reset: every unit fixed, each unit's four in their order. */
#define PRIORITIES_IN_ORDER I_PRIORITIES(0, 1, 2, 3)

/* The seven-segment byte of the letter E: segments A, D, E, F and G lit. */
#define SEGS_LETTER_E 0x70

/* Passes of the empty loop per half-period of the fatal-error flashing. */
#define FLASH_LOOPS 100000U

extern "C" {

uint32 mclk = CLKIN;

/* Set by sys_init to the clocks it programs; nothing reads clk_slow, as no code switches to the slow clock. */
__attribute__((used)) static uint32 clk_normal __asm__("clk_normal") = CLKIN;
__attribute__((used)) static uint32 clk_slow __asm__("clk_slow") = CLKIN;

/* The clock variables are steps of sys_init: stored in order with its register writes. */
#define SET_CLOCK(var, hz) (*(volatile uint32 *)&(var) = (hz))

static void port_init(void);
static void install_dummy_isr(void);
static void show_sys_info(void);
static void error_flashing(void) __attribute__((noreturn));

void sys_init(void)
{
    WTCON = 0;        /* watchdog off: no WTCON_ENABLE, no WTCON_RESET */
    INTMSK = BIT_ALL; /* every source and BIT_GLOBAL masked */

    LOCKTIME = 0xfff;                                             /* PLL lock time count: the longest, 4095 input clocks */
    PLLCON = PLLCON_MDIV(0x38) | PLLCON_PDIV(2) | PLLCON_SDIV(1); /* 64 MHz from CLKIN */
    SET_CLOCK(clk_normal, 64000000);
    CLKSLOW = CLKSLOW_SLOW_VAL(8); /* slow clock CLKIN / 16; normal mode stays selected */
    SET_CLOCK(clk_slow, 500000);
    CLKCON = CLKCON_GPIO | CLKCON_BDMA; /* only these two clocks */
    SET_CLOCK(mclk, clk_normal);

    /* system bus priorities, fixed: LCD DMA, ZDMA, BDMA, then external masters */
    SBUSCON = SBUSCON_FIX | SBUSCON_LCD_DMA(0) | SBUSCON_ZDMA(1) | SBUSCON_BDMA(2) | SBUSCON_NBREQ(3);
    SYSCFG = SYSCFG_CM_OFF; /* cache and write buffer off */

    I_PMST = I_PMST_FIXED_MASTER | I_PMST_FIXED_SLAVES | I_PMST_MASTER(PRIORITIES_IN_ORDER);
    I_PSLV = I_PSLV_SLAVE(0, PRIORITIES_IN_ORDER) | I_PSLV_SLAVE(1, PRIORITIES_IN_ORDER) | I_PSLV_SLAVE(2, PRIORITIES_IN_ORDER) | I_PSLV_SLAVE(3, PRIORITIES_IN_ORDER);
    INTMOD = 0; /* every source is an IRQ */

    install_dummy_isr();

    EXTINTPND = BIT_ALL;     /* pending EINT4..7 cleared */
    I_ISPC = BIT_ALL;        /* every pending IRQ cleared */
    INTCON = INTCON_FIQ_OFF; /* vectored mode, IRQ line on, FIQ line off */

    SET_OPMODE(SVCMODE);
    SET_IRQFLAG(0);
    SET_FIQFLAG(1);

    port_init();
    uart0_init();
    show_sys_info();
}

/*
 * Every port's data register first, all ones, so that a pin turned into an
 * output comes up high; then its control register; then, for ports C to G,
 * the pull-up register, all ones: every pull-up off.
 */
static void port_init(void)
{
    PDATA = PDAT_ALL_HIGH;
    PCONA = PCONAB_PINS(1, 7, PCONAB_FUNCTION); /* PA1..7 address lines; PA0, PA8 and PA9 outputs */

    PDATB = PDAT_ALL_HIGH;
    PCONB = PCONB_BASE; /* PB9 and PB10 outputs, high: LEDs off */

    PDATC = PDAT_ALL_HIGH;
    PCONC = PCON_PINS(0, 16, PCON_OUTPUT);
    PUPC = PUP_ALL_OFF;

    PDATD = PDAT_ALL_HIGH;
    PCOND = PCON_PINS(0, 8, PCON_OUTPUT);
    PUPD = PUP_ALL_OFF;

    PDATE = PDAT_ALL_HIGH;
    PCONE = PCON_PINS(0, 9, PCON_OUTPUT);
    PUPE = PUP_ALL_OFF;

    PDATF = PDAT_ALL_HIGH;
    PCONF = PCON_PINS(0, 5, PCON_OUTPUT) | PCONF_PIN3(5, PCONF3_OUTPUT) | PCONF_PIN3(6, PCONF3_OUTPUT); /* PF7, PF8 inputs */
    PUPF = PUP_ALL_OFF;

    PDATG = PDAT_ALL_HIGH;
    PCONG = PCON_PINS(0, 8, PCON_OUTPUT);
    PUPG = PUP_ALL_OFF;

    SPUCR = SPUCR_D7_0_OFF | SPUCR_D15_8_OFF | SPUCR_HZ_STOP; /* data bus pull-ups off */
    EXTINT = EXTINT_ALL(EXTINT_FALLING);                      /* EINT0..7 on a falling edge */
}

/* Exceptions first, then the 26 sources in ascending slot order. pISR_RESET and the reserved word stay the monitor's. */
static void install_dummy_isr(void)
{
    pISR_SWI = (uint32)isr_SWI_dummy;
    pISR_UNDEF = (uint32)isr_UNDEF_dummy;
    pISR_IRQ = (uint32)isr_IRQ_dummy;
    pISR_FIQ = (uint32)isr_FIQ_dummy;
    pISR_PABORT = (uint32)isr_PABORT_dummy;
    pISR_DABORT = (uint32)isr_DABORT_dummy;

    pISR_ADC = (uint32)isr_ADC_dummy;
    pISR_RTC = (uint32)isr_RTC_dummy;
    pISR_UTXD1 = (uint32)isr_UTXD1_dummy;
    pISR_UTXD0 = (uint32)isr_UTXD0_dummy;
    pISR_SIO = (uint32)isr_SIO_dummy;
    pISR_IIC = (uint32)isr_IIC_dummy;
    pISR_URXD1 = (uint32)isr_URXD1_dummy;
    pISR_URXD0 = (uint32)isr_URXD0_dummy;
    pISR_TIMER5 = (uint32)isr_TIMER5_dummy;
    pISR_TIMER4 = (uint32)isr_TIMER4_dummy;
    pISR_TIMER3 = (uint32)isr_TIMER3_dummy;
    pISR_TIMER2 = (uint32)isr_TIMER2_dummy;
    pISR_TIMER1 = (uint32)isr_TIMER1_dummy;
    pISR_TIMER0 = (uint32)isr_TIMER0_dummy;
    pISR_UERR01 = (uint32)isr_UERR01_dummy;
    pISR_WDT = (uint32)isr_WDT_dummy;
    pISR_BDMA1 = (uint32)isr_BDMA1_dummy;
    pISR_BDMA0 = (uint32)isr_BDMA0_dummy;
    pISR_ZDMA1 = (uint32)isr_ZDMA1_dummy;
    pISR_ZDMA0 = (uint32)isr_ZDMA0_dummy;
    pISR_TICK = (uint32)isr_TICK_dummy;
    pISR_PB = (uint32)isr_PB_dummy;
    pISR_ETHERNET = (uint32)isr_ETHERNET_dummy;
    pISR_TOUCHPAD = (uint32)isr_TOUCHPAD_dummy;
    pISR_KEYPAD = (uint32)isr_KEYPAD_dummy;
    pISR_USB = (uint32)isr_USB_dummy;
}

/*
 * Catching handlers, each built as a handler of its exception: SWI and UNDEF
 * would return to LR, the others to LR - 4. fatalerror never returns, so the
 * interrupted work never resumes.
 */
#define DUMMY_ISR(name, kind)                                      \
    __attribute__((interrupt(kind))) void isr_##name##_dummy(void) \
    {                                                              \
        fatalerror("ejecutando isr_" #name "_dummy");              \
    }

DUMMY_ISR(SWI, "SWI")
DUMMY_ISR(UNDEF, "UNDEF")
DUMMY_ISR(IRQ, "IRQ")
DUMMY_ISR(FIQ, "FIQ")
DUMMY_ISR(PABORT, "ABORT")
DUMMY_ISR(DABORT, "ABORT")

DUMMY_ISR(ADC, "IRQ")
DUMMY_ISR(RTC, "IRQ")
DUMMY_ISR(UTXD1, "IRQ")
DUMMY_ISR(UTXD0, "IRQ")
DUMMY_ISR(SIO, "IRQ")
DUMMY_ISR(IIC, "IRQ")
DUMMY_ISR(URXD1, "IRQ")
DUMMY_ISR(URXD0, "IRQ")
DUMMY_ISR(TIMER5, "IRQ")
DUMMY_ISR(TIMER4, "IRQ")
DUMMY_ISR(TIMER3, "IRQ")
DUMMY_ISR(TIMER2, "IRQ")
DUMMY_ISR(TIMER1, "IRQ")
DUMMY_ISR(TIMER0, "IRQ")
DUMMY_ISR(UERR01, "IRQ")
DUMMY_ISR(WDT, "IRQ")
DUMMY_ISR(BDMA1, "IRQ")
DUMMY_ISR(BDMA0, "IRQ")
DUMMY_ISR(ZDMA1, "IRQ")
DUMMY_ISR(ZDMA0, "IRQ")
DUMMY_ISR(TICK, "IRQ")
DUMMY_ISR(PB, "IRQ")
DUMMY_ISR(ETHERNET, "IRQ")
DUMMY_ISR(TOUCHPAD, "IRQ")
DUMMY_ISR(KEYPAD, "IRQ")
DUMMY_ISR(USB, "IRQ")

/* The start-up banner on UART0. __DATE__ reads "Mmm dd yyyy", the day right-aligned in two characters. */
static void show_sys_info(void)
{
    uart0_puts("*******************************************\n");
    uart0_puts("\nNork Firmware 0.01");
    uart0_puts("\nCompilado: ");
    uart0_puts(__DATE__);
    uart0_puts(" (");
    uart0_puts(__TIME__);
    uart0_puts(")");
    uart0_puts("\n- Compilador ......... GCC ");
    uart0_puts(__VERSION__);
    uart0_puts("\n- Plataforma ......... Embest S3CEV40");
    uart0_puts("\n- CPU ................ ");
    uart0_puts(CPU);
    uart0_puts(" (ARM7TDMI)");
    uart0_puts("\n- Memoria ROM ........ ");
    uart0_putint(ROM_SIZE / (1024 * 1024));
    uart0_puts(" MB");
    uart0_puts("\n- Memoria RAM ........ ");
    uart0_putint(RAM_SIZE / (1024 * 1024));
    uart0_puts(" MB");
    uart0_puts("\n- Memoria Cache ...... desactivada");
    uart0_puts("\n- Reloj .............. ");
    uart0_putint(mclk / 1000000);
    uart0_puts(" MHz\n");

    uart0_puts("\nMemoria total usada: ");
    uart0_putint(SYMVAL(_total_size) / 1024);
    uart0_puts("KB (");
    uart0_putint(SYMVAL(_total_size));
    uart0_puts(" B, ");
    uart0_putint(SYMVAL(_total_size) * 100 / RAM_SIZE);
    uart0_puts("%)");

    uart0_puts("\n- Programa ........... ");
    uart0_putint(SYMVAL(_code_size) / 1024);
    uart0_puts("KB (");
    uart0_putint(SYMVAL(_code_size));
    uart0_puts(" B)");
    uart0_puts("\n    Dir. de inicio ... 0x");
    uart0_puthex(SYMVAL(_code_start));
    uart0_puts("\n    Dir. de fin ...... 0x");
    uart0_puthex(SYMVAL(_code_end) - 1);

    /* The data range takes in the frame buffer, which _data_size does not count. */
    uart0_puts("\n- Datos globales ..... ");
    uart0_putint(SYMVAL(_data_size) / 1024);
    uart0_puts("KB (");
    uart0_putint(SYMVAL(_data_size));
    uart0_puts(" B)");
    uart0_puts("\n    Dir. de inicio ... 0x");
    uart0_puthex(SYMVAL(_data_start));
    uart0_puts("\n    Dir. de fin ...... 0x");
    uart0_puthex(SYMVAL(_data_end) - 1);
    uart0_puts("\n*******************************************\n");
}

/*
 * Bump allocator over the SDRAM past the image. The link description ends the
 * image on a word boundary, so the first block is _image_end itself and every
 * block is word aligned. Nothing bounds the heap: a request that reaches the
 * media content at 0x0c210000 still gets its block, as getmem never fails.
 */
void *getmem(uint32 nbytes)
{
    static uint8 *heap_base __asm__("heap_base") = _image_end;

    void *block = heap_base;
    heap_base += (nbytes + 3) & ~3U;
    return block;
}

/* Runs in the caller's mode; from a catching handler that is the exception's, with IRQ masked. */
void fatalerror(const char *msg)
{
    uart0_puts("\n\n*** ERROR FATAL: ");
    uart0_puts(msg);
    error_flashing();
}

/* E with both LEDs lit, then all dark, for ever; the segs and leds records are left alone. */
static void error_flashing(void)
{
    PCONB = PCONB_BASE; /* PB9 and PB10 outputs */
    for (;;) {
        SEGS = SEGS_LETTER_E;
        PDATB = 0; /* every port B output low: both LEDs on */
        for (volatile uint32 i = 0; i < FLASH_LOOPS; i++) {
        }
        SEGS = SEGS_OFF;
        PDATB = (LEFT_LED | RIGHT_LED) << 9; /* only PB9 and PB10 high: both LEDs off */
        for (volatile uint32 i = 0; i < FLASH_LOOPS; i++) {
        }
    }
}

/* IDLE mode: the chip stops the processor's clock until an interrupt arrives. */
void sleep(void)
{
    CLKCON |= CLKCON_IDLE;
}

} /* extern "C" */
