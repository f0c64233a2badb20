// The track list and the player: each key in the list, a track played whole and sample
// for sample, a key held while it plays, and the player's wait for a press.
#include <algorithm>

#include "sim/board/audio_monitor.h"
#include "sim/board/keypad.h"
#include "sim/board/status.h"
#include "tests/scenarios/device_scenario.h"

namespace {

using test::DeviceBoard;
using test::flags_with;
using test::kTracks;
using test::shows;
using test::to_picos;

// At the main menu, key 0: the list, with the player waiting for a key.
void open_list(DeviceBoard& board) {
  board.press_key(0);
  board.settle();
}

TEST(DevicePlayer, EachKeyInTheList) {
  for (int key = 0; key < 16; ++key) {
    SCOPED_TRACE("key " + std::to_string(key));
    DeviceBoard board;
    open_list(board);
    int waits = 0;
    test::count_calls(board, "reproducirMusica", waits);
    board.capture_iis();
    board.press_key(key);
    if (key < 15) {
      // Keys 4, 8 and 12 select items here: no recorder, gallery or power-off.
      EXPECT_EQ(board.flags(), flags_with({{"flagListar", 1}, {"flagTeclado", key + 1}}));
    } else {
      EXPECT_EQ(board.flags(), flags_with({{"flagMenuPrincipal", 1}}));
    }
    board.settle();
    if (key < 10) {
      // A track: its info screen, and its first bytes on the IIS lines.
      EXPECT_TRUE(shows(board.screen(), test::item_screen(key + 1)));
      ASSERT_TRUE(board.run_until([&] { return board.iis_values().size() >= 128; }, 1));
      const auto track = test::values_at(board, kTracks[key].address, 128 * 2);
      const auto played = board.iis_values();
      EXPECT_TRUE(std::equal(track.begin(), track.end(), played.begin())) << "not the track's first bytes";
    } else if (key < 15) {
      // Item 11 with nothing recorded yet, and items 12 to 15 with no catalogue entry:
      // nothing plays and the list is back, its player waiting again.
      EXPECT_TRUE(shows(board.screen(), "track_list"));
      EXPECT_EQ(waits, 1);
      EXPECT_TRUE(board.iis_values().empty());
    } else {
      EXPECT_TRUE(shows(board.screen(), "main_menu"));
      EXPECT_EQ(board.flags(), flags_with());
      EXPECT_EQ(waits, 0);
    }
  }
}

TEST(DevicePlayer, PlaysATrackWholeFromItsFirstByteThenTheListWaitsForTheNextKey) {
  DeviceBoard board;
  open_list(board);
  board.capture_iis();
  board.press_key(7);  // item 8, the shortest track
  board.run_to_function("reproducirMusica", 6);
  const auto track = test::values_at(board, kTracks[7].address, kTracks[7].size);
  EXPECT_EQ(board.iis_values(), track);
  board.settle(0.5);
  EXPECT_TRUE(shows(board.screen(), "track_list"));
  EXPECT_EQ(board.flags(), flags_with({{"flagListar", 1}, {"flagTeclado", 8}}));
  EXPECT_EQ(board.iis_values().size(), track.size()) << "something played after the track";
  const sim::AudioStatus st = board.status().audio;
  EXPECT_EQ(st.underruns, 0u) << "the time before the track and after it is no glitch";
  EXPECT_GT(st.idle_slots, 0u);
}

TEST(DevicePlayer, AKeyHeldWhileATrackPlaysPausesItAndActsOnlyAfterTheRelease) {
  DeviceBoard board;
  open_list(board);
  board.capture_iis();
  board.press_key(7);
  board.run_for_seconds(1);
  const std::size_t before = board.iis_values().size();
  const std::uint64_t changes = board.lcd_panel().changes();
  const double hold = 1.5;
  int waits = 0;
  test::count_calls(board, "reproducirMusica", waits);
  const double pressed_at = board.seconds();
  board.keypad().press(0, board.picos(), to_picos(hold));  // item 1, were it acted on
  board.run_for_seconds(hold - 0.05);
  // The handler holds the processor: at most what the transmit FIFO held goes out.
  EXPECT_LE(board.iis_values().size(), before + test::kFifoValues + 2);
  EXPECT_EQ(board.flag("flagTeclado"), 8) << "the flags change only after the release";
  EXPECT_EQ(board.lcd_panel().changes(), changes);

  ASSERT_TRUE(board.run_until([&] { return waits == 1; }, 6)) << "the track did not end";
  EXPECT_EQ(board.flag("flagTeclado"), 1);
  // Every value of the track once, in order and in its channel: the pause lost none.
  const auto track = test::values_at(board, kTracks[7].address, kTracks[7].size);
  EXPECT_EQ(board.iis_values(), track);
  std::size_t longest = 0, run = 0;  // frames without a value between two with one
  bool started = false;
  for (const sim::IisFrame& f : board.iis_frames()) {
    if (f.data[0] || f.data[1]) {
      if (started) longest = std::max(longest, run);
      started = true;
      run = 0;
    } else {
      ++run;
    }
  }
  // Silent from the key going down until 100 ms after its release.
  EXPECT_GE(static_cast<double>(longest), (hold + 0.1) * 15625 * 0.99);
  EXPECT_LE(static_cast<double>(longest), (hold + 0.1) * 15625 * 1.01);
  // The handler held the player: a glitch, each of its slots an underrun.
  const sim::AudioStatus st = board.status().audio;
  EXPECT_NEAR(static_cast<double>(st.underruns), 2.0 * static_cast<double>(longest), 4);
  ASSERT_TRUE(st.first_underrun);
  EXPECT_NEAR(*st.first_underrun, pressed_at, 0.01);

  // The press was made while the track played, not while the player waited: the list
  // stays and nothing else plays.
  board.settle(0.5);
  EXPECT_TRUE(shows(board.screen(), "track_list"));
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(board.iis_values().size(), track.size());
}

TEST(DevicePlayer, ItsWaitEndsOncePerPressBouncingOrNot) {
  DeviceBoard board;
  open_list(board);
  int waits = 0;
  test::count_calls(board, "reproducirMusica", waits);
  const sim::Bounce bounces[] = {{}, {6, to_picos(0.005)}, {3, to_picos(0.012)}};
  for (int i = 0; i < 3; ++i) {
    board.press_key(11 + i, 0.15, bounces[i]);  // items without an entry: only the list again
    board.settle();
    EXPECT_EQ(board.flag("flagTeclado"), 12 + i);
    EXPECT_EQ(waits, i + 1) << "press " << i + 1;
  }
  board.run_for_seconds(0.5);
  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(shows(board.screen(), "track_list"));
}

}  // namespace
