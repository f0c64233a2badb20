/*
 * Turns a campaign description into an ordered list of runs and picks out one shard's part.
 * read_campaign fills a Campaign from TOML, resolving paths and noting in given_at the line each
 * came from; check_inputs looks those lines up for its messages. expand then multiplies the lists
 * into Runs, which campaign_id hashes and shard_runs divides by their names and indexes. Call
 * check_inputs before expand and campaign_id, since these read the image and script files to hash
 * them.
 */
#include "sim/campaign/campaign.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <toml++/toml.h>

#include "lib/input_file.h"
#include "sim/frontend/content_hash.h"

namespace campaign {

namespace fs = std::filesystem;

namespace {

std::string at(const std::string& file, const toml::source_region& where) {
  return file + ":" + std::to_string(where.begin.line);
}

// A lone string becomes a list of one. An empty list comes back empty without complaint, so a key
// that needs an entry must be checked by the caller, as read_campaign does for images and scripts.
std::vector<std::string> strings(const toml::node& node, const std::string& where, const std::string& key) {
  std::vector<std::string> out;
  if (const auto* one = node.as_string()) return {one->get()};
  const auto* list = node.as_array();
  if (!list) throw InputError(where + ": " + key + " takes a string or a list of strings");
  for (const auto& item : *list) {
    const auto* s = item.as_string();
    if (!s) throw InputError(where + ": " + key + " takes a string or a list of strings");
    out.push_back(s->get());
  }
  return out;
}

// The range test is a negated "inside", so TOML's nan, for which both comparisons are false, is
// refused as well.
double number(const toml::node& node, const std::string& where, const std::string& key, double least, double most) {
  const std::optional<double> value = node.value<double>();
  if (!value || !(*value >= least && *value <= most))
    throw InputError(where + ": " + key + " takes a number from " + std::to_string(static_cast<long long>(least)) +
                     " to " + std::to_string(static_cast<long long>(most)));
  return *value;
}

// Takes a TOML integer only, so 3.0 is refused. The limits are widened to the value's signed 64
// bits for the comparison, so -1 falls below a least of 0 instead of wrapping to a large number.
unsigned count(const toml::node& node, const std::string& where, const std::string& key, unsigned least,
               unsigned most) {
  const auto* n = node.as_integer();
  if (!n || n->get() < least || n->get() > most)
    throw InputError(where + ": " + key + " takes a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most));
  return static_cast<unsigned>(n->get());
}

std::string relative_to(const fs::path& dir, const std::string& path) {
  return fs::path(path).is_absolute() || dir.empty() ? path : (dir / path).string();
}

}  // namespace

std::string ScriptKind::name() const {
  switch (kind) {
    case Random: return "random:" + std::to_string(presses);
    case Fuzz: return "fuzz:" + std::to_string(presses);
    case File: break;
  }
  return path;
}

ScriptKind parse_script(const std::string& text) {
  for (const auto& [prefix, kind] : {std::pair{"random:", ScriptKind::Random}, std::pair{"fuzz:", ScriptKind::Fuzz}})
    if (text.starts_with(prefix)) {
      const std::string n = text.substr(std::string(prefix).size());
      // The tests run left to right, so stoul sees just 1 to 6 digits and cannot go out of range.
      if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos || std::stoul(n) == 0)
        throw InputError("'" + text + "' is no script kind: " + prefix + "N takes N presses, 1 to 999999");
      return {kind, "", static_cast<unsigned>(std::stoul(n))};
    }
  return {ScriptKind::File, text, 0};
}

void parse_seeds(const std::string& text, const std::string& what, Campaign& c) {
  const std::size_t dash = text.find('-');
  // Without a dash both ends are the same text, so "7" means 7 to 7. With one, B is all that
  // follows the first dash, so "5-" and "1-2-3" fail the digit test.
  const std::string a = text.substr(0, dash), b = dash == std::string::npos ? a : text.substr(dash + 1);
  // Eighteen digits fit in 64 bits, so stoull cannot go out of range.
  const auto whole = [](const std::string& s) {
    return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  // B below A is ruled out before the unsigned subtraction, which would otherwise wrap. 0-999999
  // passes with a difference of 999999, a million seeds; 0-1000000 is refused.
  if (!whole(a) || !whole(b) || std::stoull(b) < std::stoull(a) || std::stoull(b) - std::stoull(a) >= 1000000)
    throw InputError(what + ": '" + text + "' is not a range of seeds: A-B (A <= B, at most a million) or one seed");
  c.first_seed = std::stoull(a);
  c.last_seed = std::stoull(b);
}

Campaign read_campaign(const std::string& path) {
  const std::string text = inputfile::read_text(path, 1 << 20);
  toml::table table;
  try {
    table = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    throw InputError(at(path, e.source()) + ": " + std::string(e.description()));
  }
  const fs::path dir = fs::path(path).parent_path();
  Campaign c;
  // A sorted set, so the message for an unknown key lists the keys alphabetically. A new key needs
  // both an entry here and a branch below, else it is refused or silently ignored.
  static const std::set<std::string> known = {"name",   "images",     "media",       "scripts",   "seeds",
                                              "for",    "wall_limit", "expect_text", "fail_text", "check_stores",
                                              "repeat", "retry",      "coverage"};
  for (const auto& [key_node, node] : table) {
    const std::string key(key_node.str());
    const std::string where = at(path, key_node.source());
    if (!known.contains(key)) {
      std::string list;
      for (const auto& k : known) {
        if (!list.empty()) list += ", ";
        list += k;
      }
      throw InputError(where + ": unknown key '" + key + "' (a campaign has " + list + ")");
    }
    if (key == "name") {
      if (!node.is_string()) throw InputError(where + ": name takes a string");
      c.name = node.as_string()->get();
    } else if (key == "images" || key == "media") {
      for (const auto& s : strings(node, where, key)) {
        (key == "images" ? c.images : c.media).push_back(relative_to(dir, s));
        // The key is the very string stored in the list, as check_inputs finds it by that. emplace
        // keeps the first line for a path given twice.
        c.given_at.emplace(relative_to(dir, s), where);
      }
    } else if (key == "scripts") {
      // Each string is parsed in a try of its own: parse_script knows no file or line, so its
      // error is thrown again with the place in front.
      for (const auto& s : strings(node, where, key)) try {
          ScriptKind k = parse_script(s);
          if (k.kind == ScriptKind::File) k.path = relative_to(dir, k.path);
          c.given_at.emplace(k.path, where);
          c.scripts.push_back(k);
        } catch (const InputError& e) {
          throw InputError(where + ": " + e.what());
        }
    } else if (key == "seeds") {
      // An unquoted whole number is one seed. Its sign is tested here, as the cast to unsigned
      // would turn -1 into a huge seed.
      if (const auto* one = node.as_integer()) {
        if (one->get() < 0) throw InputError(where + ": seeds takes \"A-B\" or a whole number");
        c.first_seed = c.last_seed = static_cast<std::uint64_t>(one->get());
      } else if (const auto* range = node.as_string()) {
        parse_seeds(range->get(), where + ": seeds", c);
      } else {
        throw InputError(where + ": seeds takes \"A-B\" or a whole number");
      }
    } else if (key == "for") {
      c.seconds = number(node, where, key, 0.001, 18000000);
    } else if (key == "wall_limit") {
      c.wall_limit = number(node, where, key, 1, 1000000);
    } else if (key == "expect_text") {
      c.expect_texts = strings(node, where, key);
    } else if (key == "fail_text") {
      c.fail_texts = strings(node, where, key);
    } else if (key == "check_stores") {
      if (!node.is_boolean()) throw InputError(where + ": check_stores takes true or false");
      c.check_stores = node.as_boolean()->get();
    } else if (key == "repeat") {
      c.repeat = count(node, where, key, 1, 10000);
    } else if (key == "retry") {
      c.retry = count(node, where, key, 0, 100);
    } else if (key == "coverage") {
      if (!node.is_string()) throw InputError(where + ": coverage takes a directory");
      c.coverage = relative_to(dir, node.as_string()->get());
    }
  }
  if (c.images.empty()) throw InputError(path + ": no images: a campaign needs images = [\"FW.elf\", ...]");
  if (c.scripts.empty())
    throw InputError(path + ": no scripts: a campaign needs scripts = [\"FILE\", \"random:N\", ...]");
  return c;
}

void check_inputs(const Campaign& c, const std::string& where) {
  const auto need = [&](const std::string& path, const char* what, bool directory) {
    std::error_code ec;
    // With an error code, status() does not throw; a path whose status cannot be had counts as not
    // existing below. Links are followed.
    const auto status = fs::status(path, ec);
    const auto given = c.given_at.find(path);
    const std::string at = given == c.given_at.end() ? where : given->second;
    if (!fs::exists(status)) throw InputError(at + ": " + path + ": no such " + what);
    if (directory ? !fs::is_directory(status) : !fs::is_regular_file(status))
      throw InputError(at + ": " + path + ": not a " + (directory ? "directory" : "file") + " (the " + what + ")");
  };
  for (const auto& image : c.images) need(image, "image", false);
  for (const auto& media : c.media) need(media, "media directory", true);
  for (const auto& script : c.scripts)
    if (script.kind == ScriptKind::File) need(script.path, "script", false);
}

// Directories are left out, so a report made elsewhere still matches by name in shard_runs. With
// repeat = 2 the two runs end in "seed 3" and "seed 3 repeat 1".
std::string Run::name() const {
  std::string out = fs::path(image).filename().string();
  if (!media.empty()) out += " " + fs::path(media).filename().string();
  out += " " + (script.kind == ScriptKind::File ? fs::path(script.path).filename().string() : script.name());
  out += " seed " + std::to_string(seed);
  if (repeat) out += " repeat " + std::to_string(repeat);
  return out;
}

std::vector<Run> expand(const Campaign& c) {
  std::vector<Run> runs;
  // No media still needs one pass of the loop, with an empty name.
  const std::vector<std::string> media = c.media.empty() ? std::vector<std::string>{""} : c.media;
  for (const auto& image : c.images) {
    // Hashed once per image, outside the inner loops. The repeat varies fastest, and runs.size()
    // before the push is the run's index: two images, one script, seeds 0-2 and repeat 2 make 12
    // runs, and index 7 is the second image with seed 0, repeat 1.
    const std::string hash = sim::frontend::file_hash(image);
    for (const auto& m : media)
      for (const auto& script : c.scripts)
        for (std::uint64_t seed = c.first_seed; seed <= c.last_seed; ++seed)
          for (unsigned r = 0; r < c.repeat; ++r) runs.push_back({runs.size(), image, hash, m, script, seed, r});
  }
  return runs;
}

// Media and scripts go in by file name, not directory, so shards started from different places
// agree. The wall limit, retries and coverage are left out, so shards may differ in them and still
// share the id.
std::string campaign_id(const Campaign& c, const std::vector<Run>& runs) {
  std::string all = std::to_string(c.seconds) + "\n" + (c.check_stores ? "stores\n" : "\n");
  for (const auto& t : c.expect_texts) all += "expect " + t + "\n";
  for (const auto& t : c.fail_texts) all += "fail " + t + "\n";
  std::map<std::string, std::string> script_hashes;
  for (const Run& r : runs) {
    std::string script = r.script.name();
    if (r.script.kind == ScriptKind::File) {
      auto [it, fresh] = script_hashes.try_emplace(r.script.path);
      if (fresh) it->second = sim::frontend::file_hash(r.script.path);
      script = fs::path(r.script.path).filename().string() + " " + it->second;
    }
    all += r.image_hash + "\t" + fs::path(r.media).filename().string() + "\t" + script + "\t" + std::to_string(r.seed) +
           "\t" + std::to_string(r.repeat) + "\n";
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(all.data());
  return sim::frontend::to_hex(sim::frontend::sha256({bytes, all.size()})).substr(0, 16);
}

std::pair<unsigned, unsigned> parse_shard(const std::string& text) {
  const std::size_t slash = text.find('/');
  const auto whole = [](const std::string& s) {
    return !s.empty() && s.size() <= 6 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  const std::string k = text.substr(0, slash), n = slash == std::string::npos ? "" : text.substr(slash + 1);
  if (!whole(k) || !whole(n))
    throw InputError("--shard: '" + text + "' is not K/N (the K-th of N parts, K from 0 as Slurm's array index)");
  const unsigned kk = std::stoul(k), nn = std::stoul(n);
  if (nn == 0 || kk >= nn)
    throw InputError("--shard: '" + text + "': K must be from 0 to N-1 (Slurm's array index), N at least 1");
  return {kk, nn};
}

// Each shard works out the whole division by itself and keeps its own part, so all must be given
// the same runs, `expected` and `fallback`, or runs could be lost or done twice. Lengths 60, 30,
// 20 and 10 on two shards: 60 goes to shard 0 and the rest to shard 1, for 60 each.
std::vector<std::size_t> shard_runs(const std::vector<Run>& runs, unsigned k, unsigned n,
                                    const std::map<std::string, double>& expected, double fallback) {
  std::vector<std::pair<double, std::size_t>> order;
  for (const Run& r : runs) {
    const auto it = expected.find(r.name());
    order.emplace_back(it == expected.end() ? fallback : it->second, r.index);
  }
  // Stable, so equal lengths keep the index order they were added in.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<double> total(n, 0);
  std::vector<std::size_t> mine;
  for (const auto& [length, index] : order) {
    const auto least = static_cast<unsigned>(std::min_element(total.begin(), total.end()) - total.begin());
    total[least] += length;
    if (least == k) mine.push_back(index);
  }
  std::sort(mine.begin(), mine.end());
  return mine;
}

}  // namespace campaign
