#include "lib/audio_file.h"

#include <samplerate.h>
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace audiofile {

std::vector<float> resample(const std::vector<float>& stereo, double from, double to) {
  const long frames = static_cast<long>(stereo.size() / 2);
  if (std::lround(from) == std::lround(to) || frames == 0) return stereo;
  const double ratio = to / from;
  std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio) + 16) * 2);
  SRC_DATA d{};
  d.data_in = stereo.data();
  d.input_frames = frames;
  d.data_out = out.data();
  d.output_frames = static_cast<long>(out.size() / 2);
  d.src_ratio = ratio;
  d.end_of_input = 1;
  if (const int err = src_simple(&d, SRC_SINC_MEDIUM_QUALITY, 2))
    throw Error(std::string("resampling failed: ") + src_strerror(err));
  out.resize(static_cast<std::size_t>(d.output_frames_gen) * 2);
  return out;
}

Sound read_sound(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    const int err = errno;  // libsndfile's text for a system error is its own; the system's reads better
    throw Error(path + ": " + (sf_error(nullptr) == SF_ERR_SYSTEM ? std::strerror(err) : sf_strerror(nullptr)));
  }
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(f);
    throw Error(path + ": no sound in it");
  }
  std::vector<float> all(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  const std::size_t channels = static_cast<std::size_t>(info.channels);
  Sound s{std::vector<float>(static_cast<std::size_t>(got) * 2), info.samplerate};
  for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
    s.stereo[2 * i] = all[i * channels];
    s.stereo[2 * i + 1] = all[i * channels + (channels > 1 ? 1 : 0)];
  }
  return s;
}

}  // namespace audiofile
