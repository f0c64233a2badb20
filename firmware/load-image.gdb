# Puts the firmware on an S3CEV40 board as the board's ROM monitor loads it: proyecto.bin,
# the raw image, at 0x0c100000. The raw image carries the zeros of the frame buffer and of
# the zero-initialised data; GDB's `load` of the ELF writes only the sections with
# contents and leaves those in whatever SDRAM held, which the firmware does not expect
# (one stale byte of the audio driver's flag stops the player after its first track).
#
# The board's ROM monitor must have run first, from reset until it waits for a command:
# halt the processor there, not at the reset vector. The firmware relies on it for
#   - the memory controller set up for the flash, the SDRAM and the board's devices
#     (BWSCON at 0x01c80000 gives the SDRAM of bank 6 its 16-bit width);
#   - a stack of its own for supervisor mode and for IRQ mode, in SDRAM clear of the
#     image and of the media content (which ends at 0x0c79e262): the firmware never
#     sets a stack pointer;
#   - the exception vectors at address 0 jumping through the RAM vector table at
#     0x0c7fff00 (exception n through 0x0c7fff00 + 4n, IRQ through 0x0c7fff18, and in
#     vectored mode each interrupt source through its slot from 0x0c7fff20): `x/8i 0`
#     and the code they branch to show it.
# This script checks what it can see of that, puts the processor in supervisor mode with
# IRQ and FIQ off on the monitor's supervisor stack (as the monitor enters an image),
# loads the image and compares it with proyecto.elf. It stops, loading nothing, when a
# check fails.
#
# From the directory holding proyecto.bin (build/firmware), with gdb started on
# proyecto.elf and connected to the board (target remote ...):
#   (gdb) source load-image.gdb
# then the media content (build/media/load-media.gdb) and `jump main`.

# Stops the script with a message (a GDB error: the commands after it do not run).
python
class LoadImageRefusal(gdb.Command):
    def __init__(self):
        super().__init__("load-image-refuse", gdb.COMMAND_USER)

    def invoke(self, argument, from_tty):
        raise gdb.GdbError("load-image.gdb: " + argument + "; nothing loaded")

LoadImageRefusal()
end

if (*(unsigned int *) 0x01c80000 >> 24 & 3) == 0
  echo load-image.gdb: reset the board, let its ROM monitor start, halt it, then source this again.\n
  load-image-refuse BWSCON gives bank 6 (the SDRAM) no width: the memory controller is as reset left it
end

set $load_image_cpsr = $cpsr
set $cpsr = ($cpsr & ~0xff) | 0xd3

# A stack grows down from its pointer: below the recorder's buffer (0x0c0a0000), or above
# the media content (which ends at 0x0c79e262) and below the vector table (0x0c7fff00).
define load-image-check-stack
  set $load_image_sp = (unsigned int) $arg1
  if !(($load_image_sp > 0x0c000000 && $load_image_sp <= 0x0c0a0000) || ($load_image_sp > 0x0c79e262 && $load_image_sp <= 0x0c7fff00))
    set $cpsr = $load_image_cpsr
    echo load-image.gdb: the $arg0 stack pointer is\040
    printf "0x%08x; a stack must lie below 0x0c0a0000 (the recorder's buffer) or between the media's end (0x0c79e262) and the vector table (0x0c7fff00).\n", $load_image_sp
    echo load-image.gdb: reset the board, let its ROM monitor start, halt it, then source this again.\n
    load-image-refuse the $arg0 stack pointer lies where the firmware or its media go
  end
end
load-image-check-stack supervisor $sp
# OpenOCD shows the banked registers; another probe may not.
if !$_isvoid($sp_irq)
  load-image-check-stack IRQ $sp_irq
end

restore proyecto.bin binary 0x0c100000
compare-sections
printf "load-image.gdb: proyecto.bin is at 0x0c100000; supervisor mode, IRQ and FIQ off, stack at 0x%08x\n", (unsigned int) $sp
