/*
 * The media device: start-up, the main menu and its loop, the keypad command
 * handler, and the player, gallery and recorder screens.
 *
 * The ROM monitor enters main in supervisor mode on its own stack; main never
 * returns. All drawing is BLACK on the white of a cleared screen.
 */
#include "common_types.h"
#include "s3c44b0x.h"
#include "s3cev40.h"
#include "system.h"
#include "uart.h"
#include "timers.h"
#include "keypad.h"
#include "pbs.h"
#include "lcd.h"
#include "segs.h"
#include "iis.h"
#include "uda1341ts.h"
#include "proyecto.h"

extern "C" {

volatile uint8 flagFin;
volatile uint8 flagListar;
volatile uint8 flagPlay;
volatile uint8 flagImg;
volatile uint8 flagStop;
volatile uint8 flagGrabar;
volatile uint8 flagReproducir;
volatile uint8 primeraGrab;
volatile uint8 flagTeclado;
volatile uint8 flagMenuPrincipal;

/* The recording slot, in the SDRAM below the image (see the link description). */
__attribute__((section(".grabacion"))) int16 grabacion[REC_SIZE / 2];

} // extern "C"

/*
 * Presses the keypad handler has finished with, counted modulo 256. The handler
 * holds the processor from the key going down until after its release, so by the
 * time the main program runs again the key-down line is high: the player waits
 * for this count to move instead of for the line, which ends its wait once for
 * every press, and only after the handler has set flagTeclado for it.
 */
static volatile uint8 pulsaciones;

/* One catalogue item of the player and the gallery. */
struct Elemento {
    uint8 *caratula;
    int16 *pista;
    uint32 tamano;
    const char *autor, *cancion, *ano, *duracion;
};

static const char AUTOR_LANTERNS[] = "Autor: The Lanterns";
static const char ANO_1963[] = "A\xf1o: 1963";
static const char ANO_1965[] = "A\xf1o: 1965";
static const char DURACION_2_38[] = "Duracion: 2:38";

static const Elemento catalogo[10] = {
    { CARATULA0, PISTA0, PISTA0_SIZE, "Autor: Oren Valquist", "Cancion: All the rain in the valley",
        "A\xf1o: 1956", "Duracion: 3:40" },
    { CARATULA1, PISTA1, PISTA1_SIZE, AUTOR_LANTERNS, "Cancion: Wait for Noon", ANO_1963, "Duracion: 2:14" },
    { CARATULA2, PISTA2, PISTA2_SIZE, "Autor: Ivo Marchetti", "Cancion: Quiet Orchard", "A\xf1o: 1962",
        "Duracion: 2:22" },
    { CARATULA3, PISTA3, PISTA3_SIZE, "Autor: Copper Wolves", "Cancion: Gravel Road", ANO_1965, "Duracion: 3:45" },
    { CARATULA4, PISTA4, PISTA4_SIZE, AUTOR_LANTERNS, "Cancion: Salt and Iron", "A\xf1o: 1970", "Duracion: 3:50" },
    { CARATULA5, PISTA5, PISTA5_SIZE, "Autor: Tidewater", "Cancion: G. Aldebaran", "A\xf1o: 1977",
        "Duracion: 6:30" },
    { CARATULA6, PISTA6, PISTA6_SIZE, "Autor: Dario Quenn", "Cancion: Marlow Street", "A\xf1o: 1982",
        "Duracion: 4:53" },
    { CARATULA7, PISTA7, PISTA7_SIZE, "Autor: Lyle Bramwell", "Cancion: Glass Harbour", ANO_1963, DURACION_2_38 },
    { CARATULA8, PISTA8, PISTA8_SIZE, "Autor: The Tins and The Tacks", "Cancion: T. Wanderin", ANO_1965,
        DURACION_2_38 },
    { CARATULA9, PISTA9, PISTA9_SIZE, "Autor: Rob T Salder", "Cancion: Keep the Lamp", "A\xf1o: 1960",
        "Duracion: 2:57" },
};

static void marco(void)
{
    lcd_draw_box(10, 10, 310, 230, BLACK, 5);
}

static void menu_principal(void)
{
    lcd_clear();
    marco();
    lcd_puts_x2(50, 16, BLACK, "Menu Principal");
    lcd_puts(20, 48, BLACK, "0.- Mostrar lista de reproduccion");
    lcd_puts(20, 64, BLACK, "4.- Grabar musica");
    lcd_puts(20, 80, BLACK, "8.- Galeria de imagenes");
    lcd_puts(20, 96, BLACK, "12.- Apagar");
}

static void lista_de_canciones(void)
{
    lcd_clear();
    marco();
    lcd_puts_x2(18, 16, BLACK, "Lista de canciones");
    lcd_puts(20, 64, BLACK, "0.- Valquist");
    lcd_puts(20, 80, BLACK, "1.- Wait for noon");
    lcd_puts(20, 96, BLACK, "2.- Quiet Orchard");
    lcd_puts(20, 112, BLACK, "3.- Gravel Road");
    lcd_puts(20, 128, BLACK, "4.- Salt and Iron");
    lcd_puts(20, 144, BLACK, "5.- G. Aldebaran");
    lcd_puts(160, 64, BLACK, "6.- Marlow Street");
    lcd_puts(160, 80, BLACK, "7.- Glass Harbour");
    lcd_puts(160, 96, BLACK, "8.- T. Wandering");
    lcd_puts(160, 112, BLACK, "9.- Keep the Lamp");
    lcd_puts(160, 128, BLACK, "10.- Grabacion");
    lcd_puts(20, 186, BLACK, "15.- salir");
}

