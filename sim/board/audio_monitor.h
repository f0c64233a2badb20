// The board's ear on its sound: it watches every slot the IIS transmitter clocks and
// tells a glitch a listener hears from a pause between two transfers. The interface
// itself only sends 0 in a slot its transmit FIFO had no value for; what that means is
// decided here.
//
// An underrun is a starved slot while a transfer runs: the FIFO ran dry while BDMA
// feeds it (the transmit DMA request enabled), or while the program feeding it by
// polling is held by an interrupt handler (the processor in IRQ or FIQ mode when it ran
// dry: a key held down), or the next value came late but within kLateValueSeconds. Any
// other run of starved slots lies between two transfers (the gap between two tracks,
// the time before the first one) and counts as idle slots. Its counters are in the
// board's snapshots and go back to zero with the board's reset.
#pragma once
#include <functional>
#include <optional>

#include "sim/chip/iis.h"
#include "sim/core/clock.h"
#include "sim/core/stateful.h"

namespace sim {

struct AudioStatus {
  std::uint64_t underruns = 0;           // slots starved in a transfer
  std::optional<double> first_underrun;  // the emulated second the first of them went out
  std::uint64_t idle_slots = 0;          // slots starved between transfers
};

struct AudioMonitorState {
  bool started;           // a value went out since power-on
  Cycles last;            // when
  std::uint32_t starved;  // starved slots since then
  bool gap_in_transfer;   // the FIFO ran dry while a transfer ran
  Picos gap;              // the first starved slot of the run
  std::uint64_t underruns, idle_slots;
  Picos first_underrun;  // valid while underruns > 0
};

class AudioMonitor : public PartWithState<AudioMonitorState> {
 public:
  // A value that comes this long after the one before it was late, not the start of another transfer.
  static constexpr double kLateValueSeconds = 0.05;

  explicit AudioMonitor(const Clock& clock) : clock_(clock) {}
  // True while the processor runs an interrupt handler (IRQ or FIQ mode), holding the program.
  void set_program_held(std::function<bool()> f) { program_held_ = std::move(f); }
  // Each slot the transmitter clocks (Iis::slots()).
  void slot(const IisSlot& slot);

  AudioStatus status() const;

 private:
  const Clock& clock_;
  std::function<bool()> program_held_;
};

}  // namespace sim
