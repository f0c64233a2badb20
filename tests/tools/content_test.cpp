// mkmedia's default content and its tracks: exact sizes, the header, the manifest.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/mkmedia/catalogue.h"
#include "tools/mkmedia/content.h"
#include "tools/mkmedia/picture.h"
#include "tools/mkmedia/track_file.h"

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps two test runs at the same time out of each other's directory,
// and the caller's name does the same for tests of one run. Clearing the directory first removes
// what an earlier process with the same id may have left. Callers remove it at their end, so a
// fatal ASSERT, which returns at once, leaves it behind to look at.
fs::path scratch(const std::string& name) {
  const fs::path d = fs::temp_directory_path() / ("mkmedia-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// The total size alone picks the header's length: 320078 - 78 leaves 320000 bytes of samples and
// 256098 - 98 leaves 256000. A total of 320000 matches no such pair and throws.
TEST(TrackFile, HasTheItemsSizeAnd78Or98BytesOfHeaderBeforeTheSamples) {
  EXPECT_EQ(mkmedia::track_header_size(320078), 78u);
  EXPECT_EQ(mkmedia::track_header_size(256098), 98u);
  EXPECT_THROW(mkmedia::track_header_size(320000), std::invalid_argument);
  // Two stereo frames of 16-bit samples, 8 bytes in all, so the byte at header + 8 checked below
  // is the first one past the sound given.
  const std::vector<std::int16_t> samples = {1, -2, 3, -4};
  for (std::uint32_t total : {320078u, 256098u}) {
    const auto bytes = mkmedia::track_file(samples, total, "A tune");
    ASSERT_EQ(bytes.size(), total);
    const std::uint32_t header = mkmedia::track_header_size(total);
    // A WAV chunk starts with a 4-byte name and a 4-byte length, so "data" stands 8 bytes before
    // the samples: at 70 when the header is 78 bytes long.
    EXPECT_EQ(std::memcmp(bytes.data() + header - 8, "data", 4), 0) << "the data chunk ends the header";
    std::int16_t first[4];
    std::memcpy(first, bytes.data() + header, sizeof first);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[3], -4);
    EXPECT_EQ(bytes[header + 8], 0) << "padded with silence";
  }
}

TEST(Content, WritesEveryItemAtTheSizeTheManifestGivesAndAWavEveryPlayerReads) {
  const fs::path d = scratch("content");
  mkmedia::write_default_content(d.string());
  for (const mkmedia::Item& it : mkmedia::catalogue()) {
    ASSERT_TRUE(fs::exists(d / it.file)) << it.file;
    EXPECT_EQ(fs::file_size(d / it.file), it.size) << it.file;
  }
  std::ifstream m(d / "manifest.txt");
  std::string manifest((std::istreambuf_iterator<char>(m)), std::istreambuf_iterator<char>());
  // The spaces belong to the expected text: manifest_text pads names to 14 columns and adds one
  // space, so the 13 letters of caratula9.bmp are followed by two spaces and the 10 of pista7.wav
  // by five.
  EXPECT_NE(manifest.find("caratula9.bmp  0x0c300000 38518"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("pista7.wav     0x0c6c0000 256098"), std::string::npos) << manifest;
  SF_INFO info{};
  SNDFILE* f = sf_open((d / "pista2.wav").c_str(), SFM_READ, &info);
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  sf_close(f);
  EXPECT_EQ(info.samplerate, 15625) << "the rate the device plays";
  EXPECT_EQ(info.channels, 2);
  // A stereo frame of 16-bit samples takes 4 bytes, so 448000 bytes of sound are 112000 frames.
  EXPECT_EQ(info.frames, 448000 / 4);
  // The covers tell their items apart.
  std::ifstream a(d / "caratula0.bmp", std::ios::binary), b(d / "caratula1.bmp", std::ios::binary);
  EXPECT_NE(std::string((std::istreambuf_iterator<char>(a)), {}), std::string((std::istreambuf_iterator<char>(b)), {}));
  fs::remove_all(d);
}

TEST(Content, APersonsSoundIsResampledAndCutOrPaddedToTheTrack) {
  const fs::path d = scratch("track");
  // A 440 Hz sine, on every channel.
  auto tone = [&](const char* name, int rate, int channels, double seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((d / name).c_str(), SFM_WRITE, &info);
    std::vector<short> v(static_cast<std::size_t>(rate * seconds) * static_cast<std::size_t>(channels));
    // The samples are interleaved; the integer division i / channels gives the frame number, so
    // the channels of one frame get the same value.
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<short>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i / channels) / rate));
    // sf_write_short counts single samples, not frames, so the whole vector's size is the right
    // count for mono and stereo alike.
    sf_write_short(f, v.data(), static_cast<sf_count_t>(v.size()));
    sf_close(f);
    return (d / name).string();
  };
  // The tone's pitch as the device plays the track: rising zero crossings of the left
  // channel over the sound, at the device's rate.
  auto pitch_on_device = [&](const fs::path& track) {
    const std::string bytes = [&] {
      std::ifstream f(track, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(f)), {});
    }();
    // The header's length is derived from the file's size, so a track of a size that
    // track_header_size does not know throws here before anything is measured.
    const std::uint32_t header = mkmedia::track_header_size(static_cast<std::uint32_t>(bytes.size()));
    std::vector<std::int16_t> left;
    // Steps one stereo frame at a time and keeps its first two bytes, the left sample; the bound
    // stops before an incomplete frame.
    for (std::size_t i = header; i + 4 <= bytes.size(); i += 4) {
      std::int16_t v;
      std::memcpy(&v, bytes.data() + i, 2);
      left.push_back(v);
    }
    // N rising crossings enclose N - 1 whole periods, hence the rises - 1 below; the formula needs
    // at least two rises. At 15625 frames a second a 440 Hz tone rises about every 35.5 frames.
    // Sound left at 44100 frames a second would measure about 156 Hz, far outside the tolerance of
    // 0.5.
    std::size_t first = 0, last = 0, rises = 0;
    for (std::size_t i = 1; i < left.size(); ++i)
      if (left[i - 1] < 0 && left[i] >= 0) {
        if (!rises++) first = i;
        last = i;
      }
    return static_cast<double>(rises - 1) * mkmedia::kTrackRate / static_cast<double>(last - first);
  };
  // Track 7 holds 256000 / 4 = 64000 frames, which last 4.096 s at 15625 a second: the 4.10 s of
  // the warning. The 7 s mono source exercises the cut, the resampling and the step from one
  // channel to two.
  const auto long_warnings = mkmedia::convert_track(tone("long.wav", 44100, 1, 7.0), 7, (d / "7.wav").string());
  ASSERT_EQ(long_warnings.size(), 1u);
  EXPECT_NE(long_warnings[0].find("7.00 s of sound cut to the 4.10 s of pista7.wav"), std::string::npos)
      << long_warnings[0];
  EXPECT_EQ(fs::file_size(d / "7.wav"), 256098u);
  EXPECT_NEAR(pitch_on_device(d / "7.wav"), 440, 0.5);
  // One second is shorter than track 0, which holds 80000 frames or 5.12 s. Padding gives no
  // warning, and the file still has its full size.
  EXPECT_TRUE(mkmedia::convert_track(tone("short.wav", 8000, 2, 1.0), 0, (d / "0.wav").string()).empty());
  EXPECT_EQ(fs::file_size(d / "0.wav"), 320078u);
  SF_INFO info{};
  SNDFILE* f = sf_open((d / "0.wav").c_str(), SFM_READ, &info);
  ASSERT_TRUE(f);
  sf_close(f);
  EXPECT_EQ(info.samplerate, mkmedia::kTrackRate) << "the header gives the rate the samples were made at";
  EXPECT_THROW(mkmedia::convert_track((d / "missing.wav").string(), 0, (d / "x.wav").string()), std::runtime_error);
  fs::remove_all(d);
}

TEST(Content, TheTrackMadeIsTheOneGivenOrTheOneTheOutputIsNamedFor) {
  struct Case {
    std::optional<int> given;
    const char* out;
    std::optional<int> made;  // nothing: refused
  };
  // A number given stands when the output's name is no track's; a track's name stands when no
  // number is given. Two that disagree are refused, as is having neither. The directory does not
  // count, but the file name must match as a whole, so pista3.wav.bak names no track.
  const Case cases[] = {
      {3, "my-media/pista3.wav", 3},
      {std::nullopt, "my-media/pista3.wav", 3},
      {3, "song.wav", 3},
      {3, "my-media/pista4.wav", std::nullopt},
      {std::nullopt, "song.wav", std::nullopt},
      {std::nullopt, "pista3.wav.bak", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.made)
      EXPECT_EQ(mkmedia::track_to_make(c.given, c.out), *c.made) << c.out;
    else
      EXPECT_THROW(mkmedia::track_to_make(c.given, c.out), std::invalid_argument) << c.out;
  }
}

}  // namespace
