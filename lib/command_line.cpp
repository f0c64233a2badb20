/*
 * Runs a CLI11 parse and rewrites its errors as short sentences about the option concerned. parse
 * lets stray arguments through, then looks for them itself; explain does the same before it turns
 * to the exception, so an unknown option outranks other errors. one_of supplies a validator whose
 * refusals list the choices.
 */
#include "lib/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace command_line {

namespace {
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The option a CLI11 message is about: its text up to the first ": " or " ".
std::string name_in(const std::string& message) {
  // npos is the largest size, so min picks whichever mark exists; with neither, the whole message
  // is returned.
  const std::size_t colon = message.find(": "), space = message.find(' ');
  return message.substr(0, std::min(colon, space));
}

// What CLI11 could not take as an argument of any option.
std::optional<std::string> unexpected(const CLI::App& app) {
  const std::vector<std::string> extras = app.remaining(true);
  // A dashed argument wins even behind a plain one, and loses its value: "--colour=red" is
  // reported as "--colour". A lone "-" counts as plain.
  for (const std::string& e : extras)
    if (e.size() > 1 && e[0] == '-') return e.substr(0, e.find('=')) + ": no such option";
  if (!extras.empty()) return "'" + extras.front() + "': one argument too many";
  return std::nullopt;
}
}  // namespace

std::string alternatives(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += i + 1 == words.size() ? " or " : ", ";
    out += words[i];
  }
  return out;
}

CLI::Validator one_of(const std::string& what, const std::vector<std::string>& choices) {
  return CLI::Validator(
      [what, choices](std::string& value) -> std::string {
        // Only the value is lowered, so choices must be given in lower case. A match rewrites the
        // value to the listed spelling: "AUTO" becomes "auto".
        for (const std::string& c : choices)
          if (lower(value) == c) {
            value = c;
            return "";
          }
        return "'" + value + "' is not a " + what + ": " + alternatives(choices);
      },
      "");
}

std::string explain(const CLI::App& app, const CLI::ParseError& e) {
  if (const auto extra = unexpected(app)) return *extra;
  const std::string what = e.what();
  // These cases are told apart by the wording of CLI11's messages; an unmatched wording falls
  // through to the missing-value sentence.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    const std::string name = name_in(what);
    if (what.find("At Most") != std::string::npos) return name + ": given more than once";
    if (what.find("flag override") != std::string::npos) return name + ": takes no value";
    return name + ": expects a value after it";
  }
  if (dynamic_cast<const CLI::ConversionError*>(&e)) {
    // "Could not convert: --track = abc"
    const std::size_t colon = what.find(": "), equals = what.find(" = ");
    if (colon != std::string::npos && equals != std::string::npos && equals > colon)
      return what.substr(colon + 2, equals - colon - 2) + ": '" + what.substr(equals + 3) + "' is not a number";
  }
  return what;
}

std::optional<int> parse(CLI::App& app, int argc, char** argv, const std::string& program) {
  // Otherwise CLI11 would throw on leftovers itself, and unexpected() would not get to word them.
  app.allow_extras();
  for (CLI::App* sub : app.get_subcommands({})) sub->allow_extras();
  std::string error;
  try {
    app.parse(argc, argv);
    if (const auto extra = unexpected(app)) error = *extra;
  } catch (const CLI::CallForHelp& e) {
    // CallForHelp is itself a ParseError, so it must be caught first; exit prints the help and
    // returns 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    error = explain(app, e);
  }
  if (error.empty()) return std::nullopt;
  std::fprintf(stderr, "%s: %s (see --help)\n", program.c_str(), error.c_str());
  return 2;
}

}  // namespace command_line
