/*
 * System start-up, the catching handlers of the RAM vector table, the heap,
 * fatal errors, idle, and the processor-mode macros (ARMv4T instructions only).
 */
#ifndef SYSTEM_H
#define SYSTEM_H

#include "common_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Processor clock in Hz: CLKIN until sys_init, 64000000 after it. */
extern uint32 mclk;

/* Takes the chip from the monitor's state to the one every driver assumes; prints the banner. */
void sys_init(void);

/* Catching handlers: each reports "ejecutando isr_<name>_dummy" through fatalerror. */
void isr_SWI_dummy(void);
void isr_UNDEF_dummy(void);
void isr_IRQ_dummy(void);
void isr_FIQ_dummy(void);
void isr_PABORT_dummy(void);
void isr_DABORT_dummy(void);
void isr_ADC_dummy(void);
void isr_RTC_dummy(void);
void isr_UTXD1_dummy(void);
void isr_UTXD0_dummy(void);
void isr_SIO_dummy(void);
void isr_IIC_dummy(void);
void isr_URXD1_dummy(void);
void isr_URXD0_dummy(void);
void isr_TIMER5_dummy(void);
void isr_TIMER4_dummy(void);
void isr_TIMER3_dummy(void);
void isr_TIMER2_dummy(void);
void isr_TIMER1_dummy(void);
void isr_TIMER0_dummy(void);
void isr_UERR01_dummy(void);
void isr_WDT_dummy(void);
void isr_BDMA1_dummy(void);
void isr_BDMA0_dummy(void);
void isr_ZDMA1_dummy(void);
void isr_ZDMA0_dummy(void);
void isr_TICK_dummy(void);
void isr_PB_dummy(void);
void isr_ETHERNET_dummy(void);
void isr_TOUCHPAD_dummy(void);
void isr_KEYPAD_dummy(void);
void isr_USB_dummy(void);

/* Reports msg on UART0 after "\n\n*** ERROR FATAL: ", then flashes the display and LEDs for ever. */
void fatalerror(const char *msg) __attribute__((noreturn));

/* Next nbytes of SDRAM past the image, word aligned; never fails, never frees. */
void *getmem(uint32 nbytes);

/* Stops the processor's clock until an interrupt arrives. */
void sleep(void);

#ifdef __cplusplus
}
#endif

/* Mode field (bits 4..0) of the status register */
#define USRMODE 0x10
#define FIQMODE 0x11
#define IRQMODE 0x12
#define SVCMODE 0x13
#define ABTMODE 0x17
#define UNDMODE 0x1b
#define SYSMODE 0x1f

/* Sets the mode field of CPSR to mode. Changing mode switches to that mode's banked SP and LR. */
#define SET_OPMODE(mode)                           \
    do {                                           \
        uint32 cpsr_;                              \
        __asm__ volatile("mrs   %0, cpsr\n\t"      \
                         "bic   %0, %0, #0x1f\n\t" \
                         "orr   %0, %0, %1\n\t"    \
                         "msr   cpsr_c, %0"        \
                         : "=&r"(cpsr_)            \
                         : "r"((uint32)(mode))     \
                         : "memory");              \
    } while (0)

/* Sets the I bit (bit 7) of CPSR to value: 1 masks IRQ, 0 lets it in. */
#define SET_IRQFLAG(value)                              \
    do {                                                \
        uint32 cpsr_;                                   \
        __asm__ volatile("mrs   %0, cpsr\n\t"           \
                         "bic   %0, %0, #0x80\n\t"      \
                         "orr   %0, %0, %1, lsl #7\n\t" \
                         "msr   cpsr_c, %0"             \
                         : "=&r"(cpsr_)                 \
                         : "r"((uint32)(value))         \
                         : "memory");                   \
    } while (0)

