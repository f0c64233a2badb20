// A campaign on a Slurm cluster: a job array whose task K runs the campaign's K-th shard
// (its report and JUnit file named by K), and a job that waits for the whole array, however
// its tasks end, and merges their reports into one. The files are plain sbatch scripts and
// a submit script a user may read, change and run again; `s3cev40-campaign slurm` writes
// them and, asked to, submits them. The nodes must see the program, the campaign and the
// output directory at the same paths as the machine that wrote the scripts.
#pragma once
#include <string>
#include <vector>

namespace campaign {

struct SlurmJob {
  std::string program;                // the s3cev40-campaign the nodes run, an absolute path
  std::vector<std::string> campaign;  // the campaign's own arguments (its file, absolute)
  std::string name;                   // the jobs' name in the queue
  std::string out_dir;                // the scripts, the shards' reports, logs and runs, the merged report; absolute
  int shards = 4;                     // the array's tasks: 0 to shards - 1
  int cpus_per_task = 1;              // each task's cores, its runs side by side (--jobs)
  bool coverage = false;              // the runs leave coverage tracefiles: the merge merges them too
};

struct SlurmScripts {
  std::string shards;  // shards.sbatch: the job array
  std::string merge;   // merge.sbatch: the merge of the shards' reports
  std::string submit;  // submit.sh: sbatch of the one, then of the other after it
};

SlurmScripts slurm_scripts(const SlurmJob& job);

// The file names in out_dir.
inline constexpr const char* kShardsScript = "shards.sbatch";
inline constexpr const char* kMergeScript = "merge.sbatch";
inline constexpr const char* kSubmitScript = "submit.sh";
inline constexpr const char* kMergedReport = "report.jsonl";
inline constexpr const char* kMergedCoverage = "coverage.info";  // when the runs leave tracefiles
inline constexpr const char* kMergedJunit = "report.xml";

// `s3cev40-campaign slurm CAMPAIGN.toml [--shards N] [--out DIR] [--cpus-per-task C]
// [--submit]`, argv[0] being "slurm": checks the campaign, writes the three files into DIR
// and, with --submit, becomes submit.sh (its exit status 1 when a submission fails).
// Returns the exit status (0, or 2 for a bad command line); throws InputError for a bad
// campaign or --out.
int slurm_command(int argc, char** argv);

}  // namespace campaign
