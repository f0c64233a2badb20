// s3cev40-campaign: many runs of the simulator on this machine's cores, or one shard of
// them, with a JSONL and a JUnit report; `merge` makes the shards' reports one
// (docs/campaigns.md).
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "lib/command_line.h"
#include "lib/input_file.h"
#include "lib/whole_file.h"
#include "sim/campaign/campaign.h"
#include "sim/campaign/report.h"
#include "sim/campaign/runner.h"
#include "sim/campaign/slurm_job.h"
#include "sim/frontend/shell_word.h"

// POSIX leaves this declaration to the program; lcov_add passes it on so that lcov runs with this
// process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using campaign::InputError;

constexpr int kFailed = 1, kBadInput = 2;

// Holds the command line as given. Zero or an empty string means the option was not given, and
// campaign_run then keeps the campaign file's value or a default; the range checks in
// parse_and_run refuse 0 where it would be mistaken for that.
struct Options {
  std::string file;
  std::vector<std::string> images, media, scripts;
  unsigned random = 0, fuzz = 0;
  std::string seeds, shard = "0/1", stats;
  double seconds = 0, wall_limit = 0;
  unsigned jobs = 0, repeat = 0, retry = 0;
  // 0 is a real choice for --retry, so a flag records that it was given: --retry 0 turns off a
  // campaign file's retry = 2.
  bool retry_given = false;
  std::vector<std::string> expect_texts, fail_texts;
  bool check_stores = false;
  std::string junit, report, out = "campaign-runs", simulator, coverage;
};

// The link leads to the running executable whatever the working directory. If it cannot be read,
// the bare name is returned.
std::string beside_this_program(const std::string& name) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? name : (self.parent_path() / name).string();
}

// Whether the simulator's help names the option.
bool has_option(const std::string& simulator, const std::string& option) {
  // popen hands the line to a shell, hence shell_word around the path. Error output is dropped,
  // and a simulator that will not start just leaves no text, so the answer is false.
  std::FILE* help = ::popen((sim::frontend::shell_word(simulator) + " --help 2>/dev/null").c_str(), "r");
  if (!help) return false;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, help)) > 0;) text.append(buffer, n);
  ::pclose(help);
  // Looks for the option as help lays it out, two spaces before it and a space or = after, so
  // --coverage is not found in --coverage-dir or in running text after a single space.
  return text.find("  " + option + " ") != std::string::npos || text.find("  " + option + "=") != std::string::npos;
}

// A report goes into a directory that is there, so that it is not lost after the runs.
void check_writable(const std::vector<std::pair<const char*, std::string>>& files) {
  for (const auto& [option, file] : files) {
    if (file.empty()) continue;
    const fs::path dir = fs::path(file).parent_path();
    std::error_code ec;
    if (fs::is_directory(file, ec)) throw InputError(std::string(option) + " " + file + ": a directory, not a file");
    if (!dir.empty() && !fs::is_directory(dir, ec))
      throw InputError(std::string(option) + " " + file + ": no directory " + dir.string() + " to write it in");
  }
}

// The whole files, written once every run is done: a report never lacks a run it ran.
void write_reports(const std::vector<campaign::Result>& results, const std::string& suite, const std::string& report,
                   const std::string& junit) {
  // The lines follow the order of `results`. merge may leave either name empty, and that file is
  // then not written; campaign_run fills in both.
  std::string lines;
  for (const auto& r : results) lines += campaign::jsonl_line(r);
  if (!report.empty()) wholefile::write(report, lines);
  if (!junit.empty()) wholefile::write(junit, campaign::junit_xml(suite, results));
}

// Runs lcov as `lcov --quiet -a RUN1 -a RUN2 -o OUT` and waits for it. Returns 0, or kFailed after
// saying why on stderr; the callers fold that into their exit status.
int lcov_add(const std::vector<campaign::Result>& results, const std::string& out) {
  std::vector<std::string> args = {"lcov", "--quiet"};
  for (const auto& r : results)
    if (!r.coverage.empty()) args.insert(args.end(), {"-a", r.coverage});
  // Still the two words it began with, so no run added a tracefile.
  if (args.size() == 2) {
    std::fprintf(stderr, "s3cev40-campaign: --coverage %s: no run left a coverage tracefile\n", out.c_str());
    return kFailed;
  }
  args.insert(args.end(), {"-o", out});
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must not change or go away until the spawn
  // is done. The argument list has to end in a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  // The order matters: waitpid needs the pid of a spawn that worked, and `status` means something
  // only after waitpid. posix_spawnp returns an error number, not -1. An lcov ended by a signal
  // fails WIFEXITED and counts as a failure like a nonzero exit.
  if (::posix_spawnp(&pid, "lcov", nullptr, nullptr, argv.data(), environ) != 0 || ::waitpid(pid, &status, 0) < 0 ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "s3cev40-campaign: --coverage %s: lcov -a failed\n", out.c_str());
    return kFailed;
  }
  return 0;
}

