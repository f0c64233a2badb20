// The README and docs/*.md against the project as it is: every option, `make` target and
// script they quote exists, and every relative link leads to a file, and to a heading of
// it where it names one.
#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "tests/scenarios/run_command.h"

namespace {

namespace fs = std::filesystem;

// Options of other tools that the docs quote, each with the tool it belongs to.
const std::map<std::string, std::string> kOtherToolsOptions = {
    {"--build", "cmake"},
    {"--target", "cmake"},
    {"--test-dir", "ctest"},
    {"--output-on-failure", "ctest"},
    {"--gtest_filter", "GoogleTest"},
    {"--gtest_brief", "GoogleTest"},
    {"--always", "git describe"},
    {"--dirty", "git describe"},
    {"--array", "sbatch"},
    {"--dependency", "sbatch"},
    {"--summary", "lcov"},
    {"--demangle-cpp", "genhtml"},
};

// A stretch of a doc: the text of a code block or an inline code span, or a line of prose.
struct Stretch {
  int line;
  std::string text;
};

struct Doc {
  std::string name;  // as the messages give it: README.md, docs/running.md
  fs::path path;
  std::vector<Stretch> code, prose;
  std::vector<std::string> headings;
};

bool is_fence(const std::string& line) {
  const auto start = line.find_first_not_of(' ');
  return start != std::string::npos && (line.compare(start, 3, "```") == 0 || line.compare(start, 3, "~~~") == 0);
}

// Splits a Markdown file into its code (fenced blocks, inline spans, which may run over
// the lines of a paragraph) and its prose, and collects its headings.
Doc read_doc(const fs::path& path, const std::string& name) {
  Doc doc{name, path, {}, {}, {}};
  std::istringstream in(test::slurp(path));
  std::string line;
  int number = 0;
  bool in_fence = false;
  std::size_t span_ticks = 0;  // the backticks that opened the inline span we are in, 0: none
  Stretch span{0, ""};
  while (std::getline(in, line)) {
    ++number;
    if (is_fence(line)) {
      in_fence = !in_fence;
      continue;
    }
    if (in_fence) {
      doc.code.push_back({number, line});
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) span_ticks = 0;  // a span ends with its paragraph
    if (span_ticks == 0 && line.starts_with("#")) {
      const auto text = line.find_first_not_of('#');
      if (text != std::string::npos && line[text] == ' ') doc.headings.push_back(line.substr(text + 1));
    }
    Stretch prose{number, ""};
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] != '`') {
        (span_ticks ? span.text : prose.text) += line[i++];
        continue;
      }
      const std::size_t run =
          line.find_first_not_of('`', i) == std::string::npos ? line.size() - i : line.find_first_not_of('`', i) - i;
      i += run;
      if (span_ticks == 0) {
        span_ticks = run;
        span = {number, ""};
      } else if (run == span_ticks) {
        span_ticks = 0;
        doc.code.push_back(span);
      } else {
        span.text.append(run, '`');
      }
    }
    if (span_ticks) span.text += ' ';
    doc.prose.push_back(prose);
  }
  return doc;
}

std::vector<Doc> all_docs() {
  const fs::path root = SOURCE_DIR;
  std::vector<Doc> docs{read_doc(root / "README.md", "README.md")};
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(root / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  for (const auto& page : pages) docs.push_back(read_doc(page, "docs/" + page.filename().string()));
  return docs;
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern, int group = 1) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    found.insert((*it)[group].str());
  return found;
}

// An option as the docs quote one: lower case, not part of a word, not an arrow of a
// diagram (`--fetch/load-->`).
const std::regex kQuotedOption(R"((?:^|[^\w-])(--[a-z][a-z0-9_]*(?:-[a-z0-9_]+)*)(?![-/(>\w]))");

// The GitHub anchor of a heading: lower case, spaces to hyphens, and every character but
// letters, digits, hyphens and underscores dropped (of those outside ASCII, the punctuation
// and symbols these docs use).
std::string slug(const std::string& heading) {
  std::string out;
  for (std::size_t i = 0; i < heading.size();) {
    const auto c = static_cast<unsigned char>(heading[i]);
    if (c < 0x80) {
      if (std::isalnum(c) || c == '_' || c == '-') out += static_cast<char>(std::tolower(c));
      if (c == ' ') out += '-';
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
    char32_t point = c & (length == 2 ? 0x1f : length == 3 ? 0x0f : 0x07);
    for (std::size_t k = 1; k < length && i + k < heading.size(); ++k)
      point = (point << 6) | (static_cast<unsigned char>(heading[i + k]) & 0x3f);
    const bool symbol = (point >= 0xa1 && point <= 0xbf) || point == 0xd7 || point == 0xf7 ||
                        (point >= 0x2000 && point <= 0x206f) || (point >= 0x2190 && point <= 0x2bff);
    if (!symbol) out += heading.substr(i, length);
    i += length;
  }
  return out;
}

std::set<std::string> anchors(const Doc& doc) {
  std::set<std::string> found;
  std::map<std::string, int> seen;
  for (const auto& heading : doc.headings) {
    const std::string base = slug(heading);
    const int n = seen[base]++;
    found.insert(n ? base + "-" + std::to_string(n) : base);
  }
  return found;
}

std::string listed(const std::vector<std::string>& problems) {
  std::string out;
  for (const auto& p : problems) out += "\n  " + p;
  return out;
}

class Docs : public test::CommandTest {
 protected:
  // Every option the project's programs name in their help, and the scripts' own.
  std::set<std::string> project_options() {
    const std::string mkmedia = run(MKMEDIA, "--help").out;
    std::string help =
        run(SIMULATOR, "--help").out + mkmedia + run(CAMPAIGN, "--help").out + run(CAMPAIGN, "slurm --help").out;
    // mkmedia's subcommands: the lines of its "Subcommands:" list that begin with a name.
    std::istringstream list(mkmedia.substr(std::min(mkmedia.find("Subcommands:"), mkmedia.size())));
    std::string line;
    std::getline(list, line);
    while (std::getline(list, line) && !line.empty()) {
      std::smatch m;
      if (std::regex_search(line, m, std::regex("^  ([a-z]+)( |$)"))) help += run(MKMEDIA, m[1].str() + " --help").out;
    }
    auto options = matches(help, kQuotedOption);
    // A script's options are those its argument is compared with, or its usage line names.
    const std::regex script_option(
        R"re((?:=\s*"?|^\s*|\|\s*|\sin\s+)(--[a-z][a-z0-9-]*)"?\s*[)|\]]|usage:.*?(--[a-z][a-z0-9-]*))re",
        std::regex::ECMAScript | std::regex::multiline);
    for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "scripts")) {
      const std::string text = test::slurp(entry.path());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), script_option); it != std::sregex_iterator(); ++it)
        options.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    }
    return options;
  }
};

