/*
 * Decodes the latch byte into the text a viewer would read off the digit, and decides whether a
 * write reaches the latch. By the time on_write() runs the register already holds the new byte: it
 * is either sent on to listeners or replaced by the old one.
 */
#include "sim/board/seven_segment.h"

namespace sim {

namespace {
// One bit per segment, lit while 0 (seg::A .. seg::F); the latch powers up dark.
SIM_FIELDS(kSegs,
    (F, 0, 1, 1), (G, 1, 1, 1), (E, 2, 1, 1), (D, 3, 1, 1),
    (P, 4, 1, 1), (C, 5, 1, 1), (B, 6, 1, 1), (A, 7, 1, 1));
SIM_REGISTERS(kSevenSegmentRegisters, (SEGS, 0x00, kSegs, Access::WriteOnly, Reads::Steady));
// The latch byte of each hexadecimal digit, point dark.
constexpr std::uint8_t kDigits[16] = {0x12, 0x9f, 0x31, 0x15, 0x9c, 0x54, 0x50, 0x1f,
                                      0x10, 0x1c, 0x18, 0xd0, 0x72, 0x91, 0x70, 0x78};
constexpr const char* kDigitNames = "0123456789AbCdEF";
// The bit positions are given twice, in the fields above and in the header; this keeps them equal.
static_assert(SEGS.A.mask() == seg::A && SEGS.B.mask() == seg::B && SEGS.C.mask() == seg::C &&
              SEGS.D.mask() == seg::D && SEGS.E.mask() == seg::E && SEGS.F.mask() == seg::F &&
              SEGS.G.mask() == seg::G && SEGS.P.mask() == seg::P);
}  // namespace

std::string seven_segment_shows(std::uint8_t latch) {
  const std::uint8_t lit = static_cast<std::uint8_t>(~latch);
  if (!lit) return "";
  const std::string point = lit & seg::P ? "." : "";
  // Setting P ignores the point in the match: 0x02 becomes 0x12 and gives "0.". The point alone,
  // 0xef, becomes 0xff, matches no digit and gives "segments P".
  for (int d = 0; d < 16; ++d)
    if ((latch | seg::P) == kDigits[d]) return std::string(1, kDigitNames[d]) + point;
  static constexpr struct {
    std::uint8_t bit;
    const char* name;
  } kSegments[] = {{seg::A, "A"}, {seg::B, "B"}, {seg::C, "C"}, {seg::D, "D"},
                   {seg::E, "E"}, {seg::F, "F"}, {seg::G, "G"}, {seg::P, "P"}};
  std::string out = "segments";
  for (const auto& sg : kSegments)
    if (lit & sg.bit) out += std::string(" ") + sg.name;
  return out;
}

SevenSegment::SevenSegment(Diagnostics& diag)
    : DeviceWithState("seven_segment", kBase, 4, kSevenSegmentRegisters, diag) {}

void SevenSegment::on_write(int, std::uint32_t before) {
  if (chip_select_.level()) return latched_.send(latch());
  s.reg[SEGS] = before;
  diag().report("segs:no-cs",
                "SEGS written while PB6 is not nGCS1: bank 1 is not selected and the latch keeps " + hex32(before));
}

}  // namespace sim
