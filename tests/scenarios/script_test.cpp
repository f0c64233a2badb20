// s3cev40-sim --script, --expect-text and --fail-text as a CI job uses them: timed presses
// on the board, waits and expectations, and the exit status and message of each failure.
#include <gtest/gtest.h>

#include "lib/grey_png.h"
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
    // An empty `text` adds no --script, so a test can run without a script or name one of its own
    // in `args`.
    if (!text.empty()) {
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the script before the simulator opens it.
      std::ofstream(dir / "x.script") << text;
      script = " --script " + (dir / "x.script").string();
    }
    // The qualified name is needed: this run hides the base's, and a plain run(...) with two
    // strings would call itself without end.
    return CommandTest::run(SIMULATOR, "--uart " + path("uart.txt") + " --status " + path("status.json") + script +
                                           " " + args + " " FIRMWARE_ELF);
  }
  // Reads the file afresh, so it describes the latest run of the test. A missing file reads as an
  // empty string: a check that some text is present then fails, but a check that it is absent
  // passes.
  std::string status() const { return slurp(dir / "status.json"); }
};

TEST_F(Script, PressesAndExpectationsRunAtTheirInstants) {
  // `after` counts from the start of the step before, and a press does not hold up the steps
  // behind it. Key 5 goes down at 0.5 s until 0.7 s; key 9 and the right button go down at 0.55 s,
  // the button until 1.55 s. At 0.6 s all three are therefore still held, which is what the status
  // must show.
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
  // The script has ten commands, but `end` is not counted as a step, and `wait` is a step without
  // being an expectation: nine steps, of which the five `expect` lines are expectations.
  EXPECT_EQ(r.err, path("x.script") + ": 9 steps carried out, 5 expectations held, in 0.600000 s of emulated time\n")
      << "a passing run says so in one line";
  const std::string st = status();
  EXPECT_NE(st.find("\"seconds\": 0.600000"), std::string::npos) << st;
  EXPECT_NE(st.find("\"keys_down\": [5, 9]"), std::string::npos) << "key 5 still down at 0.6 s: " << st;
  EXPECT_NE(st.find("\"buttons_down\": {\"left\": false, \"right\": true}"), std::string::npos) << st;
  EXPECT_NE(slurp(dir / "uart.txt").find("Nork Firmware"), std::string::npos);
}

TEST_F(Script, WithoutAnEndTheRunEndsOnceTheLastPressIsOver) {
  // The press lasts from 0.2 s to 0.5 s, so the run must stop at 0.5 s with the key released, long
  // before the limit of 100 s.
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
  // The expected messages begin at the line number and stop before details that may vary, such as
  // the exact instant or the UART text quoted. An `expect` is judged once, at its instant; a
  // `wait` fails when its time runs out.
  const Case cases[] = {
      {"at 0.1s expect digit 8\nat 5s end\n", ":1: expect digit 8: the digit is dark"},
      {"wait for \"Nork\" within 1s\nwait for \"Listo\" within 200ms\n",
       ":2: wait for \"Listo\" within 200ms: not seen by 0.2"},
      {"after 0.3s expect uart \"Listo\"\n", ":1: expect uart \"Listo\": not seen; UART0 has sent \"..."},
      {"after 0.3s expect no uart \"Nork\"\n", ":1: expect no uart \"Nork\": seen, in \""},
      {"at 0.1s expect led right on\n", ":1: expect led right on: the right LED is off"},
      {"expect display on\n", ":1: expect display on: the display is off"},
  };
  for (const Case& c : cases) {
    const Result r = run("--for 10", c.script);
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_NE(r.err.find(path("x.script") + c.says), std::string::npos) << c.script << " said: " << r.err;
    // A single line means the failure is reported alone, without the summary that a passing script
    // prints.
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

  // The escapes are the two UTF-8 bytes of one accented letter. The text is not in the track list,
  // so this run must fail, and its message must repeat those bytes unchanged.
  r = run("--media " MEDIA_DIR, menu + "expect screen-text \"A\xc3\xb1o: 1956\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(":6: expect screen-text \"A\xc3\xb1o: 1956\": not on the panel, which shows \"Lista de "
                       "canciones\" / \"0.- Valquist      6.- Marlow Street\" / "),
            std::string::npos)
      << r.err;
}

