/* The 320x240 sixteen-grey LCD and its packed frame buffer. */
#ifndef LCD_H
#define LCD_H

#include "common_types.h"

#define LCD_WIDTH       320
#define LCD_HEIGHT      240
#define LCD_BUFFER_SIZE (LCD_WIDTH*LCD_HEIGHT/2)   /* bytes: 4 bits per pixel */

/* Grey levels: 0 white to 15 black */
#define BLACK     0xf
#define WHITE     0x0
#define LIGHTGRAY 0x5
#define DARKGRAY  0xa

#ifdef __cplusplus
extern "C" {
#endif

/* Frame buffer: eight pixels per word, the leftmost in bits 31..28; lines of 40 words. */
extern uint32 lcd_buffer[LCD_BUFFER_SIZE/4];

#ifdef __cplusplus
}
#endif

#endif /* LCD_H */
