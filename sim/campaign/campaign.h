// A campaign: many runs of the simulator, each an image with its media, a script and a
// seed, described in a small TOML file or on the command line, expanded into runs in one
// order (image, media, script, seed, repeat), cut into shards balanced by the runs'
// expected lengths.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace campaign {

// Bad input, with the file and line it is about when there is one: exit status 2.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a run's script is: a script file as it is, or one made from the run's seed.
struct ScriptKind {
  enum Kind { File, Random, Fuzz } kind = File;
  std::string path;      // File: the script
  unsigned presses = 0;  // Random, Fuzz: at most this many presses (and, for Fuzz, sends)
  // "boot.script", "random:40", "fuzz:20": how reports name it.
  std::string name() const;
};

struct Campaign {
  std::string name = "campaign";
  std::vector<std::string> images;
  std::vector<std::string> media;  // none: the runs have no --media
  std::vector<ScriptKind> scripts;
  std::uint64_t first_seed = 0, last_seed = 0;
  double seconds = 60;    // each run's emulated time limit (--for)
  double wall_limit = 0;  // each run's bound on the host's time (0: 60 s plus 10 host seconds per emulated one)
  std::vector<std::string> expect_texts, fail_texts;
  bool check_stores = false;
  unsigned repeat = 1, retry = 0;
  std::string coverage;                         // a directory for each run's coverage tracefile ("" for none)
  std::map<std::string, std::string> given_at;  // an image's, media's or script's "FILE:LINE"
};

// Reads a campaign file; paths in it are taken from the file's directory. Throws
// InputError "FILE:LINE: why" for an unknown key, a value of the wrong type, a file
// that is not TOML.
Campaign read_campaign(const std::string& path);

// "A-B" or "A": throws InputError naming `what`.
void parse_seeds(const std::string& text, const std::string& what, Campaign& c);
// "random:N", "fuzz:N" or a path.
ScriptKind parse_script(const std::string& text);

// Every image, media directory and script file exists and is a file (a directory for
// media): throws InputError naming the first that is not and where it was given.
void check_inputs(const Campaign& c, const std::string& where);

struct Run {
  std::size_t index = 0;
  std::string image, image_hash;
  std::string media;  // "" for none
  ScriptKind script;
  std::uint64_t seed = 0;
  unsigned repeat = 0;
  // "proyecto.elf media boot.script seed 3": the run's name in the reports.
  std::string name() const;
};

// The runs in their order; the images hashed.
std::vector<Run> expand(const Campaign& c);

// The hash of everything that makes the runs what they are (each run's image hash,
// media, script and its hash, seed, the time limit and the checks): the reports of
// two shards of one campaign share it.
std::string campaign_id(const Campaign& c, const std::vector<Run>& runs);

// "K/N" with K from 0 to N-1; throws InputError naming --shard.
std::pair<unsigned, unsigned> parse_shard(const std::string& text);

// The indexes of the runs of shard k of n: the runs, longest expected first (ties by
// index), each go to the shard whose expected total is the least so far (ties: the lower
// shard); returned in index order. `expected` gives a run's expected length by its name
// (from an earlier report), else its time limit counts.
std::vector<std::size_t> shard_runs(const std::vector<Run>& runs, unsigned k, unsigned n,
                                    const std::map<std::string, double>& expected, double fallback);

}  // namespace campaign
