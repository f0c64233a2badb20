// The S3CEV40's parts themselves (sim/board/part_list.h names them), for the code that
// builds the board and for its users that reach a device: every device's header.
#pragma once
#include <type_traits>

#include "sim/board/audio_monitor.h"
#include "sim/board/codec.h"
#include "sim/board/keypad.h"
#include "sim/board/lcd_panel.h"
#include "sim/board/leds.h"
#include "sim/board/netlist.h"
#include "sim/board/part_list.h"
#include "sim/board/push_buttons.h"
#include "sim/board/seven_segment.h"
#include "sim/chip/bdma.h"
#include "sim/chip/clock_power.h"
#include "sim/chip/gpio.h"
#include "sim/chip/iis.h"
#include "sim/chip/interrupts.h"
#include "sim/chip/lcd_controller.h"
#include "sim/chip/memory_controller.h"
#include "sim/chip/pwm_timers.h"
#include "sim/chip/system_registers.h"
#include "sim/chip/uart.h"
#include "sim/chip/watchdog.h"
#include "sim/core/clock.h"
#include "sim/core/memory.h"
#include "sim/core/scheduler.h"

namespace sim {

// Every part, each built alone from the engine's services, in the list's order.
class S3cev40Devices {
  // What the parts are built from, named as the list names them.
  Scheduler& sched;
  Diagnostics& diag;
  Memory& memory;
  const Clock& clock;

 public:
  S3cev40Devices(Scheduler& sched, Diagnostics& diag, Memory& memory, const Clock& clock)
      : sched(sched), diag(diag), memory(memory), clock(clock) {}
  S3cev40Devices(const S3cev40Devices&) = delete;
  S3cev40Devices& operator=(const S3cev40Devices&) = delete;

#define SIM_PART_ARGUMENTS(...) __VA_ARGS__
#define SIM_PART_MEMBER(Type, name, arguments, where) Type name{SIM_PART_ARGUMENTS arguments};
  SIM_S3CEV40_PARTS(SIM_PART_MEMBER)
#undef SIM_PART_MEMBER
#undef SIM_PART_ARGUMENTS

  // f(part, on_bus) for every part, in the list's order.
  template <class F>
  void for_each(F&& f) {
    constexpr bool OnBus = true, OffBus = false;
#define SIM_PART_VISIT(Type, name, arguments, where) f(name, where);
    SIM_S3CEV40_PARTS(SIM_PART_VISIT)
#undef SIM_PART_VISIT
  }

  // All of them, for the netlist.
  S3cev40Parts parts() {
    S3cev40Parts p{};
#define SIM_PART_POINTER(Type, name, arguments, where) p.name = &name;
    SIM_S3CEV40_PARTS(SIM_PART_POINTER)
#undef SIM_PART_POINTER
    return p;
  }
};

}  // namespace sim
