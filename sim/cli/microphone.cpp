/*
 * Loads a sound file whole and serves it as 16-bit stereo frames at whatever rate the caller asks
 * for. The constructor keeps the sound as float stereo at the file's own rate; at() converts it
 * when the requested rate changes and then reads from the converted frames. Each conversion starts
 * again from the float original, so changes of rate do not add up losses.
 */
#include "sim/cli/microphone.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace sim::cli {

namespace {
// Full scale is 32768, so 0.5 gives 16384 and -1.0 gives -32768; 1.0 would give 32768, one too
// many for 16 bits, and is clamped to 32767.
std::int16_t to_sample(float v) {
  return static_cast<std::int16_t>(std::clamp<long>(std::lrint(v * 32768.0f), -32768, 32767));
}
}  // namespace

MicrophoneFile::MicrophoneFile(const std::string& path) : path_(path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    const int err = errno;  // libsndfile's text for a system error is its own; the system's reads better
    throw std::runtime_error(path + ": " +
                             (sf_error(nullptr) == SF_ERR_SYSTEM ? std::strerror(err) : sf_strerror(nullptr)));
  }
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(f);
    throw std::runtime_error(path + ": no sound in it");
  }
  std::vector<float> all(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  file_rate_ = info.samplerate;
  const std::size_t channels = static_cast<std::size_t>(info.channels);
  // Sized by the frames actually read, which can be fewer than the header announces. Mono is
  // copied to both sides; of more than two channels the first two are kept.
  stereo_.resize(static_cast<std::size_t>(got) * 2);
  for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
    stereo_[2 * i] = all[i * channels];
    stereo_[2 * i + 1] = all[i * channels + (channels > 1 ? 1 : 0)];
  }
}

void MicrophoneFile::convert(double rate) {
  rate_ = rate;
  frames_.clear();
  std::vector<float> out;
  const long in_frames = static_cast<long>(stereo_.size() / 2);
  if (std::lround(rate) == file_rate_) {
    out = stereo_;
  } else if (in_frames) {
    const double ratio = rate / file_rate_;
    // Room for the expected length plus 16 spare frames: 44100 frames going from 44100 to 8000 Hz
    // get 8016 frames, or 16032 floats. The surplus is cut off below, once the converter reports
    // how many it made.
    out.resize(static_cast<std::size_t>(std::ceil(in_frames * ratio) + 16) * 2);
    SRC_DATA d{};
    d.data_in = stereo_.data();
    d.input_frames = in_frames;
    d.data_out = out.data();
    d.output_frames = static_cast<long>(out.size() / 2);
    d.src_ratio = ratio;
    d.end_of_input = 1;
    if (const int err = src_simple(&d, SRC_SINC_MEDIUM_QUALITY, 2))
      throw std::runtime_error(path_ + ": " + src_strerror(err));
    out.resize(static_cast<std::size_t>(d.output_frames_gen) * 2);
  }
  frames_.reserve(out.size() / 2);
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) frames_.push_back({to_sample(out[i]), to_sample(out[i + 1])});
}

StereoFrame MicrophoneFile::at(std::uint64_t frame, double rate) {
  // The frame number counts at the given rate, and a new rate converts the whole recording again.
  // Past the end the result is a default StereoFrame, without looping.
  if (rate != rate_) convert(rate);
  return frame < frames_.size() ? frames_[frame] : StereoFrame{};
}

}  // namespace sim::cli