/* Sets the F bit (bit 6) of CPSR to value: 1 masks FIQ, 0 lets it in. */
#define SET_FIQFLAG(value)                              \
    do {                                                \
        uint32 cpsr_;                                   \
        __asm__ volatile("mrs   %0, cpsr\n\t"           \
                         "bic   %0, %0, #0x40\n\t"      \
                         "orr   %0, %0, %1, lsl #6\n\t" \
                         "msr   cpsr_c, %0"             \
                         : "=&r"(cpsr_)                 \
                         : "r"((uint32)(value))         \
                         : "memory");                   \
    } while (0)

/*
 * INT_DISABLE pushes CPSR on the current stack and masks IRQ and FIQ;
 * INT_ENABLE pops that word back into the control byte. They move SP behind
 * the compiler's back: use them as a pair in one function, with no access to
 * stack variables between them.
 */
#define INT_DISABLE                                \
    do {                                           \
        uint32 cpsr_;                              \
        __asm__ volatile("mrs   %0, cpsr\n\t"      \
                         "stmfd sp!, {%0}\n\t"     \
                         "orr   %0, %0, #0xc0\n\t" \
                         "msr   cpsr_c, %0"        \
                         : "=&r"(cpsr_)            \
                         :                         \
                         : "memory");              \
    } while (0)

#define INT_ENABLE                             \
    do {                                       \
        uint32 cpsr_;                          \
        __asm__ volatile("ldmfd sp!, {%0}\n\t" \
                         "msr   cpsr_c, %0"    \
                         : "=&r"(cpsr_)        \
                         :                     \
                         : "memory");          \
    } while (0)

/*
 * Inside an IRQ handler: IRQ_NESTING_ENABLE saves SPSR on the IRQ stack, goes
 * to system mode with IRQ and FIQ enabled and saves that mode's LR on its
 * stack, so that a higher-priority IRQ can preempt the rest of the handler;
 * IRQ_NESTING_DISABLE undoes it, back to IRQ mode with IRQ masked. The
 * handler must have saved its own LR before (any handler that calls a function
 * has), as a nested IRQ overwrites it. Like INT_DISABLE they change SP behind
 * the compiler's back.
 */
#define IRQ_NESTING_ENABLE                         \
    do {                                           \
        uint32 spsr_;                              \
        __asm__ volatile("mrs   %0, spsr\n\t"      \
                         "stmfd sp!, {%0}\n\t"     \
                         "msr   cpsr_c, #0x1f\n\t" \
                         "stmfd sp!, {lr}"         \
                         : "=&r"(spsr_)            \
                         :                         \
                         : "memory");              \
    } while (0)

#define IRQ_NESTING_DISABLE                        \
    do {                                           \
        uint32 spsr_;                              \
        __asm__ volatile("ldmfd sp!, {lr}\n\t"     \
                         "msr   cpsr_c, #0x92\n\t" \
                         "ldmfd sp!, {%0}\n\t"     \
                         "msr   spsr_cxsf, %0"     \
                         : "=&r"(spsr_)            \
                         :                         \
                         : "memory");              \
    } while (0)

/* Spins until the byte at mutex is taken: swaps 1 in until the old byte was not 1. */
#define LOCK_MUTEX(mutex)                                 \
    do {                                                  \
        uint32 old_, one_;                                \
        __asm__ volatile("mov   %1, #1\n"                 \
                         "1:\n\t"                         \
                         "swpb  %0, %1, [%2]\n\t"         \
                         "cmp   %0, #1\n\t"               \
                         "beq   1b"                       \
                         : "=&r"(old_), "=&r"(one_)       \
                         : "r"((volatile uint8 *)(mutex)) \
                         : "cc", "memory");               \
    } while (0)

/* Frees the byte at mutex. */
#define UNLOCK_MUTEX(mutex)               \
    do {                                  \
        __asm__ volatile("" ::            \
                             : "memory"); \
        *(volatile uint8 *)(mutex) = 0;   \
    } while (0)

/* One no-operation instruction. */
#define NOP __asm__ volatile("mov r0, r0")

#endif /* SYSTEM_H */