// `how`: " in 12.3 s on 4 jobs (...)" for a campaign carried out, "" for a merge.
void summary(const std::vector<campaign::Result>& results, const std::string& id, const std::string& how) {
  // Flaky runs are counted within the passed ones: of 10 runs with 1 failed and 1 flaky the last
  // line says 9 passed (1 flaky), 1 failed.
  std::size_t passed = 0, flaky = 0;
  double emulated = 0;
  for (const auto& r : results) {
    passed += r.passed();
    flaky += r.status == "flaky";
    emulated += r.emulated_seconds;
  }
  for (const auto& r : results)
    if (!r.passed())
      std::printf("run %zu %s: %s (exit %d): %s%s\n", r.index, r.name.c_str(), r.status.c_str(), r.exit_code,
                  r.failure.c_str(), r.bundle.empty() ? "" : ("; bundle " + r.bundle).c_str());
  for (const auto& r : results)
    if (r.status == "flaky")
      std::printf("run %zu %s: flaky (passed on attempt %u)\n", r.index, r.name.c_str(), r.attempts);
  std::printf("campaign %s: %zu runs, %zu passed (%zu flaky), %zu failed; %.1f emulated s%s\n", id.c_str(),
              results.size(), passed, flaky, results.size() - passed, emulated, how.c_str());
}

// Gathers the settings, checks them, expands and shares out the runs, carries them out and
// reports. The checks of inputs, simulator and report places come before carry_out, so a mistake
// in them costs no simulation time. Returns kFailed if a run did not pass or the coverage merge
// failed, else 0; bad input leaves as an exception.
int campaign_run(Options& o) {
  campaign::Campaign c;
  std::string where = "the command line";
  if (!o.file.empty()) {
    c = campaign::read_campaign(o.file);
    where = o.file;
    // Only what makes up the runs clashes with a file; seeds, limits and checks may be given
    // beside it and win below.
    if (!o.images.empty() || !o.media.empty() || !o.scripts.empty() || o.random || o.fuzz)
      throw InputError(o.file +
                       ": the runs come from the campaign file or from --image, --media, --script, "
                       "--random and --fuzz, not both");
  } else {
    if (o.images.empty()) throw InputError("--image: no image: give --image ELF or a campaign file");
    c.images = o.images;
    c.media = o.media;
    for (const auto& s : o.scripts) c.scripts.push_back(campaign::parse_script(s));
    if (o.random) c.scripts.push_back({campaign::ScriptKind::Random, "", o.random});
    if (o.fuzz) c.scripts.push_back({campaign::ScriptKind::Fuzz, "", o.fuzz});
    if (c.scripts.empty()) throw InputError("--script: no script: give --script FILE, --random N or --fuzz N");
  }
  // From here on the command line overrides the campaign file, so this has to follow
  // read_campaign.
  if (!o.seeds.empty()) campaign::parse_seeds(o.seeds, "--seeds", c);
  if (o.seconds > 0) c.seconds = o.seconds;
  if (o.wall_limit > 0) c.wall_limit = o.wall_limit;
  if (o.repeat) c.repeat = o.repeat;
  if (o.retry_given) c.retry = o.retry;
  if (o.check_stores) c.check_stores = true;
  // These replace the file's lists; they do not add to them.
  if (!o.expect_texts.empty()) c.expect_texts = o.expect_texts;
  if (!o.fail_texts.empty()) c.fail_texts = o.fail_texts;
  // Two different places: --coverage names the merged tracefile, c.coverage the directory of the
  // runs' own. A directory from the campaign file is kept.
  if (!o.coverage.empty() && c.coverage.empty()) c.coverage = o.out + "/coverage";
  campaign::check_inputs(c, where);
  const auto [k, n] = campaign::parse_shard(o.shard);
  std::map<std::string, double> expected;
  if (!o.stats.empty())
    for (const auto& r : campaign::read_report(o.stats)) expected[r.name] = r.wall_seconds;

  campaign::Settings s;
  s.simulator = o.simulator.empty() ? beside_this_program("s3cev40-sim") : o.simulator;
  if (::access(s.simulator.c_str(), X_OK) != 0) throw InputError("--simulator: " + s.simulator + ": no such program");
  if (!c.coverage.empty() && !has_option(s.simulator, "--coverage"))
    throw InputError((o.coverage.empty() ? where + ": coverage" : "--coverage " + o.coverage) + ": " + s.simulator +
                     " has no --coverage option: it cannot write the runs' tracefiles");
  const std::vector<campaign::Run> runs = campaign::expand(c);
  // The id and the total come from all the runs, not just this shard's, so the shards of one
  // campaign share them.
  s.id = campaign::campaign_id(c, runs);
  s.total = runs.size();
  s.out = o.out;
  // hardware_concurrency may return 0 when it cannot tell, hence at least 1.
  s.jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  s.progress = ::isatty(2);
  if (!c.coverage.empty()) fs::create_directories(c.coverage);
  // Made before check_writable: the default reports go in here, and it would refuse a directory
  // not there yet.
  fs::create_directories(o.out);
  const std::string report = o.report.empty() ? o.out + "/report.jsonl" : o.report;
  const std::string junit = o.junit.empty() ? o.out + "/junit.xml" : o.junit;
  check_writable({{"--report", report}, {"--junit", junit}});

  const auto mine = campaign::shard_runs(runs, k, n, expected, c.seconds);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<campaign::Result> results = campaign::carry_out(c, runs, mine, s);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  write_reports(results, c.name, report, junit);
  char how[96];
  // 30 runs in 90 s make 30 * 60 / 90 = 20 a minute; a wall time of 0 prints 0.0 instead of
  // dividing by it.
  std::snprintf(how, sizeof how, " in %.1f s on %u jobs (%.1f runs a minute)", wall, s.jobs,
                wall > 0 ? results.size() * 60 / wall : 0.0);
  summary(results, s.id, how);
  std::printf("report %s, junit %s\n", report.c_str(), junit.c_str());
  int status = 0;
  for (const auto& r : results)
    if (!r.passed()) status = kFailed;
  // Merges only for the option. Coverage asked for by the campaign file alone leaves the runs'
  // tracefiles unmerged, and a shard merges just its own runs.
  if (!o.coverage.empty() && lcov_add(results, o.coverage) != 0) status = kFailed;
  return status;
}

