/*
 * Serves a sound file as 16-bit stereo frames at whatever rate is asked. The file is read once, at
 * construction; the converted frames are kept and rebuilt from the original floats when the rate
 * changes.
 */
#include "sim/frontend/microphone.h"

#include "lib/audio_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace sim::frontend {

namespace {
std::int16_t to_sample(float v) {
  // Clamped after rounding, since full scale does not fit: 1.0 gives 32768 and becomes 32767,
  // while -1.0 gives -32768 exactly.
  return static_cast<std::int16_t>(std::clamp<long>(std::lrint(v * 32768.0f), -32768, 32767));
}
}  // namespace

MicrophoneFile::MicrophoneFile(const std::string& path) : path_(path) {
  try {
    audiofile::Sound sound = audiofile::read_sound(path);
    stereo_ = std::move(sound.stereo);
    file_rate_ = sound.rate;
  } catch (const audiofile::Error& e) {
    throw std::runtime_error(e.what());
  }
}

void MicrophoneFile::convert(double rate) {
  rate_ = rate;
  std::vector<float> out;
  try {
    out = audiofile::resample(stereo_, file_rate_, rate);
  } catch (const audiofile::Error& e) {
    throw std::runtime_error(path_ + ": " + e.what());
  }
  frames_.clear();
  frames_.reserve(out.size() / 2);
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) frames_.push_back({to_sample(out[i]), to_sample(out[i + 1])});
}

StereoFrame MicrophoneFile::at(std::uint64_t frame, double rate) {
  // rate_ starts at 0, so the first call at a real rate converts.
  if (rate != rate_) convert(rate);
  return frame < frames_.size() ? frames_[frame] : StereoFrame{};
}

std::uint64_t MicrophoneFile::frames(double rate) {
  if (rate != rate_) convert(rate);
  return frames_.size();
}

}  // namespace sim::frontend
