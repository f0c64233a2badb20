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

// What to do with a sound that ends before its file's header says it does: refuse it,
// or take it as far as it goes.
enum class Truncated { Refuse, Take };

struct Sound {
  std::vector<float> stereo;  // left and right interleaved, in [-1, 1]
  int rate;                   // frames a second
  // A sound taken though it ends early: how far it goes, as a sentence ("the sound ends
  // after 1.2 s of the 30.0 s its header gives (truncated?)"); empty for a whole one.
  std::string truncated;
};

// The file's frames at its own rate. Throws Error naming the file and what is wrong: not
// a sound, damaged, more than kMaxFrames frames, or cut short (in its header, always; in
// its sound, unless `truncated` is Take and some of it could be read). A file is cut
// short when its sound ends before its header says: a WAV's data chunk, the length a
// FLAC's stream information or an MP3's Xing or Info tag gives, an Ogg stream without its
// last page.
Sound read_sound(const std::string& path, Truncated truncated = Truncated::Refuse);
// The same from the file's bytes; `source` names them in errors.
Sound decode_sound(const std::vector<unsigned char>& bytes, const std::string& source,
                   Truncated truncated = Truncated::Refuse);

// Minutes of sound for a device whose tracks last seconds: 2^25 frames, 11 minutes at
// 48 kHz. A file that holds more is refused rather than read into gigabytes.
inline constexpr long kMaxFrames = 1L << 25;

// Stereo frames from `from` to `to` frames a second (rates that round to the same whole
// number are taken as equal). Throws Error if the converter fails.
std::vector<float> resample(const std::vector<float>& stereo, double from, double to);

}  // namespace audiofile
