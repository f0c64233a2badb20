// The core's data watches on a small program: which accesses stop it, that it stops
// before the accessing instruction with nothing of it done, and that it resumes there.
#include <gtest/gtest.h>

#include "tests/support/program_board.h"
#include "tests/support/registers.h"

namespace {

using test::kBranchToSelf;
using test::kEntry;
using test::ProgramBoard;
using DataWatch = sim::Cpu::DataWatch;

constexpr std::uint32_t kData = 0x0c110000;  // in the code's own 1 MB page
constexpr std::uint32_t kStore = kEntry + 12, kLoad = kEntry + 16, kByteStore = kEntry + 20, kSpin = kEntry + 28;

// r0 = kData; str 5 at kData; ldr it back; strb 5 at kData + 4; count in r3; spin.
ProgramBoard program() {
  return ProgramBoard({
      0xe3a00303,  // mov r0, #0x0c000000
      0xe3800811,  // orr r0, r0, #0x110000
      0xe3a01005,  // mov r1, #5
      0xe5801000,  // str r1, [r0]
      0xe5902000,  // ldr r2, [r0]
      0xe5c01004,  // strb r1, [r0, #4]
      0xe2833001,  // add r3, r3, #1
      kBranchToSelf,
  });
}

// Runs until the core stops at a data watch (or at the spin); where it stopped.
std::uint32_t run_to_watch(sim::Board& board) {
  board.run_until([&] { return board.cpu().data_watch_hit() || board.cpu().pc() == kSpin; }, 0.01);
  return board.cpu().pc();
}

TEST(CpuDataWatch, StopsBeforeTheAccessOfItsKind) {
  struct Case {
    std::uint32_t address, length;
    DataWatch kind;
    std::uint32_t stops_at;  // kSpin: never
  } const cases[] = {
      {kData, 4, DataWatch::Write, kStore},         {kData, 4, DataWatch::Read, kLoad},
      {kData, 4, DataWatch::Access, kStore},        {kData + 2, 1, DataWatch::Write, kStore},
      {kData + 4, 1, DataWatch::Write, kByteStore}, {kData + 4, 1, DataWatch::Read, kSpin},
      {kData + 5, 8, DataWatch::Access, kSpin},     {kData - 4, 4, DataWatch::Access, kSpin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << "+" << c.length << " kind "
                                    << static_cast<int>(c.kind));
    ProgramBoard board = program();
    board.cpu().add_data_watch(c.address, c.length, c.kind);
    EXPECT_EQ(run_to_watch(board), c.stops_at);
    if (c.stops_at == kSpin) continue;
    const auto& hit = board.cpu().data_watch_hit();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->address, std::max(c.address, c.stops_at == kByteStore ? kData + 4 : kData));
    EXPECT_EQ(hit->write, c.stops_at != kLoad);
  }
}

TEST(CpuDataWatch, AWatchAtTheTopOfTheAddressSpaceSeesTheStoreBeforeItsAbort) {
  struct Case {
    std::uint32_t address, length, store;
    bool stops;
  } const cases[] = {
      {0xfffffff0, 16, 0xfffffff8, true},
      {0xfffffffc, 4, 0xfffffffc, true},  // the access ends where the address space does
      {0xfffffff0, 8, 0xfffffff8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << "+" << c.length << " store at " << c.store);
    ProgramBoard board({
        0xe3e00000 | ~c.store,  // mvn r0, #~store
        0xe3a01005,             // mov r1, #5
        0xe5801000,             // str r1, [r0]: nothing answers from 0x20000000 up
        kBranchToSelf,
    });
    board.cpu().add_data_watch(c.address, c.length, DataWatch::Write);
    board.run_until([&] { return board.cpu().data_watch_hit() || board.fault(); }, 0.01);
    EXPECT_EQ(board.cpu().data_watch_hit().has_value(), c.stops);
    EXPECT_EQ(board.fault().has_value(), !c.stops);
    if (!c.stops) continue;
    EXPECT_EQ(board.cpu().pc(), kEntry + 8);
    EXPECT_EQ(board.cpu().data_watch_hit()->address, c.store);
    board.cpu().clear_data_watch_hit();
    board.run_until([&] { return board.fault().has_value(); }, 0.01);
    EXPECT_TRUE(board.fault()) << "resumed, the store aborts";
  }
}

TEST(CpuDataWatch, TheStoppedInstructionIsUndoneAndRunsOnceOnResuming) {
  ProgramBoard board = program();
  auto& cpu = board.cpu();
  cpu.add_data_watch(kData, 4, DataWatch::Access);
  board.run_to(kStore, 0.01);
  const sim::Cycles cycle = board.now();
  const std::uint64_t instructions = cpu.instructions();

  cpu.run();
  ASSERT_TRUE(cpu.data_watch_hit());
  EXPECT_EQ(cpu.pc(), kStore);
  EXPECT_EQ(board.read32(kData), 0u) << "the store was not made";
  EXPECT_EQ(board.now(), cycle) << "nor its cycles counted";
  EXPECT_EQ(cpu.instructions(), instructions);

  cpu.step();  // the store, without the watch
  EXPECT_FALSE(cpu.data_watch_hit());
  EXPECT_EQ(board.read32(kData), 5u);
  EXPECT_EQ(cpu.pc(), kLoad);
  cpu.run();
  EXPECT_TRUE(cpu.data_watch_hit()) << "the load is watched too";
  EXPECT_EQ(cpu.pc(), kLoad);
  EXPECT_EQ(cpu.reg(2), 0u);
}

TEST(CpuDataWatch, ARemovedWatchStopsNothingAndAWatchedDeviceRegisterStopsItsStore) {
  ProgramBoard board({
      0xe3a0061e,  // mov r0, #0x01e00000
      0xe3a01a03,  // mov r1, #0x3000
      0xe580100c,  // str r1, [r0, #12]: INTMSK
      kBranchToSelf,
  });
  auto& cpu = board.cpu();
  const auto memory = cpu.add_data_watch(kData, 4, DataWatch::Access);
  const auto intmsk = cpu.add_data_watch(test::reg("INTMSK"), 4, DataWatch::Write);
  cpu.remove_data_watch(memory);
  board.run_until([&] { return cpu.data_watch_hit().has_value(); }, 0.01);
  EXPECT_EQ(cpu.pc(), kEntry + 8);
  EXPECT_EQ(board.bus().peek(test::reg("INTMSK")), 0x07ffffffu) << "INTMSK as reset left it";
  cpu.remove_data_watch(intmsk);
  board.run_for_seconds(0.001);
  EXPECT_EQ(cpu.pc(), kEntry + 12);
  EXPECT_EQ(board.bus().peek(test::reg("INTMSK")), 0x3000u);
}

}  // namespace
