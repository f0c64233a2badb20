// The firmware's register map against the simulator's: every register that s3c44b0x.h
// places, and each 8-bit board register of s3cev40.h, must be a register of the
// simulated board's tables with the same name at the same address. The tests look
// registers up by those names (tests/support/registers.h), so this is what ties a
// test's address to the firmware's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "sim/board/s3cev40.h"

namespace {

struct HeaderRegister {
  std::string name;
  std::uint32_t address;
  int line;
};

struct HeaderMap {
  std::vector<HeaderRegister> registers;
  std::vector<std::string> errors;  // lines that look like a register but do not read as one
};

// The registers a header defines: `#define NAME S3C44B0X_REG(0x...)` for the chip's,
// `#define NAME (*(volatile uint8 *)0x...)` for a board's byte register. Any other use
// of S3C44B0X_REG than its own definition is an error, so that no register of the
// header goes unchecked because it is written another way.
HeaderMap parse_header(std::istream& in, const std::string& file) {
  static const std::regex chip(R"(^\s*#\s*define\s+(\w+)\s+S3C44B0X_REG\((0x[0-9a-fA-F]{1,8})\)\s*(/\*.*)?$)");
  static const std::regex board(
      R"(^\s*#\s*define\s+(\w+)\s+\(\*\(volatile uint8 \*\)(0x[0-9a-fA-F]{1,8})\)\s*(/\*.*)?$)");
  static const std::regex own_definition(R"(^\s*#\s*define\s+S3C44B0X_REG\()");
  HeaderMap map;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::smatch m;
    if (std::regex_match(text, m, chip) || std::regex_match(text, m, board))
      map.registers.push_back({m[1], static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16)), line});
    else if (text.find("S3C44B0X_REG(") != std::string::npos && !std::regex_search(text, own_definition))
      map.errors.push_back(file + ":" + std::to_string(line) + ": not a register definition this test reads: " + text);
  }
  return map;
}

// One message for each register of the header that the bus's tables do not have under
// its name at its address, naming what the simulator has instead.
std::vector<std::string> disagreements(const std::vector<HeaderRegister>& registers, const sim::Bus& bus,
                                       const std::string& file) {
  std::vector<std::string> out;
  for (const HeaderRegister& h : registers) {
    const std::optional<std::uint32_t> named = bus.address_of(h.name);
    const sim::Register* there = bus.register_at(h.address);
    if (named == h.address && there && h.name == there->name) continue;
    std::string m = file + ":" + std::to_string(h.line) + ": " + h.name + " at " + sim::hex32(h.address) + ": ";
    m += named ? "the simulator's " + h.name + " is at " + sim::hex32(*named)
               : "no register of the simulator is named " + h.name;
    m += there ? "; at " + sim::hex32(h.address) + " it has " + there->name
               : "; nothing of the simulator answers at " + sim::hex32(h.address);
    out.push_back(m);
  }
  return out;
}

HeaderMap read_header(const std::string& name) {
  const std::string path = std::string(FIRMWARE_INCLUDE_DIR) + "/" + name;
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  return parse_header(in, name);
}

TEST(RegisterAddresses, EveryRegisterOfTheFirmwareHeadersIsTheSimulatorsOfTheSameName) {
  sim::Board board;
  for (const char* header : {"s3c44b0x.h", "s3cev40.h"}) {
    const HeaderMap map = read_header(header);
    EXPECT_EQ(map.errors, std::vector<std::string>{}) << header;
    for (const std::string& m : disagreements(map.registers, board.bus(), header)) ADD_FAILURE() << m;
  }
  // The registers read are the headers' own: a header the pattern stopped matching
  // would otherwise check nothing.
  auto names = [](const HeaderMap& map) {
    std::vector<std::string> out;
    for (const HeaderRegister& r : map.registers) out.push_back(r.name);
    return out;
  };
  const std::vector<std::string> chip = names(read_header("s3c44b0x.h"));
  for (const char* name : {"SYSCFG", "BWSCON", "ULCON0", "IISFIF", "PCONA", "EXTINTPND", "WTCON", "TCNTB5", "PLLCON",
                           "I_ISPC", "DITHMODE", "BDICNT0"})
    EXPECT_TRUE(std::find(chip.begin(), chip.end(), name) != chip.end()) << name << " not read from s3c44b0x.h";
  EXPECT_EQ(names(read_header("s3cev40.h")), std::vector<std::string>{"SEGS"});
}