static void pantalla_grabadora(void)
{
    lcd_clear();
    marco();
    lcd_puts_x2(100, 16, BLACK, "Grabacion");
    lcd_puts(20, 48, BLACK, "BOTON DERECHO - PLAY");
    lcd_puts(20, 128, BLACK, "BOTON IZQUIERDO - SALIR");
}

/* The cover and the four info lines of a catalogue item. */
static void ficha(const Elemento *e)
{
    lcd_putWallpaper(e->caratula, HEADER_SIZE);
    lcd_puts(20, 132, BLACK, e->autor);
    lcd_puts(20, 148, BLACK, e->cancion);
    lcd_puts(20, 164, BLACK, e->ano);
    lcd_puts(20, 180, BLACK, e->duracion);
}

/*
 * The start-up sequence leaves port G as outputs, which read back their own
 * latch: the push buttons on PG6 and PG7 would never be seen. The gallery and the
 * recorder make both lines inputs with their pull-ups before they read them. This
 * touches no interrupt setting and does not recalibrate the delays.
 */
static void botones_como_entradas(void)
{
    PCONG &= ~PCON_PINS_MASK(6, 2); /* PG6 and PG7: PCON_INPUT */
    PUPG &= ~PUP_OFF_PINS(6, 2);    /* their pull-ups on */
}

extern "C" {

void isr_keypad(void) __attribute__((interrupt("IRQ")));

void isr_keypad(void)
{
    uint16 time;
    uint8 scancode = keypad_getchartime(&time);
    const boolean menu_idle = !flagMenuPrincipal && !flagGrabar && !flagImg && !flagFin;

    if (scancode == KEYPAD_FAILURE) {
        uart0_puts("  - KEYPAD FAILURE\n");
    } else if (scancode == KEYPAD_KEY0 && flagListar == 0) {
        flagListar = 1;
    } else if (scancode <= KEYPAD_KEYE && flagListar == 1) {
        flagTeclado = (uint8)(scancode + 1);
    } else if (scancode == KEYPAD_KEYF && flagListar == 1) {
        flagMenuPrincipal = 1;
        flagTeclado = 0;
        flagListar = 0;
    } else if (menu_idle && scancode == KEYPAD_KEY4) {
        flagGrabar = 1;
    } else if (menu_idle && scancode == KEYPAD_KEY8) {
        flagImg = 1;
    } else if (menu_idle && scancode == KEYPAD_KEYC) {
        flagFin = 1;
    }
    if (scancode <= KEYPAD_KEYF)
        pulsaciones = (uint8)(pulsaciones + 1);

    I_ISPC = BIT_KEYPAD; /* after the release: requests raised by bounce go with it */
}

void reproducirMusica(void)
{
    if (iis_statuswav() == 1)
        iis_pausewav();

    /* The next press, once the keypad handler has decoded it. */
    const uint8 vistas = pulsaciones;
    while (pulsaciones == vistas) {
    }

    lcd_clear();
    const uint8 item = flagTeclado;
    if (item >= 1 && item <= 10) {
        const Elemento *e = &catalogo[item - 1];
        ficha(e);
        iis_playwav(e->pista, e->tamano, 0);
    } else if (item == 11 && primeraGrab == 1) {
        lcd_puts(20, 100, BLACK, "Autor: Personal");
        lcd_puts(20, 116, BLACK, "Cancion: Propia");
        lcd_puts(20, 132, BLACK, "A\xf1o: 2014");
        lcd_puts(20, 148, BLACK, "Duracion 0:05");
        iis_playwav(PISTA10, REC_SIZE, 0);
    }
}

void visorDeImagenes(void)
{
    botones_como_entradas();
    for (int k = 0; k < 10; ++k) {
        ficha(&catalogo[k]);
        const uint8 boton = pb_getchar();
        if (boton != PB_RIGHT)
            break;
    }
    flagMenuPrincipal = 1;
}

void grabarMusica(void)
{
    botones_como_entradas();
    const uint8 boton = pb_getchar();
    if (boton == PB_RIGHT) {
        lcd_puts(20, 64, BLACK, "REC: Grabacion...");
        segs_putchar(8);
        iis_recwav(PISTA10, REC_SIZE);
        segs_off();
        lcd_puts(20, 80, BLACK, "Grabacion completada");
        primeraGrab = 1;
    }
    flagMenuPrincipal = 1;
}

} // extern "C"

int main(void)
{
    /* First of all, so that a restart without reloading the image begins from the same state. */
    flagFin = 0;
    flagImg = 0;
    flagListar = 0;
    flagPlay = 0;
    flagStop = 0;
    flagGrabar = 0;
    flagReproducir = 0;
    primeraGrab = 0;
    flagTeclado = 0;
    flagMenuPrincipal = 0;

    sys_init();
    uart0_init();
    keypad_init();
    lcd_init();
    uda1341ts_init();
    iis_init(IIS_POLLING);
    lcd_on();
    lcd_clear();
    uda1341ts_setvol(VOL_MAX);
    lcd_putWallpaper(LOGO, HEADER_SIZE);
    sw_delay_s(3);
    menu_principal();
    keypad_open(isr_keypad);

    while (flagFin == 0) {
        if (flagListar == 1) {
            lista_de_canciones();
            reproducirMusica();
        } else if (flagGrabar == 1) {
            pantalla_grabadora();
            grabarMusica();
            flagGrabar = 0;
        } else if (flagMenuPrincipal == 1) {
            menu_principal();
            flagMenuPrincipal = 0;
        } else if (flagImg == 1) {
            lcd_clear();
            visorDeImagenes();
            flagImg = 0;
        }
    }

    lcd_clear();
    lcd_puts_x2(20, 100, BLACK, "Apagando...");
    sw_delay_s(4);
    lcd_clear();
    lcd_off();
    while (1) {
    }
}