// The menu's last line is drawn at 4.181452 s, in the frame that ends then.
constexpr const char* kMenuDrawn = "wait screen-text \"12.- Apagar\" within 5s\n";

TEST_F(Script, APanelWaitEndsAtTheFrameThatShowsIt) {
  fs::create_directories(dir / "frames");
  const std::string outputs = "--media " MEDIA_DIR " --frames " + path("frames") + " --screenshot " + path("menu.png");
  Result r = run(outputs, std::string(kMenuDrawn) + "end\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> frames;
  for (const auto& e : fs::directory_iterator(dir / "frames")) frames.push_back(e.path().filename().string());
  // Directory iteration has no fixed order. The seconds in the names are padded with zeros, so
  // sorting by name sorts by time and the last name is the last frame.
  std::sort(frames.begin(), frames.end());
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), "frame-0004.181451988.png") << "the run ends with the frame that shows the line";
  EXPECT_NE(status().find("\"seconds\": 4.181452,"), std::string::npos) << status();

  // The same frame, waited for as the picture the first run ended on; then the list after a key.
  fs::remove_all(dir / "frames");
  // The relative names menu.png and at-menu.png resolve to the directory of x.script, where the
  // first run left its screenshot.
  r = run("--media " MEDIA_DIR,
          "wait screen menu.png within 5s\nscreenshot at-menu.png\npress key 0 for 150ms\n"
          "wait screen-text \"Lista de canciones\" within 1s\nend\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // If the picture is matched at 4.181452 s, the list appears 0.289710 s after the key goes down,
  // so the second wait ends well inside its limit of 1 s.
  EXPECT_EQ(r.err, path("x.script") + ": 4 steps carried out, 0 expectations held, in 4.471162 s of emulated time\n")
      << "the key was taken, and the list came at a frame";
  // Compares the decoded pixels, not the bytes of the PNG files.
  EXPECT_EQ(greypng::read(path("at-menu.png")).grey, greypng::read(path("menu.png")).grey);
}