TEST_F(Docs, QuotedOptionsExist) {
  const auto options = project_options();
  ASSERT_TRUE(options.contains("--media") && options.contains("--fit") && options.contains("--fix"))
      << "the programs' help was not read";
  std::vector<std::string> problems;
  for (const auto& doc : all_docs())
    for (const auto& code : doc.code)
      for (const auto& option : matches(code.text, kQuotedOption))
        if (!options.contains(option) && !kOtherToolsOptions.contains(option))
          problems.push_back(
              doc.name + ":" + std::to_string(code.line) + ": " + option +
              " is an option of none of s3cev40-sim, mkmedia, s3cev40-campaign, the scripts in scripts/ and the other "
              "tools listed in docs_test.cpp");
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

TEST_F(Docs, QuotedMakeTargetsAndScriptsExist) {
  const fs::path root = SOURCE_DIR;
  std::set<std::string> targets;
  const std::regex rule(R"(^([A-Za-z0-9_-][A-Za-z0-9_ .-]*):(?!=))");
  std::istringstream makefile(test::slurp(root / "Makefile"));
  std::string line;
  while (std::getline(makefile, line)) {
    std::smatch m;
    if (std::regex_search(line, m, rule)) {
      std::istringstream names(m[1].str());
      for (std::string name; names >> name;) targets.insert(name);
    }
  }
  ASSERT_TRUE(targets.contains("run") && targets.contains("test")) << "the Makefile's rules were not read";
  // `make`, its variables and flags, then the target: `make test SANITIZE=address`, `MEDIA=x make run`.
  const std::regex make(R"((?:^|[\s;&|(])make((?:\s+(?:[A-Z_]+=\S*|-\S+))*)\s+([a-z][\w.-]*))");
  const std::regex script(R"((?:^|[^\w/.-])scripts/([\w.-]*[\w]))");
  std::vector<std::string> problems;
  for (const auto& doc : all_docs())
    for (const auto& code : doc.code) {
      const std::string where = doc.name + ":" + std::to_string(code.line) + ": ";
      for (const auto& target : matches(code.text, make, 2))
        if (!targets.contains(target))
          problems.push_back(where + "make " + target + ": no such target in the Makefile");
      for (const auto& name : matches(code.text, script))
        if (!fs::exists(root / "scripts" / name)) problems.push_back(where + "scripts/" + name + " does not exist");
    }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

TEST_F(Docs, RelativeLinksLeadToFilesAndHeadings) {
  const auto docs = all_docs();
  std::map<fs::path, std::set<std::string>> headings;
  for (const auto& doc : docs) headings[fs::weakly_canonical(doc.path)] = anchors(doc);
  const std::regex link(R"(\]\(([^()\s]*)(?:\s+"[^"]*")?\))");
  std::vector<std::string> problems;
  for (const auto& doc : docs)
    for (const auto& prose : doc.prose)
      for (const auto& target : matches(prose.text, link)) {
        if (std::regex_search(target, std::regex("^[a-z]+:"))) continue;  // http:, mailto:
        const std::string where = doc.name + ":" + std::to_string(prose.line) + ": (" + target + ")";
        const auto hash = target.find('#');
        const std::string file = target.substr(0, hash);
        const fs::path path = fs::weakly_canonical(file.empty() ? doc.path : doc.path.parent_path() / file);
        if (!fs::exists(path)) {
          problems.push_back(where + ": no such file");
          continue;
        }
        if (hash == std::string::npos || !headings.contains(path)) continue;
        const std::string anchor = target.substr(hash + 1);
        if (!headings[path].contains(anchor)) problems.push_back(where + ": no heading of that anchor");
      }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

// The anchors GitHub gives the headings these docs use.
TEST(DocsSlug, IsGitHubs) {
  const std::pair<const char*, const char*> cases[] = {
      {"The status file", "the-status-file"},
      {"Putting files in SDRAM: --load", "putting-files-in-sdram---load"},
      {"SDRAM's power-on content", "sdrams-power-on-content"},
      {"S3CEV40 media device — firmware and board simulator", "s3cev40-media-device--firmware-and-board-simulator"},
      {"The processor, as the ARM7TDMI does it", "the-processor-as-the-arm7tdmi-does-it"},
      {"`make run`", "make-run"},
      {"Bank 6 × 2", "bank-6--2"},
  };
  for (const auto& [heading, anchor] : cases) EXPECT_EQ(slug(heading), anchor) << heading;
}

}  // namespace
