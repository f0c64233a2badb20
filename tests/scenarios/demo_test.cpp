// The demo `make run` plays without a terminal, as a user's run: every check in it holds,
// with SDRAM full of other bytes at power-on (as a board's holds whatever it last held)
// outside the image and the media, and a second run gives every output again byte for byte.
#include <filesystem>
#include <map>

#include "tests/scenarios/run_command.h"

namespace {

namespace fs = std::filesystem;

class Demo : public test::CommandTest {
 protected:
  // The demo's command in directory `d`, with every output the simulator writes there.
  std::string command(const fs::path& d) {
    fs::create_directories(d / "frames");
    fs::copy_file(DEMO_SCRIPT, d / "demo.script");
    const std::string p = d.string() + "/";
    return std::string(SIMULATOR) + " --media " MEDIA_DIR " --script " + p + "demo.script --uart " + p +
           "uart.txt --status " + p + "status.json --audio-out " + p + "audio.wav --iis-out " + p +
           "iis.wav --frames " + p + "frames --screenshot " + p + "last.png " FIRMWARE_ELF " < /dev/null > " + p +
           "out 2> " + p + "err";
  }
  // Every file under `d` by its path from there; where a file names `d` (the messages
  // name the script), it reads "DIR".
  static std::map<std::string, std::string> files(const fs::path& d) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(d)) {
      if (!e.is_regular_file()) continue;
      std::string bytes = test::slurp(e.path());
      for (std::size_t at = bytes.find(d.string()); at != std::string::npos; at = bytes.find(d.string(), at))
        bytes.replace(at, d.string().size(), "DIR");
      out[fs::relative(e.path(), d).string()] = bytes;
    }
    return out;
  }
};

TEST_F(Demo, PlaysTheDeviceFromPowerOnToPowerOffWithEveryCheckHoldingWhateverSdramHeld) {
  fs::copy_file(DEMO_SCRIPT, dir / "demo.script");
  const test::Result r =
      run(SIMULATOR, "--check-stores --ram-fill random --media " MEDIA_DIR " --script " + path("demo.script") +
                         " --uart " + path("uart.txt") + " --status " + path("status.json") + " " FIRMWARE_ELF);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("demo.script: 59 steps carried out, 16 expectations held"), std::string::npos) << r.err;
  for (const char* shot :
       {"01-menu.png", "03-track0.png", "12-track9.png", "14-gallery-1.png", "17-recording.png", "21-off.png"})
    EXPECT_TRUE(fs::exists(dir / shot)) << shot;
  const std::string status = test::slurp(dir / "status.json");
  EXPECT_NE(status.find("\"display\": {\"on\": false"), std::string::npos) << status;
  EXPECT_NE(status.find("\"catching_handler\": null"), std::string::npos) << status;
  EXPECT_NE(status.find("\"stray_stores\": 0,"), std::string::npos) << status;
  EXPECT_NE(status.find("\"underruns\": 0,"), std::string::npos) << "no glitch in the demo's sound: " << status;
}

TEST_F(Demo, TwoRunsGiveEveryOutputByteForByte) {
  // Side by side, so that neither the host's load nor its clock can reach the outputs.
  std::string both;
  for (const char* n : {"1", "2"}) {
    both += '(';
    both += command(dir / n) + "; echo $? > " + path(n) + ".status) & ";
  }
  both += "wait";
  ASSERT_EQ(std::system(both.c_str()), 0);
  ASSERT_EQ(test::slurp(dir / "1.status"), "0\n") << test::slurp(dir / "1" / "err");
  ASSERT_EQ(test::slurp(dir / "2.status"), "0\n") << test::slurp(dir / "2" / "err");
  const auto first = files(dir / "1"), second = files(dir / "2");
  EXPECT_GT(first.size(), 30u) << "the screenshots, the frames, the sound, UART0 and the status";
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    ASSERT_TRUE(second.contains(name)) << name;
    EXPECT_TRUE(second.at(name) == bytes) << name << " differs between the two runs";
  }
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
