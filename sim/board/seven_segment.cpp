#include "sim/board/seven_segment.h"

namespace sim {

namespace {
constexpr Register kRegisters[] = {
    {"SEGS", 0x00, 0xff, Access::WriteOnly, 0xff, 4, Reads::Steady},
};
// The latch byte of each hexadecimal digit, point dark.
constexpr std::uint8_t kDigits[16] = {0x12, 0x9f, 0x31, 0x15, 0x9c, 0x54, 0x50, 0x1f,
                                      0x10, 0x1c, 0x18, 0xd0, 0x72, 0x91, 0x70, 0x78};
constexpr const char* kDigitNames = "0123456789AbCdEF";
}  // namespace

std::string seven_segment_shows(std::uint8_t latch) {
  const std::uint8_t lit = static_cast<std::uint8_t>(~latch);
  if (!lit) return "";
  const std::string point = lit & seg::P ? "." : "";
  for (int d = 0; d < 16; ++d)
    if ((latch | seg::P) == kDigits[d]) return std::string(1, kDigitNames[d]) + point;
  static constexpr struct { std::uint8_t bit; const char* name; } kSegments[] = {
      {seg::A, "A"}, {seg::B, "B"}, {seg::C, "C"}, {seg::D, "D"},
      {seg::E, "E"}, {seg::F, "F"}, {seg::G, "G"}, {seg::P, "P"}};
  std::string out = "segments";
  for (const auto& sg : kSegments)
    if (lit & sg.bit) out += std::string(" ") + sg.name;
  return out;
}

SevenSegment::SevenSegment(const Wire& chip_select, Diagnostics& diag)
    : DeviceWithState("seven_segment", kBase, 4, kRegisters, diag), chip_select_(chip_select) {}

void SevenSegment::on_write(int, std::uint32_t before) {
  if (chip_select_.level()) return;
  s.reg[0] = before;
  diag().report("segs:no-cs", "SEGS written while PB6 is not nGCS1: bank 1 is not selected and the latch keeps " +
                                  hex32(before));
}

}  // namespace sim
