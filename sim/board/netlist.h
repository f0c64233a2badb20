// The S3CEV40's schematic: which output of which part each input hears. The board
// builds every part and connects them all; a test builds the parts it needs, names
// them, and gets the same connections among those (a line with a part missing at
// either end stays open).
#pragma once
#include "sim/board/audio_monitor.h"
#include "sim/board/codec.h"
#include "sim/board/keypad.h"
#include "sim/board/lcd_panel.h"
#include "sim/board/leds.h"
#include "sim/board/push_buttons.h"
#include "sim/board/seven_segment.h"
#include "sim/chip/bdma.h"
#include "sim/chip/clock_power.h"
#include "sim/chip/gpio.h"
#include "sim/chip/iis.h"
#include "sim/chip/interrupts.h"
#include "sim/chip/lcd_controller.h"
#include "sim/chip/pwm_timers.h"
#include "sim/chip/uart.h"
#include "sim/chip/watchdog.h"
#include "sim/core/bus.h"
#include "sim/machine/cpu_bus.h"

namespace sim {

struct S3cev40Parts {
  Cpu* cpu = nullptr;
  Bus* bus = nullptr;  // the chip's registers as BDMA0 reaches them
  Interrupts* interrupts = nullptr;
  ClockPower* clock_power = nullptr;
  Gpio* gpio = nullptr;
  Uart0* uart0 = nullptr;
  Watchdog* watchdog = nullptr;
  PwmTimers* pwm_timers = nullptr;
  LcdController* lcd = nullptr;
  Iis* iis = nullptr;
  Bdma* bdma = nullptr;
  SevenSegment* seven_segment = nullptr;
  Keypad* keypad = nullptr;
  PushButtons* push_buttons = nullptr;
  Leds* leds = nullptr;
  LcdPanel* lcd_panel = nullptr;
  Codec* codec = nullptr;
  AudioMonitor* audio_monitor = nullptr;
};

void connect_s3cev40(const S3cev40Parts& parts);

}  // namespace sim
