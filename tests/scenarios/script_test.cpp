// s3cev40-sim --script, --expect-text and --fail-text as a CI job uses them: timed presses
// on the board, waits and expectations, and the exit status and message of each failure.
#include <gtest/gtest.h>

#include "tests/scenarios/run_command.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using test::Result;
using test::slurp;

class Script : public test::CommandTest {
 protected:
  // Runs the simulator on the image with `args`, the script `text` (if any) as x.script.
  Result run(const std::string& args, const std::string& text = "") {
    std::string script;
    if (!text.empty()) {
      std::ofstream(dir / "x.script") << text;
      script = " --script " + (dir / "x.script").string();
    }
    return CommandTest::run(SIMULATOR, "--uart " + path("uart.txt") + " --status " + path("status.json") + script +
                                           " " + args + " " FIRMWARE_ELF);
  }
  std::string status() const { return slurp(dir / "status.json"); }
};

TEST_F(Script, PressesAndExpectationsRunAtTheirInstants) {
  const Result r = run("", R"(# the banner, then presses the idle image leaves alone
wait for "Reloj .............. 64 MHz" within 1s
expect uart "S3C44B0X"
expect no uart "ERROR FATAL"
at 0.5s press key 5 for 200ms
after 50ms key 9 down bounce 4 over 6ms
press button right for 1s
expect digit off
expect led left off
expect led right off
at 0.6s end
)");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, path("x.script") + ": 9 steps carried out, 5 expectations held, in 0.600000 s of emulated time\n")
      << "a passing run says so in one line";
  const std::string st = status();
  EXPECT_NE(st.find("\"seconds\": 0.600000"), std::string::npos) << st;
  EXPECT_NE(st.find("\"keys_down\": [5, 9]"), std::string::npos) << "key 5 still down at 0.6 s: " << st;
  EXPECT_NE(st.find("\"buttons_down\": {\"left\": false, \"right\": true}"), std::string::npos) << st;
  EXPECT_NE(slurp(dir / "uart.txt").find("Nork Firmware"), std::string::npos);
}

TEST_F(Script, WithoutAnEndTheRunEndsOnceTheLastPressIsOver) {
  const Result r = run("--for 100", "at 0.2s press key 3 for 300ms\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(status().find("\"seconds\": 0.500000"), std::string::npos) << status();
  EXPECT_NE(status().find("\"keys_down\": []"), std::string::npos) << status();
}

TEST_F(Script, AFailureStopsTheRunWithItsLineAndWhatWasSeen) {
  struct Case {
    const char* script;
    std::string says;
  };
  const Case cases[] = {
      {"at 0.1s expect digit 8\nat 5s end\n", ":1: expect digit 8: the digit is dark"},
      {"wait for \"Nork\" within 1s\nwait for \"Listo\" within 200ms\n",
       ":2: wait for \"Listo\" within 200ms: not seen by 0.2"},
      {"after 0.3s expect uart \"Listo\"\n", ":1: expect uart \"Listo\": not seen; UART0 has sent \"..."},
      {"after 0.3s expect no uart \"Nork\"\n", ":1: expect no uart \"Nork\": seen, in \""},
      {"at 0.1s expect led right on\n", ":1: expect led right on: the right LED is off"},
      {"expect screen ref.png\n", ":1: expect screen ref.png: " + path("ref.png") + ": no such file"},
      {"expect display on\n", ":1: expect display on: the display is off"},
  };
  for (const Case& c : cases) {
    const Result r = run("--for 10", c.script);
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_NE(r.err.find(path("x.script") + c.says), std::string::npos) << c.script << " said: " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(status().find("\"seconds\": 10."), std::string::npos) << "stopped at the failure: " << c.script;
  }
}

TEST_F(Script, ScreenTextIsTheTextThePanelShows) {
  const std::string menu = R"(wait for "*******************************************\r\n" within 1s
after 5s expect screen-text "Menu Principal"
expect screen-text "12.- Apagar"
press key 0 for 150ms
after 1s expect screen-text "Lista de canciones"
)";
  Result r = run("--media " MEDIA_DIR, menu);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string st = status();
  EXPECT_NE(st.find("\"text\": [\"Lista de canciones\", \"0.- Valquist      6.- Marlow Street\", "), std::string::npos)
      << "the status has the lines on the panel: " << st;

  r = run("--media " MEDIA_DIR, menu + "expect screen-text \"A\xc3\xb1o: 1956\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(":6: expect screen-text \"A\xc3\xb1o: 1956\": not on the panel, which shows \"Lista de "
                       "canciones\" / \"0.- Valquist      6.- Marlow Street\" / "),
            std::string::npos)
      << r.err;
}

TEST_F(Script, AScreenshotThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  const Result r = run("--for 10", "wait for \"Nork\" within 1s\nat 0.5s screenshot /nonexistent/dir/shot.png\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "s3cev40-sim: " + path("x.script") +
                       ":2: screenshot /nonexistent/dir/shot.png: no directory /nonexistent/dir\n");
  EXPECT_FALSE(fs::exists(dir / "uart.txt")) << "nothing ran";
}

TEST_F(Script, ARunCutShortBeforeTheScriptEndsFails) {
  const Result r = run("--for 0.5", "at 0.2s key 1 down\nat 2s end\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(path("x.script") + ":2: the run ended at 0.500000 s, before this step"), std::string::npos)
      << r.err;
}

TEST_F(Script, ALineThatDoesNotParseRunsNothing) {
  const Result r = run("", "wait for \"Nork\" within 1s\npress key 5 for\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            path("x.script") + ":2: expected a duration such as 2.5s, 100ms or 250us, found the end of the line\n");
  EXPECT_FALSE(fs::exists(dir / "uart.txt")) << "nothing ran";
  EXPECT_FALSE(fs::exists(dir / "status.json"));

  const Result missing = run("--script " + path("none.script"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--script " + path("none.script") + ": no such file"), std::string::npos) << missing.err;
}

TEST_F(Script, ExpectTextAndFailTextOnTheCommandLine) {
  struct Case {
    std::string args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"--for 0.3 --expect-text \"Nork Firmware\" --expect-text \"64 MHz\"", 0, ""},
      {"--for 0.3 --expect-text \"Listo\"", 1,
       "s3cev40-sim: UART0 never sent \"Listo\" (--expect-text) in 0.300000 s\n"},
      {"--for 0.3 --fail-text \"ERROR FATAL\"", 0, ""},
      {"--for 5 --fail-text \"Memoria RAM\"", 1, "s3cev40-sim: UART0 sent \"Memoria RAM\" (--fail-text) at 0.0"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    if (c.says.empty())
      EXPECT_EQ(r.err, "") << c.args;
    else
      EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << c.args << " said: " << r.err;
  }
  EXPECT_EQ(status().find("\"seconds\": 5."), std::string::npos) << "--fail-text stops the run when seen";
}

TEST_F(Script, HelpListsTheOptions) {
  const int raw = std::system((std::string(SIMULATOR) + " --help > " + path("help")).c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const std::string help = slurp(dir / "help");
  for (const char* opt : {"--script", "--expect-text", "--fail-text"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

}  // namespace
