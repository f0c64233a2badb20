// What the pipeline holds when code is written under it, and decoded code kept in step
// with memory: a store into the next two instructions does not change what runs (they
// were fetched already), the third sees it; code written by the core further on, or by
// a loader, runs anew; more code than the decoded pool holds runs as written. And an
// interrupt arriving at any instruction of a straight run is taken exactly there.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

// A store at kCode into the instruction `ahead` instructions on; each of the three
// instructions after the store sets bit `ahead` of r0 as written at first, of r4 as
// the store rewrites it.
struct StoreAhead {
  bool thumb;
  unsigned ahead;
  bool seen;  // the instruction runs as stored
  bool by_run;
};

class PipelineTest : public CoreTest, public ::testing::WithParamInterface<StoreAhead> {};

TEST_P(PipelineTest, AStoreIntoTheNextTwoInstructionsIsNotSeenTheThirdIs) {
  const StoreAhead c = GetParam();
  const std::uint32_t width = c.thumb ? 2 : 4, end = kCode + 4 * width;
  if (c.thumb) {
    thumb({thumb::half_offset(false, 1, 2, 0), thumb::imm8(thumb::ADDI, 0, 2), thumb::imm8(thumb::ADDI, 0, 4),
           thumb::imm8(thumb::ADDI, 0, 8), 0xe7fe});
    cpu.set_reg(1, thumb::imm8(thumb::ADDI, 4, 1u << c.ahead));
  } else {
    using namespace arm;
    arm({str(1, 2), alu(ORR, false, 0, 0, imm(2)), alu(ORR, false, 0, 0, imm(4)), alu(ORR, false, 0, 0, imm(8)),
         0xeafffffe});
    cpu.set_reg(1, alu(ORR, false, 4, 4, imm(1u << c.ahead)));
  }
  cpu.set_reg(2, kCode + width * c.ahead);
  if (c.by_run) {
    cpu.add_watch(end, [] { return true; });
    deadline = sim::kNever;
    cpu.run();
  } else {
    step(4);
  }
  ASSERT_EQ(cpu.pc(), end);
  const std::uint32_t bit = 1u << c.ahead;
  EXPECT_EQ(cpu.reg(0), c.seen ? 0xeu & ~bit : 0xeu);
  EXPECT_EQ(cpu.reg(4), c.seen ? bit : 0u);
  // Run again, the instruction is the one stored.
  cpu.set_reg(4, 0);
  cpu.set_pc(kCode + width * c.ahead);
  step();
  EXPECT_EQ(cpu.reg(4), bit);
}

INSTANTIATE_TEST_SUITE_P(Cases, PipelineTest,
                         ::testing::Values(StoreAhead{false, 1, false, false}, StoreAhead{false, 2, false, false},
                                           StoreAhead{false, 3, true, false}, StoreAhead{true, 1, false, false},
                                           StoreAhead{true, 2, false, false}, StoreAhead{true, 3, true, false},
                                           StoreAhead{false, 1, false, true}, StoreAhead{false, 2, false, true},
                                           StoreAhead{false, 3, true, true}, StoreAhead{true, 1, false, true},
                                           StoreAhead{true, 2, false, true}, StoreAhead{true, 3, true, true}),
                         [](const auto& info) {
                           const StoreAhead& c = info.param;
                           return std::string(c.thumb ? "thumb" : "arm") + "_ahead_" + std::to_string(c.ahead) +
                                  (c.by_run ? "_run" : "_step");
                         });

// Code that has run is decoded; rewritten by a loader (which tells the core) or by a
// store of the core beyond the pipeline, it runs as written.
TEST_F(CoreTest, CodeWrittenAfterItRanRunsAnew) {
  using namespace arm;
  deadline = sim::kNever;
  arm({alu(MOV, false, 0, 0, imm(1)), 0xeafffffe});
  const auto first = cpu.add_watch(kCode + 4, [] { return true; });
  cpu.run();
  EXPECT_EQ(cpu.reg(0), 1u);
  put_arm(kCode, {alu(MOV, false, 0, 0, imm(2))});  // as a loader or a debugger writes code
  cpu.set_pc(kCode);
  cpu.run();
  EXPECT_EQ(cpu.reg(0), 2u);
  cpu.remove_watch(first);
  // The core's own store four instructions ahead, into code that ran before.
  arm({str(1, 2), kNop, kNop, kNop, alu(MOV, false, 0, 0, imm(3)), 0xeafffffe});
  cpu.add_watch(kCode + 20, [] { return true; });
  cpu.run();
  EXPECT_EQ(cpu.reg(0), 3u);
  cpu.set_reg(1, alu(MOV, false, 0, 0, imm(4)));
  cpu.set_reg(2, kCode + 16);
  cpu.set_pc(kCode);
  cpu.run();
  EXPECT_EQ(cpu.reg(0), 4u);
}

// More code than the decoded chunks' pool holds (it reuses the oldest): run twice, it
// runs the same both times.
TEST_F(CoreTest, MoreCodeThanThePoolHoldsRunsAsWritten) {
  using namespace arm;
  constexpr std::uint32_t kCount = 160 * 1024 / 4;  // 640 chunks of 256 bytes
  for (std::uint32_t i = 0; i < kCount; ++i) set_word(kCode + 4 * i, alu(ADD, false, 0, 0, imm(1)));
  set_word(kCode + 4 * kCount, 0xeafffffe);
  cpu.add_watch(kCode + 4 * kCount, [] { return true; });
  deadline = sim::kNever;
  for (std::uint32_t pass = 1; pass <= 2; ++pass) {
    cpu.set_pc(kCode);
    cpu.run();
    EXPECT_EQ(cpu.reg(0), pass * kCount);
    EXPECT_EQ(cpu.instructions(), pass * kCount);
  }
}

// An interrupt raised at the boundary after i instructions of a straight run (the run
// stopped there by its deadline) is taken at that boundary, whatever i: with cheap
// instructions, and with LDMs whose data cycles cost more than their code.
TEST_F(CoreTest, AnInterruptIsTakenAtTheInstructionItArrivesAt) {
  using namespace arm;
  use_distinct_timing();
  for (const std::uint32_t insn : {alu(ADD, false, 0, 0, imm(1)), ldm(IA, 1, 0x3fc)}) {
    const std::uint32_t n = 8;
    auto start = [&] {
      cpu.reset();
      for (std::uint32_t k = 0; k < n; ++k) set_word(kCode + 4 * k, insn);
      set_word(kCode + 4 * n, 0xeafffffe);
      set_mode(Mode::Supervisor);
      cpu.set_pc(kCode);
      cpu.set_reg(0, 0);
      cpu.set_reg(1, kData);
      now = Cycles{};
    };
    std::vector<Cycles> boundary{Cycles{}};  // the cycle after each instruction, stepped
    start();
    for (std::uint32_t k = 0; k < n; ++k) boundary.push_back(boundary.back() + step());
    for (std::uint32_t i = 0; i <= n; ++i) {
      start();
      deadline = boundary[i];
      cpu.run();
      ASSERT_EQ(cpu.pc(), kCode + 4 * i) << i;
      ASSERT_EQ(now, boundary[i]) << i;
      cpu.set_interrupt_lines(true, false);
      deadline = sim::kNever;
      cpu.step();
      cpu.set_interrupt_lines(false, false);
      EXPECT_EQ(cpu.pc(), vector_address(Exception::Irq)) << i;
      EXPECT_EQ(cpu.banked(Mode::Irq, 14), kCode + 4 * i + 4) << i;
    }
  }
}

}  // namespace
}  // namespace cputest
