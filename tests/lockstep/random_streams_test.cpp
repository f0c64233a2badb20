// Seeded random instruction streams (random_instructions.h) on the ARM7TDMI core and
// on Unicorn's ARM926 over a flat RAM, compared after every instruction: registers,
// stores, and the exception taken. Each stream starts from random registers in every
// mode's bank, a random mode and flags, ARM or Thumb, and runs until it leaves its
// code area, takes an exception or has run its length; the generator may switch
// state (BX) and mode (MSR, exception returns) on the way.
//
// LOCKSTEP_SEED and LOCKSTEP_STREAMS (in the environment) run other streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>

#include "tests/lockstep/flat_core.h"
#include "tests/lockstep/random_instructions.h"

namespace {

using namespace test::lockstep;
using sim::cpu::Mode;

// Data in the first megabyte, each stream's code in a kilobyte of its own above it:
// code the reference has translated is never written over (but for a new round of
// streams, after it forgets all its translations).
constexpr std::uint32_t kDataBegin = 0x10000, kDataEnd = 0xf0000, kCodeBase = 1u << 20, kCodeSize = 0x400;
constexpr std::uint32_t kCodeAreas = (FlatCore::kRamSize - kCodeBase) / kCodeSize;
constexpr int kStreamLength = 48;

StreamLayout layout_of_stream(std::uint64_t n) {
  const std::uint32_t code = kCodeBase + static_cast<std::uint32_t>(n % kCodeAreas) * kCodeSize;
  return {code, code + kCodeSize, kDataBegin, kDataEnd, FlatCore::kRamSize};
}

// Undefined in both states (ARM: the undefined space 0xe7fxdefx; Thumb: a branch on
// condition 1110, then a branch back): where a stream's code is not written yet, the
// reference's translation of an instruction ends. The words differ from one address
// to the next (in the bits that keep them undefined), so that a PC-relative load from
// the wrong word loads another value.
void fill_code_areas(FlatCore& flat) {
  for (std::uint32_t a = kCodeBase; a < FlatCore::kRamSize; a += 4) {
    const std::uint32_t h = (a >> 2) * 0x9e3779b1u >> 24;
    const std::uint32_t unwritten = 0xe7f0def0u | (h & 15) << 16 | h >> 4;
    std::memcpy(flat.ram() + a, &unwritten, 4);
  }
}

std::uint64_t from_environment(const char* name, std::uint64_t otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 0) : otherwise;
}

void start_stream(FlatCore& flat, Rng& rng, bool thumb, const StreamLayout& layout) {
  sim::cpu::Arm7tdmi& core = flat.core();
  core.reset();
  for (Mode m : {Mode::User, Mode::Fiq, Mode::Irq, Mode::Supervisor, Mode::Abort, Mode::Undefined}) {
    for (int n = 8; n < 15; ++n) core.set_banked(m, n, random_value(rng, layout));
    if (m != Mode::User) core.set_spsr_of(m, random_psr(rng, rng.percent(30)));
  }
  for (int n = 0; n < 8; ++n) core.set_reg(n, random_value(rng, layout));
  core.set_cpsr(random_psr(rng, thumb));
  core.set_pc(layout.code_begin);
  flat.lockstep().start(core);
}

// Writes each instruction just before the core reaches it (the rest of a sequence
// too, one by one: Unicorn, asked for one instruction, sometimes runs on into the
// next when it is there); stops where the stream would run an instruction a second
// time or leave its code area.
void run_stream(FlatCore& flat, Rng& rng, const StreamLayout& layout, std::map<std::string, std::uint64_t>& kinds) {
  sim::cpu::Arm7tdmi& core = flat.core();
  std::map<std::uint32_t, std::uint32_t> planned;  // the rest of a sequence: address, encoding
  std::uint32_t next_free = layout.code_begin;
  auto place = [&](std::uint32_t at, std::uint32_t code, std::uint32_t width) {
    std::memcpy(flat.ram() + at, &code, width);
    flat.lockstep().reference().memory_changed(at, width);
    core.code_written(at, width);
  };
  for (int i = 0; i < kStreamLength; ++i) {
    const std::uint32_t pc = core.pc();
    if (pc < layout.code_begin || pc >= layout.code_end) return;
    const std::uint32_t width = core.thumb() ? 2 : 4;
    if (const auto it = planned.find(pc); it != planned.end()) {
      place(pc, it->second, width);
      planned.erase(it);
    } else {
      if (pc < next_free) return;
      const Generated g =
          core.thumb() ? random_thumb(rng, machine_of(core), layout) : random_arm(rng, machine_of(core), layout);
      const auto size = width * static_cast<std::uint32_t>(g.code.size());
      if (pc + size > layout.code_end) return;
      // The halves of a Thumb BL pair are one instruction to Unicorn: both go in now
      // (and the second is still to run).
      const bool pair = core.thumb() && g.code.size() == 2 && (g.code[0] >> 11) == 0x1e;
      for (std::size_t k = 0; k < g.code.size(); ++k) {
        const std::uint32_t at = pc + width * static_cast<std::uint32_t>(k);
        if (k == 0 || pair) place(at, g.code[k], width);
        if (k > 0) planned[at] = g.code[k];
      }
      next_free = pc + size;
      ++kinds[g.kind];
    }
    flat.step();
  }
}

void run_streams(bool thumb, std::uint64_t default_seed) {
  const std::uint64_t seed = from_environment("LOCKSTEP_SEED", default_seed);
  const std::uint64_t streams = from_environment("LOCKSTEP_STREAMS", 5000);
  Rng rng(seed);
  FlatCore flat;
  for (std::uint32_t a = 0; a < kCodeBase; a += 4) {
    const std::uint32_t w = rng.bits();
    std::memcpy(flat.ram() + a, &w, 4);
  }
  fill_code_areas(flat);
  std::map<std::string, std::uint64_t> kinds;
  std::vector<std::string> failing;
  for (std::uint64_t n = 0; n < streams; ++n) {
    const std::uint64_t before = flat.lockstep().tally().unexplained;
    if (n && n % kCodeAreas == 0) {
      fill_code_areas(flat);
      flat.lockstep().reference().forget_code();
      flat.core().code_written(0, FlatCore::kRamSize);
    }
    const StreamLayout layout = layout_of_stream(n);
    start_stream(flat, rng, thumb, layout);
    run_stream(flat, rng, layout, kinds);
    if (flat.lockstep().tally().unexplained != before && failing.size() < 5)
      failing.push_back("stream " + std::to_string(n));
  }
  const Tally& t = flat.lockstep().tally();
  const std::string state = thumb ? "Thumb" : "ARM";
  t.print(std::cout, state + " streams, seed " + std::to_string(seed) + ", " + std::to_string(streams) + " streams");
  std::cout << "  instructions written, by class:\n";
  for (const auto& [kind, count] : kinds) std::cout << "  " << std::setw(10) << count << "  " << kind << "\n";
  EXPECT_EQ(t.unchecked, 0u);
  EXPECT_EQ(t.unexplained, 0u) << "in " << (failing.empty() ? std::string("?") : failing.front()) << " of seed "
                               << seed;
  for (const std::string& r : t.reports) ADD_FAILURE() << "unexplained disagreement " << r;
}

TEST(RandomLockstep, ArmStreamsAgreeWithTheReference) { run_streams(false, 1); }
TEST(RandomLockstep, ThumbStreamsAgreeWithTheReference) { run_streams(true, 2); }

}  // namespace
