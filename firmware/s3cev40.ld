/*
 * Link description of the firmware image for the Embest S3CEV40.
 *
 * The ROM monitor loads the image at 0x0c100000 with its initialised data in
 * place and enters main in supervisor mode on a valid stack: there is no
 * start-up code and no vector table in the image. In this order:
 *   code, read-only data, initialised data, the frame buffer (.lcdbuffer),
 *   zero-initialised data.
 * The image must end below the first media item, the cover at 0x0c210000.
 *
 * Symbols (a symbol's value is its address):
 *   _image_start = _code_start   first byte of the image
 *   _code_end    = _data_start   first byte of the read-only data
 *   _data_end    = _image_end    first byte past the zero-initialised data
 *   _code_size, _data_size (all data but the frame buffer),
 *   _total_size = _code_size + _data_size
 */
ENTRY(main)

MEMORY
{
    RECORDING (rw) : ORIGIN = 0x0c0a0000, LENGTH = 0x0c100000 - 0x0c0a0000
    IMAGE (rwx) : ORIGIN = 0x0c100000, LENGTH = 0x0c210000 - 0x0c100000
}

PHDRS
{
    code PT_LOAD FLAGS(5);      /* R X */
    data PT_LOAD FLAGS(6);      /* R W */
    recording PT_LOAD FLAGS(6); /* R W, no bytes in the file */
}

SECTIONS
{
    .text : ALIGN(4)
    {
        _image_start = .;
        _code_start = .;
        *(.text.startup .text.startup.*)    /* main first, at the load address */
        *(.text .text.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
        . = ALIGN(4);
    } > IMAGE :code

    .rodata : ALIGN(4)
    {
        _code_end = .;
        _data_start = .;
        *(.rodata .rodata.*)
    } > IMAGE :code

    /* Kept, never run: the build fails if any static constructor lands here. */
    .preinit_array : { KEEP(*(.preinit_array)) } > IMAGE :code
    .init_array : { KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array)) } > IMAGE :code
    .fini_array : { KEEP(*(SORT(.fini_array.*))) KEEP(*(.fini_array)) } > IMAGE :code
    .ctors : { KEEP(*(.ctors .ctors.*)) } > IMAGE :code
    .dtors : { KEEP(*(.dtors .dtors.*)) } > IMAGE :code

    .data : ALIGN(4)
    {
        *(.data .data.*)
    } > IMAGE :data

    /* The frame buffer, loaded as zeros (white). */
    .lcdbuffer (NOLOAD) : ALIGN(4)
    {
        _lcdbuffer_start = .;
        KEEP(*(.lcdbuffer))
        _lcdbuffer_end = .;
    } > IMAGE :data

    .bss (NOLOAD) : ALIGN(4)
    {
        *(.bss .bss.* COMMON)
        . = ALIGN(4);           /* the heap starts word aligned at _image_end */
        _data_end = .;
        _image_end = .;
    } > IMAGE :data

    _code_size = ABSOLUTE(_code_end - _code_start);
    _data_size = ABSOLUTE((_data_end - _data_start) - (_lcdbuffer_end - _lcdbuffer_start));
    _total_size = ABSOLUTE(_code_size + _data_size);

    /*
     * The recorder's buffer: SDRAM the firmware owns below the image, clear of the
     * image, the heap above it and every media item from 0x0c210000 on. It is not
     * part of the image or of proyecto.bin; whatever it holds at start is never read
     * before a recording has filled it.
     */
    .grabacion 0x0c0a0000 (NOLOAD) : ALIGN(4)
    {
        KEEP(*(.grabacion))
    } > RECORDING :recording

    /* No unwinding without exceptions. */
    /DISCARD/ : { *(.ARM.exidx .ARM.exidx.* .ARM.extab .ARM.extab.*) }
}

/*
 * The LCD controller is given the address bits above bit 21 once (LCDBANK) for
 * both the buffer's first byte and the first byte after it (LCDBASEL): both
 * must lie in one 4 MiB window.
 */
ASSERT((_lcdbuffer_start >> 22) == (_lcdbuffer_end >> 22),
       "lcd_buffer crosses a 4 MiB boundary")
ASSERT(_image_end % 4 == 0, "the image does not end on a word boundary")
