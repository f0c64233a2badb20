/* The ROM monitor lives in the board's flash at address 0. */
ENTRY(reset)
SECTIONS
{
  . = 0x00000000;
  .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) }
  /DISCARD/ : { *(.ARM.attributes) *(.comment) }
}
