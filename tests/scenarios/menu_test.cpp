// The device from power-on: the logo, the main menu and its keys, the guards that keep
// a second screen from starting, the keypad's failure line, and power-off.
#include "tests/scenarios/device_scenario.h"

#include "sim/board/status.h"

namespace {

using sim::Button;
using test::DeviceBoard;
using test::flags_with;
using test::shows;
using test::to_picos;

// The callback on the panel notes the first change after the logo, so next minus logo is the
// logo's time on screen. A key acted on early would show up here too: a redraw at the 0.5 s press
// would give about 0.5 instead of 3.0.
TEST(DeviceStartUp, ShowsTheLogoForThreeSecondsIgnoringKeysThenTheMenu) {
  DeviceBoard board{DeviceBoard::AtPowerOn{}};
  board.run_to_function("sw_delay_s", 5);  // the logo drawn, its three seconds begin
  board.settle();
  EXPECT_TRUE(shows(board.screen(), "logo"));
  const sim::Picos logo = board.screen_since_picos();
  sim::Picos next;
  board.lcd_panel().on_change([&] {
    // A default Picos() means that no change has been seen yet. Drawing the menu changes the panel
    // many times, and without this test each change would overwrite the first.
    if (next == sim::Picos()) next = board.screen_since_picos();
  });

  board.run_for_seconds(0.5);
  board.press_key(0);  // before keypad_open: no key does anything
  board.press_key(12);
  board.start_to_menu();
  EXPECT_TRUE(shows(board.screen(), "main_menu"));
  EXPECT_NEAR((next - logo).seconds(), 3.0, 0.01) << "the logo's time on screen";
  board.settle(0.5);
  EXPECT_TRUE(shows(board.screen(), "main_menu"));
  // No flag may be left over from the logo: a remembered key 0 would show as flagListar, a
  // remembered key 12 as flagFin.
  EXPECT_EQ(board.flags(), flags_with());
}

TEST(DeviceMenu, TheMenuAndTheListLeftAloneRedrawNothing) {
  for (const bool list : {false, true}) {
    SCOPED_TRACE(list ? "the track list" : "the main menu");
    DeviceBoard board;
    if (list) {
      board.press_key(0);
      board.settle();
    }
    // Both counts begin once the screen is up, so its own drawing is not in them. All five drawing
    // functions add to the one counter, while changes() watches the panel itself.
    int draws = 0;
    for (const char* f : {"lcd_clear", "lcd_putWallpaper", "lcd_puts", "lcd_puts_x2", "lcd_draw_box"})
      test::count_calls(board, f, draws);
    const std::uint64_t changes = board.lcd_panel().changes();
    board.run_for_seconds(2);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(board.lcd_panel().changes(), changes);
    EXPECT_TRUE(shows(board.screen(), list ? "track_list" : "main_menu"));
  }
}

TEST(DeviceMenu, EachKeyAtTheMainMenu) {
  struct Case {
    int key;
    const char* flag;    // the one flag it sets, if any
    std::string screen;  // what follows
  };
  const Case opens[] = {{0, "flagListar", "track_list"},
                        {4, "flagGrabar", "recorder"},
                        {8, "flagImg", test::item_screen(1)},
                        {12, "flagFin", "apagando"}};
  for (int key = 0; key < 16; ++key) {
    SCOPED_TRACE("key " + std::to_string(key));
    // A key without an entry in opens keeps this default: key 5 must set no flag and leave the
    // menu as it is, while key 4 is replaced by the recorder's case.
    Case c{key, nullptr, "main_menu"};
    for (const Case& o : opens)
      if (o.key == key) c = o;
    // Each key needs a board of its own, because a flag set by one key would guard against the
    // next, and key 12 ends in power-off.
    DeviceBoard board;
    const std::uint64_t changes = board.lcd_panel().changes();
    board.press_key(key);
    // Read before settle(), while the flag the handler set is still there to see and the screen it
    // asks for need not be drawn yet.
    EXPECT_EQ(board.flags(), c.flag ? flags_with({{c.flag, 1}}) : flags_with());
    board.settle();
    EXPECT_TRUE(shows(board.screen(), c.screen));
    if (!c.flag) {
      EXPECT_EQ(board.lcd_panel().changes(), changes) << "the menu was redrawn";
    }
  }
}

// The gallery and the recorder each wait for a push button once they are on screen.
struct WaitingScreen {
  const char* name;
  int key;
  // The flag its key sets, which stays 1 for as long as the screen waits.
  const char* flag;
  std::string screen;
};
const WaitingScreen kWaitingScreens[] = {{"the gallery", 8, "flagImg", test::item_screen(1)},
                                         {"the recorder", 4, "flagGrabar", "recorder"}};

// Key 0 is not guarded as 4, 8 and 12 are: its flagListar is set beside the waiting screen's flag
// and is served only after Left has ended the wait.
TEST(DeviceMenu, KeyZeroWhileAScreenWaitsBringsTheListOnceItReturnsAndFourEightTwelveDoNothing) {
  for (const WaitingScreen& s : kWaitingScreens)
    for (const int key : {0, 4, 8, 12}) {
      SCOPED_TRACE(std::string(s.name) + ", key " + std::to_string(key));
      DeviceBoard board;
      board.press_key(s.key);
      board.settle();
      board.press_key(key);
      EXPECT_EQ(board.flags(), key == 0 ? flags_with({{s.flag, 1}, {"flagListar", 1}}) : flags_with({{s.flag, 1}}));
      board.settle();
      EXPECT_TRUE(shows(board.screen(), s.screen)) << "the screen still waits";

      board.press_button(Button::Left);
      board.settle();
      if (key == 0) {
        EXPECT_TRUE(shows(board.screen(), "track_list"));
        // The menu redraw the screen asked for stays pending until the list is left.
        EXPECT_EQ(board.flags(), flags_with({{"flagListar", 1}, {"flagMenuPrincipal", 1}}));
      } else {
        EXPECT_TRUE(shows(board.screen(), "main_menu"));
        EXPECT_EQ(board.flags(), flags_with());
      }
    }
}

TEST(DeviceMenu, FourEightAndTwelveRightAfterAScreenReturnsChangeNothing) {
  for (const WaitingScreen& s : kWaitingScreens)
    for (const int key : {4, 8, 12}) {
      SCOPED_TRACE(std::string(s.name) + ", key " + std::to_string(key));
      DeviceBoard board;
      board.press_key(s.key);
      board.settle();
      board.press_button(Button::Left);
      // main clears the screen's own flag once it has returned; only the pending
      // menu redraw still guards the keys, until the menu is drawn.
      ASSERT_TRUE(board.run_until([&] { return board.flag(s.flag) == 0; }, 1));
      // An ASSERT, because with any other flags the press below would not fall in that gap and its
      // result would say nothing.
      ASSERT_EQ(board.flags(), flags_with({{"flagMenuPrincipal", 1}}));
      board.press_key(key);
      EXPECT_EQ(board.flags(), flags_with({{"flagMenuPrincipal", 1}}));
      board.settle();
      EXPECT_TRUE(shows(board.screen(), "main_menu"));
      EXPECT_EQ(board.flags(), flags_with());
    }
}

TEST(DeviceKeypad, ABouncingTouchTooShortToScanWritesTheFailureLineAndChangesNothing) {
  for (const bool list : {false, true}) {
    SCOPED_TRACE(list ? "in the track list" : "at the main menu");
    DeviceBoard board;
    if (list) {
      board.press_key(0);
      board.settle();
    }
    int waits = 0;
    // Counting starts with the player already waiting in the list, so one more call would mean
    // that its wait ended and the list came round again.
    test::count_calls(board, "reproducirMusica", waits);
    // A snapshot rather than flags_with(), since the track list holds flagListar while the main
    // menu holds nothing.
    const auto flags = board.flags();
    const std::uint64_t changes = board.lcd_panel().changes();
    board.press_key(5, 0.010, sim::Bounce{4, to_picos(0.006)});  // up again before the 30 ms scan
    board.settle();
    // Compared whole, so the bounces of one touch must give one line and not several.
    EXPECT_EQ(board.uart(), "  - KEYPAD FAILURE\r\n");
    EXPECT_EQ(board.flags(), flags);
    EXPECT_EQ(board.lcd_panel().changes(), changes);
    EXPECT_EQ(waits, 0) << "the player's wait ended";
  }
}

TEST(DevicePowerOff, KeyTwelveShowsApagandoForFourSecondsThenASwitchedOffPanelThatKeysLeaveOff) {
  DeviceBoard board;
  board.press_key(12);
  board.settle();
  EXPECT_TRUE(shows(board.screen(), "apagando"));
  const sim::Picos from = board.screen_since_picos();
  // The condition is never true, so the board runs up to the given instant: 3.95 s after the
  // screen appeared, 0.05 s before the panel is due to go off.
  board.run_until_instant([] { return false; }, from + to_picos(3.95));
  EXPECT_TRUE(board.lcd_panel().on());
  EXPECT_TRUE(shows(board.screen(), "apagando"));
  ASSERT_TRUE(board.run_until([&] { return !board.lcd_panel().on(); }, 1));
  EXPECT_NEAR((board.picos() - from).seconds(), 4.0, 0.01);
  EXPECT_TRUE(shows(board.screen(), "off"));

  // Taken after the switch-off, so that the keys and the button are measured against a dark panel.
  const std::uint64_t changes = board.lcd_panel().changes();
  for (const int key : {0, 4, 8, 12, 15}) board.press_key(key);
  board.press_button(Button::Right);
  board.run_for_seconds(0.5);
  EXPECT_FALSE(board.status().display_on);
  EXPECT_EQ(board.lcd_panel().changes(), changes);
  // The streamed message is evaluated only when the check fails, so the optional is dereferenced
  // only when it holds a value.
  EXPECT_FALSE(board.status().catching_handler) << *board.status().catching_handler;
}

}  // namespace
