/*
 * LCD controller and frame buffer, text in the 8x16 font, full-screen pictures.
 *
 * The controller fetches lcd_buffer from SDRAM by itself, 4 bits per pixel,
 * and shows it on the 320x240 4-bit single-scan panel once ENVID is set;
 * every drawing operation is a plain store into the buffer, seen at the
 * panel's next refresh.
 *
 * The buffer has a section of its own, .lcdbuffer, which the link description
 * places between the initialised and the zero-initialised data and keeps within
 * one 4 MiB window, as the controller takes the address bits above bit 21 once
 * for both ends of the buffer.
 *
 * Nothing is ever stored outside lcd_buffer: a pixel off the screen (x > 319
 * or y > 239, through any pass, ring or character cell) is skipped, and a
 * grey level is masked to its four bits. Drawing within the screen is exactly
 * the stores described at each operation.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "lcd.h"

/* The clocks of the I/O ports, the BDMA and the LCD controller */
#define CLKCON_LCD (CLKCON_GPIO | CLKCON_BDMA | CLKCON_LCDC)

/* PCOND: PD0..PD7 to VD0..VD3, VCLK, VLINE, VM, VFRAME; PUPD: their pull-ups off */
#define PCOND_LCD PCON_PINS(0, 8, PCON_ALT1)
#define PUPD_OFF  PUP_OFF_PINS(0, 8)

/* Dithering of the sixteen grey levels */
#define DITHMODE_VALUE 0x12210
#define DP1_2_VALUE    0xa5a5
#define DP4_7_VALUE    0xba5da65
#define DP3_5_VALUE    0xa5a5f
#define DP2_3_VALUE    0xd6b
#define DP5_7_VALUE    0xeb7b5ed
#define DP3_4_VALUE    0x7dbe
#define DP4_5_VALUE    0x7ebdf
#define DP6_7_VALUE    0x7fdfbfe

/* The one rule for storing a pixel: the word's other seven pixels keep their values. */
#define LCD_PUTPIXEL(x, y, c)                      \
    (lcd_buffer[(x) / 8 + (y) * (LCD_WIDTH / 8)] = \
            (lcd_buffer[(x) / 8 + (y) * (LCD_WIDTH / 8)] & ~(0xF0000000 >> ((x) % 8) * 4)) | ((uint32)(c) << (7 - (x) % 8) * 4))

extern "C" {

__attribute__((section(".lcdbuffer"), aligned(4)))
uint32 lcd_buffer[LCD_BUFFER_SIZE / 4];

extern const uint8 font[4096];
}

static uint8 state = OFF;

/* A pixel of the screen; one off it is skipped. */
static inline void store_pixel(uint32 x, uint32 y, uint8 c)
{
    if (x < LCD_WIDTH && y < LCD_HEIGHT)
        LCD_PUTPIXEL(x, y, c & 0xf);
}

/* One line of thickness 1, xleft to xright on line y, clipped to the screen. */
static void hline(int32 xleft, int32 xright, int32 y, uint8 c)
{
    if (y < 0 || y >= LCD_HEIGHT)
        return;
    if (xleft < 0)
        xleft = 0;
    if (xright > LCD_WIDTH - 1)
        xright = LCD_WIDTH - 1;
    for (int32 x = xleft; x <= xright; x++)
        LCD_PUTPIXEL((uint32)x, (uint32)y, c & 0xf);
}

/* One column of thickness 1, yup to ydown in column x, clipped to the screen. */
static void vline(int32 yup, int32 ydown, int32 x, uint8 c)
{
    if (x < 0 || x >= LCD_WIDTH)
        return;
    if (yup < 0)
        yup = 0;
    if (ydown > LCD_HEIGHT - 1)
        ydown = LCD_HEIGHT - 1;
    for (int32 y = yup; y <= ydown; y++)
        LCD_PUTPIXEL((uint32)x, (uint32)y, c & 0xf);
}

/*
 * One character cell: 8x16 pixels (shift 0) or 16x32 (shift 1, every font
 * pixel a 2x2 block). Glyph pixels take the colour, all others WHITE.
 */
