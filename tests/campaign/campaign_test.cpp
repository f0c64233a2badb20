// A small campaign (one image with two media, a failing script and seeded random
// presses, three seeds) carried out on two jobs, then in three shards merged: the same
// runs as a plain loop of the simulator over them; the JUnit file as a JUnit reader sees
// it; a failed run's bundle replays to its failure. Bad campaigns and shards: one line,
// exit 2, no report.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/scenarios/run_command.h"

namespace {

namespace fs = std::filesystem;
using test::slurp;

std::vector<nlohmann::json> lines(const fs::path& report) {
  std::vector<nlohmann::json> out;
  std::istringstream in(slurp(report));
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

class Campaign : public test::CommandTest {
 protected:
  void write_campaign(const std::string& extra = "") {
    std::ofstream(path("fail.script")) << "wait screen-text \"12.- Apagar\" within 8s\nexpect uart \"Nope\"\n";
    fs::create_directory_symlink(MEDIA_DIR, dir / "other");
    std::ofstream(path("small.toml")) << "name = \"small\"\nimages = [\"" FIRMWARE_ELF "\"]\nmedia = [\"" MEDIA_DIR
                                         "\", \"other\"]\nscripts = [\"fail.script\", \"random:6\"]\n"
                                         "seeds = \"1-3\"\nfor = 9\n"
                                      << extra;
  }
  test::Result campaign(const std::string& args) { return run(CAMPAIGN, args + " --out " + path("runs")); }
};

TEST_F(Campaign, JobsAndMergedShardsGiveThePlainLoopsRuns) {
  write_campaign();
  const test::Result whole =
      campaign(path("small.toml") + " --jobs 2 --report " + path("whole.jsonl") + " --junit " + path("whole.xml"));
  ASSERT_EQ(whole.status, 1) << whole.err;
  const auto runs = lines(dir / "whole.jsonl");
  ASSERT_EQ(runs.size(), 12u);
  std::map<std::string, std::string> scripts;  // the generated scripts as the first campaign wrote them
  for (const auto& r : runs) scripts[r["script_file"]] = slurp(r["script_file"].get<std::string>());

  // The plain loop: each run's image, media and script straight to the simulator.
  int failed = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto& r = runs[i];
    SCOPED_TRACE(r["name"].get<std::string>());
    EXPECT_EQ(r["index"], i);
    const test::Result alone =
        run(SIMULATOR, r["image"].get<std::string>() + " --media " + r["media"].get<std::string>() +
                           " --for 9 --script " + r["script_file"].get<std::string>() +
                           " --no-bundle --uart /dev/null "
                           "--status " +
                           path("alone.json"));
    const auto status = nlohmann::json::parse(slurp(dir / "alone.json"));
    EXPECT_EQ(r["exit_code"], alone.status);
    EXPECT_EQ(r["status"], alone.status ? "failed" : "passed");
    EXPECT_EQ(r["instructions"], status["instructions"]);
    EXPECT_EQ(r["emulated_seconds"], status["seconds"]);
    EXPECT_EQ(r["image_sha256"].get<std::string>().size(), 64u);
    if (alone.status) {
      ++failed;
      EXPECT_EQ(r["failure"].get<std::string>() + "\n", alone.err);
      EXPECT_EQ(r["bundle"], path("runs/run-00000" + std::to_string(i) + "/bundle"));
    }
  }
  EXPECT_EQ(failed, 6) << "the failing script's six runs";
  EXPECT_NE(scripts[runs[1]["script_file"]], scripts[runs[3]["script_file"]]) << "seeds 1 and 2 press alike";

  // The same campaign in three shards, merged: the same report, run for run.
  std::string reports;
  for (int k = 0; k < 3; ++k) {
    const std::string report = path("shard" + std::to_string(k) + ".jsonl");
    EXPECT_LE(campaign(path("small.toml") + " --jobs 2 --shard " + std::to_string(k) + "/3 --report " + report).status,
              1);
    EXPECT_EQ(lines(report).size(), 4u) << "balanced";
    reports += " " + report;
  }
  const test::Result merged =
      run(CAMPAIGN, "merge" + reports + " --report " + path("merged.jsonl") + " --junit " + path("merged.xml"));
  EXPECT_EQ(merged.status, 1) << merged.err;
  const auto again = lines(dir / "merged.jsonl");
  ASSERT_EQ(again.size(), runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    auto a = runs[i], b = again[i];
    a.erase("wall_seconds");
    b.erase("wall_seconds");
    EXPECT_EQ(a, b);
    EXPECT_EQ(slurp(b["script_file"].get<std::string>()), scripts[b["script_file"]]) << "made again from its seed";
  }

  // A JUnit reader: the attributes CI systems read.
  const test::Result junit = run("python3", std::string("-c '") + R"py(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
suite = root.find("testsuite")
for a in ("name", "tests", "failures", "errors", "time"): assert a in suite.attrib, a
cases = suite.findall("testcase")
for c in cases:
    for a in ("name", "classname", "time"): assert a in c.attrib, a
    float(c.get("time"))
print(suite.get("name"), suite.get("tests"), suite.get("failures"), suite.get("errors"), len(cases),
      sum(1 for c in cases if c.find("failure") is not None))
)py" + "' " + path("merged.xml"));
  EXPECT_EQ(junit.out, "small 12 6 0 12 6\n") << junit.err;

  // The first failed run's bundle: from its snapshot its inputs replay to the failing instant.
  const auto bundle = nlohmann::json::parse(slurp(runs[0]["bundle"].get<std::string>() + "/bundle.json"));
  const double from = bundle["snapshot"]["seconds"], to = bundle["seconds"];
  char length[32];
  std::snprintf(length, sizeof length, "%.12f", to - from);
  const std::string b = runs[0]["bundle"];
  const test::Result replayed =
      run(SIMULATOR, std::string(FIRMWARE_ELF) + " --media " MEDIA_DIR " --restore " + b + "/at.snap --replay " + b +
                         "/inputs.log --for " + length + " --uart /dev/null --status " + path("replayed.json"));
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(nlohmann::json::parse(slurp(dir / "replayed.json"))["instructions"], bundle["instructions"]);

  // A report of another campaign (the failing script alone) does not merge with these.
  EXPECT_EQ(run(CAMPAIGN, "--image " FIRMWARE_ELF " --script " + path("fail.script") + " --seeds 1 --for 9 --out " +
                              path("other") + " --report " + path("other.jsonl"))
                .status,
            1);
  const test::Result mixed =
      run(CAMPAIGN, "merge " + path("shard0.jsonl") + " " + path("other.jsonl") + " --report " + path("mixed.jsonl"));
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find(path("other.jsonl") + ":1: a run of campaign "), std::string::npos) << mixed.err;
  EXPECT_FALSE(fs::exists(dir / "mixed.jsonl"));
}

