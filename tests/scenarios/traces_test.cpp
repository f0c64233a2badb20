// The simulator's traces: the register trace with the accessing instruction, its
// function and the value's fields, kept or dropped by --trace-filter exactly as it says; the exceptions taken
// and returned from; the instructions executed in a range or a function.
#include <map>
#include <set>

#include "sim/board/s3cev40.h"
#include "tests/scenarios/run_command.h"

namespace {

// Runs the simulator on the firmware with its trace options and checks the tab-separated files it
// writes. Each test makes its run through sim, loads the file with rows, one vector of cells per
// line, and picks cells by column number, so moving a column in the output shifts the indices used
// here. An empty last cell is lost in the split, because getline yields nothing after a final tab.
// The fixture's board is not the one that runs: it serves device_of as an address map.
std::vector<std::vector<std::string>> rows(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, '\t')) cells.push_back(cell);
    out.push_back(cells);
  }
  return out;
}

class Traces : public test::CommandTest {
 protected:
  test::Result sim(const std::string& args) { return run(SIMULATOR, "--uart /dev/null " + args + " " FIRMWARE_ELF); }
  // The device whose window holds each traced address.
  std::string device_of(const std::string& address) {
    const sim::Device* d = board.bus().device_at(static_cast<std::uint32_t>(std::stoul(address, nullptr, 16)));
    return d ? d->name() : "-";
  }
  sim::Board board;
};

TEST_F(Traces, EachRegisterAccessNamesTheInstructionAndItsFunction) {
  ASSERT_EQ(sim("--for 0.2 --trace " + path("trace.tsv")).status, 0);
  bool sys_init_sets_the_pll = false;
  for (const auto& r : rows(test::slurp(dir / "trace.tsv"))) {
    // An assertion rather than an expectation, since the lines below index up to r[8].
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[6].substr(0, 2), "0x");
    if (r[4] == "PLLCON" && r[1] == "W" && r[5] == "0x00038021") {
      // rfind from position 0 can match only at the start, so this is a prefix test for any offset
      // within sys_init.
      sys_init_sets_the_pll = r[7].rfind("sys_init+", 0) == 0;
      // From 0x38021: bits 0-1 are 1, bits 4-9 are 2 and the bits from 12 up are 0x38; the
      // reserved gaps are printed too.
      EXPECT_EQ(r[8], "SDIV=1 RESERVED_2=0 PDIV=0x2 RESERVED_10=0 MDIV=0x38") << "its fields";
      EXPECT_GE(std::stoul(r[6], nullptr, 16), 0x0c000000u) << "in the image";
    }
    if (std::stoul(r[6], nullptr, 16) < 0x200000) {
      EXPECT_EQ(r[7], "-") << "the ROM monitor has no symbols";
    }
  }
  EXPECT_TRUE(sys_init_sets_the_pll);
}

