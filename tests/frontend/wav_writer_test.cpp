// The sound writers of the command line: the loudspeaker file keeps emulated time, the
// IIS stream file keeps exactly the values that were sent, and a file being written
// counts its sound in its header once a second of it.
#include "sim/frontend/wav_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Wav {
  SF_INFO info{};
  std::vector<std::int16_t> samples;
};

Wav read_wav(const fs::path& p) {
  Wav w;
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &w.info);
  EXPECT_NE(f, nullptr) << p;
  if (!f) return w;
  w.samples.resize(static_cast<std::size_t>(w.info.frames * w.info.channels));
  sf_readf_short(f, w.samples.data(), w.info.frames);
  sf_close(f);
  return w;
}

fs::path temp(const char* name) { return fs::temp_directory_path() / (std::to_string(::getpid()) + name); }

sim::IisFrame frame(std::int16_t l, std::int16_t r, bool dl, bool dr, double rate = 15625) {
  return {{l, r}, {dl, dr}, true, {256, 16, false, rate}, sim::Cycles{}, sim::Picos{}};
}

TEST(LoudspeakerWriter, FillsTheTimeNoFrameCameWithSilence) {
  const fs::path p = temp("speaker.wav");
  {
    sim::frontend::LoudspeakerWriter w(p.string());
    const sim::Picos t0{3'000'000'000}, period{64'000'000};
    w.frame({1, -1}, t0, 15625);
    w.frame({2, -2}, t0 + period, 15625);
    w.frame({3, -3}, t0 + 5 * period, 15625);  // the interface stopped for three frames
  }
  const Wav w = read_wav(p);
  EXPECT_EQ(w.info.samplerate, 15625);
  EXPECT_EQ(w.info.channels, 2);
  EXPECT_EQ(w.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(w.samples, (std::vector<std::int16_t>{1, -1, 2, -2, 0, 0, 0, 0, 0, 0, 3, -3}));
  fs::remove(p);
}

TEST(IisStreamWriter, KeepsTheFramesThatCarriedValuesAtTheirRate) {
  const fs::path p = temp("iis.wav");
  {
    sim::frontend::IisStreamWriter w(p.string());
    w.frame(frame(0, 0, false, false, 1953.125));
    w.frame(frame(5, 0, true, false, 1953.125));
    w.frame(frame(0, 0, false, false, 1953.125));
    w.frame(frame(0, 6, false, true, 1953.125));
    w.frame(frame(7, 8, true, true, 1953.125));
  }
  const Wav w = read_wav(p);
  EXPECT_EQ(w.info.samplerate, 1953);
  EXPECT_EQ(w.samples, (std::vector<std::int16_t>{5, 0, 0, 6, 7, 8}));
  fs::remove(p);
}

// The lengths in the header of the file as it is on disk: the RIFF size, the data size and
// the bytes after the header.
struct Lengths {
  std::uint32_t riff, data;
  std::uintmax_t behind;
  bool operator==(const Lengths&) const = default;
};
Lengths lengths(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  char h[44] = {};
  f.read(h, sizeof h);
  EXPECT_EQ(std::string(h + 36, 4), "data") << p;
  Lengths l{};
  std::memcpy(&l.riff, h + 4, 4);
  std::memcpy(&l.data, h + 40, 4);
  l.behind = fs::file_size(p) - 44;
  return l;
}

TEST(WavWriter, TheHeaderCountsTheSoundOnceASecondAndWhenAsked) {
  const fs::path p = temp("counted.wav");
  sim::frontend::WavWriter w(p.string());
  for (int i = 0; i < 250; ++i) w.write({static_cast<std::int16_t>(i), 0}, 100);
  const Lengths two_seconds = lengths(p);
  EXPECT_EQ(two_seconds.data, 200u * 4);
  EXPECT_EQ(two_seconds.riff, 36 + two_seconds.data);
  EXPECT_GE(two_seconds.behind, two_seconds.data) << "the frames the header counts are in the file";
  EXPECT_EQ(read_wav(p).samples.size(), 400u) << "a player reads the two seconds";
  w.update_header();
  EXPECT_EQ(lengths(p), (Lengths{36 + 250 * 4, 250 * 4, 250 * 4}));
  fs::remove(p);
}

TEST(WavWriter, AFileThatCannotBeWrittenFailsAtOnceNamingIt) {
  try {
    sim::frontend::WavWriter w("/nonexistent/dir/out.wav");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/out.wav"), std::string::npos) << e.what();
  }
}

}  // namespace
