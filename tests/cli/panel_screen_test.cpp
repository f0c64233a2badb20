// The terminal of an interactive run as a user sees it: the banner over the panel, the
// status lines, and UART0's text kept across a change of the terminal's size.
#include "sim/cli/panel_screen.h"

#include <gtest/gtest.h>

#include "sim/cli/debugger_notice.h"
#include "sim/cli/scroll_back.h"
#include "tests/support/virtual_terminal.h"

namespace {

using sim::cli::PanelScreen;

class Screen : public ::testing::Test {
 protected:
  // A screen drawn on `vt`, whose size it asks for each time.
  std::unique_ptr<PanelScreen> open(sim::cli::PanelViewMode mode = sim::cli::PanelViewMode::Auto) {
    // Both functions go through the fixture to vt, so a resize is seen the next time the size is
    // asked for. The screen must not outlive the fixture; each test holds it in a local variable.
    return std::make_unique<PanelScreen>(mode, PanelScreen::Output{[this] { return std::pair(vt.cols(), vt.rows()); },
                                                                   [this](const std::string& text) { vt.feed(text); }});
  }
  void refresh(PanelScreen& s) { s.refresh(panel, {0xff, false, false, false}); }

  // The order of these members matters: each is built from those above it, the scheduler from the
  // clock and the panel from the scheduler and the diagnostics.
  sim::Clock clock{8'000'000};
  sim::Scheduler sched{clock};
  sim::Diagnostics diag;
  sim::LcdPanel panel{sched, diag};
  test::VirtualTerminal vt{100, 30};
};

TEST_F(Screen, TheDebuggerBannerShowsTheCommandToAttachUntilItIsTakenAway) {
  const auto gdb = sim::cli::debugger_notice("build/firmware/proyecto.elf", "127.0.0.1", 41234);
  // The command is written out and compared first, so the searches below look for a text known to
  // be right.
  const std::string command = "gdb-multiarch build/firmware/proyecto.elf -ex 'target remote 127.0.0.1:41234'";
  ASSERT_EQ(gdb.command, command);
  auto screen = open();
  screen->set_banner(gdb.waiting_banner(false));
  refresh(*screen);
  const int at = vt.find(command);
  ASSERT_GE(at, 0) << vt.screen();
  EXPECT_LT(at, 22) << "over the panel (22 rows in 100 x 30)";
  EXPECT_GE(vt.find("held at power-on until a debugger attaches on 127.0.0.1:41234"), 0) << vt.screen();
  EXPECT_LT(vt.find("Keypad keys"), at) << "the lights above the banner still show";

  screen->set_banner({});
  refresh(*screen);
  // find() gives the row of a text, or -1 when it is nowhere on the screen.
  EXPECT_EQ(vt.find("target remote"), -1) << vt.screen();
  EXPECT_GE(vt.find("Ctrl-C  quit"), 0) << "the lights under it are drawn again\n" << vt.screen();

  screen->set_banner(gdb.waiting_banner(true));
  refresh(*screen);
  EXPECT_GE(vt.find(command), 0) << vt.screen();
  EXPECT_GE(vt.find("The debugger has left"), 0) << vt.screen();
}

TEST_F(Screen, StatusLinesStayUnderTheCaptionAndUartTextScrollsBelowThem) {
  auto screen = open();
  const std::string sound = "Sound: not played here: no aplay on PATH (Debian package alsa-utils); written to a.wav";
  // At 100 columns the 150 characters take two rows, 100 and 50, so the status fills three rows
  // under the caption.
  screen->set_status({sound, std::string(150, 'x')});
  for (int i = 0; i < 40; ++i) screen->write("line " + std::to_string(i) + "\r\n");
  refresh(*screen);
  const int caption = vt.find(" LCD off");
  ASSERT_GE(caption, 0) << vt.screen();
  EXPECT_EQ(vt.row(caption + 1), sound);
  EXPECT_EQ(vt.row(caption + 2), std::string(100, 'x'));
  EXPECT_EQ(vt.row(caption + 3), std::string(50, 'x')) << "wrapped to the terminal's width";
  EXPECT_EQ(vt.row(caption + 4), "line 37");
  EXPECT_EQ(vt.row(29), "");
  EXPECT_EQ(vt.row(28), "line 39");
}

TEST_F(Screen, UartTextIsDrawnAgainAfterTheTerminalChangesSize) {
  auto screen = open();
  for (int i = 0; i < 500; ++i) screen->write("line " + std::to_string(i) + "\r\n");
  // The prompt has no line break, so it stays the line being written, on the bottom row. Its
  // trailing space does not show in what row() returns.
  screen->write("> ");
  refresh(*screen);
  EXPECT_EQ(vt.row(29), ">");
  EXPECT_EQ(vt.row(28), "line 499");

  struct Size {
    int cols, rows;
  };
  for (const Size size : {Size{120, 50}, Size{60, 20}, Size{100, 30}}) {
    vt.resize(size.cols, size.rows);  // a terminal that forgets what it showed
    refresh(*screen);
    const int caption = vt.find(" LCD off");
    ASSERT_GE(caption, 0) << vt.screen();
    EXPECT_EQ(vt.row(size.rows - 1), ">") << size.cols << "x" << size.rows << "\n" << vt.screen();
    for (int r = caption + 1; r < size.rows - 1; ++r)
      EXPECT_EQ(vt.row(r), "line " + std::to_string(499 - (size.rows - 2 - r))) << r << "\n" << vt.screen();
  }
  screen->write("12\r\nline 500\r\n");
  refresh(*screen);
  EXPECT_EQ(vt.row(27), "> 12") << "the line goes on where it was\n" << vt.screen();
  EXPECT_EQ(vt.row(28), "line 500");
}

TEST(WrapText, BreaksAfterASpaceWhereItCanAndCountsCharactersNotBytes) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  // The space at a break is dropped, and a word longer than the width is cut at it. The accented
  // letter takes two bytes in UTF-8, so counting bytes would break the five letters too early. An
  // empty text still gives one empty line.
  const Case cases[] = {
      {"a bc def", 4, {"a bc", "def"}},
      {"ab cd", 2, {"ab", "cd"}},
      {"abcdef", 4, {"abcd", "ef"}},
      {"abc", 3, {"abc"}},
      {"\u00f1\u00f1\u00f1\u00f1\u00f1", 3, {"\u00f1\u00f1\u00f1", "\u00f1\u00f1"}},
      {"", 5, {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::cli::wrap_text(c.text, c.width), c.lines) << c.text;
}

TEST(ScrollBack, KeepsTheLastLinesAsTheyWereWritten) {
  sim::cli::ScrollBack back;
  back.add("one\r\ntw");
  // Continues the "tw" of the call before, so a line may arrive in pieces. The backspaces are kept
  // as characters, not applied.
  back.add("o\r\nthree\b\b\b\b\bTHREE\r\n> ");
  EXPECT_EQ(back.tail(3), "two\r\nthree\b\b\b\b\bTHREE\r\n> ") << "the rows above the one being written";
  EXPECT_EQ(back.tail(10), "one\r\ntwo\r\nthree\b\b\b\b\bTHREE\r\n> ");
  EXPECT_EQ(back.tail(1), "> ");

  for (std::size_t i = 0; i < sim::cli::ScrollBack::kMaxLines + 10; ++i) back.add(std::to_string(i) + "\n");
  const std::string all = back.tail(1 << 30);
  EXPECT_EQ(all.substr(0, 3), "10\n") << "the first of the last kMaxLines lines (three came before 0)";
  // One unfinished line as long as the byte limit, on top of the lines already kept, so older text
  // has to give way.
  back.add(std::string(sim::cli::ScrollBack::kMaxBytes, 'y'));
  EXPECT_LE(back.tail(1 << 30).size(), sim::cli::ScrollBack::kMaxBytes);
}

}  // namespace
