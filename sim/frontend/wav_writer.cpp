#include "sim/frontend/wav_writer.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace sim::frontend {

WavWriter::WavWriter(std::string path) : path_(std::move(path)) { open(kNominalRate); }

WavWriter::~WavWriter() {
  flush();
  if (file_) sf_close(file_);
}

void WavWriter::open(int rate) {
  if (file_) sf_close(file_);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
  if (!file_) {
    const int err = errno;  // libsndfile's text for a system error is its own; the system's reads better
    throw std::runtime_error(path_ + ": " +
                             (sf_error(nullptr) == SF_ERR_SYSTEM ? std::strerror(err) : sf_strerror(nullptr)));
  }
  rate_ = rate;
}

void WavWriter::write(const StereoFrame& frame, double rate) {
  const int r = static_cast<int>(std::lround(rate));
  if (!frames_ && r != rate_ && r > 0) open(r);
  pending_.push_back(frame.left);
  pending_.push_back(frame.right);
  ++frames_;
  if (frames_ % static_cast<std::uint64_t>(rate_) == 0)
    update_header();
  else if (pending_.size() >= 8192)
    flush();
}

void WavWriter::write_silence(std::uint64_t frames) {
  for (std::uint64_t i = 0; i < frames; ++i) write({}, rate_);
}

void WavWriter::flush() {
  if (file_ && !pending_.empty()) sf_writef_short(file_, pending_.data(), static_cast<sf_count_t>(pending_.size() / 2));
  pending_.clear();
}

void WavWriter::update_header() {
  flush();
  // libsndfile writes unbuffered: the frames are in the file, whose length the header now counts.
  if (file_) sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
}

void LoudspeakerWriter::frame(const StereoFrame& played, Picos at, double rate) {
  if (!started_) {
    started_ = true;
    first_ = at;
  }
  // Frame n of the file ends n frame periods after the first one.
  const double since_first = static_cast<double>((at - first_).count());
  const auto n = static_cast<std::uint64_t>(std::llround(since_first * rate / kPicosPerSecondAsDouble));
  if (n > wav_.frames()) wav_.write_silence(n - wav_.frames());
  wav_.write(played, rate);
}

void IisStreamWriter::frame(const IisFrame& f) {
  if (f.data[0] || f.data[1]) wav_.write(f.sent, f.format.rate);
}

}  // namespace sim::frontend
