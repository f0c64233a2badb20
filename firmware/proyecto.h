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
 * from outside the firmware (catalogo.h holds the numbers). Pictures are
 * full-screen 4-bit BMP files with a 118-byte header; tracks are 16-bit
 * interleaved stereo, played whole from their first byte.
 */
#include "catalogo.h"

#define CARATULA0 ((uint8 *)CARATULA0_DIR)
#define CARATULA1 ((uint8 *)CARATULA1_DIR)
#define CARATULA2 ((uint8 *)CARATULA2_DIR)
#define CARATULA3 ((uint8 *)CARATULA3_DIR)
#define CARATULA4 ((uint8 *)CARATULA4_DIR)
#define CARATULA5 ((uint8 *)CARATULA5_DIR)
#define CARATULA6 ((uint8 *)CARATULA6_DIR)
#define CARATULA7 ((uint8 *)CARATULA7_DIR)
#define CARATULA8 ((uint8 *)CARATULA8_DIR)
#define CARATULA9 ((uint8 *)CARATULA9_DIR)
#define LOGO      ((uint8 *)LOGO_DIR)

#define PISTA0 ((int16 *)PISTA0_DIR)
#define PISTA1 ((int16 *)PISTA1_DIR)
#define PISTA2 ((int16 *)PISTA2_DIR)
#define PISTA3 ((int16 *)PISTA3_DIR)
#define PISTA4 ((int16 *)PISTA4_DIR)
#define PISTA5 ((int16 *)PISTA5_DIR)
#define PISTA6 ((int16 *)PISTA6_DIR)
#define PISTA7 ((int16 *)PISTA7_DIR)
#define PISTA8 ((int16 *)PISTA8_DIR)
#define PISTA9 ((int16 *)PISTA9_DIR)

/*
 * The recording: 5.12 s of sound the recorder writes and the player plays as
 * item 11. Its buffer is the firmware's own (the link description places it in
 * the megabyte of SDRAM below the image), clear of the image, the heap and every
 * media item.
 */
#define REC_SIZE 320000
#define PISTA10  (grabacion)

#define HEADER_SIZE 118 /* bytes of picture header that lcd_putWallpaper skips */

#ifdef __cplusplus
extern "C" {
#endif

extern int16 grabacion[REC_SIZE / 2];

extern volatile uint8 flagFin;           /* power-off requested */
extern volatile uint8 flagListar;        /* track list shown; keys select list items */
extern volatile uint8 flagPlay;          /* cleared at start only */
extern volatile uint8 flagImg;           /* gallery requested or running */
extern volatile uint8 flagStop;          /* cleared at start only */
extern volatile uint8 flagGrabar;        /* recorder requested or running */
extern volatile uint8 flagReproducir;    /* cleared at start only */
extern volatile uint8 primeraGrab;       /* a recording exists: list item 11 can be played */
extern volatile uint8 flagTeclado;       /* selected list item, scan code + 1; 0 none */
extern volatile uint8 flagMenuPrincipal; /* main menu must be redrawn */

void isr_keypad(void);       /* the keypad command handler, an IRQ handler */
void reproducirMusica(void); /* the player: waits for a key in the list, shows and plays the item */
void visorDeImagenes(void);  /* the gallery: the ten covers, one per press of the right button */
void grabarMusica(void);     /* the recorder: records one clip on the right button */

#ifdef __cplusplus
}
#endif

#endif /* PROYECTO_H */
