// `s3cev40-campaign slurm` on a real Slurm cluster of one node that the test brings up on
// this machine (slurm_cluster.sh: munged, slurmctld and slurmd on 127.0.0.1 in a directory
// of their own): the job array runs the campaign's shards, the job after it merges their
// reports although a shard failed, and the merged report is the one-machine run's, run for
// run. Skipped, saying why, where Slurm or MUNGE is not installed or cannot run. Bad input
// needs no cluster.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/scenarios/run_command.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test::slurp;

class Slurm : public test::CommandTest {
 protected:
  // One image and its media, a script that fails and seeded random presses, two seeds: four
  // runs, in a directory whose name the shell must be told to take as it is.
  std::string write_campaign() {
    const fs::path work = dir / "the campaign $HOME";
    fs::create_directories(work);
    std::ofstream(work / "fail.script") << "wait screen-text \"12.- Apagar\" within 8s\nexpect uart \"Nope\"\n";
    std::ofstream(work / "small.toml") << "name = \"slurm\"\nimages = [\"" FIRMWARE_ELF "\"]\nmedia = [\"" MEDIA_DIR
                                          "\"]\nscripts = [\"fail.script\", \"random:6\"]\nseeds = \"1-2\"\nfor = 9\n"
                                          "coverage = \"coverage\"\n";
    return (work / "small.toml").string();
  }
  // A path as one word of the command lines run() passes to the shell (none here holds a ').
  static std::string word(const std::string& path) { return "'" + path + "'"; }
};

TEST_F(Slurm, BadInputIsOneLineExit2AndWritesNothing) {
  const std::string campaign = write_campaign();
  std::ofstream(path("bad.toml")) << "name = \"bad\"\nflag = true\n";
  std::ofstream(path("a-file")) << "";
  const struct {
    std::string args, says;
  } cases[] = {
      {word(path("none.toml")), "none.toml"},
      {word(path("bad.toml")), "bad.toml:2: unknown key 'flag'"},
      {word(campaign) + " --shards 0", "--shards"},
      {word(campaign) + " --shards 5", "--shards: 5 shards of 4 runs"},
      {word(campaign) + " --cpus-per-task 0", "--cpus-per-task"},
      {word(campaign) + " --out " + word(path("a-file")), "--out: " + path("a-file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const test::Result r =
        run(CAMPAIGN, "slurm " + c.args + (c.args.find("--out") == std::string::npos ? " --out " + path("out") : ""));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(path("out/shards.sbatch")));
  }
}

// The daemons of a cluster in `dir`, stopped however the test ends.
struct Cluster {
  explicit Cluster(fs::path d) : dir(std::move(d)) {}
  ~Cluster() { stop(); }
  void stop() { std::system(("'" SLURM_CLUSTER "' stop '" + dir.string() + "'").c_str()); }
  fs::path dir;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The runs of a report as JSON, each without its host's time and with the directory its
// outputs went to (its bundle, log, generated script) named OUT.
std::vector<nlohmann::json> runs(const fs::path& report, const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(slurp(report));
  for (std::string line; std::getline(in, line);) {
    nlohmann::json run = nlohmann::json::parse(line);
    run.erase("wall_seconds");
    for (auto& [key, value] : run.items())
      if (value.is_string()) {
        std::string s = value;
        for (auto at = s.find(out); at != std::string::npos; at = s.find(out)) s.replace(at, out.size(), "OUT");
        value = s;
      }
    lines.push_back(run);
  }
  return lines;
}

TEST_F(Slurm, JobArrayAndMergeGiveTheOneMachineReport) {
  // Nothing of a Slurm job this test may itself run in reaches its own cluster.
  std::vector<std::string> inherited;
  for (char** e = environ; *e; ++e)
    if (std::string v = *e; v.starts_with("SLURM_") || v.starts_with("SBATCH_"))
      inherited.push_back(v.substr(0, v.find('=')));
  for (const auto& v : inherited) ::unsetenv(v.c_str());

  const std::string campaign = write_campaign();
  const auto start = std::chrono::steady_clock::now();
  fs::create_directories(dir / "slurm");
  Cluster cluster(dir / "slurm");
  const test::Result up = run(SLURM_CLUSTER, "start " + path("slurm") + " 2");
  if (up.status == 77) GTEST_SKIP() << up.err;
  ASSERT_EQ(up.status, 0) << up.err;
  const double up_seconds = seconds_since(start);
  ::setenv("SLURM_CONF", path("slurm/slurm.conf").c_str(), 1);

  const auto local_start = std::chrono::steady_clock::now();
  const test::Result local =
      run(CAMPAIGN, word(campaign) + " --jobs 2 --out " + word(path("local $HOME")) + " --report " +
                        path("local.jsonl") + " --coverage " + path("local.info"));
  ASSERT_EQ(local.status, 1) << "the failing script's two runs: " << local.err;
  const double local_seconds = seconds_since(local_start);

  const std::string out = path("out $HOME");
  const auto jobs_start = std::chrono::steady_clock::now();
  const test::Result submitted =
      run(CAMPAIGN, "slurm " + word(campaign) + " --shards 3 --out " + word(out) + " --submit");
  ASSERT_EQ(submitted.status, 0) << submitted.err;
  unsigned array = 0, merge = 0;
  ASSERT_EQ(std::sscanf(submitted.out.c_str(), "submitted job array %u (3 shards) and job %u", &array, &merge), 2)
      << submitted.out;
  const test::Result waited =
      run(SLURM_CLUSTER, "wait " + path("slurm") + " " + std::to_string(array) + " " + std::to_string(merge));
  ASSERT_EQ(waited.status, 0) << waited.err;
  const double jobs_seconds = seconds_since(jobs_start);
  // The failing script's runs failed their shard's task, and the merge ran all the same.
  const test::Result tasks = run("scontrol", "show job -o " + std::to_string(array));
  EXPECT_NE(tasks.out.find("JobState=FAILED"), std::string::npos) << tasks.out;
  ::unsetenv("SLURM_CONF");

  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(fs::exists(out + "/shard-" + std::to_string(k) + ".xml"))
        << slurp(out + "/shard-" + std::to_string(k) + ".log");
  ASSERT_TRUE(fs::exists(out + "/report.jsonl")) << slurp(out + "/merge.log");
  EXPECT_NE(slurp(out + "/report.xml").find("tests=\"4\" failures=\"2\""), std::string::npos);
  const auto one_machine = runs(path("local.jsonl"), path("local $HOME")),
             merged = runs(out + "/report.jsonl", out + "/runs");
  ASSERT_EQ(merged.size(), 4u);
  ASSERT_EQ(one_machine.size(), merged.size());
  for (std::size_t i = 0; i < one_machine.size(); ++i) EXPECT_EQ(merged[i], one_machine[i]) << "run " << i;
  // The runs' coverage merged by the merge job as on one machine (lcov writes a record's
  // function lines in no fixed order).
  const auto lines = [](const std::string& text) {
    std::multiset<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.insert(line);
    return all;
  };
  EXPECT_TRUE(lines(slurp(out + "/coverage.info")) == lines(slurp(path("local.info"))))
      << "the merge job merges the runs' coverage";

  const auto down_start = std::chrono::steady_clock::now();
  cluster.stop();
  std::printf(
      "slurm: cluster up in %.1f s; 3 shards and their merge in %.1f s (on one machine, --jobs 2: %.1f s); "
      "cluster down in %.1f s\n",
      up_seconds, jobs_seconds, local_seconds, seconds_since(down_start));
}

}  // namespace
