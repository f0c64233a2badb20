// The demo `make run` plays without a terminal, as a user's run: every check in it holds,
// with SDRAM full of other bytes at power-on (as a board's holds whatever it last held)
// outside the image and the media.
#include <filesystem>

#include "tests/scenarios/run_command.h"

namespace {

namespace fs = std::filesystem;

class Demo : public test::CommandTest {};

TEST_F(Demo, PlaysTheDeviceFromPowerOnToPowerOffWithEveryCheckHoldingWhateverSdramHeld) {
  fs::copy_file(DEMO_SCRIPT, dir / "demo.script");
  const test::Result r = run(SIMULATOR, "--ram-fill random --media " MEDIA_DIR " --script " + path("demo.script") +
                                            " --uart " + path("uart.txt") + " --status " + path("status.json") +
                                            " " FIRMWARE_ELF);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("demo.script: 59 steps carried out, 16 expectations held"), std::string::npos) << r.err;
  for (const char* shot : {"01-menu.png", "03-track0.png", "12-track9.png", "14-gallery-1.png", "17-recording.png",
                           "21-off.png"})
    EXPECT_TRUE(fs::exists(dir / shot)) << shot;
  const std::string status = test::slurp(dir / "status.json");
  EXPECT_NE(status.find("\"display\": {\"on\": false"), std::string::npos) << status;
  EXPECT_NE(status.find("\"catching_handler\": null"), std::string::npos) << status;
  EXPECT_NE(status.find("\"underruns\": 0,"), std::string::npos) << "no glitch in the demo's sound: " << status;
}

TEST_F(Demo, SkippingTheWaitingLoopsChangesNoOutputByte) {
  // The whole demo once with every pass of every waiting loop run, once skipping them:
  // UART0, the status (instruction count and emulated time included), both sounds and
  // every screenshot are the same bytes.
  for (const char* run_dir : {"every-pass", "skipping"}) {
    fs::create_directories(dir / run_dir);
    fs::copy_file(DEMO_SCRIPT, dir / run_dir / "demo.script");
    const std::string in = path(run_dir) + "/";
    const test::Result r =
        run(SIMULATOR, std::string(run_dir == std::string("every-pass") ? "--no-skip " : "") + "--media " MEDIA_DIR +
                           " --script " + in + "demo.script --uart " + in + "uart.txt --status " + in +
                           "status.json --audio-out " + in + "audio.wav --iis-out " + in + "iis.wav " FIRMWARE_ELF);
    ASSERT_EQ(r.status, 0) << run_dir << ": " << r.err;
  }
  int compared = 0;
  for (const auto& f : fs::directory_iterator(dir / "every-pass")) {
    const fs::path other = dir / "skipping" / f.path().filename();
    ASSERT_TRUE(fs::exists(other)) << other;
    EXPECT_TRUE(test::slurp(f.path()) == test::slurp(other)) << f.path().filename() << " differs";
    ++compared;
  }
  EXPECT_GE(compared, 5 + 12) << "the outputs and the demo's screenshots";
}

}  // namespace
