/*
 * BDMA channel 0, which moves the IIS interface's samples for the iis module.
 * The channel's transfers are programmed by their user; this module clears the
 * channel and installs or removes the BDMA0 interrupt handler.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "s3cev40.h"
#include "system.h"
#include "dma.h"

extern "C" {

void bdma0_init(void)
{
    CLKCON |= CLKCON_BDMA;
    BDCON0 = 0;
    BDISRC0 = 0;
    BDIDES0 = 0;
    BDICNT0 = 0; /* channel disabled */
}

void bdma0_open(void (*isr)(void))
{
    pISR_BDMA0 = (uint32)isr;
    I_ISPC = BIT_BDMA0;
    INTMSK &= ~(BIT_GLOBAL | BIT_BDMA0);
}

void bdma0_close(void)
{
    INTMSK |= BIT_BDMA0;
    pISR_BDMA0 = (uint32)isr_BDMA0_dummy;
}

} /* extern "C" */
