// The calls, PC loads and exception returns the core reports to a flow observer, from the
// decoded blocks (run) and instruction by instruction (step) alike: each form of call and
// return, in both states, with the address, the target, the link and the state it ran in.
#include <vector>

#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using Flow = sim::cpu::Arm7tdmi::Flow;

struct FlowRecorder : sim::cpu::Arm7tdmi::FlowObserver {
  void flow(const Flow& f) override { flows.push_back(f); }
  void waited(const sim::cpu::Arm7tdmi::Wait&) override {}
  std::vector<Flow> flows;
};

constexpr std::uint32_t kFlowTarget = 0x3000;

TEST_F(CoreTest, EachCallAndReturnIsReportedWithWhereItWentAndTheStateItRanIn) {
  const struct Case {
    const char* name;
    bool thumb;
    std::vector<std::uint32_t> code;  // ARM words, or Thumb halfwords
    std::uint32_t r3, lr;             // ([sp] holds kFlowTarget)
    Mode mode;
    unsigned steps;
    Flow::Kind kind;
    std::uint32_t from, to, link;  // (the link register of the mode it is in after it)
  } kCases[] = {
      {"BL", false, {0xeb00003e}, 0, 0, Mode::Supervisor, 1, Flow::Call, kCode, kCode + 0x100, kCode + 4},
      {"MOV pc, lr",
       false,
       {0xe1a0f00e},
       0,
       kFlowTarget,
       Mode::Supervisor,
       1,
       Flow::Jump,
       kCode,
       kFlowTarget,
       kFlowTarget},
      {"BX r3 into Thumb state",
       false,
       {0xe12fff13},
       kFlowTarget | 1,
       7,
       Mode::Supervisor,
       1,
       Flow::Jump,
       kCode,
       kFlowTarget,
       7},
      {"LDMFD sp!, {pc}", false, {0xe8bd8000}, 0, 7, Mode::Supervisor, 1, Flow::Jump, kCode, kFlowTarget, 7},
      {"LDR pc, [sp], #4", false, {0xe49df004}, 0, 7, Mode::Supervisor, 1, Flow::Jump, kCode, kFlowTarget, 7},
      {"MOVS pc, lr", false, {0xe1b0f00e}, 0, kFlowTarget, Mode::Irq, 1, Flow::ExceptionReturn, kCode, kFlowTarget, 0},
      {"Thumb's BL pair",
       true,
       {0xf000, 0xf87e},
       0,
       0,
       Mode::Supervisor,
       2,
       Flow::Call,
       kCode + 2,
       kCode + 0x100,
       (kCode + 4) | 1},
      {"POP {pc}", true, {0xbd00}, 0, 7, Mode::Supervisor, 1, Flow::Jump, kCode, kFlowTarget, 7},
      {"BX lr",
       true,
       {0x4770},
       0,
       kFlowTarget | 1,
       Mode::Supervisor,
       1,
       Flow::Jump,
       kCode,
       kFlowTarget,
       kFlowTarget | 1},
  };
  for (const Case& c : kCases) {
    for (const bool decoded : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (decoded ? ", run" : ", stepped"));
      cpu.reset();
      set_mode(c.mode, sim::cpu::kCpsrI | sim::cpu::kCpsrF | (c.thumb ? kCpsrT : 0));
      cpu.set_spsr(static_cast<std::uint32_t>(Mode::Supervisor) | (c.thumb ? kCpsrT : 0));
      cpu.set_reg(13, kStack);
      cpu.set_reg(3, c.r3);
      cpu.set_reg(14, c.lr);
      set_word(kStack, kFlowTarget);
      const bool thumb_there = c.thumb || (c.r3 & 1);  // a branch to itself where it goes
      for (std::uint32_t at : {kFlowTarget, kCode + 0x100})
        thumb_there ? put_thumb(at, {0xe7fe}) : put_arm(at, {0xeafffffe});
      cpu.code_written(0, 0x4000);
      if (c.thumb) {
        for (std::size_t i = 0; i < c.code.size(); ++i)
          put_thumb(kCode + 2 * static_cast<std::uint32_t>(i), {static_cast<std::uint16_t>(c.code[i])});
      } else {
        for (std::size_t i = 0; i < c.code.size(); ++i) put_arm(kCode + 4 * static_cast<std::uint32_t>(i), {c.code[i]});
      }
      cpu.code_written(kCode, 16);
      cpu.set_pc(kCode);
      int returns = 0;
      cpu.on_exception_return([&](std::uint32_t, Mode, std::uint32_t) { ++returns; });
      FlowRecorder r;
      cpu.observe_flow(&r);
      if (decoded) {
        deadline = now + Cycles{40};
        cpu.run();
      } else {
        step(c.steps);
      }
      cpu.stop_observing_flow(&r);
      cpu.on_exception_return(nullptr);
      ASSERT_EQ(r.flows.size(), 1u);
      const Flow& f = r.flows[0];
      EXPECT_EQ(f.kind, c.kind);
      EXPECT_EQ(f.from, c.from);
      EXPECT_EQ(f.to, c.to);
      EXPECT_EQ(f.link, c.link);
      EXPECT_EQ(f.thumb, c.thumb);
      EXPECT_EQ(f.instructions, c.steps);
      EXPECT_EQ(returns, c.kind == Flow::ExceptionReturn ? 1 : 0);
    }
  }
}

}  // namespace
}  // namespace cputest
