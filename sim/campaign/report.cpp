/*
 * Writes run results as JSON lines and as a JUnit XML document, and reads the JSON lines back.
 * jsonl_line and read_report are two halves of one format: a key that the writer drops or renames
 * makes the reader throw. merge_reports takes every file through read_report and relies on its
 * index check to prove that the merged set is complete. junit_xml needs nothing but the fields of
 * the results, so it takes them fresh from the runs or read back from a report.
 */
#include "sim/campaign/report.h"

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lib/input_file.h"
#include "sim/campaign/campaign.h"

namespace campaign {

namespace {

using Json = nlohmann::ordered_json;

// Escapes text for attribute values and element content alike. A line feed becomes a character
// reference because a parser turns a raw one inside an attribute into a space. The unsigned char
// matters where char is signed: the bytes of a UTF-8 sequence, 0x80 and up, would be negative
// there, pass the test for less than 0x20 and come out as question marks.
std::string xml(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      default:
        if (c < 0x20 && c != '\t')
          out += "?";  // no control character is allowed in XML 1.0
        else
          out += static_cast<char>(c);
    }
  }
  return out;
}

// Three decimals, rounded: 1.23456 gives "1.235".
std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", s);
  return text;
}

}  // namespace

std::string jsonl_line(const Result& r) {
  const Json j = {{"campaign", r.campaign},
                  {"suite", r.suite},
                  {"index", r.index},
                  {"runs", r.runs},
                  {"name", r.name},
                  {"image", r.image},
                  {"image_sha256", r.image_hash},
                  {"media", r.media},
                  {"script", r.script},
                  {"script_file", r.script_file},
                  {"seed", r.seed},
                  {"repeat", r.repeat},
                  {"status", r.status},
                  {"exit_code", r.exit_code},
                  {"attempts", r.attempts},
                  {"failure", r.failure},
                  {"emulated_seconds", r.emulated_seconds},
                  {"instructions", r.instructions},
                  {"wall_seconds", r.wall_seconds},
                  {"bundle", r.bundle},
                  {"log", r.log},
                  {"coverage", r.coverage},
                  {"reproduce", r.reproduce}};
  // An indent of -1 keeps the object on one line, and line feeds inside strings are escaped, so
  // one result is exactly one line. The replace handler puts U+FFFD for bytes that are not UTF-8,
  // where the default would throw and lose the result.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::vector<Result> read_report(const std::string& file) {
  std::istringstream in(inputfile::read_text(file, std::size_t{1} << 30));
  std::vector<Result> out;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before parsing, so that the first line is 1 in messages.
    ++number;
    const std::string where = file + ":" + std::to_string(number);
    try {
      // A blank line is no JSON value and throws here, as at() does for a missing key. Since a
      // line either adds one result or ends the reading, result i always comes from line i + 1.
      const Json j = Json::parse(line);
      Result r;
      r.campaign = j.at("campaign");
      r.suite = j.at("suite");
      r.index = j.at("index");
      r.runs = j.at("runs");
      r.name = j.at("name");
      r.image = j.at("image");
      r.image_hash = j.at("image_sha256");
      r.media = j.at("media");
      r.script = j.at("script");
      r.script_file = j.at("script_file");
      r.seed = j.at("seed");
      r.repeat = j.at("repeat");
      r.status = j.at("status");
      r.exit_code = j.at("exit_code");
      r.attempts = j.at("attempts");
      r.failure = j.at("failure");
      r.emulated_seconds = j.at("emulated_seconds");
      r.instructions = j.at("instructions");
      r.wall_seconds = j.at("wall_seconds");
      r.bundle = j.at("bundle");
      r.log = j.at("log");
      r.coverage = j.at("coverage");
      r.reproduce = j.at("reproduce");
      // Indexes run from 0 to runs - 1, so run 4 of 4 is refused. The throw lands in the
      // InputError handler below, which puts the file and line in front.
      if (r.index >= r.runs) throw InputError("run " + std::to_string(r.index) + " of " + std::to_string(r.runs));
      out.push_back(std::move(r));
    } catch (const Json::exception& e) {
      throw InputError(where + ": not a line of a campaign's report (" + e.what() + ")");
    } catch (const InputError& e) {
      throw InputError(where + ": not a line of a campaign's report (" + e.what() + ")");
    }
  }
  if (out.empty()) throw InputError(file + ": no run in the report");
  return out;
}

