/*
 * LCD controller and frame buffer.
 *
 * The buffer has a section of its own, .lcdbuffer, which the link description
 * places between the initialised and the zero-initialised data and keeps within
 * one 4 MiB window, as the controller takes the address bits above bit 21 once
 * for both ends of the buffer.
 */
#include "lcd.h"

extern "C" {

__attribute__((section(".lcdbuffer"), aligned(4)))
uint32 lcd_buffer[LCD_BUFFER_SIZE/4];

}