TEST_F(Traces, TheFilterKeepsExactlyWhatItSays) {
  ASSERT_EQ(sim("--for 1.2 --trace " + path("all.tsv")).status, 0);  // past iis_init
  const auto all = rows(test::slurp(dir / "all.tsv"));
  // Each predicate restates its terms independently of the simulator's parser. Together they pin
  // down that a list opening with a minus keeps the rest, one opening with a plus keeps only what
  // it names, case does not matter, BDMA reaches bdma0, and a later +PDATG brings back one
  // register of a dropped device.
  struct Case {
    const char* terms;
    std::function<bool(const std::string& device, const std::string& reg)> keeps;
  } const cases[] = {
      {"-UFSTAT0", [](auto&, auto& reg) { return reg != "UFSTAT0"; }},
      {"+IIS,+BDMA", [](auto& device, auto&) { return device == "iis" || device == "bdma0"; }},
      {"+uart0,-ufstat0", [](auto& device, auto& reg) { return device == "uart0" && reg != "UFSTAT0"; }},
      {"-gpio,+PDATG", [](auto& device, auto& reg) { return device != "gpio" || reg == "PDATG"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terms);
    // A second run of the same length; the whole rows are compared below, so this also relies on
    // two runs giving identical traces.
    ASSERT_EQ(sim("--for 1.2 --trace " + path("some.tsv") + " --trace-filter=" + c.terms).status, 0);
    std::vector<std::vector<std::string>> expected;
    for (const auto& r : all)
      if (c.keeps(device_of(r[3]), r[4])) expected.push_back(r);
    const auto kept = rows(test::slurp(dir / "some.tsv"));
    EXPECT_EQ(kept.size(), expected.size());
    EXPECT_TRUE(kept == expected);
    // Without this, a filter that dropped everything would pass whenever the expected list was
    // empty as well.
    EXPECT_FALSE(kept.empty());
  }
}

TEST_F(Traces, ExceptionsAndInstructionsOfTheKeypadHandler) {
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // simulator starts.
  std::ofstream(path("press.script")) << "at 4.5s press key 0 for 150ms\nafter 300ms end\n";
  const sim::ElfImage image = sim::load_elf(FIRMWARE_ELF);
  const std::uint32_t handler = *image.symbol("isr_keypad");
  ASSERT_EQ(sim("--fast --script " + path("press.script") + " --trace-exceptions " + path("exceptions.tsv") +
                " --trace-insns " + path("insns.tsv") + "@isr_keypad")
                .status,
            0);
  const auto exceptions = rows(test::slurp(dir / "exceptions.tsv"));
  ASSERT_EQ(exceptions.size(), 2u) << "the press's interrupt, in and out";
  const auto& in = exceptions[0];
  const auto& out = exceptions[1];
  EXPECT_EQ(std::vector<std::string>(in.begin() + 1, in.begin() + 3), (std::vector<std::string>{"enter", "IRQ"}));
  EXPECT_EQ(in[5], "IRQ");
  // On ARM an IRQ leaves the address of the next instruction to run plus 4 in the link register:
  // interrupted before 0x100, it holds 0x104. The handler takes the 4 off again, hence out[6]
  // equals in[3] below.
  EXPECT_EQ(std::stoul(in[6], nullptr, 16), std::stoul(in[3], nullptr, 16) + 4) << "the IRQ's link register";
  EXPECT_EQ(std::vector<std::string>(out.begin() + 1, out.begin() + 3), (std::vector<std::string>{"return", "IRQ"}));
  EXPECT_EQ(out[4].rfind("isr_keypad+", 0), 0u) << "it returns from the handler";
  EXPECT_EQ(out[5], "supervisor");
  EXPECT_EQ(out[6], in[3]) << "to the instruction it interrupted";
  EXPECT_LT(std::stoull(in[0]), std::stoull(out[0]));

  const auto insns = rows(test::slurp(dir / "insns.tsv"));
  ASSERT_FALSE(insns.empty());
  EXPECT_EQ(insns[0][1], sim::hex32(handler));
  EXPECT_EQ(insns[0][2], "isr_keypad");
  for (const auto& r : insns) {
    // No plus sign in the prefix, because the handler's first instruction is named without an
    // offset.
    EXPECT_EQ(r[2].rfind("isr_keypad", 0), 0u) << r[1];
    EXPECT_EQ(r[3].size(), 10u) << "an ARM encoding";
  }
  EXPECT_EQ(insns.back()[1], out[3]) << "the last one the handler's return";

  const std::uint32_t main = *image.symbol("main");
  // The end of the range is exclusive: main to main+8 covers the 4-byte instructions at main and
  // main+4, and an inclusive end would allow a third row.
  ASSERT_EQ(
      sim("--for 0.01 --trace-insns " + path("range.tsv") + "@" + sim::hex32(main) + "-" + sim::hex32(main + 8)).status,
      0);
  const auto two = rows(test::slurp(dir / "range.tsv"));
  ASSERT_EQ(two.size(), 2u) << "main's first two instructions, once";
  EXPECT_EQ(two[1][2], "main+4");
}

}  // namespace
