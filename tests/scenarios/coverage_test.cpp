// Coverage of the real image: the processor's execution counts against every instruction
// observed one by one, and --coverage's tracefile as lcov and genhtml read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "sim/frontend/coverage.h"
#include "tests/scenarios/run_command.h"
#include "tests/support/device_board.h"

namespace {

// The track list, the first track playing for a while: the device's drivers at work,
// waiting loops among them.
void play_a_track(test::DeviceBoard& board) {
  // Both boards get the same input through this one function: the first press of key 0 opens the
  // list, the second picks the track at its top. Any difference in the counts then comes from how
  // they were gathered, not from what was run.
  board.press_key(0);
  board.press_key(0);
  board.run_for_seconds(0.5);
}

TEST(CoverageCounts, AreWhatEveryInstructionObservedAddsUpToWhileTheDeviceWorks) {
  test::DeviceBoard counted;
  counted.cpu().count_executions(true);
  const std::uint64_t skipped_before = counted.cpu().skipped_instructions();
  play_a_track(counted);
  sim::frontend::ExecutionCounts counts;
  counted.cpu().take_execution_counts(counts);
  // The comparison below proves something about skipping only if this board really skipped. The
  // counter is read before and after, so only what was skipped during the track is measured.
  EXPECT_GT(counted.cpu().skipped_instructions() - skipped_before, 1000000u) << "waiting loops were skipped";

  test::DeviceBoard observed;
  sim::frontend::ExecutionCounts every;
  // A second board runs the same scenario with a hook that adds one for each instruction it
  // reports, giving an independent reference for the processor's own counts.
  observed.cpu().on_instruction([&every](std::uint32_t pc, std::uint32_t, bool) { ++every[pc]; });
  play_a_track(observed);
  // The hook holds a reference to `every`, which is declared after the board and so destroyed
  // before it; clearing the hook leaves no dangling reference.
  observed.cpu().on_instruction(nullptr);

  EXPECT_EQ(counted.cpu().instructions(), observed.cpu().instructions());
  int differ = 0;
  // This pass finds addresses counted wrongly or not at all, an absent one reading as 0. Only the
  // first five mismatches are printed, but `differ` keeps growing: seven wrong addresses give five
  // messages and a final 7.
  for (const auto& [pc, n] : every) {
    const auto it = counts.find(pc);
    const std::uint64_t got = it == counts.end() ? 0 : it->second;
    if (got != n && ++differ <= 5)
      ADD_FAILURE() << observed.debugger().describe(pc) << ": counted " << got << ", ran " << n;
  }
  // The other direction: addresses that were counted but never observed, which the pass above
  // cannot see.
  for (const auto& [pc, n] : counts)
    if (!every.count(pc) && ++differ <= 5)
      ADD_FAILURE() << observed.debugger().describe(pc) << ": counted " << n << ", never ran";
  EXPECT_EQ(differ, 0) << "of " << every.size() << " addresses";
}

class CoverageCommand : public test::CommandTest {
 protected:
  // The DA lines of a tracefile: "file:line" to the count.
  std::map<std::string, std::uint64_t> lines(const std::string& info) {
    std::map<std::string, std::uint64_t> out;
    std::istringstream in(test::slurp(path(info)));
    std::string file;
    for (std::string l; std::getline(in, l);) {
      if (l.starts_with("SF:")) file = l.substr(3);
      // For "DA:12,34" the comma is at index 5, so the key ends in ":12" and 34 is added. The name
      // comes from the last SF line, which has to precede its DA lines; a line listed twice is
      // summed.
      if (l.starts_with("DA:"))
        out[file + ":" + l.substr(3, l.find(',') - 3)] += std::stoull(l.substr(l.find(',') + 1));
    }
    return out;
  }
};

TEST_F(CoverageCommand, TheDemosTracefileIsReadByLcovAndGenhtmlAndRunsAddUp) {
  // Both files are named run.info: one test name, under which lcov adds the counts up.
  std::filesystem::create_directories(dir / "demo");
  std::filesystem::create_directories(dir / "start");
  ASSERT_EQ(run(SIMULATOR, "--coverage " + path("demo/run.info") +
                               " --media " MEDIA_DIR " --script " DEMO_SCRIPT " --uart /dev/null " FIRMWARE_ELF)
                .status,
            0);
  ASSERT_EQ(run(SIMULATOR, "--for 2 --coverage " + path("start/run.info") + " --uart /dev/null " FIRMWARE_ELF).status,
            0);
  const test::Result summary = run("lcov", "--summary " + path("demo/run.info"));
  EXPECT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE((summary.out + summary.err).find("lines......: "), std::string::npos) << summary.out << summary.err;
  const test::Result html = run("genhtml", "-q -o " + path("html") + " " + path("demo/run.info"));
  EXPECT_EQ(html.status, 0) << html.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "html" / "index.html"));

  ASSERT_EQ(run("lcov", "-q -a " + path("demo/run.info") + " -a " + path("start/run.info") + " -o " + path("both.info"))
                .status,
            0);
  // Counts the "SF:" marks, each search starting one character past the last hit. Equal numbers
  // mean the merge joined the two runs' sections instead of listing a file twice.
  const auto sections = [&](const std::string& info) {
    const std::string text = test::slurp(path(info));
    std::size_t n = 0;
    for (std::size_t at = text.find("SF:"); at != std::string::npos; at = text.find("SF:", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(sections("both.info"), sections("demo/run.info")) << "one section a file: the counts added";
  const auto demo = lines("demo/run.info"), start = lines("start/run.info"), both = lines("both.info");
  ASSERT_EQ(both.size(), demo.size());
  int ran = 0;
  for (const auto& [line, n] : both) {
    // `at` throws for a missing key, so each merged line must be listed by both runs, even where
    // its count is 0.
    EXPECT_EQ(n, demo.at(line) + start.at(line)) << line;
    ran += demo.at(line) != 0;
  }
  // Sums of zeros would pass the loop too; this demands that over 300 lines have a nonzero count
  // in the demo.
  EXPECT_GT(ran, 300) << "lines the demo ran";
}

TEST_F(CoverageCommand, AnImageWithoutItsLineTableIsBadInput) {
  // -g drops the debugging sections and keeps the program itself, and -o writes a copy, so the
  // shared firmware file stays as the other tests need it.
  ASSERT_EQ(run("arm-none-eabi-strip", "-g -o " + path("stripped.elf") + " " FIRMWARE_ELF).status, 0);
  const test::Result r =
      run(SIMULATOR, "--for 1 --coverage " + path("run.info") + " --uart /dev/null " + path("stripped.elf"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--coverage"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stripped.elf: no DWARF"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "run.info"));
}

}  // namespace
