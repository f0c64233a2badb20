#include "sim/frontend/coverage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sim/board/s3cev40.h"
#include "sim/frontend/catching_handlers.h"

namespace {

namespace fs = std::filesystem;

// A small program, one statement a line, each line the test looks at marked with its
// name; compiled for the board with the firmware's cross compiler.
constexpr const char* kProgram = R"(volatile int sink, never;
__attribute__((noinline)) int twice(int x) {
  return x * 2;  // @twice
}
__attribute__((noinline, target("thumb"))) int plus_one(int x) {
  return x + 1;  // @plus_one
}
extern "C" void start() {
  int total = 0;
  for (int i = 0; i < 5; i++)  // @loop
    total += twice(i);  // @call
  if (total < 0)  // @test
    sink = 1;  // @not_taken
  for (int d = 0; d != 1000; d++) {}  // @delay
  sink = plus_one(total);  // @thumb_call
  while (!never) {}  // @wait
}
)";

class CoverageProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("s3cev40-coverage-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "program.cpp") << kProgram;
    const std::string cc =
        "arm-none-eabi-g++ -mcpu=arm7tdmi -g -O0 -ffreestanding -fno-exceptions -nostdlib "
        "-Wl,-Ttext=0x0c100000 -Wl,-e,start -o " +
        (dir_ / "program.elf").string() + " " + (dir_ / "program.cpp").string();
    ASSERT_EQ(std::system(cc.c_str()), 0) << cc;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static std::string elf() { return (dir_ / "program.elf").string(); }
  // The line that carries `@name`.
  static int line_of(const std::string& name) {
    std::istringstream in(kProgram);
    int n = 0;
    for (std::string l; std::getline(in, l);)
      if (++n, l.find("// @" + name) != std::string::npos) return n;
    ADD_FAILURE() << "no line @" << name;
    return 0;
  }

  // The tracefile of a run of the program for `seconds` (the ROM monitor enters it after
  // about 10 ms), and the instructions the processor skipped.
  // With `watch`, a watchpoint on the stores to `sink` stops the processor before each,
  // which then runs on.
  static std::pair<std::string, std::uint64_t> run(double seconds, bool skipping = true, bool watch = false) {
    sim::Board board;
    board.diagnostics().set_sink([](const std::string&) {});
    const sim::ElfImage image = sim::load_elf(elf());
    board.load(image, sim::frontend::catching_handlers(image));
    board.set_skipping(skipping);
    sim::frontend::Coverage coverage(board.debugger(), elf());
    board.power_on();
    const sim::Picos end = board.picos() + sim::Picos(static_cast<std::uint64_t>(seconds * 1e12));
    if (watch) {
      board.cpu().add_data_watch(*image.symbol("sink"), 4, sim::Cpu::DataWatch::Write);
      for (int stops = 0; board.run_until_instant([&] { return board.cpu().data_watch_hit().has_value(); }, end);) {
        EXPECT_LT(++stops, 2) << "one store to sink";
        board.cpu().clear_data_watch_hit();
      }
    }
    board.run_until_instant([] { return false; }, end);
    return {sim::frontend::lcov_tracefile(coverage.table(), coverage.counts(), "program"),
            board.cpu().skipped_instructions()};
  }

  // The DA and FNDA counts of a tracefile: "DA:<line>" and "FNDA:<function>" to the count.
  static std::map<std::string, std::uint64_t> counts(const std::string& tracefile) {
    std::map<std::string, std::uint64_t> out;
    std::istringstream in(tracefile);
    for (std::string l; std::getline(in, l);) {
      if (l.starts_with("DA:")) out["DA:" + l.substr(3, l.find(',') - 3)] = std::stoull(l.substr(l.find(',') + 1));
      if (l.starts_with("FNDA:")) out["FNDA:" + l.substr(l.find(',') + 1)] = std::stoull(l.substr(5, l.find(',') - 5));
    }
    return out;
  }
  static fs::path dir_;
};
fs::path CoverageProgram::dir_;

TEST_F(CoverageProgram, CountsEachLineAsOftenAsItRanAndTheBranchNotTakenNever) {
  const std::string tracefile = run(0.02).first;
  EXPECT_NE(tracefile.find("SF:" + (dir_ / "program.cpp").string() + "\n"), std::string::npos) << tracefile;
  const auto got = counts(tracefile);
  struct Case {
    const char* line;
    std::uint64_t count;
  };
  const Case cases[] = {
      {"loop", 6},  // its test: five passes and the last
      {"call", 5},       {"twice", 5},    {"test", 1},
      {"not_taken", 0},  {"delay", 1001},  // a counted delay the processor skips: its passes count all the same
      {"thumb_call", 1}, {"plus_one", 1},
  };
  for (const Case& c : cases) {
    const auto it = got.find("DA:" + std::to_string(line_of(c.line)));
    ASSERT_NE(it, got.end()) << "no DA line for @" << c.line << " in\n" << tracefile;
    EXPECT_EQ(it->second, c.count) << "@" << c.line;
  }
  EXPECT_EQ(got.at("FNDA:_Z5twicei"), 5u);
  EXPECT_EQ(got.at("FNDA:_Z8plus_onei"), 1u);
  EXPECT_EQ(got.at("FNDA:start"), 1u);
  EXPECT_NE(tracefile.find("FNF:3\nFNH:3\n"), std::string::npos) << tracefile;
  EXPECT_GT(got.at("DA:" + std::to_string(line_of("wait"))), 1000u) << "the waiting loop's passes";
}

TEST_F(CoverageProgram, AStoreAWatchpointStoppedBeforeCountsOnceWhenItRuns) {
  EXPECT_EQ(run(0.02, true, true).first, run(0.02).first);
}

TEST_F(CoverageProgram, SkippedWaitingLoopsCountTheirPassesAsEveryPassRun) {
  for (double seconds : {0.0105, 0.05}) {
    const auto [skipping, skipped] = run(seconds, true);
    EXPECT_GT(skipped, 5000u) << seconds << " s";  // the delay's passes at least
    EXPECT_EQ(skipping, run(seconds, false).first) << seconds << " s";
  }
}

}  // namespace
