/*
 * Reads from port B whether a pin is an output driven low, which lights its LED.
 */
#include "sim/board/leds.h"

#include "sim/chip/gpio.h"

namespace sim {

bool Leds::lit(int pin) const { return gpio_.is_output(Port::B, pin) && !gpio_.level(Port::B, pin); }

}  // namespace sim
