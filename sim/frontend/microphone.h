// --mic: a WAV file as the codec's microphone. Any rate and any number of channels:
// read with libsndfile and converted with libsamplerate to the frame rate the codec
// asks at (again if that changes); a mono file goes to both channels, of more
// channels the first two are taken. Frame n is what the ADC converts at its n-th
// frame; past the file's end the microphone is silent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/audio.h"

namespace sim::frontend {

class MicrophoneFile {
 public:
  explicit MicrophoneFile(const std::string& path);  // throws std::runtime_error naming the file
  StereoFrame at(std::uint64_t frame, double rate);
  // How many frames the file gives at `rate`.
  std::uint64_t frames(double rate);

 private:
  void convert(double rate);
  std::string path_;
  int file_rate_ = 0;
  std::vector<float> stereo_;  // the file's frames, left and right interleaved
  double rate_ = 0;            // the rate frames_ is at
  std::vector<StereoFrame> frames_;
};

}  // namespace sim::frontend
