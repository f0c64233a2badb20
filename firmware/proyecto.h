/*
 * The application: a music player, an image gallery and a recorder driven by
 * the keypad. The flags below are the only state shared between the keypad
 * handler and the main program; each is one byte, read and written with single
 * loads and stores, volatile because the handler changes them behind the
 * main loop's back.
 */
#ifndef PROYECTO_H
#define PROYECTO_H

#include "common_types.h"

/*
 * The media catalogue: where the pictures and the tracks lie in SDRAM, put there
 * from outside the firmware. Pictures are full-screen 4-bit BMP files with a
 * 118-byte header; tracks are 16-bit interleaved stereo, played whole from their
 * first byte.
 */
#define CARATULA0 ((uint8 *)0x0c210000)
#define CARATULA1 ((uint8 *)0x0c220000)
#define CARATULA2 ((uint8 *)0x0c230000)
#define CARATULA3 ((uint8 *)0x0c240000)
#define CARATULA4 ((uint8 *)0x0c250000)
#define CARATULA5 ((uint8 *)0x0c260000)
#define CARATULA6 ((uint8 *)0x0c270000)
#define CARATULA7 ((uint8 *)0x0c280000)
#define CARATULA8 ((uint8 *)0x0c290000)
#define CARATULA9 ((uint8 *)0x0c300000)   /* not 0x0c2a0000: the step of 0x10000 stops here */
#define LOGO      ((uint8 *)0x0c360000)

#define PISTA0 ((int16 *)0x0c400000)
#define PISTA1 ((int16 *)0x0c450000)
#define PISTA2 ((int16 *)0x0c4a0000)
#define PISTA3 ((int16 *)0x0c510000)
#define PISTA4 ((int16 *)0x0c570000)
#define PISTA5 ((int16 *)0x0c5e0000)
#define PISTA6 ((int16 *)0x0c640000)
#define PISTA7 ((int16 *)0x0c6c0000)
#define PISTA8 ((int16 *)0x0c700000)
#define PISTA9 ((int16 *)0x0c750000)

#define PISTA0_SIZE 320078
#define PISTA1_SIZE 320078
#define PISTA2_SIZE 448078
#define PISTA3_SIZE 384078
#define PISTA4_SIZE 384078
#define PISTA5_SIZE 384078
#define PISTA6_SIZE 512078
#define PISTA7_SIZE 256098
#define PISTA8_SIZE 320078
#define PISTA9_SIZE 320098

/*
 * The recording: 5.12 s of sound the recorder writes and the player plays as
 * item 11. Its buffer is the firmware's own (the link description places it in
 * the megabyte of SDRAM below the image), clear of the image, the heap and every
 * media item.
 */
#define REC_SIZE 320000
#define PISTA10  (grabacion)

#define HEADER_SIZE 118   /* bytes of picture header that lcd_putWallpaper skips */

#ifdef __cplusplus
extern "C" {
#endif

extern int16 grabacion[REC_SIZE / 2];

extern volatile uint8 flagFin;            /* power-off requested */
extern volatile uint8 flagListar;         /* track list shown; keys select list items */
extern volatile uint8 flagPlay;           /* cleared at start only */
extern volatile uint8 flagImg;            /* gallery requested or running */
extern volatile uint8 flagStop;           /* cleared at start only */
extern volatile uint8 flagGrabar;         /* recorder requested or running */
extern volatile uint8 flagReproducir;     /* cleared at start only */
extern volatile uint8 primeraGrab;        /* a recording exists: list item 11 can be played */
extern volatile uint8 flagTeclado;        /* selected list item, scan code + 1; 0 none */
extern volatile uint8 flagMenuPrincipal;  /* main menu must be redrawn */

void isr_keypad(void);          /* the keypad command handler, an IRQ handler */
void reproducirMusica(void);    /* the player: waits for a key in the list, shows and plays the item */
void visorDeImagenes(void);     /* the gallery: the ten covers, one per press of the right button */
void grabarMusica(void);        /* the recorder: records one clip on the right button */

#ifdef __cplusplus
}
#endif

#endif /* PROYECTO_H */
