// A frame of 16-bit stereo sound: what the IIS interface, the codec, the microphone
// and the WAV writers hand each other, one frame per period of the frame clock.
#pragma once
#include <cstdint>

namespace sim {

struct StereoFrame {
  std::int16_t left = 0, right = 0;
  bool operator==(const StereoFrame&) const = default;
};

}  // namespace sim
