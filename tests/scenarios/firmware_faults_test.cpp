// A firmware that faults ends the run at the fault with one line naming it, the PC
// and its function, and exit status 3; --keep-going runs on as if nothing happened.
// The real image with a few words of its code replaced makes each kind of fault.
#include "sim/machine/elf_image.h"
#include "tests/scenarios/run_command.h"
#include "tests/support/patched_image.h"

namespace {

class FirmwareFault : public test::CommandTest {
 protected:
  FirmwareFault() : image(sim::load_elf(FIRMWARE_ELF)) {}
  std::uint32_t at(const char* symbol) const { return *image.symbol(symbol); }
  std::string where(const char* symbol, std::uint32_t offset = 0) const { return image.describe(at(symbol) + offset); }
  sim::ElfImage image;
};

TEST_F(FirmwareFault, EachKindEndsTheRunWithItsReportAndStatusThree) {
  struct Case {
    const char* name;
    const char* patched;
    std::vector<std::uint32_t> code;
    std::string report;
  } const cases[] = {
      {"undefined",
       "main",
       {0xe7f000f0},
       "undefined instruction 0xe7f000f0 (the permanently undefined encoding) at " + where("main")},
      {"read abort",
       "main",
       {0xe3a00203, 0xe5901000},  // mov r0, #0x30000000; ldr r1, [r0]
       "data abort reading 0x30000000 at " + where("main", 4)},
      {"write abort",
       "main",
       {0xe3a00203, 0xe5801000},  // ...; str r1, [r0]
       "data abort writing 0x30000000 at " + where("main", 4)},
      {"prefetch abort",
       "main",
       {0xe3a0f203},  // mov pc, #0x30000000
       "prefetch abort fetching the instruction at 0x30000000, where no memory answers"},
      {"no device",
       "main",
       {0xe3a00775, 0xe5901000},  // mov r0, #0x01d40000; ldr r1, [r0]
       "read of 32 bits at 0x01d40000, where no device answers, at " + where("main", 4)},
      {"monitor",
       "main",
       {0xef000000},  // swi 0 before sys_init fills the vector table
       "software interrupt at " + where("main") +
           " reached the ROM monitor: pISR_SWI, a slot of the RAM vector table the image never filled"},
      {"catching handler",
       "lcd_init",
       {0xef000000},
       "software interrupt at " + where("lcd_init") + " ended in the catching handler isr_SWI_dummy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string elf = path("fault.elf");
    test::write_patched_image(FIRMWARE_ELF, elf, at(c.patched), c.code);
    const test::Result r = run(SIMULATOR, "--for 5 --uart /dev/null --status " + path("status.json") + " " + elf);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("s3cev40-sim: firmware fault at "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" s: " + c.report + "\n"), std::string::npos) << r.err;
    const std::string status = test::slurp(dir / "status.json");
    EXPECT_NE(status.find("\"fault\": \"" + c.report + "\""), std::string::npos) << status;
    EXPECT_EQ(status.find("\"seconds\": 5.0"), std::string::npos) << "the run ended at the fault: " << status;
  }
}

TEST_F(FirmwareFault, KeepGoingRunsOnAndExitsAsBefore) {
  const std::string elf = path("fault.elf");
  const std::uint32_t swi = 0xef000000;
  test::write_patched_image(FIRMWARE_ELF, elf, at("lcd_init"), {&swi, 1});
  const test::Result r = run(SIMULATOR, "--for 2 --keep-going --uart " + path("uart.txt") + " " + elf);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("ended in the catching handler isr_SWI_dummy (the run went on: --keep-going)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(test::slurp(dir / "uart.txt").find("ejecutando isr_SWI_dummy"), std::string::npos)
      << "the firmware's own report, after the fault";
  const test::Result clean = run(SIMULATOR, "--for 0.5 --uart /dev/null " FIRMWARE_ELF);
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err.find("fault"), std::string::npos) << clean.err;
}

}  // namespace