int merge(int argc, char** argv) {
  CLI::App app{"Merges the reports of a campaign's shards into one report, in the runs' order."};
  std::vector<std::string> reports;
  std::string junit, report, coverage;
  app.add_option("REPORT.jsonl", reports, "the shards' reports (--report)")->required();
  app.add_option("--junit", junit, "write the merged JUnit XML to FILE")->type_name("FILE");
  app.add_option("--report", report, "write the merged JSONL report to FILE")->type_name("FILE");
  app.add_option("--coverage", coverage, "merge the runs' coverage tracefiles (lcov -a) into FILE.info")
      ->type_name("FILE.info");
  if (const auto status = command_line::parse(app, argc, argv, "s3cev40-campaign merge")) return *status;
  if (junit.empty() && report.empty() && coverage.empty())
    throw InputError("merge: nothing to write: give --junit FILE, --report FILE or --coverage FILE.info");
  check_writable({{"--report", report}, {"--junit", junit}, {"--coverage", coverage}});
  const std::vector<campaign::Result> results = campaign::merge_reports(reports);
  // The suite name, and the campaign id below, are taken from the first result and stand for all.
  write_reports(results, results.front().suite, report, junit);
  summary(results, results.front().campaign, "");
  // The merge fails if a run in one of the shards did, so a job after the shards can go by this
  // status alone.
  int status = 0;
  for (const auto& r : results)
    if (!r.passed()) status = kFailed;
  if (!coverage.empty() && lcov_add(results, coverage) != 0) status = kFailed;
  return status;
}

