// --mic: any WAV file becomes the codec's microphone at the frame rate it asks for.
#include "sim/frontend/microphone.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path write_wav(const char* name, int rate, int channels, const std::vector<std::int16_t>& samples) {
  const fs::path p = fs::temp_directory_path() / (std::to_string(::getpid()) + name);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr);
  // The samples are interleaved and libsndfile counts frames here, so the length is divided by the
  // channels: 200 stereo samples are 100 frames.
  sf_writef_short(f, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels)));
  sf_close(f);
  return p;
}

TEST(MicrophoneFile, AFileAtTheFrameRateIsTakenBitForBit) {
  std::vector<std::int16_t> s;
  // Steps of 331 sweep the 16-bit range from -32768 to 32439 at i = 197. The last two values wrap
  // round to negative, which does no harm because the same vector is the expected result.
  for (int i = 0; i < 200; ++i) s.push_back(static_cast<std::int16_t>(i * 331 - 32768));
  const fs::path p = write_wav("mic-stereo.wav", 15625, 2, s);
  sim::frontend::MicrophoneFile mic(p.string());
  // The rate asked for equals the file's, so frame n must be exactly samples 2n and 2n + 1, with
  // no rounding from a conversion.
  for (std::uint64_t n = 0; n < 100; ++n) ASSERT_EQ(mic.at(n, 15625), (sim::StereoFrame{s[2 * n], s[2 * n + 1]})) << n;
  EXPECT_EQ(mic.at(100, 15625), sim::StereoFrame{}) << "silent past the end";
  fs::remove(p);
}

TEST(MicrophoneFile, OtherRatesAreConvertedAndMonoGoesToBothChannels) {
  // One second of a 500 Hz tone at 44.1 kHz, mono.
  std::vector<std::int16_t> s;
  for (int i = 0; i < 44100; ++i)
    s.push_back(static_cast<std::int16_t>(std::lrint(10000 * std::sin(2 * M_PI * 500 * i / 44100.0))));
  const fs::path p = write_wav("mic-mono.wav", 44100, 1, s);
  sim::frontend::MicrophoneFile mic(p.string());
  int crossings = 0, peak = 0;
  std::int16_t last = 0;
  // Reading 15625 frames at 15625 Hz covers the same second as the file's 44100 frames.
  for (std::uint64_t n = 0; n < 15625; ++n) {
    const sim::StereoFrame f = mic.at(n, 15625);
    ASSERT_EQ(f.left, f.right) << n;
    // A sine changes sign twice a cycle, so 500 Hz gives about 1000 changes in the second. A file
    // played without conversion would give a different count.
    if ((last < 0) != (f.left < 0)) ++crossings;
    peak = std::max(peak, std::abs(int{f.left}));
    last = f.left;
  }
  EXPECT_NEAR(crossings, 1000, 4) << "still 500 Hz";
  EXPECT_NEAR(peak, 10000, 200);
  // The file's second ends at frame 15625, so this frame is 75 past it.
  EXPECT_EQ(mic.at(15700, 15625), sim::StereoFrame{});
  fs::remove(p);
}

TEST(MicrophoneFile, AMissingFileFailsNamingIt) {
  try {
    sim::frontend::MicrophoneFile mic("/nonexistent/mic.wav");
    // The constructor itself must throw; a failure put off until the first frame is read would end
    // up here.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/mic.wav"), std::string::npos) << e.what();
  }
}

}  // namespace
