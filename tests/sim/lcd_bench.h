// An LCD controller and the board's panel on a test bench: the clock generator for the
// LCD clock gate, port D for the panel's signals, SDRAM for the frame memory, and the
// registers set as the firmware's lcd_init sets them for a frame buffer at kFrame.
#pragma once
#include <cstring>

#include "sim/board/lcd_panel.h"
#include "sim/chip/clock_power.h"
#include "sim/chip/gpio.h"
#include "sim/board/netlist.h"
#include "sim/chip/lcd_controller.h"
#include "sim/core/memory.h"
#include "tests/sim/device_fixture.h"

namespace test {

class LcdBench : public DeviceTest {
 public:  // the cases of a table reach the bench through a reference
  static constexpr std::uint32_t LCDCON1 = 0x00, LCDCON2 = 0x04, LCDSADDR1 = 0x08, LCDSADDR2 = 0x0c, LCDSADDR3 = 0x10,
                                 REDLUT = 0x14, GREENLUT = 0x18, BLUELUT = 0x1c;
  static constexpr std::uint32_t CLKCON = 0x04, PCOND = 0x1c;
  static constexpr std::uint32_t kFrame = 0x0c102f84;  // where the image puts lcd_buffer
  static constexpr sim::Cycles kFrameCycles{501120};   // 240 lines of 80 VCLKs of 26 MCLKs, and 8

  LcdBench() {
    sim::connect_s3cev40({.clock_power = &clocks, .gpio = &gpio, .lcd_controller = &lcd, .lcd_panel = &panel});
    clocks.reset();
    gpio.reset();
    lcd.reset();
    panel.on_change([this] { ++changes_seen; });
    clocks.write(CLKCON, 0x4c0, 4);
    gpio.write(PCOND, 0xaaaa, 4);
    configure(kFrame);
  }

  // The registers as lcd_init leaves them for a frame buffer at `a`, output off.
  void configure(std::uint32_t a) {
    lcd.write(LCDCON2, 0x13cef, 4);
    lcd.write(LCDSADDR1, 0x10000000 | (a >> 22) << 21 | (a & 0x3fffff) >> 1, 4);
    lcd.write(LCDSADDR2, ((a + 38400) & 0x3fffff) >> 1, 4);
    lcd.write(LCDSADDR3, 0x50, 4);
    lcd.write(LCDCON1, 0xd020, 4);
  }
  void on() { lcd.write(LCDCON1, lcd.read(LCDCON1, 4) | 1, 4); }
  void off() { lcd.write(LCDCON1, lcd.read(LCDCON1, 4) & ~1u, 4); }

  // Pixel (x, y) of a 320-wide frame buffer at `a`, by the driver's layout.
  void put(std::uint32_t a, int x, int y, std::uint8_t level, int width = 320) {
    std::uint8_t* word = memory.host(a + 4 * static_cast<std::uint32_t>(x / 8 + y * width / 8), 4);
    std::uint32_t w;
    std::memcpy(&w, word, 4);
    const int shift = (7 - x % 8) * 4;
    w = (w & ~(0xfu << shift)) | std::uint32_t{level} << shift;
    std::memcpy(word, &w, 4);
  }
  void fill_words(std::uint32_t a, std::uint32_t word, std::size_t n = 9600) {
    for (std::size_t i = 0; i < n; ++i) std::memcpy(memory.host(a + 4 * static_cast<std::uint32_t>(i), 4), &word, 4);
  }

  sim::ClockPower clocks{sched, diag};
  sim::Gpio gpio{diag};
  sim::Memory memory;
  sim::LcdController lcd{sched, memory, diag};
  sim::LcdPanel panel{sched, diag};
  int changes_seen = 0;
};

}  // namespace test
