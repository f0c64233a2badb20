/*
 * Turns a CLI11 command line into either a go-ahead or an exit status, and lays out the help text.
 * parse() puts the formatter and the help flag on the app and its subcommands, then lets CLI11
 * parse with extras allowed, so that leftover arguments are found by unexpected() and worded here.
 * An exception from CLI11 goes through explain(), which picks the option and value out of the
 * message text and so depends on CLI11's wording. In the help, wrap() breaks text into lines and
 * lines() joins them again under a hanging indent.
 */
#include "lib/command_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "lib/build_info.h"

namespace command_line {

namespace {
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The option a CLI11 message is about: its text up to the first ": " or " ".
std::string name_in(const std::string& message) {
  // find() gives npos, the largest value, for a mark that is absent, so min() takes the one that
  // is there, and a message with neither is returned whole.
  const std::size_t colon = message.find(": "), space = message.find(' ');
  return message.substr(0, std::min(colon, space));
}

// What CLI11 could not take as an argument of any option.
std::optional<std::string> unexpected(const CLI::App& app) {
  // With true the leftovers of subcommands are included.
  const std::vector<std::string> extras = app.remaining(true);
  // An unknown option wins over a stray word before it, and its value is dropped: "--colour=red"
  // is reported as "--colour". A lone "-" counts as a plain argument.
  for (const std::string& e : extras)
    if (e.size() > 1 && e[0] == '-') return e.substr(0, e.find('=')) + ": no such option";
  if (!extras.empty()) return "'" + extras.front() + "': one argument too many";
  return std::nullopt;
}

// `text` in lines of at most `first` columns, then `rest`, broken at spaces (a word
// longer than a line is cut).
std::vector<std::string> wrap(const std::string& text, std::size_t first, std::size_t rest) {
  // Starting with one empty line keeps lines.back() valid and makes empty text come out as one
  // blank line. Both widths must be at least 1, or a long word would never be used up.
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  const auto room = [&] { return lines.size() == 1 ? first : rest; };
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = std::min(text.find(' ', at), text.size());
    std::string& line = lines.back();
    const std::size_t gap = line.empty() ? 0 : 1;
    if (line.size() + gap + (end - at) <= room()) {
      line += std::string(gap, ' ') + text.substr(at, end - at);
      at = end;
    } else if (line.empty()) {  // a word longer than the line
      // room() has to be read for both steps before the new line is added: after that it would
      // answer `rest` instead of `first`, and `line` could refer to freed memory.
      line = text.substr(at, room());
      at += room();
      lines.emplace_back();
    } else {
      // `at` stays put, so the same word is tried again on the new line: "ab cde" in 4 columns
      // needs 2 + 1 + 3 = 6, and "cde" moves down.
      lines.emplace_back();
    }
  }
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

// CLI11 calls these overrides to build the help. Lengths are counted in bytes, one to a column,
// and descriptions start at column_: two fifths of the width but at most 30, so 24 for a width of
// 60 and 30 for 80.
class Help : public CLI::Formatter {
 public:
  explicit Help(std::size_t width) : width_(width), column_(std::min<std::size_t>(30, width * 2 / 5)) {}

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
    std::string out;
    if (!app->get_description().empty()) out += paragraphs(app->get_description()) + "\n";
    out += make_usage(app, name);
    // CLI11 hides an option whose group is empty, so such options are left out here and the
    // unnamed group is skipped below.
    const auto positionals =
        app->get_options([](const CLI::Option* o) { return o->get_positional() && !o->get_group().empty(); });
    if (!positionals.empty()) out += make_group("Arguments", true, positionals);
    for (const std::string& group : app->get_groups()) {
      const auto options =
          app->get_options([&](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
      if (!group.empty() && !options.empty()) out += make_group(group, false, options);
    }
    out += make_subcommands(app, CLI::AppFormatMode::Normal);
    if (!app->get_footer().empty()) out += "\n" + paragraphs(app->get_footer());
    return out;
  }

  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = "Usage: " + name;
    if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty()) usage += " [OPTIONS]";
    for (const CLI::Option* o : app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
      usage += " " + make_option_usage(o);
    // An empty filter asks for all subcommands; without an argument CLI11 would return just those
    // already parsed.
    if (!app->get_subcommands({}).empty())
      usage += app->get_require_subcommand_min() == 0 ? " [SUBCOMMAND]" : " SUBCOMMAND";
    // "Usage: " takes 7 columns. It is part of the first line, which may therefore fill the whole
    // width, while later lines are indented by 7 and get 7 less.
    return lines(wrap(usage, width_, width_ - 7), 7);
  }