// A simulator that crashes, faults, fails, hangs or fails once: each run ends as what it
// was, and the campaign goes on to the others and reports them all.
TEST_F(Campaign, ARunThatCrashesOrHangsIsOneRunOfTheReport) {
  std::ofstream(path("any.script")) << "expect display off\n";
  // Fails the first time it is started for a run (its status file names the run), then passes.
  const char* once =
      "for a; do case \"$a\" in */status.json) m=\"$a.once\";; esac; done\n"
      "[ -e \"$m\" ] && exit 0; : > \"$m\"; echo 'x.script:1: once' >&2; exit 1";
  const struct {
    const char* simulator;  // its shell commands
    const char* args;
    int campaign_status;
    const char* status;
    int exit_code;
    const char* failure;
  } cases[] = {
      {"kill -SEGV $$", "", 1, "crashed", 128 + SIGSEGV, "the simulator ended by signal"},
      {"echo 'fw.elf: the CPU took a data abort' >&2; exit 3", "", 1, "fault", 3, "fw.elf: the CPU took a data abort"},
      {"echo 'x.script:1: warning: key 5 was not taken' >&2; echo 'x.script:2: bad' >&2; exit 1", "", 1, "failed", 1,
       "x.script:2: bad"},
      // The bound on the host's time: the child would sleep for a minute.
      {"exec sleep 60", "--wall-limit 1", 1, "timeout", -1, "still running after"},
      {once, "--retry 2", 0, "flaky", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.simulator);
    std::ofstream(path("sim")) << "#!/bin/sh\n" << c.simulator << "\n";
    fs::permissions(dir / "sim", fs::perms::owner_all);
    const test::Result r = campaign("--simulator " + path("sim") + " --image " FIRMWARE_ELF " --script " +
                                    path("any.script") + " --seeds 1-3 --jobs 3 " + c.args);
    EXPECT_EQ(r.status, c.campaign_status) << r.err;
    const auto runs = lines(dir / "runs" / "report.jsonl");
    ASSERT_EQ(runs.size(), 3u);
    for (const auto& run : runs) {
      EXPECT_EQ(run["status"], c.status);
      EXPECT_EQ(run["exit_code"], c.exit_code);
      EXPECT_EQ(run["failure"].get<std::string>().substr(0, std::strlen(c.failure)), c.failure);
      EXPECT_EQ(run["attempts"], std::string(c.status) == "flaky" ? 2 : 1);
    }
  }
}

struct BadCase {
  const char* what;
  const char* campaign;  // the campaign file's text ("" for none)
  const char* args;
  const char* message;  // what the one line on standard error holds
};

TEST_F(Campaign, BadInputIsOneLineAndExitTwoWithNoReport) {
  std::ofstream(path("ok.script")) << "expect display off\n";
  const std::string good = "images = [\"" FIRMWARE_ELF "\"]\nscripts = [\"ok.script\"]\n";
  const BadCase cases[] = {
      {"an unknown key", "images = []\nscripts = []\ncolour = 3\n", "", "c.toml:3: unknown key 'colour'"},
      {"not TOML", "images = [\n", "", "c.toml:"},
      {"a missing image", "scripts = [\"ok.script\"]\nimages = [\"none.elf\"]\n", "",
       "c.toml:2: none.elf: no such image"},
      {"a missing script", "images = [\"" FIRMWARE_ELF "\"]\nscripts = [\"none.script\"]\n", "",
       "c.toml:2: none.script: no such script"},
      {"seeds backwards", "seeds = \"3-1\"\n", "", "c.toml:1: seeds: '3-1' is not a range of seeds"},
      {"a script kind without presses", "scripts = [\"random:0\"]\n", "", "c.toml:1: 'random:0' is no script kind"},
      {"a shard past the last", "", "--shard 3/3", "--shard: '3/3': K must be from 0 to N-1"},
      {"a shard that is no fraction", "", "--shard 1", "--shard: '1' is not K/N"},
      {"runs both in the file and on the command line", "", "--script ok.script", "not both"},
      {"coverage from a simulator without it", "", "--simulator /bin/true --coverage all.info",
       "has no --coverage option"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path("c.toml")) << (std::string(c.campaign).empty() ? good : c.campaign);
    const test::Result r =
        run("cd " + dir.string() + " && " CAMPAIGN, "c.toml " + std::string(c.args) + " --report " + path("r.jsonl"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "r.jsonl"));
  }
}

}  // namespace
