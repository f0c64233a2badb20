// The L3 bus as a register trace shows it: the firmware's writes to PDATB (L3MODE on
// bit 4, L3CLOCK on bit 5) and PDATA (L3DATA on bit 9) read back into bytes, a bit on
// each rising clock edge, least significant first. Independent of the simulator's
// own L3 decoder, so that a firmware test does not lean on the model it checks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/bus.h"

namespace test {

struct L3Byte {
  int mode;  // 0 address (L3MODE low), 1 data
  std::uint8_t byte;
  bool operator==(const L3Byte&) const = default;
};

struct L3Bits {
  std::vector<int> data;  // L3DATA at each rising edge of L3CLOCK
  std::vector<int> mode;  // L3MODE there
};

inline L3Bits l3_bits(const std::vector<sim::TraceRecord>& trace, std::uint32_t pdata, std::uint32_t pdatb) {
  L3Bits bits;
  for (const auto& r : trace) {
    if (!r.write) continue;
    if (std::string(r.name) == "PDATA") pdata = r.value;
    if (std::string(r.name) != "PDATB") continue;
    const bool rising = !(pdatb & 0x20) && (r.value & 0x20);
    pdatb = r.value;
    if (!rising) continue;
    bits.data.push_back((pdata >> 9) & 1);
    bits.mode.push_back((pdatb >> 4) & 1);
  }
  return bits;
}

// Bytes of eight bits each, with the mode of their last bit.
inline std::vector<L3Byte> l3_bytes(const L3Bits& bits) {
  std::vector<L3Byte> out;
  for (std::size_t i = 0; i + 8 <= bits.data.size(); i += 8) {
    std::uint8_t b = 0;
    for (int k = 0; k < 8; ++k) b = static_cast<std::uint8_t>(b | bits.data[i + k] << k);
    out.push_back({bits.mode[i + 7], b});
  }
  return out;
}

}  // namespace test
