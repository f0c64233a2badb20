#include "lib/audio_file.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>

namespace audiofile {

std::vector<float> resample(const std::vector<float>& stereo, double from, double to) {
  if (from == to || stereo.empty()) return stereo;
  const double ratio = to / from;
  std::vector<float> out(static_cast<std::size_t>(static_cast<double>(stereo.size() / 2) * ratio + 16) * 2);
  SRC_DATA d{};
  d.data_in = stereo.data();
  d.input_frames = static_cast<long>(stereo.size() / 2);
  d.data_out = out.data();
  d.output_frames = static_cast<long>(out.size() / 2);
  d.src_ratio = ratio;
  if (const int err = src_simple(&d, SRC_SINC_MEDIUM_QUALITY, 2))
    throw Error(std::string("resampling failed: ") + src_strerror(err));
  out.resize(static_cast<std::size_t>(d.output_frames_gen) * 2);
  return out;
}

std::vector<float> read_stereo(const std::string& path, double rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw Error(path + ": " + sf_strerror(nullptr));
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(f);
    throw Error(path + ": no sound in it");
  }
  std::vector<float> all(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  std::vector<float> stereo(static_cast<std::size_t>(got) * 2);
  for (sf_count_t i = 0; i < got; ++i) {
    const float* frame = &all[static_cast<std::size_t>(i) * static_cast<std::size_t>(info.channels)];
    stereo[static_cast<std::size_t>(2 * i)] = frame[0];
    stereo[static_cast<std::size_t>(2 * i + 1)] = info.channels > 1 ? frame[1] : frame[0];
  }
  return resample(stereo, info.samplerate, rate);
}

}  // namespace audiofile