TEST(RegisterAddresses, TheCheckNamesBothSidesOfEachDisagreement) {
  sim::Board board;
  struct Case {
    HeaderRegister reg;
    std::string message;  // "" when it agrees
  };
  const Case cases[] = {
      {{"INTMSK", 0x01e0000c, 7}, ""},
      {{"SEGS", 0x02140000, 7}, ""},
      {{"INTMSK", 0x01e00010, 7},
       "h:7: INTMSK at 0x01e00010: the simulator's INTMSK is at 0x01e0000c; "
       "at 0x01e00010 it has I_PSLV"},
      {{"INTMASK", 0x01e0000c, 7},
       "h:7: INTMASK at 0x01e0000c: no register of the simulator is named INTMASK; "
       "at 0x01e0000c it has INTMSK"},
      {{"UTRSTAT1", 0x01d04010, 7},
       "h:7: UTRSTAT1 at 0x01d04010: no register of the simulator is named UTRSTAT1; "
       "nothing of the simulator answers at 0x01d04010"},
      {{"PDATB", 0x01d2000e, 7},
       "h:7: PDATB at 0x01d2000e: the simulator's PDATB is at 0x01d2000c; "
       "at 0x01d2000e it has PDATB"},  // inside the word, not at its address
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = disagreements({c.reg}, board.bus(), "h");
    EXPECT_EQ(got, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message}) << c.reg.name;
  }
}

TEST(RegisterAddresses, TheHeaderReaderTakesEveryDefinitionAndRefusesWhatItCannotRead) {
  struct Case {
    const char* line;
    const char* name;  // the register read, or nullptr
    std::uint32_t address;
    bool error;
  };
  const Case cases[] = {
      {"#define INTMSK     S3C44B0X_REG(0x01e0000c)  /* masks */", "INTMSK", 0x01e0000c, false},
      {"#define PDATB S3C44B0X_REG(0x01D2000C)", "PDATB", 0x01d2000c, false},
      {"  #  define   WTCON\tS3C44B0X_REG(0x01d30000)", "WTCON", 0x01d30000, false},
      {"#define SEGS              (*(volatile uint8 *)0x02140000)", "SEGS", 0x02140000, false},
      {"#define S3C44B0X_REG(addr) (*(volatile uint32 *)(addr))", nullptr, 0, false},
      {"#define KEYPAD_ADDR       ((volatile uint8 *)0x06000000)", nullptr, 0, false},
      {"#define CLKCON_IIS           (1U << 14)", nullptr, 0, false},
      {"#define UCON1 S3C44B0X_REG(UART1_BASE + 4)", nullptr, 0, true},
      {"#define UCON1 S3C44B0X_REG(0x01d04004) + 0", nullptr, 0, true},
  };
  for (const Case& c : cases) {
    std::istringstream in(std::string("/* first line */\n") + c.line + "\n");
    const HeaderMap map = parse_header(in, "h");
    if (c.name) {
      ASSERT_EQ(map.registers.size(), 1u) << c.line;
      EXPECT_EQ(map.registers[0].name, c.name);
      EXPECT_EQ(map.registers[0].address, c.address);
      EXPECT_EQ(map.registers[0].line, 2);
    } else {
      EXPECT_TRUE(map.registers.empty()) << c.line;
    }
    ASSERT_EQ(map.errors.size(), c.error ? 1u : 0u) << c.line;
    if (c.error) {
      EXPECT_EQ(map.errors[0].rfind("h:2: not a register definition", 0), 0u) << map.errors[0];
    }
  }
}

}  // namespace
