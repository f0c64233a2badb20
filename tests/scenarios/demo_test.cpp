// The demo `make run` plays without a terminal, as a user's run: every check in it holds,
// whatever SDRAM held at power-on outside the image and the media.
#include <filesystem>

#include "tests/scenarios/run_command.h"

namespace {

namespace fs = std::filesystem;

class Demo : public test::CommandTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Demo, PlaysTheDeviceFromPowerOnToPowerOffWithEveryCheckHolding) {
  fs::copy_file(DEMO_SCRIPT, dir / "demo.script");
  const test::Result r =
      run(SIMULATOR, std::string("--ram-fill ") + GetParam() + " --media " MEDIA_DIR " --script " +
                         path("demo.script") + " --uart " + path("uart.txt") + " --status " + path("status.json") +
                         " " FIRMWARE_ELF);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("demo.script: 30 steps carried out, 5 expectations held"), std::string::npos) << r.err;
  for (const char* shot : {"01-menu.png", "03-track.png", "05-gallery-1.png", "08-recording.png", "12-off.png"})
    EXPECT_TRUE(fs::exists(dir / shot)) << shot;
  const std::string status = test::slurp(dir / "status.json");
  EXPECT_NE(status.find("\"display\": {\"on\": false"), std::string::npos) << status;
  EXPECT_NE(status.find("\"catching_handler\": null"), std::string::npos) << status;
  EXPECT_NE(status.find("\"underruns\": 0,"), std::string::npos) << "no glitch in the demo's sound: " << status;
}

// As SDRAM comes up cleared (the simulator's default), and as a board's SDRAM holds
// whatever it last held.
INSTANTIATE_TEST_SUITE_P(SdramAtPowerOn, Demo, ::testing::Values("zero", "random"));

}  // namespace
