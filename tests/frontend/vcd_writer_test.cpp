/*
 * Checks the VCD writer by the text it leaves on disk: changes are handed in, the dump is
 * finished, and the file is read back, removed and compared. dump() does this for two signals and
 * keeps only what follows the definitions, so a case can spell out its expected body in full. The
 * cap test uses a file of its own because it also needs the writer's byte count and the instant it
 * stopped at. In both, an inner block destroys the writer before the file is opened for reading.
 */
#include "sim/frontend/vcd_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// What follows $enddefinitions for two signals a and b, both low at instant 10, after
// the changes are handed in as listed (with the horizon written before in between).
struct Change {
  int signal;
  std::uint64_t at;
  bool level;
};
std::string dump(const std::vector<Change>& changes, std::uint64_t from = 0, std::uint64_t max_bytes = 1 << 20,
                 std::uint64_t horizon = 0) {
  const std::string path = (std::filesystem::temp_directory_path() / ("vcd-" + std::to_string(::getpid()))).string();
  {
    sim::frontend::VcdWriter w(path, max_bytes);
    w.add("s", "A");
    w.add("s", "B");
    w.start(sim::Picos{10}, {false, false}, sim::Picos{from});
    for (const Change& c : changes) {
      w.change(c.signal, sim::Picos{c.at}, c.level);
      // A horizon of 0 leaves the writing to finish(). With 60, a's rise at 50 is already written
      // when b's rise at 20 arrives, so b's lands under #50.
      if (horizon) w.write_before(sim::Picos{horizon});
    }
    w.finish(sim::Picos{100});
  }
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  std::filesystem::remove(path);
  const std::string all = text.str();
  // The marker is 21 characters long with its newline, so the result begins at the first instant.
  return all.substr(all.find("$enddefinitions $end\n") + 21);
}

TEST(VcdWriter, WritesChangesInTimeOrderOnceEach) {
  struct Case {
    const char* what;
    std::vector<Change> changes;
    std::uint64_t from, horizon;
    const char* body;
  };
  const Case cases[] = {
      {"out of order",
       {{0, 50, true}, {1, 20, true}, {0, 30, true}},
       0,
       0,
       "#10\n$dumpvars\n0a\n0b\n$end\n#20\n1b\n#30\n1a\n#100\n"},
      {"the last change of an instant counts; none to the level held",
       {{0, 20, true}, {0, 20, false}, {1, 30, false}},
       0,
       0,
       "#10\n$dumpvars\n0a\n0b\n$end\n#100\n"},
      {"a window: the levels at its start",
       {{0, 20, true}, {1, 30, true}, {1, 60, false}},
       40,
       0,
       "#40\n$dumpvars\n1a\n1b\n$end\n#60\n0b\n#100\n"},
      {"a change before what is written comes at the last instant written",
       {{0, 50, true}, {1, 20, true}},
       0,
       60,
       "#10\n$dumpvars\n0a\n0b\n$end\n#50\n1a\n1b\n#100\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(c.changes, c.from, 1 << 20, c.horizon), c.body) << c.what;
}

// The file stops whole before the change that would take it past its cap, and says
// from which instant.
TEST(VcdWriter, StopsAtItsCap) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vcd-cap-" + std::to_string(::getpid()))).string();
  std::optional<sim::Picos> capped;
  {
    sim::frontend::VcdWriter w(path, 300);
    w.add("s", "A");
    w.start(sim::Picos{0}, {false});
    // Multiples of 20 are high and the rest low, so each step changes the level and none can be
    // dropped as a repeat.
    for (std::uint64_t t = 1000; t < 2000; t += 10) w.change(0, sim::Picos{t}, t % 20 == 0);
    w.finish(sim::Picos{5000});
    capped = w.capped();
    EXPECT_LE(w.bytes(), 300u);
  }
  ASSERT_TRUE(capped);
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  std::filesystem::remove(path);
  const std::string body = text.str();
  EXPECT_LE(body.size(), 300u);
  // The capped instant is the first one left out: were it 1200, the file would have to end with
  // #1190 and one three-character change. That also shows finish() added no #5000.
  const std::string last = "#" + std::to_string(capped->count() - 10) + "\n";
  ASSERT_GE(body.size(), last.size() + 3);
  EXPECT_EQ(body.substr(body.size() - last.size() - 3, last.size()), last) << body;
}

}  // namespace
