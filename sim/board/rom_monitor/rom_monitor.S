@ The S3CEV40's ROM monitor, as the board simulator provides it.
@
@ At reset it stops the watchdog, masks every interrupt, runs the chip at its 8 MHz
@ input clock, sets up the memory controller, gives every processor mode a stack of its
@ own at the top of SDRAM (below the RAM vector table, above every media item), points
@ every slot of the RAM vector table at a report of its own, and enters the loaded
@ image's main in supervisor mode with IRQ and FIQ disabled and r0..r11 cleared. The loader (the
@ simulator, as a debugger would) has placed the image in SDRAM and written its entry
@ address into the boot parameter block.
@
@ Every exception jumps through its slot of the RAM vector table at 0x0c7fff00, in the
@ exception's own mode and with the link register as the exception set it. In vectored
@ interrupt mode the interrupt controller sends each source to its own vector address,
@ which jumps through that source's slot (0x0c7fff20 + 4 × its bit number).
@
@ Fixed addresses, shared with the simulator (sim/board/rom_monitor.h):
@   0x100 boot parameter block: magic "MON0", entry address of the image (0: none)
@   0x110 call_return: where a call made by a debugger returns to
@   0x114 main_return: where the image's main returns to
@   0x118 unhandled:   where an exception ends whose slot the image never filled
@                       (r0 = the slot's number, 0..33)
@   0x11c idle:        a loop a debugger may park the processor in

        .equ VECTOR_TABLE, 0x0c7fff00
        .equ WTCON,     0x01d30000
        .equ INTMSK,    0x01e0000c
        .equ PLLCON,    0x01d80000
        .equ LOCKTIME,  0x01d8000c
        .equ BWSCON,    0x01c80000

        .equ MODE_USR, 0x10
        .equ MODE_FIQ, 0x11
        .equ MODE_IRQ, 0x12
        .equ MODE_SVC, 0x13
        .equ MODE_ABT, 0x17
        .equ MODE_UND, 0x1b
        .equ MODE_SYS, 0x1f
        .equ NO_INT,   0xc0

        @ Stack tops, growing down, from just below the vector table.
        .equ STACK_SVC, 0x0c7ff000      @ 32 KB
        .equ STACK_IRQ, 0x0c7f7000      @ 16 KB
        .equ STACK_FIQ, 0x0c7f3000      @  4 KB
        .equ STACK_ABT, 0x0c7f2000      @  4 KB
        .equ STACK_UND, 0x0c7f1000      @  4 KB
        .equ STACK_SYS, 0x0c7f0000      @ 16 KB, user and system mode

        .arm
        .global reset
        .section .vectors, "ax"

@ Jumps through a slot of the RAM vector table, keeping every register and the
@ link register as the exception left them.
        .macro THROUGH slot
        sub     sp, sp, #4
        stmfd   sp!, {r0}
        ldr     r0, =VECTOR_TABLE + 4 * \slot
        ldr     r0, [r0]
        str     r0, [sp, #4]
        ldmfd   sp!, {r0, pc}
        .endm

        .org 0x00
        b       reset
        b       undef_entry
        b       swi_entry
        b       pabort_entry
        b       dabort_entry
        b       .                       @ reserved
        b       irq_entry               @ non-vectored IRQ: pISR_IRQ
        b       fiq_entry

@ Vectored interrupts: the chip's vector address of each source.
        .macro VECTOR address, bit
        .org \address
        b       source_\bit
        .endm
        VECTOR 0x20, 25                 @ EINT0
        VECTOR 0x24, 24                 @ EINT1
        VECTOR 0x28, 23                 @ EINT2
        VECTOR 0x2c, 22                 @ EINT3
        VECTOR 0x30, 21                 @ EINT4..7
        VECTOR 0x34, 20                 @ TICK
        VECTOR 0x40, 19                 @ ZDMA0
        VECTOR 0x44, 18                 @ ZDMA1
        VECTOR 0x48, 17                 @ BDMA0
        VECTOR 0x4c, 16                 @ BDMA1
        VECTOR 0x50, 15                 @ WDT
        VECTOR 0x54, 14                 @ UERR0/1
        VECTOR 0x60, 13                 @ TIMER0
        VECTOR 0x64, 12                 @ TIMER1
        VECTOR 0x68, 11                 @ TIMER2
        VECTOR 0x6c, 10                 @ TIMER3
        VECTOR 0x70, 9                  @ TIMER4
        VECTOR 0x74, 8                  @ TIMER5
        VECTOR 0x80, 7                  @ URXD0
        VECTOR 0x84, 6                  @ URXD1
        VECTOR 0x88, 5                  @ IIC
        VECTOR 0x8c, 4                  @ SIO
        VECTOR 0x90, 3                  @ UTXD0
        VECTOR 0x94, 2                  @ UTXD1
        VECTOR 0xa0, 1                  @ RTC
        VECTOR 0xc0, 0                  @ ADC

        .org 0x100
boot_parameters:
        .ascii  "MON0"
image_entry:
        .word   0

        .org 0x110
call_return:
        b       call_return
main_return:
        b       main_return
unhandled:
        b       unhandled
idle:
        b       idle

        .org 0x200
undef_entry:    THROUGH 1
swi_entry:      THROUGH 2
pabort_entry:   THROUGH 3
dabort_entry:   THROUGH 4
irq_entry:      THROUGH 6
fiq_entry:      THROUGH 7

        .irp bit, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25
source_\bit:
        THROUGH (8 + \bit)
        .endr
        .ltorg

reset:
        ldr     r0, =WTCON              @ watchdog off
        mov     r1, #0
        str     r1, [r0]
        ldr     r0, =INTMSK             @ every interrupt masked
        ldr     r1, =0x07ffffff
        str     r1, [r0]
        ldr     r0, =LOCKTIME
        ldr     r1, =0xfff
        str     r1, [r0]
        ldr     r0, =PLLCON             @ MDIV 0, PDIV 2, SDIV 1: 8 MHz, the input clock
        ldr     r1, =0x00000021
        str     r1, [r0]

        ldr     r0, =BWSCON             @ memory banks: ROM, devices, SDRAM
        adr     r1, memory_setup
        mov     r2, #13
1:      ldr     r3, [r1], #4
        str     r3, [r0], #4
        subs    r2, r2, #1
        bne     1b

        .macro STACK mode, top
        msr     cpsr_c, #\mode | NO_INT
        ldr     sp, =\top
        .endm
        STACK   MODE_UND, STACK_UND
        STACK   MODE_ABT, STACK_ABT
        STACK   MODE_IRQ, STACK_IRQ
        STACK   MODE_FIQ, STACK_FIQ
        STACK   MODE_SYS, STACK_SYS
        STACK   MODE_SVC, STACK_SVC     @ the mode the image is entered in

        ldr     r0, =VECTOR_TABLE       @ every slot reports itself until the image fills it
        adr     r1, slot_reports
        mov     r2, #0
2:      add     r3, r1, r2, lsl #3
        str     r3, [r0, r2, lsl #2]
        add     r2, r2, #1
        cmp     r2, #34
        bne     2b

        ldr     r12, image_entry
        cmp     r12, #0
        beq     unhandled_no_image
        mov     r0, #0                  @ the image starts with clean registers
        mov     r1, #0
        mov     r2, #0
        mov     r3, #0
        mov     r4, #0
        mov     r5, #0
        mov     r6, #0
        mov     r7, #0
        mov     r8, #0
        mov     r9, #0
        mov     r10, #0
        mov     r11, #0
        ldr     lr, =main_return
        bx      r12

unhandled_no_image:
        mvn     r0, #0
        b       unhandled

@ One report per slot: its number in r0, then the common end.
slot_reports:
        .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33
        mov     r0, #\n
        b       unhandled
        .endr

@ BWSCON, BANKCON0..7, REFRESH, BANKSIZE, MRSRB6, MRSRB7, for the board at 64 MHz (15.6 ns
@ a clock; docs/memory-timing.md gives the reasons and the cycles they make).
memory_setup:
        .word   0x11000002      @ BWSCON: banks 6, 7 16-bit SDRAM, 1..5 8-bit; DW0 reads the OM pins
        .word   0x00000400      @ BANKCON0: flash, Tacc 6 (94 ns), no page mode
        .word   0x00002c50      @ BANKCON1: seven-segment latch, Tacs 1, Tcos 1, Tacc 6, Tcoh 1, Tcah 1
        .word   0x00000700      @ BANKCON2: nothing the firmware uses: reset timing
        .word   0x00002c50      @ BANKCON3: keypad port, as bank 1
        .word   0x00000700      @ BANKCON4: reset timing
        .word   0x00000700      @ BANKCON5: reset timing
        .word   0x00018000      @ BANKCON6: SDRAM, Trcd 2, 8 column bits
        .word   0x00018000      @ BANKCON7: as bank 6
        .word   0x00840419      @ REFRESH: on, auto refresh, Trp 2, Trc 5, a row every 1000 clocks (15.6 us)
        .word   0x00000006      @ BANKSIZE: banks 6 and 7 of 8 MB each
        .word   0x00000020      @ MRSRB6: CAS latency 2, burst of 1
        .word   0x00000020      @ MRSRB7: as bank 6
        .ltorg
