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

}  // namespace
