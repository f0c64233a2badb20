// A new user's first steps, kept as tests: what `make run` asks of the machine, and a fresh
// copy of the repository's files whose `make run`, in a terminal, builds what running needs
// (and nothing of the test suite) and reaches the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/scenarios/run_command.h"
#include "tests/support/pseudo_terminal.h"

namespace {

namespace fs = std::filesystem;

std::string shell(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The packages only the tests, the benchmarks and the fuzzers need.
const std::set<std::string> kTestOnly = {
    "googletest", "libgtest-dev",    "libunicorn-dev", "gdb-multiarch", "clang", "clang-format", "libclang-rt-14-dev",
    "chromium",   "chromium-driver", "nodejs",         "npm",           "git",   "lcov"};

TEST(NewUser, TheRunTierNamesTheToolchainAndTheLibrariesAndNoTestOnlyPackage) {
  std::istringstream listed(shell(std::string(SOURCE_DIR) + "/scripts/install-deps --check run 2> /dev/null"));
  std::set<std::string> tier;
  for (std::string line; std::getline(listed, line);) tier.insert(line.substr(0, line.find('\t')));
  for (const char* needed : {"cmake", "g++", "gcc-arm-none-eabi", "libelf-dev", "libpng-dev", "libsndfile1-dev"})
    EXPECT_TRUE(tier.count(needed)) << needed << " is not in the run tier";
  for (const std::string& p : tier) EXPECT_FALSE(kTestOnly.count(p)) << p << " is in the run tier";
}

// Each script says how to use it when asked, and does nothing else: no build, no run, no
// picture of the docs written anew.
TEST(NewUser, EveryScriptAnswersHelpWithItsUsageAndChangesNothing) {
  const fs::path scripts = fs::path(SOURCE_DIR) / "scripts";
  const auto tree = [] {
    std::string state = shell("cd '" SOURCE_DIR "' && git status --porcelain 2> /dev/null");
    for (const auto& e : fs::recursive_directory_iterator(fs::path(SOURCE_DIR) / "docs"))
      state += e.path().string() + " " + std::to_string(fs::last_write_time(e).time_since_epoch().count()) + "\n";
    return state;
  };
  const std::string before = tree();
  int scripts_seen = 0;
  for (const auto& e : fs::directory_iterator(scripts)) {
    if (!e.is_regular_file() || (e.status().permissions() & fs::perms::owner_exec) == fs::perms::none) continue;
    ++scripts_seen;
    const std::string name = e.path().filename().string();
    const std::string out = shell("cd / && '" + e.path().string() + "' --help 2>&1; echo \"exit $?\"");
    EXPECT_EQ(out.rfind("usage: scripts/" + name, 0), 0u) << name << " --help printed:\n" << out;
    EXPECT_NE(out.find("\nexit 0\n"), std::string::npos) << name << " --help printed:\n" << out;
  }
  EXPECT_GT(scripts_seen, 5);
  EXPECT_EQ(tree(), before);
}

// The repository's files as a fresh clone has them (with the changes not yet committed,
// so that the test sees the tree it is built from), in a directory of the build's.
fs::path fresh_copy() {
  const fs::path dir = fs::path(NEW_USER_DIR);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string src = SOURCE_DIR;
  shell("cd '" + src + "' && c=$(git stash create 2> /dev/null) && git archive \"${c:-HEAD}\" | tar -x -C '" +
        dir.string() + "'");
  return dir;
}

TEST(NewUser, AFreshCloneMakeRunBuildsOnlyWhatRunningNeedsAndReachesTheMainMenu) {
  if (shell("git -C '" SOURCE_DIR "' rev-parse --is-inside-work-tree 2> /dev/null").rfind("true", 0) != 0)
    GTEST_SKIP() << "the sources are not a git checkout";
  const fs::path dir = fresh_copy();
  ASSERT_TRUE(fs::exists(dir / "Makefile")) << "no copy of the repository in " << dir;

  test::PseudoTerminal terminal({"make", "run"}, 120, 40, {dir.string(), {}});
  ASSERT_TRUE(terminal.started());
  // The first build, then the logo for 3 s, then the menu in the terminal's text view.
  ASSERT_TRUE(terminal.wait_for_text("Menu Principal", std::chrono::seconds(1800)))
      << "make run never showed the main menu; the terminal showed:\n"
      << terminal.vt.screen();
  terminal.type("\x03");  // Ctrl-C, as the screen says
  terminal.finish();

  // Configured without the suite: no test framework, browser or reference core looked for.
  const std::string cache = test::slurp(dir / "build/CMakeCache.txt");
  EXPECT_NE(cache.find("TESTS:BOOL=OFF"), std::string::npos);
  for (const char* test_only : {"GTest_DIR", "UNICORN", "NODE:"})
    EXPECT_EQ(cache.find(test_only), std::string::npos) << test_only << " in the run build's cache";
  EXPECT_FALSE(fs::exists(dir / "build/tests"));
  // Ctrl-C ended the run as a run ends: its status is written.
  EXPECT_TRUE(fs::exists(dir / "build/run/status.json"));
  fs::remove_all(dir);
}

}  // namespace
