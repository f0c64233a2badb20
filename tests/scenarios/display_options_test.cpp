// The simulator's display options as a user runs them: --screenshot, --frames, --load,
// and the display in --status.
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/grey_png.h"
#include "sim/board/lcd_panel.h"
#include "tests/scenarios/run_command.h"

namespace {

namespace fs = std::filesystem;

class DisplayOptions : public test::CommandTest {
 protected:
  test::Result sim(const std::string& args) { return run(SIMULATOR, args); }
};

TEST_F(DisplayOptions, TheScreenshotAndTheStatusShowThePanel) {
  // The directory has to exist beforehand, since --frames refuses a missing one.
  fs::create_directory(path("frames"));
  const test::Result r = sim("--for 0.2 --screenshot " + path("shot.png") + " --status " + path("status.json") +
                             " --frames " + path("frames") + " " FIRMWARE_ELF);
  ASSERT_EQ(r.status, 0) << r.err;
  // The image leaves the display off: a blank panel, the white of an unlit screen.
  const greypng::Image shot = greypng::read(path("shot.png"));
  EXPECT_EQ(shot.width, 320);
  EXPECT_EQ(shot.height, 240);
  EXPECT_TRUE(std::all_of(shot.grey.begin(), shot.grey.end(), [](std::uint8_t g) { return g == 255; }));
  char hash[32];
  // The expected hash is computed from a default Picture, so it follows the hash function if that
  // changes. The text takes 2 + 16 characters and a terminator, 19 of the 32 bytes.
  std::snprintf(hash, sizeof hash, "0x%016llx",
                static_cast<unsigned long long>(sim::picture_hash(sim::LcdPanel::Picture{})));
  const std::string status = test::slurp(path("status.json"));
  // The match runs to the closing brace, so it also pins zero changes and an empty text list.
  EXPECT_NE(status.find(std::string("\"display\": {\"on\": false, \"frame_hash\": \"") + hash +
                        "\", \"changes\": 0, \"text\": []}"),
            std::string::npos)
      << status;
  // Checked first because `is_empty` throws when the path does not exist.
  EXPECT_TRUE(fs::is_directory(path("frames")));
  EXPECT_TRUE(fs::is_empty(path("frames"))) << "nothing changed on the panel";
}

TEST_F(DisplayOptions, ScriptsLookAtThePanel) {
  greypng::Image white{320, 240, std::vector<std::uint8_t>(320 * 240, 255)};
  greypng::write(path("white.png"), white);
  // Row 7, column 5 is index 7 * 320 + 5 = 2245, the pixel the failure message below must name as
  // (5, 7). The all-white file is already written, so the two pictures differ in this pixel alone.
  white.grey[7 * 320 + 5] = 0;
  greypng::write(path("dot.png"), white);
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before the simulator opens it. Within the script the screenshot step must come before the step
  // that compares with shot.png, as it creates that file.
  std::ofstream(path("ok.script")) << "at 0.1s expect display off\nscreenshot shot.png\nexpect screen white.png\n"
                                      "expect screen shot.png\n";
  const test::Result ok = sim("--for 1 --script " + path("ok.script") + " " FIRMWARE_ELF);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(greypng::read(path("shot.png")).grey, std::vector<std::uint8_t>(320 * 240, 255));

  std::ofstream(path("dot.script")) << "at 0.1s expect screen dot.png\n";
  const test::Result dot = sim("--for 1 --script " + path("dot.script") + " " FIRMWARE_ELF);
  // A failed expectation exits with 1, distinct from the 2 that the tests below require for bad
  // arguments.
  EXPECT_EQ(dot.status, 1);
  EXPECT_NE(dot.err.find(path("dot.script") + ":1: expect screen dot.png: the panel differs from " + path("dot.png") +
                         " in 1 pixel, the first at (5, 7): level 0 (grey 255) where the PNG has grey 0; what the "
                         "panel shows is in " +
                         path("dot.actual.png") + "\n"),
            std::string::npos)
      << dot.err;
  EXPECT_EQ(greypng::read(path("dot.actual.png")).grey, std::vector<std::uint8_t>(320 * 240, 255))
      << "the picture the panel showed, beside the one expected";
}

TEST_F(DisplayOptions, LoadPlacesFilesAndRefusesWhatCannotGoWhereItSays) {
  std::ofstream(path("picture.bmp"), std::ios::binary) << std::string(38518, 'x');
  std::ofstream(path("eight.bin"), std::ios::binary) << std::string(8, 'y');
  // A load that must succeed, so the refusals below are not simply every load failing. It also
  // covers both notations: 201326592 is 0x0c000000 in decimal.
  ASSERT_EQ(sim("--for 0.05 --load " + path("picture.bmp") + "@0x0c360000 --load " + path("eight.bin") +
                "@201326592 " FIRMWARE_ELF)
                .status,
            0);
  struct Case {
    std::string load, says;
  };
  // The cases go from form to placement: no address, text that is not wholly a number, a value
  // outside 32 bits (0x100000000 is 2^32), a missing file, then ranges. "-5" matters because the C
  // library's unsigned conversions accept a minus sign and wrap. The size counts as well as the
  // start: 38518 bytes is 0x9676, so from 0x0c7ff000 the file would reach 0x0c808676, while eight
  // bytes at 0x0c7fff00 fit in SDRAM and are refused for what they would overwrite.
  const Case cases[] = {
      {path("picture.bmp"), "expected FILE@ADDRESS"},
      {path("picture.bmp") + "@", "expected FILE@ADDRESS"},
      {path("picture.bmp") + "@0x0c36zz00", "0x0c36zz00 is not an address"},
      {path("picture.bmp") + "@-5", "-5 is not an address"},
      {path("picture.bmp") + "@0x100000000", "is not an address"},
      {path("missing.bmp") + "@0x0c360000", "--load " + path("missing.bmp") + "@0x0c360000: no such file"},
      {path("picture.bmp") + "@0x00000000", "38518 bytes at 0x00000000 do not fit in SDRAM"},
      {path("picture.bmp") + "@0x0c7ff000", "do not fit in SDRAM"},
      {path("picture.bmp") + "@0x0c0fffff", "overlap the firmware image"},
      {path("eight.bin") + "@0x0c7fff00", "overlap the ROM monitor's stacks and vector table"},
  };
  for (const Case& c : cases) {
    const test::Result r = sim("--load " + c.load + " " FIRMWARE_ELF);
    EXPECT_EQ(r.status, 2) << c.load;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.load << " said: " << r.err;
    // One newline means one message: the refusal is not followed by further errors.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(DisplayOptions, OutputsThatCannotBeWrittenFailBeforeTheRunAndCreateNothing) {
  // A plain file that serves twice below: as the parent of an output path, and as the target of
  // --frames.
  std::ofstream(path("a-file")) << "x";
  struct Case {
    std::string args, says;
  };
  const Case cases[] = {
      {"--screenshot /nonexistent/dir/s.png", "--screenshot /nonexistent/dir/s.png: no directory /nonexistent/dir"},
      {"--status " + path("none/s.json"), "--status " + path("none/s.json") + ": no directory " + path("none")},
      {"--audio-out " + path("a-file/x.wav"),
       "--audio-out " + path("a-file/x.wav") + ": " + path("a-file") + " is not a directory"},
      {"--uart " + dir.string(), "--uart " + dir.string() + ": a directory, not a file"},
      {"--frames " + path("a-file"), "--frames " + path("a-file") + ": not a directory"},
      {"--frames " + path("shots"), "--frames " + path("shots") + ": no such directory (make it first)"},
  };
  for (const Case& c : cases) {
    // --trace names a file that could be written and stands before the bad option, so a simulator
    // that opened its outputs one by one would leave trace.tsv behind. Its absence shows that the
    // paths are checked before anything is created.
    const test::Result r = sim("--for 0.05 --trace " + path("trace.tsv") + " " + c.args + " " FIRMWARE_ELF);
    EXPECT_EQ(r.status, 2) << c.args;
    // The whole of stderr is compared, unlike the substring search in the --load test, so any
    // extra line fails here.
    EXPECT_EQ(r.err, "s3cev40-sim: " + c.says + "\n") << c.args;
    EXPECT_FALSE(fs::exists(path("trace.tsv"))) << "the run did not start: " << c.args;
  }
  // The last case named this directory while it was missing; the refusal must not have created it.
  EXPECT_FALSE(fs::exists(path("shots"))) << "no directory is made";
  const test::Result help = sim("--help");
  for (const char* opt : {"--screenshot", "--frames", "--load", "--panel"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
}

}  // namespace
