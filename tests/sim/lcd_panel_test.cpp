/*
 * Runs the LCD controller on a patterned frame buffer and checks what the emulated panel shows,
 * how it counts and hashes its pictures, and how they are written as PNG files. Pixels reach the
 * panel as emulated time passes, so a test changes memory or registers and then calls frame()
 * before it looks; switching the output off shows at once. Files go to a directory of the test's
 * own, removed with the fixture.
 */
#include "sim/board/lcd_panel.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "lib/grey_png.h"
#include "sim/frontend/panel_pictures.h"
#include "tests/sim/lcd_bench.h"

namespace {

namespace fs = std::filesystem;

class LcdPanelTest : public test::LcdBench {
 protected:
  LcdPanelTest() {
    // Blocks of 20 by 15 pixels, each one level above its left and upper neighbours, modulo 16.
    // Pixel (25, 20) has level 1 + 1 = 2, which a test below relies on.
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) put(kFrame, x, y, static_cast<std::uint8_t>((x / 20 + y / 15) % 16));
    // The process id and the test's name keep tests that run side by side out of each other's
    // files.
    dir = fs::temp_directory_path() / ("s3cev40-panel-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  ~LcdPanelTest() override { fs::remove_all(dir); }
  void frame() { run_for(lcd.frame_cycles()); }
  bool blank() const { return panel.picture() == sim::LcdPanel::Picture{}; }
  fs::path dir;
};

TEST_F(LcdPanelTest, ShowsNothingUnlessTheSignalsRunAndReachItInItsOwnKind) {
  struct Case {
    const char* what;
    std::function<void(LcdPanelTest&)> set;
    bool shows;
  };
  const Case cases[] = {
      {"as lcd_init sets it, ENVID 1", [](LcdPanelTest& t) { t.on(); }, true},
      {"ENVID 0", [](LcdPanelTest&) {}, false},
      {"the LCD clock off",
       [](LcdPanelTest& t) {
         t.clocks.write(CLKCON, 0x480, 4);
         t.on();
       },
       false},
      {"port D all outputs",
       [](LcdPanelTest& t) {
         // PCOND has two bits a pin, 01 for an output and 10 for the LCD signal: 0x5555 makes all
         // eight pins outputs, 0x6aaa below only PD7.
         t.gpio.write(PCOND, 0x5555, 4);
         t.on();
       },
       false},
      {"PD7 (VFRAME) an output",
       [](LcdPanelTest& t) {
         t.gpio.write(PCOND, 0x6aaa, 4);
         t.on();
       },
       false},
      {"an 8-bit single-scan DISMODE", [](LcdPanelTest& t) { t.lcd.write(LCDCON1, 0xd041, 4); }, false},
  };
  for (const Case& c : cases) {
    // Undoes whatever the case before changed, with the output off first, so that each case starts
    // from a blank panel and the bench's own set-up.
    off();
    clocks.write(CLKCON, 0x4c0, 4);
    gpio.write(PCOND, 0xaaaa, 4);
    configure(kFrame);
    c.set(*this);
    frame();
    frame();
    EXPECT_EQ(panel.on(), c.shows) << c.what;
    EXPECT_EQ(!blank(), c.shows) << c.what;
    if (c.shows) {
      EXPECT_EQ(panel.level(25, 20), 2) << c.what;
    }
  }
  EXPECT_TRUE(reported("DISMODE"));

  // Switching the output off blanks the panel at once, without waiting for a frame.
  configure(kFrame);
  on();
  frame();
  ASSERT_FALSE(blank());
  off();
  EXPECT_TRUE(blank());
  EXPECT_FALSE(panel.on());
}

TEST_F(LcdPanelTest, CountsEachChangeOnceAndHashesWhatItShows) {
  const std::uint64_t blank_hash = panel.hash();
  EXPECT_EQ(blank_hash, sim::picture_hash(sim::LcdPanel::Picture{}));
  on();
  frame();
  EXPECT_EQ(panel.changes(), 1u);
  EXPECT_EQ(changes_seen, 1);
  const std::uint64_t first = panel.hash();
  EXPECT_NE(first, blank_hash);
  EXPECT_EQ(first, sim::picture_hash(panel.picture()));
  frame();
  frame();
  EXPECT_EQ(panel.changes(), 1u) << "the same frame again changes nothing";
  // The last pixel of the buffer had level (15 + 15) % 16 = 14, so this is a real change.
  put(kFrame, 319, 239, 1);
  frame();
  EXPECT_EQ(panel.changes(), 2u);
  EXPECT_NE(panel.hash(), first);
  EXPECT_EQ(panel.level(319, 239), 1);
  off();
  EXPECT_EQ(panel.changes(), 3u);
  EXPECT_EQ(panel.hash(), blank_hash);
  EXPECT_EQ(changes_seen, 3);
  // The board's reset blanks a panel that shows something, and counts it.
  panel.reset();
  // The panel was blank already, so the reset adds no change; it does not clear the count either.
  EXPECT_EQ(panel.changes(), 3u);
  on();
  frame();
  panel.reset();
  // One change for the picture coming back and one for the reset that blanks it: 3 + 2.
  EXPECT_EQ(panel.changes(), 5u);
  EXPECT_TRUE(blank());
  EXPECT_FALSE(panel.on());
}

// A frame buffer laid out from a picture ImageMagick made, by the driver's layout rule:
// its screenshot is that picture again.
TEST_F(LcdPanelTest, AScreenshotOfAKnownFrameBufferEqualsTheExpectedPng) {
  const std::string expected_png = std::string(FIXTURES_DIR) + "/sixteen_greys.png";
  const greypng::Image expected = greypng::read(expected_png);
  ASSERT_EQ(expected.width * expected.height, 320 * 240);
  // Turns the PNG's scale back into levels: grey 238 gives 15 - 14 = level 1, which the screenshot
  // writes as 255 - 17 = 238 again.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) put(kFrame, x, y, static_cast<std::uint8_t>(15 - expected.at(x, y) / 17));
  on();
  frame();
  const std::string shot = (dir / "shot.png").string();
  sim::frontend::write_panel_png(shot, panel.picture());

  const greypng::Image got = greypng::read(shot);
  EXPECT_EQ(got.width, 320);
  EXPECT_EQ(got.height, 240);
  EXPECT_EQ(got.grey, expected.grey);
  // The raw bytes show the format itself: after the 8-byte signature, the chunk's length and type,
  // and the width and height, the bit depth is at byte 24 and the colour type at 25.
  std::ifstream f(shot, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[24], 8) << "8 bits a pixel";
  EXPECT_EQ(bytes[25], 0) << "greyscale";
  // Level 0 is white and 15 black, in even steps.
  const auto image = sim::frontend::panel_image([] {
    sim::LcdPanel::Picture p{};
    for (std::size_t i = 0; i < 16; ++i) p[i] = static_cast<std::uint8_t>(i);
    return p;
  }());
  for (int level = 0; level < 16; ++level) EXPECT_EQ(image.grey[static_cast<std::size_t>(level)], 255 - 17 * level);
}

TEST_F(LcdPanelTest, FramesAreWrittenAtEachChangeNamedByTheirEmulatedTime) {
  // Seconds are padded to four digits, more if needed, and rounded to the nanosecond.
  EXPECT_EQ(sim::frontend::FramesWriter::file_name(0), "frame-0000.000000000.png");
  EXPECT_EQ(sim::frontend::FramesWriter::file_name(3.14159265358), "frame-0003.141592654.png");
  EXPECT_EQ(sim::frontend::FramesWriter::file_name(12345.5), "frame-12345.500000000.png");
  EXPECT_EQ(sim::frontend::FramesWriter::file_name(0.25, 2), "frame-0000.250000000_2.png");

  EXPECT_THROW(sim::frontend::FramesWriter((dir / "frames").string()), std::runtime_error) << "a missing directory";
  std::filesystem::create_directory(dir / "frames");
  sim::frontend::FramesWriter frames((dir / "frames").string());
  panel.on_change([&] { frames.write(clock.seconds_at(panel.shown_at()), panel.picture()); });
  const sim::Cycles start = sched.now();
  on();
  frame();
  frame();  // unchanged: no file
  // Pixel (0, 0) had level 0, so this is a change; the frame that shows it ends at start + 3 *
  // kFrameCycles.
  put(kFrame, 0, 0, 15);
  frame();
  frames.write(clock.seconds_at(panel.shown_at()), panel.picture());  // the same instant twice: a second name
  // Gives the blanking an instant of its own, so that its file needs no suffix.
  run_for(sim::Cycles{1000});
  off();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "frames")) names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order. The padded names sort by time, and '.' comes before
  // '_', so the suffixed name follows the plain one.
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {
      sim::frontend::FramesWriter::file_name(clock.seconds_at(start + kFrameCycles)),
      sim::frontend::FramesWriter::file_name(clock.seconds_at(start + 3 * kFrameCycles)),
      sim::frontend::FramesWriter::file_name(clock.seconds_at(start + 3 * kFrameCycles), 2),
      sim::frontend::FramesWriter::file_name(clock.seconds_at(sched.now())),
  };
  EXPECT_EQ(names, expected);
  EXPECT_EQ(greypng::read((dir / "frames" / expected[1]).string()).at(0, 0), 0) << "the black pixel of the change";
  EXPECT_EQ(greypng::read((dir / "frames" / expected[3]).string()).at(0, 0), 255) << "blank again";
}

}  // namespace
