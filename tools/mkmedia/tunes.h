// The ten default tracks: short original tunes synthesised here, one for each item
// of the catalogue, as 16-bit interleaved stereo at the device's rate (kTrackRate).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkmedia {

inline constexpr int kTuneCount = 10;

// Tune `index` (0..9), exactly `frames` stereo frames long (left, right, left, ...),
// faded in and out so that it starts and ends in silence.
std::vector<std::int16_t> synthesize_tune(int index, std::size_t frames);

}  // namespace mkmedia
