// The host programs' command lines (CLI11) with errors that read as sentences about the
// option: "--for: 'abc' is not a number of seconds", "--panel: 'huge' is not a panel
// mode: auto, text, compact, full or off", "--colour: no such option"; their help in
// groups, wrapped to the terminal; and --version.
#pragma once
#include <CLI/CLI.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace command_line {

// A check that the value is one of `choices` (any case); otherwise
// "'VALUE' is not a WHAT: a, b or c".
CLI::Validator one_of(const std::string& what, const std::vector<std::string>& choices);

// "a, b or c"
std::string alternatives(const std::vector<std::string>& words);

// The sentence for a parse error of `app` (an unknown option comes first, whatever
// else went wrong), without the program's name.
std::string explain(const CLI::App& app, const CLI::ParseError& e);

// The columns help is wrapped to: standard output's terminal's, else $COLUMNS, else
// 80; never fewer than 60, and no more than 100, where long lines stop being easy to read.
std::size_t help_width();

// Help that fits in `width` columns: the description, a usage line, the arguments, the
// options group by group (each with its value's name: "--for SECONDS", "--gdb[=PORT]"),
// the subcommands and the footer, every text wrapped. An indented line of a footer
// ("  2 bad input ...") goes on under its text, not under its first word.
std::shared_ptr<CLI::Formatter> help_formatter(std::size_t width);

// "PROGRAM COMMIT (built DATE)": the source tree's `git describe` when it was built and
// the day (UTC).
std::string version_line(const std::string& program);

// Parses; prints the help or the version (exit status 0) or "PROGRAM: sentence (see
// --help)" on standard error (status 2) and returns the exit status, or nothing when the
// command line is good. Arguments that no option takes are errors too (unknown options
// first). Adds --help and --version after the program's own options.
std::optional<int> parse(CLI::App& app, int argc, char** argv, const std::string& program);

}  // namespace command_line
