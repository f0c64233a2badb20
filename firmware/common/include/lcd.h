/* The 320x240 sixteen-grey LCD, its packed frame buffer, text in the 8x16 font and full-screen pictures. */
#ifndef LCD_H
#define LCD_H

#include "common_types.h"

#define LCD_WIDTH       320
#define LCD_HEIGHT      240
#define LCD_BUFFER_SIZE (LCD_WIDTH * LCD_HEIGHT / 2) /* bytes: 4 bits per pixel */

/* Grey levels: 0 white to 15 black */
#define BLACK     0xf
#define WHITE     0x0
#define LIGHTGRAY 0x5
#define DARKGRAY  0xa

#ifdef __cplusplus
extern "C" {
#endif

/* Frame buffer: eight pixels per word, the leftmost in bits 31..28; lines of 40 words. */
extern uint32 lcd_buffer[LCD_BUFFER_SIZE / 4];

void lcd_init(void);                                                                                 /* clocks, port D and the controller; output off */
void lcd_on(void);                                                                                   /* display output on */
void lcd_off(void);                                                                                  /* display output off */
uint8 lcd_status(void);                                                                              /* ON or OFF, as last switched */
void lcd_clear(void);                                                                                /* every pixel WHITE */
void lcd_putpixel(uint16 x, uint16 y, uint8 c);                                                      /* pixel (x, y) to grey level c */
uint8 lcd_getpixel(uint16 x, uint16 y);                                                              /* grey level of pixel (x, y) */
void lcd_draw_hline(uint16 xleft, uint16 xright, uint16 y, uint8 color, uint16 width);               /* band growing down from y */
void lcd_draw_vline(uint16 yup, uint16 ydown, uint16 x, uint8 color, uint16 width);                  /* band growing right from x */
void lcd_draw_box(uint16 xleft, uint16 yup, uint16 xright, uint16 ydown, uint8 color, uint16 width); /* frame growing inwards */

void lcd_putchar(uint16 x, uint16 y, uint8 color, char ch);       /* one 8x16 cell, top-left at (x, y) */
void lcd_puts(uint16 x, uint16 y, uint8 color, const char *s);    /* cells at x, x+8, ... on line y */
void lcd_putint(uint16 x, uint16 y, uint8 color, int32 i);        /* signed decimal */
void lcd_puthex(uint16 x, uint16 y, uint8 color, uint32 i);       /* lower-case hexadecimal, no leading zeros */
void lcd_putchar_x2(uint16 x, uint16 y, uint8 color, char ch);    /* one 16x32 cell, top-left at (x, y) */
void lcd_puts_x2(uint16 x, uint16 y, uint8 color, const char *s); /* cells at x, x+16, ... on line y */
void lcd_putint_x2(uint16 x, uint16 y, uint8 color, int32 i);     /* signed decimal, double size */
void lcd_puthex_x2(uint16 x, uint16 y, uint8 color, uint32 i);    /* hexadecimal, double size */

void lcd_putWallpaper(uint8 *bmp, uint8 headerSize); /* the whole screen from a 320x240 4-bit bottom-up picture */

#ifdef __cplusplus
}
#endif

#endif /* LCD_H */