static inline void draw_char(uint32 x, uint32 y, uint8 color, uint8 ch, uint32 shift)
{
    const uint8 *glyph = &font[ch * 16];

    for (uint32 line = 0; line < (16U << shift); line++)
        for (uint32 row = 0; row < (8U << shift); row++)
            store_pixel(x + row, y + line, (glyph[line >> shift] & (0x80 >> (row >> shift))) ? color : WHITE);
}

/* A string along line y, one cell after the other; the cells past the right edge are not drawn. */
static void draw_text(uint32 x, uint32 y, uint8 color, const char *s, uint32 shift)
{
    for (; *s != '\0' && x < LCD_WIDTH && y < LCD_HEIGHT; s++, x += 8U << shift)
        draw_char(x, y, color, (uint8)*s, shift);
}

/*
 * Signed decimal, written backwards from the terminator at end: the digits of
 * a negative number come from its remainders (0 to -9), so the most negative
 * int32 needs no negation.
 */
static char *decimal_text(char *end, int32 i)
{
    char *p = end;

    *p = '\0';
    if (i >= 0) {
        do {
            *--p = (char)('0' + i % 10);
            i /= 10;
        } while (i != 0);
    } else {
        do {
            *--p = (char)('0' - i % 10);
            i /= 10;
        } while (i != 0);
        *--p = '-';
    }
    return p;
}

/* Lower-case hexadecimal, written backwards from the terminator at end, no leading zeros. */
static char *hex_text(char *end, uint32 i)
{
    char *p = end;

    *p = '\0';
    do {
        uint32 c = i & 0xf;
        *--p = (char)(c <= 9 ? '0' + c : 'a' + (c - 10));
        i >>= 4;
    } while (i != 0);
    return p;
}