  std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> options) const override {
    std::string out = "\n" + group + ":\n";
    for (const CLI::Option* o : options) out += make_option(o, positional);
    return out;
  }

  std::string make_option(const CLI::Option* o, bool positional) const override {
    return entry(make_option_name(o, positional) + make_option_opts(o), make_option_desc(o));
  }

  std::string make_option_name(const CLI::Option* o, bool positional) const override {
    if (positional) return o->get_name(true, false);
    std::string names;
    for (const std::string& s : o->get_snames()) names += (names.empty() ? "-" : ",-") + s;
    for (const std::string& l : o->get_lnames()) names += (names.empty() ? "--" : ",--") + l;
    return names;
  }

  // The value's name alone: "FILE", "[=PORT]" right after the name; no default, no
  // "REQUIRED", no "Needs:"/"Excludes:" (a description says when an option goes with or
  // against another).
  std::string make_option_opts(const CLI::Option* o) const override {
    if (o->get_positional()) return o->get_expected_max() > 1 ? "..." : "";
    // A type size of 0 marks a flag, which has no value to name.
    if (o->get_type_size() == 0) return "";
    const std::string type = o->get_type_name();
    if (type.empty()) return "";
    return (type[0] == '[' ? "" : " ") + type;
  }

  std::string make_option_usage(const CLI::Option* o) const override {
    const std::string name = o->get_name(true, false) + (o->get_expected_max() > 1 ? "..." : "");
    return o->get_required() ? name : "[" + name + "]";
  }

  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode) const override {
    std::string out;
    for (const CLI::App* sub : app->get_subcommands({})) out += make_subcommand(sub);
    return out.empty() ? out : "\nSubcommands:\n" + out;
  }

  std::string make_subcommand(const CLI::App* sub) const override {
    return entry(sub->get_name(), sub->get_description());
  }

 private:
  // The first line gets no indent because the caller has already written what stands before it.
  static std::string lines(const std::vector<std::string>& ls, std::size_t indent) {
    std::string out;
    for (std::size_t i = 0; i < ls.size(); ++i) out += (i ? std::string(indent, ' ') : "") + ls[i] + "\n";
    return out;
  }

  // "  NAME  description..." with the description in the column, or under it when the
  // name is too long for it.
  std::string entry(const std::string& name, const std::string& text) const {
    const std::string left = "  " + name;
    if (text.empty()) return left + "\n";
    const std::vector<std::string> ls = wrap(text, width_ - column_, width_ - column_);
    // At least two spaces must separate name and description: with the column at 30, a name of up
    // to 26 characters after the two leading spaces still fits.
    if (left.size() + 2 <= column_) return left + std::string(column_ - left.size(), ' ') + lines(ls, column_);
    return left + "\n" + std::string(column_, ' ') + lines(ls, column_);
  }

