// Reading any sound file as stereo at a chosen rate: libsndfile reads it (any rate, any
// number of channels), libsamplerate converts its rate; a mono file goes to both
// channels, of more channels the first two are taken.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace audiofile {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The file's frames at `rate`, left and right interleaved, in [-1, 1]. Throws Error
// naming the file and what is wrong.
std::vector<float> read_stereo(const std::string& path, double rate);

// Stereo frames (interleaved, [-1, 1]) from `from` Hz to `to` Hz.
std::vector<float> resample(const std::vector<float>& stereo, double from, double to);

}  // namespace audiofile
