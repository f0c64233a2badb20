/*
 * IIS audio interface, master of the codec's serial lines. Prescalers at 7 make
 * CODECLK MCLK / 16 (4 MHz at 64 MHz); with a codec clock of 256 fs the frame
 * rate is MCLK / 4096, 15 625 frames per second, and the bit clock 32 fs.
 *
 * In IIS_POLLING the interface runs in both directions from iis_init on, and
 * play and record feed or drain the FIFOs frame by frame. In IIS_DMA BDMA0
 * moves the buffer while the caller goes on; isr_bdma0 stops the interface when
 * a count that asks for the interrupt runs out.
 *
 * A buffer with an odd number of values ends with a lone value: play sends it as
 * ch0 of a last frame whose ch1 is 0; record stores ch0 of a last frame and drops
 * its ch1. Neither reads nor writes past buffer + length.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "s3cev40.h"
#include "dma.h"
#include "iis.h"

/* IISCON: prescaler and interface on */
#define IISCON_RUN (IISCON_PRESCALER | IISCON_ENABLE)

/* IISMOD: master, left channel while IISLRCK is low, IIS format, 16 bits a channel, CODECLK 256 fs, bit clock 32 fs */
#define IISMOD_BASE (IISMOD_16BIT | IISMOD_SCLK_32FS)

#define IISPSR_DIV16 (IISPSR_A(7) | IISPSR_B(7)) /* MCLK / 16 */

/* IISFCON */
#define IISFCON_POLLING (IISFCON_TX_FIFO | IISFCON_RX_FIFO) /* both FIFOs, processor access */
#define IISFCON_TX_BDMA (IISFCON_TX_DMA | IISFCON_TX_FIFO)  /* transmit FIFO, DMA access */
#define IISFCON_RX_BDMA (IISFCON_RX_DMA | IISFCON_RX_FIFO)  /* receive FIFO, DMA access */

/* The interface's pins: PC0..3 on their second function, PE8 on its first */
#define IIS_PINS        PCON_PINS(0, 4, PCON_ALT2)
#define IIS_PULLUPS_OFF (PUP_OFF(0) | PUP_OFF(1) | PUP_OFF(3)) /* all but PC2's, IISDI */
#define CODECLK_PIN     8

#define IISFIF_ADDRESS ((uint32)&IISFIF)

static uint8 iomode __asm__("iomode") = 0;      /* the mode iis_init was last given */
static volatile uint8 flag __asm__("flag") = 0; /* 1 while a DMA transfer runs; read by busy-waits */

extern "C" {

static void isr_bdma0(void) __attribute__((interrupt("IRQ")));

void iis_init(uint8 mode)
{
    CLKCON |= CLKCON_IIS | CLKCON_GPIO | CLKCON_BDMA;
    PCONC |= IIS_PINS;                                                                /* PC0..3: IISLRCK, IISDO, IISDI, IISCLK */
    PUPC = (PUPC & ~PUP_OFF_PINS(0, 4)) | IIS_PULLUPS_OFF;                            /* pull-ups off but on IISDI */
    PCONE = (PCONE & ~PCON_PIN_MASK(CODECLK_PIN)) | PCON_PIN(CODECLK_PIN, PCON_ALT1); /* PE8: CODECLK */
    PUPE |= PUP_OFF(CODECLK_PIN);                                                     /* its pull-up off */
    IISPSR = IISPSR_DIV16;
    IISMOD = IISMOD_BASE; /* no transfer yet */

    if (mode == IIS_DMA) {
        IISFCON = 0;
        IISCON = 0; /* off until a play or record */
        bdma0_init();
        bdma0_open(isr_bdma0);
        flag = 0;
    } else if (mode == IIS_POLLING) {
        IISMOD |= IISMOD_TXRX;
        IISFCON = IISFCON_POLLING;
        IISCON = IISCON_RUN; /* runs both ways from now on */
    }
    iomode = mode;
}

void iis_putSample(int16 ch0, int16 ch1)
{
    while (IISCON & IISCON_TX_BUSY) {
    }
    IISFIF = (int32)ch0;
    while (IISCON & IISCON_TX_BUSY) {
    }
    IISFIF = (int32)ch1;
}

void iis_getSample(int16 *ch0, int16 *ch1)
{
    while (IISCON & IISCON_RX_BUSY) {
    }
    *ch0 = (int16)IISFIF;
    while (IISCON & IISCON_RX_BUSY) {
    }
    *ch1 = (int16)IISFIF;
}

void iis_playwav(int16 *buffer, uint32 length, uint8 loop)
{
    if (iomode == IIS_DMA) {
        while (flag) {
        }
        BDISRC0 = (uint32)buffer | BDMA_HALFWORDS | BDMA_INCREMENT;
        BDIDES0 = BDMA_MEM_TO_IO | BDMA_FIXED | IISFIF_ADDRESS;
        BDCON0 = 0;
        BDICNT0 = length | BDICNT_IIS | BDICNT_HANDSHAKE | BDICNT_ENABLE | (loop ? BDICNT_RELOAD : BDICNT_INT_END);
        IISMOD = (IISMOD & ~IISMOD_MODE_MASK) | IISMOD_TX;
        IISFCON = IISFCON_TX_BDMA;
        IISCON = IISCON_RUN | IISCON_TX_DMA;
        flag = 1;
    } else if (iomode == IIS_POLLING) {
        const uint32 values = length / 2;
        uint32 i;
        for (i = 0; i + 1 < values; i += 2)
            iis_putSample(buffer[i], buffer[i + 1]);
        if (i < values)
            iis_putSample(buffer[i], 0); /* the lone last value */
    }
}

void iis_recwav(int16 *buffer, uint32 length)
{
    if (iomode == IIS_DMA) {
        while (flag) {
        }
        BDISRC0 = BDMA_HALFWORDS | BDMA_FIXED | IISFIF_ADDRESS;
        BDIDES0 = (uint32)buffer | BDMA_IO_TO_MEM | BDMA_INCREMENT;
        BDCON0 = 0;
        BDICNT0 = length | BDICNT_IIS | BDICNT_HANDSHAKE | BDICNT_INT_END | BDICNT_ENABLE;
        IISMOD = (IISMOD & ~IISMOD_MODE_MASK) | IISMOD_RX;
        IISFCON = IISFCON_RX_BDMA;
        IISCON = IISCON_RUN | IISCON_RX_DMA;
        flag = 1;
    } else if (iomode == IIS_POLLING) {
        const uint32 values = length / 2;
        uint32 i;
        for (i = 0; i + 1 < values; i += 2)
            iis_getSample(&buffer[i], &buffer[i + 1]);
        if (i < values) {
            int16 dropped;
            iis_getSample(&buffer[i], &dropped); /* the lone last value */
        }
    }
}

void iis_pausewav(void)
{
    IISCON &= ~IISCON_ENABLE;
    flag = 0;
}

void iis_continuewav(void)
{
    IISCON |= IISCON_ENABLE;
    flag = 1;
}

uint8 iis_statuswav(void)
{
    return flag;
}

/* BDMA0: a play once or a record has moved its whole count. */
static void isr_bdma0(void)
{
    IISCON &= ~IISCON_ENABLE;
    flag = 0;
    I_ISPC = BIT_BDMA0;
}

} /* extern "C" */
