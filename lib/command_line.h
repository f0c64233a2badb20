// The host programs' command lines (CLI11) with errors that read as sentences about the
// option: "--for: 'abc' is not a number of seconds", "--panel: 'huge' is not a panel
// mode: auto, text, compact, full or off", "--colour: no such option".
#pragma once
#include <CLI/CLI.hpp>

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

// Parses; prints the help (exit status 0) or "PROGRAM: sentence (see --help)" on
// standard error (status 2) and returns the exit status, or nothing when the command
// line is good. Arguments that no option takes are errors too (unknown options first).
std::optional<int> parse(CLI::App& app, int argc, char** argv, const std::string& program);

}  // namespace command_line
