// Basic quantities of the simulated board.
#pragma once
#include <cstdint>

namespace sim {

// Emulated time is counted in processor clock cycles (MCLK).
using Cycles = std::uint64_t;
inline constexpr Cycles kNever = ~Cycles{0};

// Emulated instants are kept exact in picoseconds, whatever the frequency.
inline constexpr std::uint64_t kPicosPerSecond = 1'000'000'000'000ULL;
inline constexpr double kPicosPerSecondAsDouble = static_cast<double>(kPicosPerSecond);
constexpr double to_seconds(std::uint64_t picos) { return static_cast<double>(picos) / kPicosPerSecondAsDouble; }

}  // namespace sim
