/*
 * Where the media content lies in SDRAM and how large each track is: the one
 * table of these addresses, as plain numbers, shared by the firmware (proyecto.h
 * types them) and by the host tool that makes and places the content.
 */
#ifndef CATALOGO_H
#define CATALOGO_H

#define CARATULA0_DIR 0x0c210000
#define CARATULA1_DIR 0x0c220000
#define CARATULA2_DIR 0x0c230000
#define CARATULA3_DIR 0x0c240000
#define CARATULA4_DIR 0x0c250000
#define CARATULA5_DIR 0x0c260000
#define CARATULA6_DIR 0x0c270000
#define CARATULA7_DIR 0x0c280000
#define CARATULA8_DIR 0x0c290000
#define CARATULA9_DIR 0x0c300000 /* not 0x0c2a0000: the step of 0x10000 stops here */
#define LOGO_DIR      0x0c360000

#define PISTA0_DIR 0x0c400000
#define PISTA1_DIR 0x0c450000
#define PISTA2_DIR 0x0c4a0000
#define PISTA3_DIR 0x0c510000
#define PISTA4_DIR 0x0c570000
#define PISTA5_DIR 0x0c5e0000
#define PISTA6_DIR 0x0c640000
#define PISTA7_DIR 0x0c6c0000
#define PISTA8_DIR 0x0c700000
#define PISTA9_DIR 0x0c750000

/* Each track is a whole number of 64000-byte seconds plus a 78- or 98-byte header. */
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

/* A picture: a 118-byte header and 320 × 240 pixels of 4 bits. */
#define PICTURE_SIZE (118 + 320 * 240 / 2)

#endif /* CATALOGO_H */
