// Runs a minute of a campaign of 10 random-press scripts x SEEDS seeds (default 100),
// each 30 emulated seconds, on 1, 2, 4, 8 and all cores, against the linear rate from
// one core; then the same campaign in 4 shards merged, against the one-machine report.
//
//   bench_campaign [--seeds N]     (a smaller N for a quick figure)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Parses a report of one JSON object per line, keeping file order. The wall time goes because it
// differs between two runs of the same work and would spoil the comparison in main; a line that
// isn't valid JSON throws.
std::vector<nlohmann::json> report(const fs::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    auto j = nlohmann::json::parse(line);
    j.erase("wall_seconds");
    out.push_back(j);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned seeds = 100;
  // atoi gives 0 for text that is no number, so that and negative counts become 1 seed; any other
  // argument shape keeps the default.
  if (argc == 3 && std::string(argv[1]) == "--seeds") seeds = std::max(1, std::atoi(argv[2]));
  // The process id keeps two benchmarks running at once out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("bench-campaign-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string campaign =
      CAMPAIGN " --image " FIRMWARE_ELF " --media " MEDIA_DIR " --for 30 --seeds 1-" + std::to_string(seeds);
  for (int k = 1; k <= 10; ++k) campaign += " --script random:" + std::to_string(10 * k);
  const auto run = [&](const std::string& args) {
    const std::string cmd = campaign + " " + args + " > /dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(cmd.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) std::fprintf(stderr, "bench_campaign: %s failed\n", cmd.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const unsigned all = std::max(1u, std::thread::hardware_concurrency());
  // The 10 must match the number of --script options added above: 100 seeds make 1000 runs.
  const double runs = 10.0 * seeds;
  std::printf("campaign: 10 scripts x %u seeds, 30 emulated s each (%u cores here; load average at start: ", seeds,
              all);
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("%s)\n", load.c_str());
  double one = 0;
  // The one-job pass has to come first, since every percentage divides by its rate. Counts above
  // the core count are skipped: 6 cores run 1, 2, 4 and 6.
  for (const unsigned jobs : {1u, 2u, 4u, 8u, all}) {
    if (jobs > all) continue;
    const double wall = run("--jobs " + std::to_string(jobs) + " --out " + (dir / "runs").string() + " --report " +
                            (dir / "whole.jsonl").string());
    const double per_minute = runs * 60 / wall;
    if (jobs == 1) one = per_minute;
    // If one job does 500 runs a minute and four do 1800, that is 1800 / (500 * 4), or 90 % of
    // linear.
    std::printf("  %2u jobs: %7.1f runs a minute (%.1f s), %5.1f %% of linear\n", jobs, per_minute, wall,
                100 * per_minute / (one * jobs));
  }
  std::string merge = CAMPAIGN " merge";
  for (int k = 0; k < 4; ++k) {
    const std::string shard = (dir / ("shard" + std::to_string(k) + ".jsonl")).string();
    // The shards run one after another, each on a quarter of the cores but at least one job.
    run("--jobs " + std::to_string(std::max(1u, all / 4)) + " --shard " + std::to_string(k) + "/4 --out " +
        (dir / "runs").string() + " --report " + shard);
    merge += " " + shard;
  }
  merge += " --report " + (dir / "merged.jsonl").string() + " > /dev/null 2>&1";
  const int merged = std::system(merge.c_str());
  // The vectors compare element by element, so the merge must also reproduce the order of the
  // runs.
  const bool same =
      WIFEXITED(merged) && WEXITSTATUS(merged) <= 1 && report(dir / "merged.jsonl") == report(dir / "whole.jsonl");
  std::printf("  4 shards merged: %s the one-machine report, run for run (wall times aside)\n",
              same ? "equal to" : "NOT equal to");
  fs::remove_all(dir);
  return same ? 0 : 1;
}
