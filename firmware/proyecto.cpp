/*
 * The application's entry point. The ROM monitor enters main in supervisor
 * mode on its own stack; main never returns.
 */
#include "common_types.h"
#include "system.h"
#include "uart.h"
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

}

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

    while (1) {
    }
}
