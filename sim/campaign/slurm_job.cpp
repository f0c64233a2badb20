/*
 * Writes a campaign out as three scripts for Slurm: a job array with one task per shard, a job
 * that merges the shards' reports, and a shell script that submits both. slurm_command checks the
 * campaign first, then fills a SlurmJob with absolute paths and passes it to slurm_scripts, which
 * puts its values into the templates through fill. Only when the three files are written does it
 * either print how to submit them or replace itself with the submit script. The templates and the
 * table of words in slurm_scripts belong together: a word that is missing from the table stays in
 * the script as it is.
 */
#include "sim/campaign/slurm_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "lib/command_line.h"
#include "lib/whole_file.h"
#include "sim/campaign/campaign.h"
#include "sim/frontend/shell_word.h"

namespace campaign {

namespace fs = std::filesystem;
using sim::frontend::shell_word;

namespace {

// A job name sbatch takes as it is in a directive: letters, digits and . _ -.
std::string job_name(const std::string& name) {
  // "my job" becomes "my_job", and an empty name becomes "campaign". The cast is needed because
  // isalnum is undefined for negative values, which char can hold.
  std::string out;
  for (char c : name) out.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_');
  return out.empty() ? "campaign" : out;
}

// The scripts, their @WORDS@ filled in. The directives name no path: sbatch reads a
// directive itself, not with the shell's quoting; the logs' names are relative to the
// job's directory, the output directory, where submit.sh runs sbatch.
constexpr const char* kShardsTemplate = R"(#!/bin/bash
# Task K of this array runs the K-th of the campaign's @N@ shards.
#SBATCH --job-name=@NAME@
#SBATCH --array=0-@LAST@
#SBATCH --cpus-per-task=@CPUS@
#SBATCH --output=shard-%a.log
set -euo pipefail
out=@OUT@
k=$SLURM_ARRAY_TASK_ID
# A report an earlier submission left must not stand in for this one's.
rm -f "$out/shard-$k.jsonl" "$out/shard-$k.xml"
exec @PROGRAM@ @CAMPAIGN@ --shard "$k/@N@" --jobs "${SLURM_CPUS_PER_TASK:-1}" --out "$out/runs" \
  --report "$out/shard-$k.jsonl" --junit "$out/shard-$k.xml"
)";

// Lists the report of every shard from 0 to N - 1, whether or not its task wrote one. @COVERAGE@
// stands right behind the closing quote, so its value must bring its own leading space or be
// empty.
constexpr const char* kMergeTemplate = R"(#!/bin/bash
# The shards' reports merged into one, in the order of the runs.
#SBATCH --job-name=@NAME@-merge
#SBATCH --output=merge.log
set -euo pipefail
out=@OUT@
reports=()
for ((k = 0; k < @N@; k++)); do reports+=("$out/shard-$k.jsonl"); done
exec @PROGRAM@ merge "${reports[@]}" --report "$out/@REPORT@" --junit "$out/@JUNIT@"@COVERAGE@
)";

// With --parsable, sbatch prints the job's number, followed by a semicolon and the cluster's name
// where there is one; the %%;* expansion cuts "1234;c1" down to "1234" for the dependency. If the
// first sbatch fails, set -e ends the script before a merge is submitted. If the second fails, the
// array is already queued, so the message gives the command that submits the merge alone.
constexpr const char* kSubmitTemplate = R"(#!/bin/bash
# Submits the shards as a job array, then the merge of their reports to run after the
# whole array, however its tasks end.
set -euo pipefail
out=@OUT@
command -v sbatch > /dev/null || { echo "submit.sh: no sbatch here: run it where Slurm's commands are" >&2; exit 1; }
cd "$out"
array=$(sbatch --parsable @SHARDS@)
array=${array%%;*}
merge=$(sbatch --parsable --dependency=afterany:"$array" @MERGE@) || {
  echo "submit.sh: job array $array is submitted, its merge is not: cd $out && sbatch --dependency=afterany:$array @MERGE@" >&2
  exit 1
}
echo "submitted job array $array (@N@ shards) and job ${merge%%;*} to merge their reports into $out/@REPORT@"
)";

// One pass: a value is never read again for words of its own (a path holding "@N@").
std::string fill(const std::string& text, const std::vector<std::pair<std::string, std::string>>& words) {
  std::string out;
  // Each round moves on by a whole key or by one character, so the loop ends for any text as long
  // as no key is empty.
  for (std::size_t at = 0; at < text.size();) {
    bool filled = false;
    // The order of the words does not matter, because no key is the beginning of another: @N@ and
    // @NAME@ already differ at their third character. An @ that starts no key, as in
    // "${reports[@]}", is copied like any other character.
    for (const auto& [key, value] : words)
      if (text.compare(at, key.size(), key) == 0) {
        out += value;
        at += key.size();
        filled = true;
        break;
      }
    if (!filled) out.push_back(text[at++]);
  }
  return out;
}

}  // namespace