extern "C" {

void lcd_init(void)
{
    CLKCON |= CLKCON_LCD;
    PCOND = PCOND_LCD;
    PUPD = PUPD_OFF;

    DITHMODE = DITHMODE_VALUE;
    DP1_2 = DP1_2_VALUE;
    DP4_7 = DP4_7_VALUE;
    DP3_5 = DP3_5_VALUE;
    DP2_3 = DP2_3_VALUE;
    DP5_7 = DP5_7_VALUE;
    DP3_4 = DP3_4_VALUE;
    DP4_5 = DP4_5_VALUE;
    DP6_7 = DP6_7_VALUE;

    REDLUT = 0; /* colour look-up tables unused in grey mode */
    GREENLUT = 0;
    BLUELUT = 0;

    /* a VCLK carries four pixels */
    LCDCON2 = LCDCON2_LINEBLANK(0) | LCDCON2_HOZVAL(LCD_WIDTH / 4 - 1) | LCDCON2_LINEVAL(LCD_HEIGHT - 1);
    LCDCON3 = 0; /* no LCDCON3_SELFREF */

    LCDSADDR1 = LCDSADDR1_MODESEL_16GREY | LCDSADDR1_LCDBANK(lcd_buffer) | LCDSADDR1_LCDBASEU(lcd_buffer);
    LCDSADDR2 = LCDSADDR2_LCDBASEL((uint32)lcd_buffer + LCD_BUFFER_SIZE);       /* byte swap off, MVAL 0 */
    LCDSADDR3 = LCDSADDR3_OFFSIZE(0) | LCDSADDR3_PAGEWIDTH(LCD_WIDTH * 4 / 16); /* 80 half-words per line */

    /* 64 MHz / 26: 2.46 MHz VCLK; line pulse, delays, MMODE and inversions 0; output off */
    LCDCON1 = LCDCON1_CLKVAL(13) | LCDCON1_DISMODE_4BIT_SINGLE;

    lcd_off();
}

void lcd_on(void)
{
    LCDCON1 |= LCDCON1_ENVID;
    state = ON;
}

void lcd_off(void)
{
    LCDCON1 &= ~LCDCON1_ENVID;
    state = OFF;
}

uint8 lcd_status(void)
{
    return state;
}

void lcd_clear(void)
{
    for (uint32 i = 0; i < LCD_BUFFER_SIZE / 4; i++)
        lcd_buffer[i] = 0;
}

void lcd_putpixel(uint16 x, uint16 y, uint8 c)
{
    store_pixel(x, y, c);
}

uint8 lcd_getpixel(uint16 x, uint16 y)
{
    if (x >= LCD_WIDTH || y >= LCD_HEIGHT)
        return WHITE; /* nothing lies off the screen */
    return (uint8)((lcd_buffer[x / 8 + y * (LCD_WIDTH / 8)] >> (7 - x % 8) * 4) & 0xf);
}

void lcd_draw_hline(uint16 xleft, uint16 xright, uint16 y, uint8 color, uint16 width)
{
    for (uint32 k = 0; k < width && y + k < LCD_HEIGHT; k++)
        hline(xleft, xright, (int32)(y + k), color);
}

void lcd_draw_vline(uint16 yup, uint16 ydown, uint16 x, uint8 color, uint16 width)
{
    for (uint32 k = 0; k < width && x + k < LCD_WIDTH; k++)
        vline(yup, ydown, (int32)(x + k), color);
}

void lcd_draw_box(uint16 xleft, uint16 yup, uint16 xright, uint16 ydown, uint8 color, uint16 width)
{
    for (int32 k = 0; k < width; k++) {
        hline(xleft + k, xright - k, yup + k, color);   /* top */
        hline(xleft + k, xright - k, ydown - k, color); /* bottom */
        vline(yup + k, ydown - k, xleft + k, color);    /* left */
        vline(yup + k, ydown - k, xright - k, color);   /* right */
    }
}

void lcd_putchar(uint16 x, uint16 y, uint8 color, char ch)
{
    draw_char(x, y, color, (uint8)ch, 0);
}

void lcd_puts(uint16 x, uint16 y, uint8 color, const char *s)
{
    draw_text(x, y, color, s, 0);
}

void lcd_putint(uint16 x, uint16 y, uint8 color, int32 i)
{
    static char buf[12]; /* a sign, ten digits, the terminator */
    lcd_puts(x, y, color, decimal_text(&buf[11], i));
}

void lcd_puthex(uint16 x, uint16 y, uint8 color, uint32 i)
{
    static char buf[9]; /* eight digits, the terminator */
    lcd_puts(x, y, color, hex_text(&buf[8], i));
}

void lcd_putchar_x2(uint16 x, uint16 y, uint8 color, char ch)
{
    draw_char(x, y, color, (uint8)ch, 1);
}

void lcd_puts_x2(uint16 x, uint16 y, uint8 color, const char *s)
{
    draw_text(x, y, color, s, 1);
}

void lcd_putint_x2(uint16 x, uint16 y, uint8 color, int32 i)
{
    static char buf[12];
    lcd_puts_x2(x, y, color, decimal_text(&buf[11], i));
}

void lcd_puthex_x2(uint16 x, uint16 y, uint8 color, uint32 i)
{
    static char buf[9];
    lcd_puts_x2(x, y, color, hex_text(&buf[8], i));
}

/*
 * The picture's pixel data (after headerSize bytes) is 240 rows of 160 bytes,
 * bottom row first, two pixels a byte with the left one in the high nibble,
 * 0 black to 15 white. Each row goes to its screen line complemented (0
 * black becomes BLACK, 15) and with every group of four bytes reversed: on
 * this little-endian processor byte 3 of a frame-buffer word holds the two
 * leftmost pixels of its eight. So picture byte 160*r + b lands, NOT-ed, on
 * frame-buffer byte 160*(239 - r) + (b XOR 3). No header field is read.
 */
void lcd_putWallpaper(uint8 *bmp, uint8 headerSize)
{
    uint8 *screen = (uint8 *)lcd_buffer;
    uint32 ySrc, yDst;

    bmp += headerSize;
    for (ySrc = 0, yDst = LCD_HEIGHT - 1; ySrc < LCD_HEIGHT; ySrc++, yDst--) {
        uint32 offsetSrc = ySrc * (LCD_WIDTH / 2);
        uint32 offsetDst = yDst * (LCD_WIDTH / 2);
        for (uint32 x = 0; x < LCD_WIDTH / 2; x += 4) {
            screen[offsetDst + x + 0] = (uint8)~bmp[offsetSrc + x + 3];
            screen[offsetDst + x + 1] = (uint8)~bmp[offsetSrc + x + 2];
            screen[offsetDst + x + 2] = (uint8)~bmp[offsetSrc + x + 1];
            screen[offsetDst + x + 3] = (uint8)~bmp[offsetSrc + x + 0];
        }
    }
}

} /* extern "C" */