TEST_F(Script, APanelWaitThatRunsOutSaysWhatThePanelShowed) {
  // A picture of the panel's size in a grey the panel can show passes the checks made before the
  // run, so the wait really starts and fails by running out of time.
  greypng::write(path("menu.png"), {320, 240, std::vector<std::uint8_t>(320 * 240, 0)});
  struct Case {
    const char* script;
    std::string says;
  };
  // The limit counts from the instant the wait begins: in the second case 1 s + 1 s gives 2.000000
  // s.
  const Case cases[] = {
      {"wait screen-text \"Lista de canciones\" within 5s\n",
       ":1: wait screen-text \"Lista de canciones\" within 5s: not on the panel by 5.000000 s, which shows \"Menu "
       "Principal\" / \"0.- Mostrar lista de reproduccion\" / "},
      {"after 1s wait screen menu.png within 1s\n",
       ":1: wait screen menu.png within 1s: not shown by 2.000000 s: the panel differs from " + path("menu.png") +
           " in "},
  };
  for (const Case& c : cases) {
    const Result r = run("--media " MEDIA_DIR " --for 10", c.script);
    EXPECT_EQ(r.status, 1) << c.script;
    // rfind with position 0 tests for a prefix: the message must begin with this text, not just
    // contain it.
    EXPECT_EQ(r.err.rfind(path("x.script") + c.says, 0), 0u) << c.script << " said: " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_TRUE(fs::exists(dir / "menu.actual.png")) << "what the panel showed, beside the picture waited for";
}

TEST_F(Script, APressTheFirmwareDidNotTakeIsAWarning) {
  struct Case {
    std::string script;
    std::string warning;  // "": none
  };
  // The line in a warning is that of the step that pressed the key, even when a later step
  // releases it, as in the second case below.
  const auto warned = [&](int line, const std::string& what) {
    return path("x.script") + ":" + std::to_string(line) + ": warning: " + what;
  };
  // The instants follow from the menu being complete at 4.181452 s. Key 1 is released at 4.181452
  // + 0.170 + 0.050 = 4.401452 s, the right button at 4.181452 + 0.100 = 4.281452 s. Waiting for
  // the first menu line instead lets go of key 0 at 4.300132 s, so it went down at 4.150132 s,
  // before the menu was complete.
  const Case cases[] = {
      {"at 0.5s press key 5 for 200ms\nafter 300ms end\n",
       warned(1,
              "key 5 was pressed and let go at 0.700000 s without the firmware taking its keypad interrupt (EINT1 "
              "was masked all the while: the firmware had not unmasked it since power-on)\n")},
      {"at 1s key 3 down bounce 3 over 2ms\nat 1.2s key 3 up\n",
       warned(1, "key 3 was pressed and let go at 1.200000 s without the firmware taking its keypad interrupt")},
      // The menu's first line is on the panel before the keypad handler is installed.
      {"wait screen-text \"Menu Principal\" within 5s\npress key 0 for 150ms\n",
       warned(2,
              "key 0 was pressed and let go at 4.300132 s without the firmware taking its keypad interrupt (the key "
              "went down while EINT1 was masked, and no request of it was pending once it was unmasked)\n")},
      {std::string(kMenuDrawn) + "press key 0 for 150ms\nafter 1s end\n", ""},
      // The handler of key 0 is still waiting out its release when key 1 goes down.
      {std::string(kMenuDrawn) + "press key 0 for 150ms\nafter 170ms press key 1 for 50ms\nafter 1s end\n",
       warned(3,
              "key 1 was pressed and let go at 4.401452 s without the firmware taking its keypad interrupt (EINT1 "
              "was requested, but the CPU kept its interrupts disabled while the key was down)\n")},
      // At the menu the buttons' pins are outputs; the gallery makes them inputs and reads them.
      {std::string(kMenuDrawn) + "press button right for 100ms\n",
       warned(2,
              "button right was pressed and let go at 4.281452 s without the firmware being able to read it (PG7 "
              "was an output all the while)\n")},
      {std::string(kMenuDrawn) + "press key 8 for 150ms\nafter 1s press button right for 150ms\nafter 1s end\n", ""},
  };
  for (const Case& c : cases) {
    const Result r = run("--media " MEDIA_DIR, c.script);
    // A missed press does not fail the run: the status stays 0.
    EXPECT_EQ(r.status, 0) << c.script << ": " << r.err;
    // An empty warning is a prefix of any text, so for the quiet cases it is the line count below
    // that proves no warning was printed.
    EXPECT_EQ(r.err.rfind(c.warning, 0), 0u) << c.script << " said: " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.warning.empty() ? 1 : 2)
        << "the warning, then the summary: " << r.err;
    // Standard error must match to the character, instants included, so skipping through waiting
    // loops may not shift when a press is seen.
    EXPECT_EQ(run("--media " MEDIA_DIR " --no-skip", c.script).err, r.err) << "waiting loops run pass by pass";
  }
}

TEST_F(Script, AScreenshotThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  const Result r = run("--for 10", "wait for \"Nork\" within 1s\nat 0.5s screenshot /nonexistent/dir/shot.png\n");
  // Status 2 is a run refused before it starts, against 1 for a run that fails on the way. The
  // screenshot is due at 0.5 s, yet its directory is checked first.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "s3cev40-sim: " + path("x.script") +
                       ":2: screenshot /nonexistent/dir/shot.png: no directory /nonexistent/dir\n");
  EXPECT_FALSE(fs::exists(dir / "uart.txt")) << "nothing ran";
}

