/*
 * The UDA1341TS on the L3 bus. The codec is never read: volume and state are
 * this module's record of what it was last sent.
 *
 * An address byte is the codec's 6-bit address and a 2-bit type; a data byte
 * after the data-register address is a direct register (top bits 00 volume,
 * 10 mode) or, prefixed by EA and ED, an extended register's address and value.
 */
#include "common_types.h"
#include "l3.h"
#include "uda1341ts.h"

#define ADDRESS 0x05        /* the codec's L3 address */
#define DATA0   0x0         /* address type: direct and extended data registers */
#define DATA1   0x1         /* address type: read-back data (not used) */
#define STATUS  0x2         /* address type: status registers */
#define EA      (0x18 << 3) /* extended address prefix */
#define ED      (0x7 << 5)  /* extended data prefix */

#define STATUS_REGISTERS ((ADDRESS << 2) | STATUS) /* 0x16 */
#define DATA_REGISTERS   ((ADDRESS << 2) | DATA0)  /* 0x14 */

#define STATUS0_RESET 0x60 /* status 0: reset on, system clock 256 fs, IIS input format, DC filter off */
#define STATUS0_RUN   0x20 /* status 0: the same with reset off */
/* status 1: output gain 0 dB, input gain +6 dB, non-inverting, single speed; bit 1 ADC, bit 0 DAC power */
#define STATUS1     0xa0
#define MIC_MIXER   2    /* extended register 2: microphone sensitivity and mixer mode */
#define CHANNEL_1   1    /* sensitivity 0, mixer mode 1: input channel 1 */
#define MODE_MUTE   0x84 /* mode register: mute on; peak detection, de-emphasis, filter mode 0 */
#define MODE_UNMUTE 0x80 /* mode register: mute off */

static uint8 volume __asm__("volume") = 0; /* the volume last set, 0..63 */
static uint8 state __asm__("state") = 0;   /* converters on: bit 0 DAC, bit 1 ADC */

extern "C" {

void uda1341ts_init(void)
{
    L3_init();
    L3_putByte(STATUS_REGISTERS, L3_ADDR_MODE);
    L3_putByte(STATUS0_RESET, L3_DATA_MODE);
    L3_putByte(STATUS0_RUN, L3_DATA_MODE);
    L3_putByte(DATA_REGISTERS, L3_ADDR_MODE);
    L3_putByte(EA | MIC_MIXER, L3_DATA_MODE);
    L3_putByte(ED | CHANNEL_1, L3_DATA_MODE);
    uda1341ts_setvol(VOL_MAX);
    uda1341ts_on(DAC);
    uda1341ts_on(ADC);
}

void uda1341ts_mute(uint8 on)
{
    L3_putByte(DATA_REGISTERS, L3_ADDR_MODE);
    L3_putByte(on ? MODE_MUTE : MODE_UNMUTE, L3_DATA_MODE);
}

void uda1341ts_on(uint8 converter)
{
    state |= converter;
    L3_putByte(STATUS_REGISTERS, L3_ADDR_MODE);
    L3_putByte((uint8)(STATUS1 | state), L3_DATA_MODE);
}

void uda1341ts_off(uint8 converter)
{
    state &= (uint8)~converter;
    L3_putByte(STATUS_REGISTERS, L3_ADDR_MODE);
    L3_putByte((uint8)(STATUS1 | state), L3_DATA_MODE);
}

uint8 uda1341ts_status(uint8 converter)
{
    if (converter == ADC)
        return (uint8)((state & converter) >> 1);
    return (uint8)(state & converter);
}

void uda1341ts_setvol(uint8 vol)
{
    volume = vol & 0x3f;
    L3_putByte(DATA_REGISTERS, L3_ADDR_MODE);
    L3_putByte((uint8)(0x3f - volume), L3_DATA_MODE); /* the codec counts attenuation */
}

uint8 uda1341ts_getvol(void)
{
    return volume;
}

} /* extern "C" */
