// --profile on the device: a track played from the list, its polled loop's waiting in
// its own frame, the summary at the end, nothing the board does changed by it; and
// --profile-lines, the same cycles by source line.
#include <map>

#include "tests/scenarios/run_command.h"

namespace {

class ProfileRun : public test::CommandTest {
 protected:
  test::Result sim(const std::string& args) {
    std::ofstream(path("play.script")) << "at 5s press key 0 for 150ms\n"
                                          "after 1s press key 0 for 150ms\n"
                                          "after 2s end\n";
    return run(SIMULATOR, "--uart /dev/null --media " MEDIA_DIR " --script " + path("play.script") + " " + args +
                              " " FIRMWARE_ELF);
  }
};

TEST_F(ProfileRun, ATrackPlayedWaitsInItsPolledLoopAndTheOutputsStayTheSame) {
  const test::Result plain = sim("--audio-out " + path("plain.wav") + " --status " + path("plain.json"));
  ASSERT_EQ(plain.status, 0) << plain.err;
  const test::Result profiled = sim("--audio-out " + path("profiled.wav") + " --status " + path("profiled.json") +
                                    " --profile " + path("profile.txt"));
  ASSERT_EQ(profiled.status, 0) << profiled.err;
  EXPECT_EQ(test::slurp(dir / "plain.wav"), test::slurp(dir / "profiled.wav"));
  EXPECT_EQ(test::slurp(dir / "plain.json"), test::slurp(dir / "profiled.json"));

  std::map<std::string, std::uint64_t> by;
  std::istringstream lines(test::slurp(dir / "profile.txt"));
  std::uint64_t total = 0;
  for (std::string l; std::getline(lines, l);) {
    const std::uint64_t c = std::stoull(l.substr(l.rfind(' ') + 1));
    by[l.substr(0, l.rfind(' '))] = c;
    total += c;
    const bool monitor = l.rfind("0x00000000 ", 0) == 0;  // the ROM monitor, before it enters the image
    EXPECT_TRUE(monitor || l.rfind("main", 0) == 0) << l << ": every stack of the image's is under main";
  }
  const std::string waiting = "main;reproducirMusica;iis_playwav;waiting in iis_playwav";
  ASSERT_TRUE(by.count(waiting)) << test::slurp(dir / "profile.txt");
  EXPECT_GT(by[waiting], total / 10) << "the track plays a second of the run and more";
  EXPECT_TRUE(by.count("main;reproducirMusica;iis_playwav"));
  EXPECT_NE(profiled.out.find("profile: " + std::to_string(total) + " cycles"), std::string::npos) << profiled.out;
  EXPECT_NE(profiled.out.find("profile: audio loop iis_playwav: "), std::string::npos) << profiled.out;
  const std::string status = test::slurp(dir / "profiled.json");
  const std::size_t at = status.find("\"instructions\": ");
  ASSERT_NE(at, std::string::npos);
  const std::string instructions = status.substr(at + 16, status.find(',', at) - at - 16);
  EXPECT_NE(profiled.out.find(" cycles, " + instructions + " instructions"), std::string::npos) << profiled.out;

  // By line: the same cycles, the wait at the line of the loop that polls the FIFO.
  ASSERT_EQ(sim("--profile " + path("lines.txt") + " --profile-lines").status, 0);
  std::istringstream by_line(test::slurp(dir / "lines.txt"));
  std::uint64_t lines_total = 0, waiting_by_line = 0;
  for (std::string l; std::getline(by_line, l);) {
    const std::uint64_t c = std::stoull(l.substr(l.rfind(' ') + 1));
    lines_total += c;
    if (l.rfind(waiting + " (iis.cpp:", 0) == 0) waiting_by_line += c;
  }
  EXPECT_EQ(lines_total, total);
  EXPECT_EQ(waiting_by_line, by[waiting]);
  EXPECT_EQ(sim("--profile-lines").status, 2) << "without --profile";
}

}  // namespace
