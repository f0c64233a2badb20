// The host programs' help: every option of a command line shown, in its group, with
// nothing of the option library's notation, in lines that fit the width asked for.
#include "lib/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A command line with each kind of option the programs have.
struct Example {
  // Builds one command line and parses it with only the image given, which must let the program go
  // on (nullopt). The parse has to come before help(): the test expects a Help group and
  // --version, and no option added here gives them.
  Example() {
    app.add_option("IMAGE.elf", text, "the image")->required();
    // The defaults reach only options added after this call, so the order of these lines decides
    // each option's group. IMAGE.elf is added first and falls outside the groups.
    app.option_defaults()->group("Running");
    app.add_option("--for", text, "stop after SECONDS of emulated time (default: until Ctrl-C)")->type_name("SECONDS");
    app.add_flag("--fast", flag, "run as fast as the host can instead of in real time, " + std::string(20, 'x'));
    app.option_defaults()->group("Debugging");
    // In CLI11 the braces hold the value the flag takes when given bare, here 1234. That is
    // notation the help must not show: it expects --gdb[=PORT].
    app.add_flag("--gdb{1234}", text, "listen for a debugger on PORT (default 1234); not with --web")
        ->type_name("[=PORT]");
    app.add_option("--trace-insns", text, "write each instruction executed to FILE")
        ->type_name("FILE[@START-END|@SYMBOL]");
    app.option_defaults()->group("The page");
    CLI::Option* web = app.add_flag("--web{8040}", text, "serve the board as a page")->type_name("[=PORT]");
    web->excludes("--gdb");
    // One word of 300 letters is longer than any width tested, so wrapping at spaces is not
    // enough: at 60 columns it needs at least five lines.
    app.add_option("--web-listen", text, "with --web, the address: " + std::string(300, 'a'))
        ->type_name("ADDRESS")
        ->needs(web);
    app.add_option("--load", texts, "place FILE at ADDRESS (repeatable)")->type_name("FILE@ADDRESS");
    app.footer(
        "Exit status:\n  0 the run ended as asked\n  2 bad input (an option, the image, a media item, a "
        "script line) or an output that could not be written");
    char name[] = "example", image[] = "image.elf";
    char* argv[] = {name, image};
    EXPECT_EQ(command_line::parse(app, 2, argv, "example"), std::nullopt);
  }
  std::string help(std::size_t width) {
    // Each call sets a new formatter, so one Example can be shown at several widths.
    app.formatter(command_line::help_formatter(width));
    return app.help();
  }
  CLI::App app{"An example of a command line."};
  std::string text;
  std::vector<std::string> texts;
  bool flag = false;
};

TEST(Help, ShowsEveryOptionInItsGroupWithinTheWidth) {
  Example example;
  for (const std::size_t width : {60, 80, 100}) {
    const std::string help = example.help(width);
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), width) << line;
      for (const char* notation : {"{", "Excludes", "Needs", "REQUIRED", "..."})
        EXPECT_EQ(line.find(notation), std::string::npos) << width << ": " << line;
    }
    for (const CLI::Option* o : example.app.get_options()) {
      // An option that is not positional needs a long name here, as front() of an empty list is
      // undefined.
      const std::string name = o->get_positional() ? o->get_name(true) : o->get_lnames().front();
      EXPECT_NE(help.find(name), std::string::npos) << name << " at " << width << " columns:\n" << help;
    }
    // The newline before a name shows that it starts a line, and the space after it that the
    // description does not run into it.
    for (const char* shown :
         {"Usage: example [OPTIONS] IMAGE.elf\n", "\nArguments:\n  IMAGE.elf ", "\nRunning:\n  --for SECONDS ",
          "\nDebugging:\n  --gdb[=PORT] ", "\nThe page:\n  --web[=PORT] ", "\nHelp:\n  -h,--help ", "\n  --version "})
      EXPECT_NE(help.find(shown), std::string::npos) << shown << " at " << width << " columns:\n" << help;
  }
}

TEST(Help, AnIndentedFooterLineGoesOnUnderItsText) {
  Example example;
  const std::string help = example.help(60);
  // The first line is 59 columns long and " line)" would make it 65, so it breaks there at width
  // 60. The next line is indented by four: the footer's own two and two more for "2 ".
  EXPECT_NE(help.find("\n  2 bad input (an option, the image, a media item, a script\n    line) or an output"),
            std::string::npos)
      << help;
}

}  // namespace
