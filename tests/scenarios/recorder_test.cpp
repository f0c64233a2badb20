// The recorder: a clip of the microphone on the right push button, the digit meanwhile,
// the left button that records nothing, and the clip played back as list item 11.
#include <algorithm>
#include <stdexcept>

#include "sim/board/status.h"
#include "tests/scenarios/device_scenario.h"
#include "tests/support/lcd_screen.h"

namespace {

using sim::Button;
using test::DeviceBoard;
using test::flags_with;
using test::IisValue;
using test::kRecordingBytes;
using test::shows;

constexpr std::uint64_t kClipFrames = kRecordingBytes / 4;

// The values of `frames` frames of the counting microphone from frame `first` on.
std::vector<IisValue> counted(std::uint64_t first, std::uint64_t frames) {
  std::vector<IisValue> out;
  for (std::uint64_t n = first; n < first + frames; ++n) {
    const sim::StereoFrame f = test::counting_frame(n);
    out.push_back({f.left, false});
    out.push_back({f.right, true});
  }
  return out;
}

std::vector<IisValue> clip(const DeviceBoard& board) {
  return test::values_at(board, board.symbol("grabacion"), kRecordingBytes);
}

// The microphone frame a clip begins with.
std::uint64_t first_frame(const std::vector<IisValue>& clip) {
  return test::frame_number({clip[0].value, clip[1].value});
}

// At the main menu: key 4, then the right button; runs until the recorder has returned.
void record(DeviceBoard& board) {
  board.press_key(4);
  board.run_to_function("grabarMusica", 1);
  const std::uint32_t back = board.cpu().reg(14);
  board.settle();
  board.press_button(Button::Right);
  if (!board.run_to(back, 7)) throw std::runtime_error("the recorder did not return");
}

// In the track list: key 10 (item 11), with the IIS stream captured from then on.
void play_item_11(DeviceBoard& board, int& waits) {
  board.press_key(0);
  board.settle();
  test::count_calls(board, "reproducirMusica", waits);
  board.capture_iis();
  board.press_key(10);
}

TEST(DeviceRecorder, RecordsTheMicrophoneWithEightOnTheDigitAndItem11PlaysTheClipSampleForSample) {
  DeviceBoard board;
  board.set_microphone([](std::uint64_t n, double) { return test::counting_frame(n); });
  board.press_key(4);
  board.run_to_function("grabarMusica", 1);
  const std::uint32_t back = board.cpu().reg(14);
  board.settle();
  EXPECT_TRUE(shows(board.screen(), "recorder"));
  EXPECT_EQ(board.status().segments_show, "");

  board.press_button(Button::Right);
  board.settle();
  EXPECT_TRUE(shows(board.screen(), "recording"));
  EXPECT_EQ(board.status().segments_show, "8");
  ASSERT_TRUE(board.run_to(back, 6));
  // What the recorder leaves in the frame buffer; the menu is drawn over it at once.
  EXPECT_TRUE(shows(test::Screen(board).levels(), "recorded"));
  EXPECT_EQ(board.status().segments_show, "") << "the digit stays lit";
  EXPECT_EQ(board.flags(), flags_with({{"flagGrabar", 1}, {"primeraGrab", 1}, {"flagMenuPrincipal", 1}}));
  // The clip is the microphone's frames one after another: none lost, none swapped.
  const std::vector<IisValue> recorded = clip(board);
  EXPECT_EQ(recorded, counted(first_frame(recorded), kClipFrames));
  board.settle();
  EXPECT_TRUE(shows(board.screen(), "main_menu"));
  EXPECT_EQ(board.flags(), flags_with({{"primeraGrab", 1}}));

  int waits = 0;
  play_item_11(board, waits);
  board.settle();
  EXPECT_TRUE(shows(board.screen(), "own_recording"));
  ASSERT_TRUE(board.run_until([&] { return waits == 1; }, 6)) << "the clip did not end";
  EXPECT_EQ(board.iis_values(), recorded);
  board.settle();
  EXPECT_TRUE(shows(board.screen(), "track_list"));
}

TEST(DeviceRecorder, RecordingAgainReplacesTheClipThatItem11Plays) {
  DeviceBoard board;
  board.set_microphone([](std::uint64_t n, double) { return test::counting_frame(n); });
  record(board);
  board.settle();
  const std::uint64_t first = first_frame(clip(board));
  record(board);
  board.settle();
  const std::vector<IisValue> second = clip(board);
  EXPECT_GE(first_frame(second), first + kClipFrames) << "the second clip is not later than the first";
  EXPECT_EQ(second, counted(first_frame(second), kClipFrames));
  EXPECT_EQ(board.flags(), flags_with({{"primeraGrab", 1}}));

  int waits = 0;
  play_item_11(board, waits);
  ASSERT_TRUE(board.run_until([&] { return board.iis_values().size() >= 4000; }, 2));
  const std::vector<IisValue> played = board.iis_values();
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + 4000, second.begin())) << "not the second clip";
}

TEST(DeviceRecorder, TheLeftButtonReturnsWithoutRecordingAndPrimeraGrabKeepsItsValue) {
  for (const int before : {0, 1}) {
    SCOPED_TRACE("primeraGrab " + std::to_string(before));
    DeviceBoard board;
    board.set_microphone([](std::uint64_t n, double) { return test::counting_frame(n); });
    board.write8(board.symbol("primeraGrab"), static_cast<std::uint8_t>(before));
    const std::vector<IisValue> kept = clip(board);
    board.press_key(4);
    board.settle();
    EXPECT_TRUE(shows(board.screen(), "recorder"));
    board.press_button(Button::Left);
    board.settle();
    EXPECT_TRUE(shows(board.screen(), "main_menu"));
    EXPECT_EQ(board.flags(), flags_with({{"primeraGrab", before}}));
    EXPECT_EQ(clip(board), kept) << "something was recorded";
    EXPECT_EQ(board.status().segments_show, "");
  }
}

}  // namespace
