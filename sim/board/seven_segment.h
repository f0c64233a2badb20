// The board's seven-segment digit: an 8-bit output latch SEGS at 0x02140000, in
// external bank 1. Wires in: the data bus and the bank's chip select nGCS1, which is
// pin PB6 in its bus function; a write while PB6 is anything else never reaches the
// latch (it is reported and ignored). Wires out: the eight segments, one latch bit
// each, lit while the bit is 0. The latch powers up dark (0xff). It cannot be read:
// a read of SEGS is reported and gives 0.
#pragma once
#include <string>

#include "sim/core/device.h"
#include "sim/core/wire.h"

namespace sim {

namespace seg {
inline constexpr std::uint8_t A = 0x80, B = 0x40, C = 0x20, P = 0x10, D = 0x08, E = 0x04, G = 0x02, F = 0x01;
}

// What the digit shows for a latch value: "" when dark; "0".."9", "A", "b", "C", "d",
// "E", "F" for the hexadecimal digits, with a trailing "." when the point is lit; for
// any other pattern the lit segments, as "segments A B G".
std::string seven_segment_shows(std::uint8_t latch);

struct SevenSegmentState {
  std::uint32_t reg[1];
};

class SevenSegment : public DeviceWithState<SevenSegmentState> {
 public:
  static constexpr std::uint32_t kBase = 0x02140000;
  explicit SevenSegment(Diagnostics& diag);
  // High while the latch's chip select (PB6 as nGCS1) reaches it.
  Input& chip_select() { return chip_select_; }

  std::uint8_t latch() const { return static_cast<std::uint8_t>(s.reg[0]); }
  // Each byte the latch takes.
  Stream<std::uint8_t>& latched() { return latched_; }

 protected:
  void on_write(int index, std::uint32_t before) override;

 private:
  Input chip_select_;
  Stream<std::uint8_t> latched_;
};

}  // namespace sim
