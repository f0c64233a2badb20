// A failing script run leaves a bundle (FILE.failure/) whose GDB command reopens the
// board at the failing instant: a real gdb-multiarch attaches to it and finds the PC, the
// emulated time and the instruction count the failing run ended with. A run that passes
// and one with --no-bundle leave nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "sim/machine/elf_image.h"
#include "tests/scenarios/run_command.h"
#include "tests/support/patched_image.h"

namespace {

using test::slurp;

// Scripts are run through the simulator, and the checks read the status file and the bundle's
// bundle.json from the test's directory. To reopen a failure, the command stored in the bundle is
// started as a child process, its debugger port is read off its stderr, and GDB's answers are
// compared with those files. A run therefore has to come before any look at a bundle. Runs within
// one test share the same file names, so each case is checked before the next one starts.
class FailureBundle : public test::CommandTest {
 protected:
  test::Result run_script(const std::string& script, const std::string& args = "",
                          const std::string& image = FIRMWARE_ELF) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the simulator opens it.
    std::ofstream(path("run.script")) << script;
    return run(SIMULATOR, image + " --media " MEDIA_DIR " --uart /dev/null --status " + path("status.json") +
                              " --script " + path("run.script") + " " + args);
  }
  // Parsed anew on each call, so it shows the latest run's bundle; parse throws on text that is
  // not JSON, which fails the test.
  nlohmann::json bundle() const { return nlohmann::json::parse(slurp(dir / "run.failure" / "bundle.json")); }

  // Runs the bundle's GDB command on a port the system chooses and gdb-multiarch on it:
  // the PC, `monitor time`'s line, then kill. What GDB printed.
  std::string reopen(const std::string& image = FIRMWARE_ELF) {
    const std::string command = bundle()["gdb"].get<std::string>() + " --gdb=0 --uart /dev/null";
    int err[2];
    EXPECT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    // The bundle's command is a line for a shell, so sh runs it, with its stderr on the pipe and
    // its stdout dropped.
    if (pid == 0) {
      ::dup2(err[1], 2);
      ::close(err[0]);
      ::close(err[1]);
      ::execl("/bin/sh", "sh", "-c", (command + " < /dev/null > /dev/null").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    // The parent has closed its copy of the write end, so reads from here reach end of file once
    // the child's side is closed; with it open they would block for ever.
    std::FILE* sim_err = ::fdopen(err[0], "r");
    char line[1024] = "";
    std::smatch port;
    // The line naming the port comes after what the run to the instant reported (a fault).
    std::string seen;
    // port holds iterators into seen, so seen must not change after a match: port.empty() is
    // tested before the next line is read. At most 20 lines are tried.
    for (int n = 0; n < 20 && port.empty() && std::fgets(line, sizeof line, sim_err); ++n) {
      seen = line;
      std::regex_search(seen, port, std::regex("waiting for a debugger on 127\\.0\\.0\\.1:([0-9]+)"));
    }
    // ADD_FAILURE does not end the test, so the child is stopped and reaped here, and the empty
    // string then fails the callers' searches.
    if (port.empty()) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      std::fclose(sim_err);
      ADD_FAILURE() << "no port named: " << seen;
      return "";
    }
    // -iex runs before GDB loads the image and the -ex commands after it, in the order given;
    // -batch makes GDB quit after the last one.
    const std::string gdb =
        "gdb-multiarch -batch -nx -iex 'set debuginfod enabled off' -ex 'target remote :" + std::string(port[1]) +
        "' -ex 'info registers pc' -ex 'monitor time' -ex kill " + image + " < /dev/null > " + path("gdb.txt") +
        " 2>&1";
    EXPECT_EQ(std::system(gdb.c_str()), 0);
    const std::string out = slurp(dir / "gdb.txt");
    // Without GDB's word that the kill went through, the simulator may still be running, and the
    // reads and the waitpid below would wait on it.
    if (out.find("killed") == std::string::npos) ::kill(pid, SIGTERM);
    // Reading to end of file keeps the child from blocking on a full pipe, or from writing to a
    // closed one, before it exits.
    while (std::fgets(line, sizeof line, sim_err)) {
    }
    std::fclose(sim_err);
    ::waitpid(pid, nullptr, 0);
    return out;
  }

  // The reopened board is where the failing run ended: the same PC, instant and count.
  void expect_reopened_at_the_failure() {
    const nlohmann::json b = bundle(), status = nlohmann::json::parse(slurp(dir / "status.json"));
    EXPECT_EQ(status["bundle"], path("run.failure"));
    EXPECT_EQ(b["instructions"], status["instructions"]);
    const std::string out = reopen();
    const std::string pc = std::to_string(std::stoul(b["pc"].get<std::string>(), nullptr, 16));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("pc +0x([0-9a-f]+)"))) << out;
    // Both sides are hexadecimal text, compared as numbers so that a 0x prefix or leading zeros
    // make no difference.
    EXPECT_EQ(std::stoul(m[1], nullptr, 16), std::stoul(b["pc"].get<std::string>(), nullptr, 16)) << out;
    ASSERT_TRUE(std::regex_search(out, m,
                                  std::regex("([0-9.]+) s emulated: cycle [0-9]+ at [0-9.]+ MHz, ([0-9]+) "
                                             "instructions")))
        << out;
    // The seconds are compared as text, so they are printed with nine decimals as the pattern's
    // first group is expected to hold them: 8300000000000 ps becomes 8.300000000.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.9f", b["picos"].get<std::uint64_t>() / 1e12);
    EXPECT_EQ(m[1], seconds) << out;
    EXPECT_EQ(std::stoull(m[2]), b["instructions"].get<std::uint64_t>()) << out;
    EXPECT_LE(b["picos"].get<double>() / 1e12 - b["snapshot"]["seconds"].get<double>(), 1.0)
        << "the snapshot is at most a second before the failure";
  }
};

