// Basic quantities of the simulated board.
#pragma once
#include <cstdint>

namespace sim {

// Emulated time is counted in processor clock cycles (MCLK).
using Cycles = std::uint64_t;
inline constexpr Cycles kNever = ~Cycles{0};

}  // namespace sim
