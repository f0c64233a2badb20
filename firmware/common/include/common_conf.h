/* Build-time configuration of the drivers. */
#ifndef COMMON_CONF_H
#define COMMON_CONF_H

/* Ways a driver can move its data. */
#define POOLING   1 /* busy-waiting on the device's status register */
#define INTERRUPT 2 /* driven by the device's interrupt */
#define DMA       3 /* driven by a DMA channel */

/* UART0 console: 8N1 at this speed, polled; only the polling method is built. */
#define UART0_BAUD_RATE 115200U
#define UART0_IO_METHOD POOLING
#define UART0_FIFO_SIZE 256U /* also the length of the console's line buffers */

#endif /* COMMON_CONF_H */