int parse_and_run(int argc, char** argv) {
  // The subcommands are known only as the first argument, ahead of CLI11, and each gets the
  // arguments from its own name on. A campaign file called merge has to be given as ./merge.
  if (argc > 1 && std::string(argv[1]) == "merge") return merge(argc - 1, argv + 1);
  if (argc > 1 && std::string(argv[1]) == "slurm") return campaign::slurm_command(argc - 1, argv + 1);
  CLI::App app{
      "Runs a campaign of the simulator: every image x media x script x seed, on this machine's cores or as one "
      "shard of a cluster's, with a JSONL and a JUnit report (docs/campaigns.md). The shards' reports become one "
      "with: s3cev40-campaign merge REPORT.jsonl... --junit FILE --report FILE; the shards as a Slurm job array and "
      "their "
      "merge after it: s3cev40-campaign slurm CAMPAIGN.toml [--shards N] [--submit]"};
  app.formatter(command_line::help_formatter(command_line::help_width()));
  Options o;
  app.add_option("CAMPAIGN.toml", o.file, "the campaign file: images, media, scripts, seeds, checks, limits");
  app.add_option("--image", o.images, "a firmware image, an ARM ELF file (repeatable)")->type_name("ELF");
  app.add_option("--media", o.media, "a media directory each image runs with (repeatable)")->type_name("DIR");
  app.add_option("--script", o.scripts, "a script each run carries out (repeatable; random:N or fuzz:N as below)")
      ->type_name("FILE")
      ->expected(1, 1000);
  app.add_option("--random", o.random, "one more script kind: N presses made from each run's seed")
      ->type_name("N")
      ->check(CLI::Range(1u, 999999u));
  app.add_option("--fuzz", o.fuzz, "one more script kind: N presses and random UART0 input from each run's seed")
      ->type_name("N")
      ->check(CLI::Range(1u, 999999u));
  app.add_option("--seeds", o.seeds, "the seeds, A-B or one (default 0); a script file's runs are alike for each")
      ->type_name("A-B");
  // The ranges here and for --repeat, --retry and --wall-limit match those read_campaign applies
  // to the file's keys; change them together.
  app.add_option("--for", o.seconds, "each run's limit of emulated time (default 60)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.001, 18000000.0));
  app.add_option("--expect-text", o.expect_texts, "each run fails unless UART0 sends TEXT (repeatable)")
      ->type_name("TEXT");
  app.add_option("--fail-text", o.fail_texts, "each run fails once UART0 sends TEXT (repeatable)")->type_name("TEXT");
  app.add_flag("--check-stores", o.check_stores, "each run with the simulator's --check-stores");
  app.add_option("--jobs", o.jobs, "runs at a time on this machine (default: all its cores)")
      ->type_name("N")
      ->check(CLI::Range(1u, 4096u));
  app.add_option("--shard", o.shard,
                 "carry out only the K-th of N parts of the runs, K from 0 to N-1 as Slurm's array index; the parts "
                 "are balanced by the runs' expected lengths")
      ->type_name("K/N");
  app.add_option("--stats", o.stats, "an earlier run's report, whose wall times balance the shards")
      ->type_name("REPORT.jsonl");
  app.add_option("--repeat", o.repeat, "each run M times")->type_name("M")->check(CLI::Range(1u, 10000u));
  app.add_option("--retry", o.retry, "run a failed run again up to R times; one that then passes is flaky")
      ->type_name("R")
      ->check(CLI::Range(0u, 100u))
      ->each([&](const std::string&) { o.retry_given = true; });
  app.add_option("--wall-limit", o.wall_limit,
                 "kill a run after SECONDS of the host's time (default 60 plus 10 per emulated second)")
      ->type_name("SECONDS")
      ->check(CLI::Range(1.0, 1000000.0));
  app.add_option("--out", o.out, "the directory of the runs' outputs, run-NNNNNN/ each (default campaign-runs)")
      ->type_name("DIR");
  app.add_option("--report", o.report, "write a JSON line per run to FILE (default OUT/report.jsonl)")
      ->type_name("FILE.jsonl");
  app.add_option("--junit", o.junit, "write the JUnit XML to FILE (default OUT/junit.xml)")->type_name("FILE");
  app.add_option("--coverage", o.coverage,
                 "each run with the simulator's --coverage, the tracefiles merged (lcov -a) into FILE.info")
      ->type_name("FILE.info");
  app.add_option("--simulator", o.simulator, "the s3cev40-sim to run (default: the one beside this program)")
      ->type_name("PATH");
  app.footer(
      "Exit status:\n"
      "  0 every run passed (flaky ones too)\n"
      "  1 a run failed, faulted, timed out or crashed\n"
      "  2 bad input: an option, the campaign file, an image, media or script, a report to merge");
  if (const auto status = command_line::parse(app, argc, argv, "s3cev40-campaign")) return *status;
  return campaign_run(o);
}

}  // namespace

int main(int argc, char** argv) {
  // Handlers are tried in order, so InputError, a std::runtime_error, must stand before
  // std::exception, or bad input would exit with 1. The first two fall out of the try to
  // kBadInput; other standard exceptions return 1.
  try {
    return parse_and_run(argc, argv);
  } catch (const InputError& e) {
    std::fprintf(stderr, "s3cev40-campaign: %s\n", e.what());
  } catch (const inputfile::Error& e) {
    std::fprintf(stderr, "s3cev40-campaign: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "s3cev40-campaign: %s\n", e.what());
    return 1;
  }
  return kBadInput;
}