  // Each line of `text` wrapped; an indented one goes on under its text.
  std::string paragraphs(const std::string& text) const {
    std::string out;
    std::size_t begin = 0;
    // With <= the piece after a final newline is handled too, so text ending in a newline gives a
    // blank last line, and empty text gives one blank line.
    while (begin <= text.size()) {
      const std::size_t end = std::min(text.find('\n', begin), text.size());
      const std::string line = text.substr(begin, end - begin);
      const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
      std::size_t hanging = 0;
      if (indent > 0) {
        const std::size_t word_end = std::min(line.find(' ', indent), line.size());
        // The continuation starts at the second word: "  2 bad input" has indent 2, its first word
        // ends at 3, and hanging becomes 4.
        hanging = std::min(line.find_first_not_of(' ', word_end), line.size());
      }
      // A long first word would push the continuation past the middle and leave it a narrow strip,
      // so it falls back to the line's own indent.
      if (line.empty() || hanging >= width_ / 2) hanging = indent;
      out += std::string(indent, ' ') + lines(wrap(line.substr(indent), width_ - indent, width_ - hanging), hanging);
      begin = end + 1;
    }
    return out;
  }

  std::size_t width_, column_;
};

// --help last, in the group "Help" when the other options are in groups of their own,
// else with them.
void add_help(CLI::App& app, const std::shared_ptr<CLI::Formatter>& help) {
  app.formatter(help);
  // The help flag CLI11 adds by itself is left out of the test, since it would say nothing about
  // how the program groups its own options.
  const bool grouped = !app.get_options([&](const CLI::Option* o) {
                             return o->nonpositional() && o != app.get_help_ptr() && o->get_group() != "Options";
                           })
                            .empty();
  // Setting the flag again removes the old one and adds a new one at the end, which is what puts
  // it last. The program's own options must therefore be added before this runs.
  app.set_help_flag("-h,--help", "print this help and exit")->group(grouped ? "Help" : "Options");
  for (CLI::App* sub : app.get_subcommands({})) add_help(*sub, help);
}

}  // namespace

std::size_t help_width() {
  std::size_t columns = 80;
  winsize w{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) {
    columns = w.ws_col;
  } else if (const char* env = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(env, &end, 10);
    // The variable counts only if all of it is a number above zero: "80x" or "0" leaves the 80.
    if (end != env && *end == '\0' && n > 0) columns = n;
  }
  // The lower bound also keeps the formatter's unsigned subtractions, such as width_ - 7, from
  // wrapping round.
  return std::clamp<std::size_t>(columns, 60, 100);
}

std::shared_ptr<CLI::Formatter> help_formatter(std::size_t width) { return std::make_shared<Help>(width); }

std::string version_line(const std::string& program) {
  return program + " " + build_info::kCommit + " (built " + build_info::kDate + ")";
}

std::string alternatives(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += i + 1 == words.size() ? " or " : ", ";
    out += words[i];
  }
  return out;
}

// The choices must be in lower case, as only the typed value is lowered before comparing. The
// lambda holds copies because the validator outlives this call.
CLI::Validator one_of(const std::string& what, const std::vector<std::string>& choices) {
  return CLI::Validator(
      [what, choices](std::string& value) -> std::string {
        for (const std::string& c : choices)
          if (lower(value) == c) {
            // The program sees the listed spelling, so "FULL" arrives as "full". An empty result
            // tells CLI11 the value is accepted.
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
  // CLI11 uses one exception type for several mistakes, so the message text decides; whatever
  // matches neither phrase is taken as a missing value.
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
  app.name(program);
  add_help(app, help_formatter(help_width()));
  // This follows add_help because the version flag takes its group from the help flag.
  app.set_version_flag("--version", version_line(program), "print the program's commit and build date, and exit")
      ->group(app.get_help_ptr()->get_group());
  // Without this CLI11 would throw its own error for leftovers; now a parse can succeed with some
  // remaining, hence the check right after it.
  app.allow_extras();
  for (CLI::App* sub : app.get_subcommands({})) sub->allow_extras();
  std::string error;
  try {
    app.parse(argc, argv);
    if (const auto extra = unexpected(app)) error = *extra;
  } catch (const CLI::Success& e) {
    // Help and version requests arrive as Success, which derives from ParseError and so must be
    // caught first. exit() prints the text and returns 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    error = explain(app, e);
  }
  if (error.empty()) return std::nullopt;
  std::fprintf(stderr, "%s: %s (see --help)\n", program.c_str(), error.c_str());
  return 2;
}

}  // namespace command_line
