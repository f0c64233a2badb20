// The S3CEV40's parts, each named once: its type, its name, what it is built from (the
// board's engine services: `sched`, `diag`, `memory`, `clock`) and whether its registers
// sit on the processor's bus (its base address is its own). Everything else follows from
// this list: the parts' construction and their reset and snapshot order (the list's
// order; a part with no state to save, the LEDs, is skipped), the bus map, the netlist's
// parts (S3cev40Parts) and the board's accessors. Adding a part: a line here, its own
// files, its connections in the netlist (sim/board/netlist.cpp) and its tests.
//
// PART(Type, name, (constructor arguments), OnBus or OffBus)
#pragma once

#define SIM_S3CEV40_PARTS(PART)                                            \
  PART(Interrupts, interrupts, (diag), OnBus)                              \
  PART(ClockPower, clock_power, (sched, diag), OnBus)                      \
  PART(Gpio, gpio, (diag), OnBus)                                          \
  PART(Uart0, uart0, (sched, diag), OnBus)                                 \
  PART(Watchdog, watchdog, (sched, diag), OnBus)                           \
  PART(PwmTimers, pwm_timers, (sched, diag), OnBus)                        \
  PART(PlainRegisters, system_config, (make_system_config(diag)), OnBus)   \
  PART(PlainRegisters, bus_priority, (make_bus_priority(diag)), OnBus)     \
  PART(MemoryController, memory_controller, (kBank0Bits, diag), OnBus)     \
  PART(SevenSegment, seven_segment, (diag), OnBus)                         \
  PART(Keypad, keypad, (sched, diag), OnBus)                               \
  PART(LcdController, lcd_controller, (sched, memory, diag), OnBus)        \
  PART(Iis, iis, (sched, diag), OnBus)                                     \
  PART(Bdma, bdma, (memory, diag), OnBus)                                  \
  PART(PushButtons, push_buttons, (sched), OffBus)                         \
  PART(LcdPanel, lcd_panel, (sched, diag), OffBus)                         \
  PART(Codec, codec, (diag), OffBus) /* on the L3 bus and the IIS lines */ \
  PART(AudioMonitor, audio_monitor, (clock), OffBus)                       \
  PART(Leds, leds, (), OffBus)

namespace sim {

inline constexpr unsigned kBank0Bits = 16;  // the OM pins: the 16-bit flash on bank 0

// Each part's type, declared.
#define SIM_DECLARE_PART(Type, name, arguments, where) class Type;
SIM_S3CEV40_PARTS(SIM_DECLARE_PART)
#undef SIM_DECLARE_PART

}  // namespace sim
