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

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}
#endif

#endif /* PROYECTO_H */
