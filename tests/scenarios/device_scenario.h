// What the scenario tests of the whole device share: the expected screens, the ten
// flags as they should read, the tracks as the catalogue places them, and a known
// microphone signal.
//
// Expected screens are PNG files in tests/scenarios/screens/, compared pixel for pixel
// with what the panel shows. `make screens` (S3CEV40_WRITE_SCREENS=1 in the
// environment) writes what the panel shows there instead, for review; a comparison that
// fails leaves the picture shown in build/tests/screens/ and names both files.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/frontend/panel_pictures.h"
#include "tests/support/device_board.h"

namespace test {

inline bool writing_screens() {
  const char* w = std::getenv("S3CEV40_WRITE_SCREENS");
  return w && *w && std::string(w) != "0";
}

inline ::testing::AssertionResult shows(const sim::LcdPanel::Picture& picture, const std::string& name) {
  const std::string expected = std::string(SCREENS_DIR) + "/" + name + ".png";
  if (writing_screens()) {
    std::filesystem::create_directories(SCREENS_DIR);
    sim::frontend::write_panel_png(expected, picture);
    return ::testing::AssertionSuccess() << "wrote " << expected;
  }
  const auto differs = sim::frontend::compare_panel_png(expected, picture);
  if (!differs) return ::testing::AssertionSuccess();
  std::filesystem::create_directories(SCREENS_OUT);
  const std::string actual = std::string(SCREENS_OUT) + "/" + name + ".png";
  sim::frontend::write_panel_png(actual, picture);
  return ::testing::AssertionFailure() << *differs << "\n  expected: " << expected << "\n  shown:    " << actual
                                       << "\n  (make screens writes the expected screens anew for review)";
}

// The info screen of catalogue item 1..10 (its cover and four lines).
inline std::string item_screen(int item) { return (item < 10 ? "item_0" : "item_") + std::to_string(item); }

// The ten flags: 0 but for those given.
inline std::map<std::string, int> flags_with(std::initializer_list<std::pair<const char*, int>> set = {}) {
  std::map<std::string, int> f;
  for (const char* name : kFlagNames) f[name] = 0;
  for (auto [name, value] : set) f[name] = value;
  return f;
}

// Where the catalogue puts each track in SDRAM and how many bytes it plays: item k is
// kTracks[k - 1], selected with key k - 1 in the list.
struct Track {
  std::uint32_t address, size;
};
inline constexpr Track kTracks[10] = {
    {0x0c400000, 320078}, {0x0c450000, 320078}, {0x0c4a0000, 448078}, {0x0c510000, 384078}, {0x0c570000, 384078},
    {0x0c5e0000, 384078}, {0x0c640000, 512078}, {0x0c6c0000, 256098}, {0x0c700000, 320078}, {0x0c750000, 320098},
};
inline constexpr std::uint32_t kRecordingBytes = 320000;
inline constexpr std::size_t kFifoValues = sim::Iis::kFifoSize;  // what the transmit FIFO holds

// `bytes` of 16-bit interleaved stereo at `address` as the IIS interface must send
// them: value i in the left channel for even i, the right one for odd i, and a lone
// last value followed by a 0 that completes its frame.
inline std::vector<IisValue> values_at(const DeviceBoard& board, std::uint32_t address, std::uint32_t bytes) {
  std::vector<IisValue> out;
  for (std::uint32_t i = 0; i < bytes / 2; ++i)
    out.push_back({static_cast<std::int16_t>(board.read16(address + 2 * i)), (i & 1) != 0});
  if (out.size() % 2) out.push_back({0, true});
  return out;
}

// A microphone that tells its frames apart: frame n carries n's low 16 bits on the
// left and its high bits on the right.
inline sim::StereoFrame counting_frame(std::uint64_t n) {
  return {static_cast<std::int16_t>(n & 0xffff), static_cast<std::int16_t>((n >> 16) & 0xffff)};
}
inline std::uint64_t frame_number(const sim::StereoFrame& f) {
  return static_cast<std::uint16_t>(f.left) | static_cast<std::uint64_t>(static_cast<std::uint16_t>(f.right)) << 16;
}

}  // namespace test