SlurmScripts slurm_scripts(const SlurmJob& job) {
  std::string campaign;
  // Each argument is quoted by itself and the spaces are added afterwards, so an argument with a
  // space in it stays one word for the shell.
  for (const auto& arg : job.campaign) campaign += (campaign.empty() ? "" : " ") + shell_word(arg);
  // One table serves all three templates, and words that a template does not use have no effect.
  // Paths and arguments go through shell_word because bash reads them, while the name stands in a
  // directive and goes through job_name. With 4 shards, @LAST@ is 3 and the array runs from 0 to
  // 3, so shards must be at least 1.
  const std::vector<std::pair<std::string, std::string>> words{
      {"@NAME@", job_name(job.name)},
      {"@N@", std::to_string(job.shards)},
      {"@LAST@", std::to_string(job.shards - 1)},
      {"@CPUS@", std::to_string(job.cpus_per_task)},
      {"@OUT@", shell_word(job.out_dir)},
      {"@PROGRAM@", shell_word(job.program)},
      {"@CAMPAIGN@", campaign},
      {"@REPORT@", kMergedReport},
      {"@JUNIT@", kMergedJunit},
      {"@SHARDS@", kShardsScript},
      {"@MERGE@", kMergeScript},
      {"@COVERAGE@", job.coverage ? std::string(" --coverage \"$out/") + kMergedCoverage + "\"" : ""},
  };
  return {fill(kShardsTemplate, words), fill(kMergeTemplate, words), fill(kSubmitTemplate, words)};
}

// Nothing is written until the command line, the campaign and the number of shards have passed
// their checks.
int slurm_command(int argc, char** argv) {
  const std::string me = "s3cev40-campaign slurm";
  std::string file, out;
  SlurmJob job;
  bool submit = false;
  CLI::App app{
      "Writes a campaign's shards as a Slurm job array and the merge of their reports as a job that runs after "
      "it (docs/campaigns.md); with --submit submits both with sbatch."};
  app.add_option("CAMPAIGN.toml", file, "the campaign file")->required();
  app.add_option("--shards", job.shards, "the array's tasks, each one shard of the campaign (default 4)")
      ->type_name("N")
      ->check(CLI::Range(1, 100000));
  app.add_option("--out", out,
                 "the scripts, the shards' reports, logs and runs, the merged report (default NAME-slurm, NAME the "
                 "campaign file's without .toml)")
      ->type_name("DIR");
  app.add_option("--cpus-per-task", job.cpus_per_task, "each task's cores, its runs side by side (default 1)")
      ->type_name("C")
      ->check(CLI::Range(1, 4096));
  app.add_flag("--submit", submit, std::string("submit the jobs (") + kSubmitScript + ") once written");
  // A status here means that the command is to end with it, before any work is done.
  if (auto status = command_line::parse(app, argc, argv, me)) return *status;

  // What the tasks would find wrong, found here: the campaign file and what it names.
  const Campaign c = read_campaign(file);
  check_inputs(c, file);
  // Counted over the whole campaign. A shard beyond the number of runs would have none to report,
  // and read_report refuses a report without a run.
  const std::size_t runs = expand(c).size();
  if (static_cast<std::size_t>(job.shards) > runs)
    throw InputError("--shards: " + std::to_string(job.shards) + " shards of " + std::to_string(runs) +
                     " runs: at most one shard a run");
  // Made absolute because the tasks do not start in the directory this command was called from.
  const fs::path campaign_path = fs::absolute(file).lexically_normal();
  // campaigns/boot.toml gives boot-slurm, in the current directory and not beside the campaign
  // file.
  if (out.empty()) out = campaign_path.stem().string() + "-slurm";
  const fs::path out_path = fs::absolute(out).lexically_normal();
  std::error_code ec;
  // The error is kept and not thrown: what counts is whether a directory is there afterwards, and
  // ec then only adds the reason to the message.
  fs::create_directories(out_path, ec);
  if (!fs::is_directory(out_path))
    throw InputError("--out: " + out + ": cannot be a directory" + (ec ? ": " + ec.message() : std::string()));

  // The link leads to the running executable itself, whatever argv[0] says and wherever the
  // command was called from.
  job.program = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) throw std::runtime_error("cannot tell where this program is (/proc/self/exe): " + ec.message());
  job.campaign = {campaign_path.string()};
  job.name = "s3cev40-" + campaign_path.stem().string();
  job.out_dir = out_path.string();
  // A campaign that collects coverage makes the merge job merge the tracefiles as well.
  job.coverage = !c.coverage.empty();
  const SlurmScripts scripts = slurm_scripts(job);
  const std::string submit_path = (out_path / kSubmitScript).string();
  wholefile::write((out_path / kShardsScript).string(), scripts.shards);
  wholefile::write((out_path / kMergeScript).string(), scripts.merge);
  wholefile::write(submit_path, scripts.submit);
  ::chmod(submit_path.c_str(), 0755);
  // Without --submit the work ends here, with the paths quoted so that the command can be pasted
  // into a shell.
  if (!submit) {
    std::printf("wrote %s/{%s,%s,%s} (%d shards of %zu runs); submit with: %s\n", shell_word(job.out_dir).c_str(),
                kShardsScript, kMergeScript, kSubmitScript, job.shards, runs, shell_word(submit_path).c_str());
    return 0;
  }
  // submit.sh in this process's place: its exit status is the command's.
  std::fflush(stdout);
  ::execlp("bash", "bash", submit_path.c_str(), static_cast<char*>(nullptr));
  // Reached only when execlp fails, since on success it does not return. Output still in stdio's
  // buffers would be lost in the exchange, hence the flush before it.
  throw std::runtime_error("cannot run bash for " + submit_path + ": " + std::strerror(errno));
}

}  // namespace campaign
