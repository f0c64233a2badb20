/* The codec's L3 control bus, driven by hand: L3MODE on PB4, L3CLOCK on PB5, L3DATA on PA9. */
#ifndef L3_H
#define L3_H

#include "common_types.h"

#define L3_ADDR_MODE 0 /* an address byte: L3MODE low */
#define L3_DATA_MODE 1 /* a data byte: L3MODE high */

#ifdef __cplusplus
extern "C" {
#endif

void L3_init(void);                      /* pins to outputs, L3MODE and L3CLOCK high */
void L3_putByte(uint8 byte, uint8 mode); /* sends byte, least significant bit first */

#ifdef __cplusplus
}
#endif

#endif /* L3_H */
