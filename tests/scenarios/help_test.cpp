// --help and --version of the host programs as a user meets them: the help fits the
// terminal it is asked in and shows none of the option library's own notation.
#include <regex>

#include "tests/scenarios/run_command.h"

namespace {

// The host programs are run with --help and --version, and the text they print is checked: the
// length of its lines, the order of the option groups and the form of the version line. The
// fixture adds nothing to CommandTest and the tests are independent of each other.
class Help : public test::CommandTest {};

TEST_F(Help, FitsTheTerminalWidthWithNoLibraryNotation) {
  const std::string commands[] = {SIMULATOR,          MKMEDIA,          MKMEDIA " picture", MKMEDIA " topng",
                                  MKMEDIA " content", MKMEDIA " track", MKMEDIA " sheet",   CAMPAIGN,
                                  CAMPAIGN " merge",  CAMPAIGN " slurm"};
  for (const int width : {60, 80, 132}) {
    for (const std::string& command : commands) {
      // The assignment in front of the command sets the width for that one run, as in COLUMNS=60
      // before the program's path.
      const test::Result r = run("COLUMNS=" + std::to_string(width) + " " + command, "--help");
      const std::string where = command + " at " + std::to_string(width) + " columns";
      EXPECT_EQ(r.status, 0) << where << ": " << r.err;
      EXPECT_NE(r.out.find("Usage: "), std::string::npos) << where;
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);) {
        // size() counts bytes, so a character outside ASCII counts as more than one column and the
        // check is then stricter than the terminal.
        EXPECT_LE(line.size(), static_cast<std::size_t>(width)) << where << ": " << line;
        // These are plain substring searches, so a help text that used one of these words in its
        // own prose would fail too.
        for (const char* notation : {"{", "Excludes", "Needs", "REQUIRED"})
          EXPECT_EQ(line.find(notation), std::string::npos) << where << ": " << line;
      }
    }
  }
  // Below 60 columns the help stays at 60 rather than a word a line.
  EXPECT_EQ(run("COLUMNS=20 " SIMULATOR, "--help").out, run("COLUMNS=60 " SIMULATOR, "--help").out);
}

TEST_F(Help, GroupsTheSimulatorsOptions) {
  const test::Result r = run(SIMULATOR, "--help");
  std::size_t at = 0;
  for (const char* group : {"Running:\n", "Inputs:\n", "Outputs:\n", "Checks:\n", "Debugging and traces:\n",
                            "The page:\n", "The terminal:\n", "Help:\n", "Exit status:\n"}) {
    // Each search starts where the previous group was found, so a group that is present but out of
    // order fails like a missing one.
    const std::size_t found = r.out.find(group, at);
    ASSERT_NE(found, std::string::npos) << group << "after offset " << at << " of " << r.out;
    at = found;
  }
  // An absent --mic line fails as well: find then gives npos, the largest value, which is not
  // below the offset of Outputs.
  EXPECT_LT(r.out.find("Inputs:\n"), r.out.find("  --mic FILE.wav"));
  EXPECT_LT(r.out.find("  --mic FILE.wav"), r.out.find("Outputs:\n"));
}

TEST_F(Help, VersionIsOneLineNamingTheCommitAndTheBuildDay) {
  for (const auto& [command, name] : {std::pair{SIMULATOR, "s3cev40-sim"}, std::pair{MKMEDIA, "mkmedia"}}) {
    const test::Result r = run(command, "--version");
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    EXPECT_EQ(r.err, "") << command;
    // regex_match has to cover the whole output, so a second line fails. The commit is a single
    // word without spaces, or the two words "unknown commit".
    EXPECT_TRUE(std::regex_match(r.out, std::regex(std::string(name) + " ([^ ]+|unknown commit) "
                                                                       "\\(built [0-9]{4}-[0-9]{2}-[0-9]{2}\\)\n")))
        << r.out;
  }
}

}  // namespace
