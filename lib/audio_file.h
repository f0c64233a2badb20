// Reading any sound file as stereo, and changing its rate: libsndfile reads it (any
// rate, any number of channels; a mono file goes to both channels, of more channels
// the first two are taken), libsamplerate converts the rate.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace audiofile {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Sound {
  std::vector<float> stereo;  // left and right interleaved, in [-1, 1]
  int rate;                   // frames a second
};

// The file's frames at its own rate. Throws Error naming the file and what is wrong,
// a sound of more than kMaxFrames frames included.
Sound read_sound(const std::string& path);
// The same from the file's bytes; `source` names them in errors.
Sound decode_sound(const std::vector<unsigned char>& bytes, const std::string& source);

// Minutes of sound for a device whose tracks last seconds: 2^25 frames, 11 minutes at
// 48 kHz. A file that holds more is refused rather than read into gigabytes.
inline constexpr long kMaxFrames = 1L << 25;

// Stereo frames from `from` to `to` frames a second (rates that round to the same whole
// number are taken as equal). Throws Error if the converter fails.
std::vector<float> resample(const std::vector<float>& stereo, double from, double to);

inline std::vector<float> read_stereo(const std::string& path, double rate) {
  const Sound s = read_sound(path);
  return resample(s.stereo, s.rate, rate);
}

}  // namespace audiofile