// Keys pressed before a whole second, during one (the board is kept once it is let go)
// and after the last one, then a check that cannot hold.
constexpr const char* kFailingScript =
    "at 6s press key 0 for 150ms\nat 6.95s press key 1 for 150ms\nat 8.1s press key 2 for 100ms\n"
    "at 8.3s expect led left on\n";

// Key 1 is held from 6.95 s to 7.10 s, across a whole second, and key 2 from 8.1 s to 8.2 s,
// shortly before the check at 8.3 s.
TEST_F(FailureBundle, AFailedExpectationReopensUnderGdbAtItsInstantPcAndCount) {
  const test::Result r = run_script(kFailingScript);
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "the failure's line alone: " << r.err;
  const nlohmann::json b = bundle();
  EXPECT_EQ(b["step"]["line"], 4);
  EXPECT_EQ(b["step"]["text"], "expect led left on");
  EXPECT_EQ(b["failure"], path("run.script") + ":4: expect led left on: the left LED is off");
  EXPECT_NE(slurp(dir / "run.failure" / "inputs.log").find(" key 2 down"), std::string::npos)
      << "the press after the snapshot is in the log";
  EXPECT_NE(b["page"].get<std::string>().find("--restore " + path("run.failure/failure.snap") + " --web"),
            std::string::npos);
  expect_reopened_at_the_failure();
}

// Neither run is meant to end at a failed expect: the first stops when its 1.5 s wait is up, the
// second when the --fail-text string arrives, ahead of the step at 10 s.
TEST_F(FailureBundle, AWaitThatRunsOutAndAFailTextReopenWhereTheRunEnded) {
  struct Case {
    const char* script;
    const char* args;
    const char* failure;
  } const cases[] = {
      {"at 6s press key 0 for 150ms\nwait for \"never sent\" within 1.5s\n", "", ":2: wait for \"never sent\""},
      {"at 6s press key 0 for 150ms\nat 10s expect display on\n", "--fail-text 'Dir. de fin'",
       "UART0 sent \"Dir. de fin\" (--fail-text)"},
  };
  for (const Case& c : cases) {
    const test::Result r = run_script(c.script, c.args);
    ASSERT_EQ(r.status, 1) << c.script << r.err;
    EXPECT_NE(bundle()["failure"].get<std::string>().find(c.failure), std::string::npos) << bundle()["failure"];
    expect_reopened_at_the_failure();
  }
}

TEST_F(FailureBundle, AFirmwareFaultLeavesABundleThatReopensAtTheFault) {
  const sim::ElfImage image = sim::load_elf(FIRMWARE_ELF);
  // In the first word the constant is 3 rotated right by 4 bits, which gives 0x30000000. Placed at
  // the start of iis_playwav, the pair leaves the board running normally until that function is
  // called.
  const std::uint32_t code[] = {0xe3a00203, 0xe5901000};  // mov r0, #0x30000000; ldr r1, [r0]
  test::write_patched_image(FIRMWARE_ELF, path("fault.elf"), *image.symbol("iis_playwav"), code);
  const test::Result r =
      run_script("at 6s press key 0 for 150ms\nat 7s press key 1 for 150ms\nwait for \"never sent\" within 5s\n", "",
                 path("fault.elf"));
  // A fault exits with 3, where a failed script step exits with 1.
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_NE(bundle()["failure"].get<std::string>().find("firmware fault: data abort reading 0x30000000"),
            std::string::npos);
  const nlohmann::json b = bundle();
  EXPECT_EQ(b["image"]["path"], path("fault.elf"));
  // The argument reaches GDB alone; the simulator's image comes from the bundle's command.
  // expect_reopened_at_the_failure would give GDB the unpatched image, so the comparisons are made
  // here.
  const std::string out = reopen(path("fault.elf"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("pc +0x([0-9a-f]+)"))) << out;
  EXPECT_EQ(std::stoul(m[1], nullptr, 16), std::stoul(b["pc"].get<std::string>(), nullptr, 16)) << out;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(", ([0-9]+) instructions"))) << out;
  EXPECT_EQ(std::stoull(m[1]), b["instructions"].get<std::uint64_t>()) << out;
}

// The second script does fail, with status 1, so the absence of its bundle is down to --no-bundle.
// The status file must not name a bundle in either case.
TEST_F(FailureBundle, APassingRunAndNoBundleLeaveNothing) {
  struct Case {
    const char* script;
    const char* args;
    int status;
  } const cases[] = {{"at 6s press key 0 for 150ms\nat 7s expect display on\n", "", 0},
                     {kFailingScript, "--no-bundle", 1}};
  for (const Case& c : cases) {
    const test::Result r = run_script(c.script, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "run.failure")) << c.args;
    EXPECT_EQ(nlohmann::json::parse(slurp(dir / "status.json")).count("bundle"), 0u) << c.args;
  }
}

}  // namespace