std::vector<Result> merge_reports(const std::vector<std::string>& files) {
  // Keyed by the run's index, which sorts the runs whatever the order of the files; the string is
  // where the run was first read, for the message about a duplicate.
  std::map<std::size_t, std::pair<Result, std::string>> by_index;
  std::string campaign, first;
  std::size_t runs = 0;
  for (const std::string& file : files) {
    const std::vector<Result> results = read_report(file);
    for (std::size_t i = 0; i < results.size(); ++i) {
      const Result& r = results[i];
      const std::string where = file + ":" + std::to_string(i + 1);
      // The first result sets the campaign and its number of runs; later ones must agree with
      // both.
      if (campaign.empty()) {
        campaign = r.campaign;
        runs = r.runs;
        first = where;
      } else if (r.campaign != campaign || r.runs != runs) {
        throw InputError(where + ": a run of campaign " + r.campaign + " (" + std::to_string(r.runs) +
                         " runs), not of campaign " + campaign + " (" + std::to_string(runs) + " runs) as " + first);
      }
      // try_emplace leaves an entry that is already there untouched, so on a duplicate
      // it->second.second still names the first place.
      const auto [it, fresh] = by_index.try_emplace(r.index, r, where);
      if (!fresh)
        throw InputError(where + ": run " + std::to_string(r.index) + " again (first at " + it->second.second + ")");
    }
  }
  // The count alone shows whether the set is complete: the keys are distinct and read_report kept
  // each below runs. With no files both numbers are 0 and the result is empty.
  if (by_index.size() != runs) {
    // Finds the lowest gap: with runs 0, 1 and 3 of 4 it stops at 2.
    std::size_t missing = 0;
    while (by_index.contains(missing)) ++missing;
    throw InputError(files.back() + ": the reports hold " + std::to_string(by_index.size()) + " of the campaign's " +
                     std::to_string(runs) + " runs (run " + std::to_string(missing) + " is in none of them)");
  }
  std::vector<Result> out;
  for (auto& [index, entry] : by_index) out.push_back(std::move(entry.first));
  return out;
}

std::string junit_xml(const std::string& suite, const std::vector<Result>& results) {
  // "failed" and "fault" count as failures; whatever else did not pass, such as "timeout" or
  // "crashed", counts as an error. A flaky run passes and is in neither count. The same split
  // picks the element written for each run below.
  std::size_t failures = 0, errors = 0;
  double wall = 0;
  for (const Result& r : results) {
    if (r.status == "failed" || r.status == "fault")
      ++failures;
    else if (!r.passed())
      ++errors;
    // The sum of the runs' own times, which exceeds the time elapsed when runs went side by side.
    wall += r.wall_seconds;
  }
  const std::string counts = " tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\"";
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + xml(suite) + "\"" + counts +
                    " time=\"" + seconds(wall) + "\">\n";
  out += "  <testsuite name=\"" + xml(suite) + "\"" + counts + " skipped=\"0\" time=\"" + seconds(wall) + "\">\n";
  for (const Result& r : results) {
    // The index in front keeps runs of the same name apart.
    out += "    <testcase name=\"" + xml(std::to_string(r.index) + ": " + r.name) + "\" classname=\"" +
           xml(suite + "." + r.script) + "\" time=\"" + seconds(r.wall_seconds) + "\">\n";
    out += "      <properties>\n";
    // The first element spells out its type because the bare braces after it give the compiler
    // nothing to deduce one from.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"status", r.status},
                                     {"emulated_seconds", seconds(r.emulated_seconds)},
                                     {"instructions", std::to_string(r.instructions)},
                                     {"image_sha256", r.image_hash},
                                     {"seed", std::to_string(r.seed)},
                                     {"attempts", std::to_string(r.attempts)},
                                     {"bundle", r.bundle}})
      out += "        <property name=\"" + key + "\" value=\"" + xml(value) + "\"/>\n";
    out += "      </properties>\n";
    const std::string detail = "exit status " + std::to_string(r.exit_code) + "; emulated " +
                               seconds(r.emulated_seconds) + " s; reproduce: " + r.reproduce +
                               (r.bundle.empty() ? "" : "; bundle: " + r.bundle);
    if (r.status == "failed" || r.status == "fault")
      out +=
          "      <failure message=\"" + xml(r.failure) + "\" type=\"" + r.status + "\">" + xml(detail) + "</failure>\n";
    else if (!r.passed())
      out += "      <error message=\"" + xml(r.failure) + "\" type=\"" + r.status + "\">" + xml(detail) + "</error>\n";
    else if (r.status == "flaky")
      out +=
          "      <system-out>flaky: failed, then passed on attempt " + std::to_string(r.attempts) + "</system-out>\n";
    out += "    </testcase>\n";
  }
  out += "  </testsuite>\n</testsuites>\n";
  return out;
}

}  // namespace campaign
