// The sound outputs of a run, as 16-bit stereo WAV files at the frame rate:
// --audio-out, what the loudspeaker plays, and --iis-out, what the IIS interface sent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/chip/iis.h"
#include "sim/core/audio.h"

struct sf_private_tag;

namespace sim::frontend {

// A 16-bit stereo WAV file written frame by frame. It is created at once (so that a
// path that cannot be written fails before the run) at the nominal rate, and made
// again at the rate of the first frame if that differs. Its header's lengths count the
// frames written so far once every second of sound, when asked, and at the end: a run
// killed at any instant leaves a file that plays up to then, the frames after it beyond
// what the header counts.
class WavWriter {
 public:
  static constexpr int kNominalRate = 15625;
  explicit WavWriter(std::string path);  // throws std::runtime_error naming the file
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void write(const StereoFrame& frame, double rate);
  void write_silence(std::uint64_t frames);
  std::uint64_t frames() const { return frames_; }
  // Writes the frames held back and sets the header's lengths to count every frame.
  void update_header();

 private:
  void open(int rate);
  void flush();
  std::string path_;
  sf_private_tag* file_ = nullptr;
  int rate_ = 0;
  std::uint64_t frames_ = 0;
  std::vector<std::int16_t> pending_;
};

// What the loudspeaker plays: the codec's frames in order, with silence wherever no
// frame came (the interface stopped), so that the file keeps emulated time from its
// first frame on.
class LoudspeakerWriter {
 public:
  explicit LoudspeakerWriter(const std::string& path) : wav_(path) {}
  void frame(const StereoFrame& played, Picos at, double rate);
  void update_header() { wav_.update_header(); }

 private:
  WavWriter wav_;
  bool started_ = false;
  Picos first_;
};

// The values the IIS interface took from its transmit FIFO, frame by frame, bit for
// bit: every frame that carried at least one (a slot without a value is 0).
class IisStreamWriter {
 public:
  explicit IisStreamWriter(const std::string& path) : wav_(path) {}
  void frame(const IisFrame& f);
  void update_header() { wav_.update_header(); }

 private:
  WavWriter wav_;
};

}  // namespace sim::frontend
