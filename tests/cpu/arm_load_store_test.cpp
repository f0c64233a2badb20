// ARM single transfers, halfword and signed transfers and swaps: every size and
// addressing mode, write-back, and the ARM7TDMI's way with unaligned addresses and the PC.
#include "tests/cpu/core_fixture.h"

namespace cputest {
namespace {

using namespace arm;

// The base r1 points at B; each byte around it holds 0x80 + its offset from B, so the
// bytes below B are positive (0x70..0x7f) and those from B on negative (0x80..0x8f).
constexpr std::uint32_t B = kData + 0x100;
constexpr std::uint32_t kStored = 0xa1b2c3d4;  // r0 before: what a store writes

struct TransferCase {
  const char* name;
  std::uint32_t insn;
  std::uint32_t r2;      // the offset register, or a swap's source
  std::uint32_t r0;      // expected after (a load's value; kStored after a store)
  std::int32_t base;     // r1 after, from B
  std::uint32_t at = 0;  // a word of memory expected after (0: none)
  std::uint32_t word = 0;
};
void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class TransferTest : public CoreTest, public ::testing::WithParamInterface<TransferCase> {
 protected:
  TransferTest() {
    for (int i = -16; i < 16; ++i) bus.ram[B + i] = static_cast<std::uint8_t>(0x80 + i);
  }
};

TEST_P(TransferTest, ValueBaseAndMemory) {
  const TransferCase& c = GetParam();
  arm({c.insn});
  cpu.set_reg(0, kStored);
  cpu.set_reg(1, B);
  cpu.set_reg(2, c.r2);
  step();
  EXPECT_EQ(cpu.reg(0), c.r0);
  EXPECT_EQ(cpu.reg(1), B + c.base);
  if (c.at) {
    EXPECT_EQ(word(c.at), c.word) << "the word at " << std::hex << c.at;
  }
  EXPECT_EQ(cpu.pc(), kCode + 4);
  EXPECT_EQ(cpu.mode(), Mode::Supervisor);
}

const TransferCase kWordsAndBytes[] = {
    {"ldr_offset", ldr(0, 1, 4), 0, 0x87868584, 0},
    {"ldr_negative_offset", ldr(0, 1, -4), 0, 0x7f7e7d7c, 0},
    {"ldr_pre_indexed_writes_back", ldr(0, 1, 4, Pre), 0, 0x87868584, 4},
    {"ldr_post_indexed_writes_back", ldr(0, 1, -8, Post), 0, 0x83828180, -8},
    {"ldr_register_offset_shifted", transfer_reg(true, false, 0, 1, true, shifted(2, LSL, 2)), 1, 0x87868584, 0},
    {"ldr_register_offset_down", transfer_reg(true, false, 0, 1, false, reg(2)), 8, 0x7b7a7978, 0},
    {"ldr_register_post_indexed", transfer_reg(true, false, 0, 1, true, shifted(2, LSR, 1), Post), 8, 0x83828180, 4},
    {"ldr_unaligned_1_rotates_8", ldr(0, 1, 1), 0, 0x80838281, 0},
    {"ldr_unaligned_2_rotates_16", ldr(0, 1, 2), 0, 0x81808382, 0},
    {"ldr_unaligned_3_rotates_24", ldr(0, 1, 3), 0, 0x82818083, 0},
    {"ldrb", ldrb(0, 1, 3), 0, 0x83, 0},
    {"ldrb_pre_indexed_down", ldrb(0, 1, -1, Pre), 0, 0x7f, -1},
    {"str_offset", str(0, 1, 4), 0, kStored, 0, B + 4, kStored},
    {"str_unaligned_stores_the_aligned_word", str(0, 1, 3), 0, kStored, 0, B, kStored},
    {"str_pre_indexed_down", str(0, 1, -4, Pre), 0, kStored, -4, B - 4, kStored},
    {"str_post_indexed", str(0, 1, 8, Post), 0, kStored, 8, B, kStored},
    {"str_register_offset", transfer_reg(false, false, 0, 1, true, shifted(2, LSL, 1)), 2, kStored, 0, B + 4, kStored},
    {"strb", strb(0, 1, 1), 0, kStored, 0, B, 0x8382d480},
    {"strb_post_indexed_register", transfer_reg(false, true, 0, 1, true, reg(2), Post), 3, kStored, 3, B, 0x838281d4},
    {"str_pc_stores_address_plus_12", str(15, 1), 0, kStored, 0, B, kCode + 12},
};
INSTANTIATE_TEST_SUITE_P(Single, TransferTest, ::testing::ValuesIn(kWordsAndBytes),
                         [](const auto& info) { return std::string(info.param.name); });

const TransferCase kHalfwords[] = {
    {"ldrh", ldrh(0, 1, 2), 0, 0x8382, 0},
    {"ldrh_odd_rotates_within_the_word", ldrh(0, 1, 1), 0, 0x80000081, 0},
    {"ldrh_odd_3", ldrh(0, 1, 3), 0, 0x82000083, 0},
    {"ldrh_register_pre_indexed", half_reg(true, H, 0, 1, true, 2, Pre), 6, 0x8786, 6},
    {"ldrh_post_indexed_down", ldrh(0, 1, -2, Post), 0, 0x8180, -2},
    {"ldrsh_negative", ldrsh(0, 1, 2), 0, 0xffff8382, 0},
    {"ldrsh_positive", ldrsh(0, 1, -2), 0, 0x7f7e, 0},
    {"ldrsh_odd_reads_the_byte_sign_extended", ldrsh(0, 1, 1), 0, 0xffffff81, 0},
    {"ldrsh_odd_positive_byte", ldrsh(0, 1, -1), 0, 0x7f, 0},
    {"ldrsb_negative", ldrsb(0, 1, 1), 0, 0xffffff81, 0},
    {"ldrsb_positive", ldrsb(0, 1, -1), 0, 0x7f, 0},
    {"ldrsb_register_down", half_reg(true, SB, 0, 1, false, 2), 3, 0x7d, 0},
    {"strh", strh(0, 1, 2), 0, kStored, 0, B, 0xc3d48180},
    {"strh_odd_stores_the_aligned_halfword", strh(0, 1, 3), 0, kStored, 0, B, 0xc3d48180},
    {"strh_register_post_indexed_down", half_reg(false, H, 0, 1, false, 2, Post), 4, kStored, -4, B, 0x8382c3d4},
    {"strh_pre_indexed", strh(0, 1, 4, Pre), 0, kStored, 4, B + 4, 0x8786c3d4},
};
INSTANTIATE_TEST_SUITE_P(Halfword, TransferTest, ::testing::ValuesIn(kHalfwords),
                         [](const auto& info) { return std::string(info.param.name); });

// SWP r0, r2, [r1 + offset]: r0 gets the old value, memory the new one.
constexpr std::uint32_t kNew = 0x11223344;
const TransferCase kSwaps[] = {
    {"swp", swp(0, 2, 1), kNew, 0x83828180, 0, B, kNew},
    {"swp_same_register", swp(0, 0, 1), 0, 0x83828180, 0, B, kStored},
    {"swpb", swp(0, 2, 1, true), kNew, 0x80, 0, B, 0x83828144},
};
INSTANTIATE_TEST_SUITE_P(Swap, TransferTest, ::testing::ValuesIn(kSwaps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreTest, SwpUnalignedRotatesTheReadAndStoresTheAlignedWord) {
  set_word(B, 0x83828180);
  arm({swp(0, 2, 1), swp(3, 2, 4, true)});
  cpu.set_reg(1, B + 1);
  cpu.set_reg(2, kNew);
  cpu.set_reg(4, B + 5);
  step(2);
  EXPECT_EQ(cpu.reg(0), 0x80838281u);
  EXPECT_EQ(word(B), kNew);
  EXPECT_EQ(cpu.reg(3), 0u);            // SWPB: the byte at B + 5
  EXPECT_EQ(word(B + 4), 0x00004400u);  // and only that byte written
}

// A loaded PC clears bits 1:0 and never changes state: only BX interworks.
TEST_F(CoreTest, LdrPcClearsLowBitsAndNeverInterworks) {
  for (std::uint32_t low : {0u, 1u, 2u, 3u}) {
    arm({ldr(15, 1)});
    set_word(kData, 0x2000 + low);
    cpu.set_reg(1, kData);
    step();
    SCOPED_TRACE(low);
    EXPECT_EQ(cpu.pc(), 0x2000u);
    EXPECT_FALSE(cpu.thumb());
  }
}

TEST_F(CoreTest, LdrhAndLdrPcRelativeReadFromTheInstructionPlus8) {
  arm({ldr(0, 15, -8), ldrh(1, 15, -12)});
  step(2);
  EXPECT_EQ(cpu.reg(0), ldr(0, 15, -8));
  EXPECT_EQ(cpu.reg(1), ldr(0, 15, -8) & 0xffff);
}

TEST_F(CoreTest, StrhPcStoresAddressPlus12) {
  arm({strh(15, 1)});
  cpu.set_reg(1, kData);
  step();
  EXPECT_EQ(halfword(kData), (kCode + 12) & 0xffff);
}

// A store to the device page reaches the bus as one access of its width, at the
// aligned address, as a data access (not a fetch) and non-sequential.
TEST_F(CoreTest, DeviceAccessesHaveTheirWidthAndAlignment) {
  arm({str(0, 1, 1), strh(0, 1, 3), strb(0, 1, 3), ldr(2, 1), ldrh(3, 1, 2), ldrb(4, 1, 1)});
  cpu.set_reg(0, kStored);
  cpu.set_reg(1, kDevice);
  step(6);
  const sim::cpu::Access data{false, false};
  const std::vector<DeviceAccess> want = {
      {true, kDevice, 4, data, kStored},     {true, kDevice + 2, 2, data, 0xc3d4},  {true, kDevice + 3, 1, data, 0xd4},
      {false, kDevice, 4, data, 0xd4d4c3d4}, {false, kDevice + 2, 2, data, 0xd4d4}, {false, kDevice + 1, 1, data, 0xc3},
  };
  EXPECT_EQ(bus.device_log, want);
}

}  // namespace
}  // namespace cputest
