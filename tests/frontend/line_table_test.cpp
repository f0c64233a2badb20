/*
 * Checks the table that maps code addresses to source lines and functions, using the firmware
 * image itself. The binutils tool addr2line serves as an independent reference for the lines,
 * asked about the same addresses in one batch. A second test checks the table against itself:
 * lines own separate, merged ranges, and functions are found from addresses inside them. The last
 * one feeds it files it cannot use and looks for the file's name in the error.
 */
#include "sim/frontend/line_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/machine/elf_image.h"
#include "tests/support/small_elf.h"

namespace {

using sim::frontend::LineTable;

// What arm-none-eabi-addr2line says of each address, one "file:line" each.
std::vector<std::string> addr2line(const std::vector<std::uint32_t>& addresses) {
  const std::filesystem::path list = std::filesystem::temp_directory_path() / "s3cev40-line-table-addresses";
  {
    // The scope closes the stream, so the addresses are on disk before the tool reads them.
    std::ofstream out(list);
    for (std::uint32_t a : addresses) out << std::hex << "0x" << a << "\n";
  }
  // The addresses go in through standard input, which keeps the command short however many there
  // are. FIRMWARE_ELF must be a string literal, as it is joined to its neighbours at compile time.
  const std::string command = "arm-none-eabi-addr2line -e " FIRMWARE_ELF " < " + list.string();
  std::FILE* p = ::popen(command.c_str(), "r");
  std::vector<std::string> lines;
  char buf[4096];
  // If the tool cannot be started, the result stays short and the caller's size check fails.
  while (p && std::fgets(buf, sizeof buf, p)) {
    std::string l(buf);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    // The tool may add a discriminator after the line number. The table's answer has no such part,
    // so it is cut off before comparing.
    if (const auto d = l.find(" (discriminator"); d != std::string::npos) l.erase(d);
    lines.push_back(l);
  }
  if (p) ::pclose(p);
  std::filesystem::remove(list);
  return lines;
}

TEST(LineTable, GivesTheLineAddr2lineGivesForEveryWordOfTheImagesFunctions) {
  const LineTable table = LineTable::load(FIRMWARE_ELF);
  std::vector<std::uint32_t> addresses;
  for (const LineTable::Function& f : table.functions())
    for (std::uint32_t a = f.range.begin; a < f.range.end; a += 4) addresses.push_back(a);
  ASSERT_GT(addresses.size(), 1000u);
  const std::vector<std::string> expected = addr2line(addresses);
  ASSERT_EQ(expected.size(), addresses.size());
  int wrong = 0;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const LineTable::Line* l = table.find(addresses[i]);
    const std::string got = l ? table.file(*l) + ":" + std::to_string(l->line) : "";
    const std::string& want = expected[i];
    if (l ? got == want : want.starts_with("??:")) continue;
    // Only the first five differences are reported one by one; the total follows at the end.
    if (++wrong <= 5) ADD_FAILURE() << std::hex << "0x" << addresses[i] << ": " << got << ", addr2line: " << want;
  }
  EXPECT_EQ(wrong, 0) << "of " << addresses.size() << " addresses";
}

TEST(LineTable, EachLineOwnsItsRangesAndEachFunctionItsCode) {
  const LineTable table = LineTable::load(FIRMWARE_ELF);
  const sim::ElfImage image = sim::load_elf(FIRMWARE_ELF);
  int checked = 0;
  table.for_each_line([&](const LineTable::Line& line) {
    ASSERT_FALSE(line.ranges.empty());
    for (std::size_t i = 0; i < line.ranges.size(); ++i) {
      const LineTable::Range r = line.ranges[i];
      ASSERT_LT(r.begin, r.end);
      if (i) {
        // The comparison is strict because end is exclusive: ranges with end equal to the next
        // begin should have been merged into one.
        ASSERT_LT(line.ranges[i - 1].end, r.begin) << "touching ranges are one";
      }
      for (std::uint32_t a : {r.begin, r.end - 1}) ASSERT_EQ(table.find(a), &line) << std::hex << a;
      // The bytes just outside the range must belong to another line or to none. The pointers can
      // be compared because find returns the table's own entry.
      for (std::uint32_t a : {r.begin - 1, r.end}) ASSERT_NE(table.find(a), &line) << std::hex << a;
      ++checked;
    }
  });
  EXPECT_GT(checked, 500);
  const LineTable::Function* main = table.function_at(image.symbols.at("main").value + 8);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->name, "main");
  EXPECT_TRUE(table.file(*main).ends_with("firmware/proyecto.cpp"));
  EXPECT_EQ(table.find(main->range.begin)->line, main->line);
  EXPECT_EQ(table.function_at(main->range.end - 4), main);
  EXPECT_EQ(table.function_at(0x0c000000), nullptr);      // the ROM monitor's, not the image's
  for (const LineTable::Function& f : table.functions())  // (aliases share their code: one of them)
    EXPECT_EQ(table.function_at(f.range.begin)->range.begin, f.range.begin) << f.name;
}

TEST(LineTable, SaysWhatIsWrongWithTheFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "s3cev40-line-table";
  std::filesystem::create_directories(dir);
  const std::vector<std::uint8_t> no_debug = test::small_elf({0xeafffffe, 0}, {});
  // The unnamed stream is destroyed at the end of the statement, so the file is complete before it
  // is loaded.
  std::ofstream(dir / "plain.elf", std::ios::binary)
      .write(reinterpret_cast<const char*>(no_debug.data()), static_cast<std::streamsize>(no_debug.size()));
  std::ofstream(dir / "text.elf") << "not an image\n";
  struct Case {
    std::string path, says;
  };
  const Case cases[] = {
      {(dir / "missing.elf").string(), "missing.elf"},
      {(dir / "text.elf").string(), "text.elf"},
      {(dir / "plain.elf").string(), "plain.elf: no DWARF"},
  };
  for (const Case& c : cases) {
    try {
      LineTable::load(c.path);
      ADD_FAILURE() << c.path << " loaded";
    } catch (const sim::frontend::LineTableError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