TEST_F(Script, WhatTheScriptNamesIsCheckedBeforeTheRun) {
  greypng::write(path("small.png"), {10, 10, std::vector<std::uint8_t>(100, 255)});
  greypng::Image grey{320, 240, std::vector<std::uint8_t>(320 * 240, 255)};
  // Row 3, column 4, which the message gives as (4, 3). The panel's greys are multiples of 17, and
  // 128 falls between 119 and 136.
  grey.grey[3 * 320 + 4] = 128;
  greypng::write(path("grey.png"), grey);
  std::ofstream(path("text.png")) << "not a picture";
  struct Case {
    const char* script;
    std::string says;
  };
  // The grey.png case puts its step after `end`, where it would not be carried out, to show that
  // the whole script is checked and not just the steps that would run.
  const Case cases[] = {
      {"wait for \"Nork\" within 1s\nat 1s expect digit z\n", ":2: expected what the digit shows: "},
      {"expect screen ref.png\n", ":1: expect screen ref.png: " + path("ref.png") + ": no such file\n"},
      {"wait screen small.png within 1s\n",
       ":1: wait screen small.png within 1s: " + path("small.png") + " is 10x10, the panel 320x240\n"},
      {"end\nexpect screen grey.png\n", ":2: expect screen grey.png: " + path("grey.png") +
                                            " has grey 128 at (4, 3), which the panel cannot show: its sixteen "
                                            "greys are 255, 238, 221 ... 17, 0\n"},
      {"wait screen text.png within 1s\n", ":1: wait screen text.png within 1s: " + path("text.png") + ": not a PNG"},
  };
  for (const Case& c : cases) {
    const Result r = run("", c.script);
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_EQ(r.err.rfind(path("x.script") + c.says, 0), 0u) << c.script << " said: " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The cases share one directory, so a uart.txt left by one of them would fail the later ones
    // too.
    EXPECT_FALSE(fs::exists(dir / "uart.txt")) << "nothing ran: " << c.script;
  }
}

TEST_F(Script, ARunCutShortBeforeTheScriptEndsFails) {
  // Key 1 goes down at 0.2 s, but the limit of 0.5 s comes before the `end` due at 2 s. The first
  // step not reached is the one named, and the run counts as failed although no expectation did.
  const Result r = run("--for 0.5", "at 0.2s key 1 down\nat 2s end\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(path("x.script") + ":2: the run ended at 0.500000 s, before this step"), std::string::npos)
      << r.err;
}

TEST_F(Script, ALineThatDoesNotParseRunsNothing) {
  // The first line is valid, but the error in the second must keep it from running too, so neither
  // output file may exist.
  const Result r = run("", "wait for \"Nork\" within 1s\npress key 5 for\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            path("x.script") + ":2: expected a duration such as 2.5s, 100ms or 250us, found the end of the line\n");
  EXPECT_FALSE(fs::exists(dir / "uart.txt")) << "nothing ran";
  EXPECT_FALSE(fs::exists(dir / "status.json"));

  // No text is passed, so the fixture adds no --script and the missing file named here is the one
  // the simulator looks for.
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
    // Without a script there is no summary line, so a passing run must print nothing. This needs
    // its own comparison, since an empty prefix would match any message.
    if (c.says.empty())
      EXPECT_EQ(r.err, "") << c.args;
    else
      EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << c.args << " said: " << r.err;
  }
  // Reads the status of the last case run, so the --fail-text case with --for 5 has to stay last
  // in the table for this check to mean anything.
  EXPECT_EQ(status().find("\"seconds\": 5."), std::string::npos) << "--fail-text stops the run when seen";
}

TEST_F(Script, HelpListsTheOptions) {
  // Calls the program directly because the fixture's run adds --uart, --status and the image. Only
  // standard output goes to the file, so help printed on standard error would not be found.
  const int raw = std::system((std::string(SIMULATOR) + " --help > " + path("help")).c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const std::string help = slurp(dir / "help");
  for (const char* opt : {"--script", "--expect-text", "--fail-text"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

}  // namespace
