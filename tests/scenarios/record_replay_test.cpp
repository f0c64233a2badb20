// --record and --replay: a run made again from its input log gives every output again
// byte for byte; a log that cannot be played on this run stops at its first input that
// cannot be made (exit 1), one that does not read is refused (exit 2).
#include "sim/board/keypad.h"
#include "sim/board/status.h"
#include "sim/cli/debugger_inputs.h"
#include "sim/frontend/input_journal.h"
#include "sim/gdb/board_target.h"
#include "tests/scenarios/run_command.h"
#include "tests/support/replayed_board.h"

namespace {

namespace fs = std::filesystem;

class RecordReplay : public test::CommandTest {
 protected:
  // A run of the demo's image with the media in `sub`, its outputs there.
  test::Result sim(const std::string& sub, const std::string& args) {
    fs::create_directories(dir / sub);
    return run("cd " + path(sub) + " && " SIMULATOR,
               "--media " MEDIA_DIR " --uart uart.txt --audio-out audio.wav --iis-out iis.wav --status status.json " +
                   args + " " FIRMWARE_ELF);
  }
  void expect_same_files(const std::string& a, const std::string& b) {
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir / a)) {
      if (e.path().extension() == ".script") continue;
      ++files;
      EXPECT_TRUE(test::slurp(e.path()) == test::slurp(dir / b / e.path().filename())) << e.path().filename();
    }
    EXPECT_GE(files, 5u);  // UART0, both sounds, the status, and a screenshot or the trace
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

// The demo's script makes the presses of the recording; replayed, the same script only
// waits, checks and takes its screenshots while the log presses and names the microphone.
TEST_F(RecordReplay, TheDemoReplayedGivesEveryOutputAgain) {
  for (const char* sub : {"made", "replayed"}) {
    fs::create_directories(dir / sub);
    fs::copy_file(DEMO_SCRIPT, dir / sub / "demo.script");
  }
  // The log names the microphone's file, which the replay checks by its hash and opens.
  ASSERT_EQ(sim("made", "--script demo.script --mic " MEDIA_DIR "/pista0.wav --record ../demo.log").status, 0);
  const test::Result again = sim("replayed", "--script demo.script --replay ../demo.log --record ../again.log");
  ASSERT_EQ(again.status, 0) << again.err;
  expect_same_files("made", "replayed");
  EXPECT_EQ(test::slurp(dir / "demo.log"), test::slurp(dir / "again.log"));
  EXPECT_NE(test::slurp(dir / "demo.log").find(" key 15 down\n"), std::string::npos);
  EXPECT_NE(test::slurp(dir / "demo.log").find("\n0 mic file "), std::string::npos);
}

TEST_F(RecordReplay, TheRegisterTraceOfAReplayIsTheSame) {
  write("t.script",
        "after 5.5s press key 0 for 150ms bounce 4 over 8ms\nafter 1s press key 0 for 150ms\n"
        "after 0.5s send \"x\"\nafter 0.5s end\n");
  ASSERT_EQ(sim("made", "--script ../t.script --trace trace.tsv --record ../t.log").status, 0);
  ASSERT_EQ(sim("replayed", "--script ../t.script --trace trace.tsv --replay ../t.log").status, 0);
  expect_same_files("made", "replayed");
}

TEST_F(RecordReplay, ALogThatCannotBePlayedStopsAtItsFirstInputThatCannotBeMade) {
  write("t.script", "after 1s press key 3 for 150ms\n");
  ASSERT_EQ(sim("made", "--script ../t.script --for 2 --record ../t.log").status, 0);
  const std::string log = test::slurp(dir / "t.log");
  const std::string header = log.substr(0, log.find('\n') + 1);
  const std::string start = header + "0 power-on\n";
  fs::copy_file(FIRMWARE_ELF, dir / "other.elf");
  std::ofstream(dir / "other.elf", std::ios::app) << '\0';
  const struct {
    const char* what;
    std::string log, media;
    int status;
    std::string says;
  } cases[] = {
      {"another image", log, "--media " MEDIA_DIR, 1, "made with another image"},
      {"other media", log, "", 1, "made with other media"},
      {"a key pressed twice", start + "1000 key 3 down\n2000 key 3 down\n", "--media " MEDIA_DIR, 1,
       "t2.log:4: key 3 down: key 3 is already down"},
      {"a write outside RAM", start + "1000 memory 00000100 ff\n", "--media " MEDIA_DIR, 1,
       "t2.log:3: memory 00000100 ff: no memory or register to write there"},
      {"an instant going backwards", start + "2000 key 3 down\n1000 key 3 up\n", "--media " MEDIA_DIR, 2, "t2.log:4:"},
      {"a line that is no input", start + "1000 key 3 sideways\n", "--media " MEDIA_DIR, 2, "t2.log:3:"},
      {"a microphone file changed since", start + "0 mic file " + std::string(64, 'a') + " 0 ../t.script\n",
       "--media " MEDIA_DIR, 1, "t2.log:3: mic file aaaa"},
      {"a snapshot's start", header + "5 snapshot " + std::string(64, 'b') + "\n", "--media " MEDIA_DIR, 1,
       "starts at the snapshot of sha256 bbbb"},
  };
  for (const auto& c : cases) {
    write("t2.log", c.log);
    const std::string elf = c.what == std::string("another image") ? " " + path("other.elf") : "";
    test::Result r =
        run("cd " + path("made") + " && " SIMULATOR,
            "--for 1 --uart /dev/null " + c.media + " --replay ../t2.log " + (elf.empty() ? FIRMWARE_ELF : elf));
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
  }
}

// What a debugger does through the GDB server: memory and register writes, a press of a
// key, the reset button; recorded and replayed.
TEST(RecordReplayDebugger, TheDebuggersInputsReplayedLeaveTheSameBoard) {
  const std::string log = test::temporary_log("gdb");
  test::DeviceBoard made;
  {
    sim::frontend::InputJournal journal(made);
    sim::cli::write_as_debugger(journal);
    journal.record(log, test::kTestLogHeader);
    sim::gdb::BoardTarget target(made.debugger());
    target.route_inputs(sim::cli::journal_inputs(journal));
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(target.write_memory(0x0c7f0000, bytes));
    EXPECT_FALSE(target.write_memory(0x00000100, bytes));  // ROM
    made.run_for_seconds(0.3);
    target.set_reg(sim::gdb::Target::kCpsr, target.reg(sim::gdb::Target::kCpsr));
    target.set_reg(4, target.reg(4));
    target.monitor("key 0");
    made.run_for_seconds(1.5);
    target.monitor("button right 300");
    made.run_for_seconds(1);
    target.monitor("reset");
    made.run_for_seconds(2);
    journal.finish();
    const std::string text = test::slurp(log);
    for (const char* input : {" memory 0c7f0000 0102030405\n", " register 25 ", " register 4 ", " key 0 up\n",
                              " button right down\n", " reset\n"})
      EXPECT_NE(text.find(input), std::string::npos) << input;
  }
  test::expect_replayed_the_same(made, log);
}

TEST(RecordReplayDebugger, WhileALogPlaysTheDebuggersInputsAreNotMade) {
  test::DeviceBoard board;
  sim::frontend::InputJournal journal(board);
  journal.replay(sim::frontend::parse_input_log(
                     "s3cev40-input-log 1 image " + std::string(64, '0') + " media none\n0 power-on\n", "x.log"),
                 "x.log");
  sim::gdb::BoardTarget target(board.debugger());
  target.route_inputs(sim::cli::journal_inputs(journal));
  const std::uint8_t byte = 7;
  EXPECT_FALSE(target.write_memory(0x0c7f0000, {&byte, 1}));
  EXPECT_NE(target.monitor("key 0").find("not made"), std::string::npos);
  EXPECT_NE(target.monitor("reset").find("not made"), std::string::npos);
  EXPECT_EQ(board.keypad().keys_down(), 0);
  EXPECT_EQ(board.read8(0x0c7f0000), 0);
}

}  // namespace
