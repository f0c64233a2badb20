// The ARM7TDMI core alone on a flat bus: RAM the core reaches directly, a device page
// whose accesses are recorded, and addresses where nothing answers (aborts). Tests place
// a few instructions in RAM, step them and look at registers, flags, memory and cycles.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "sim/cpu/arm7tdmi.h"
#include "tests/cpu/arm_encoding.h"

namespace cputest {

using sim::cpu::Cycles;
using sim::cpu::Exception;
using sim::cpu::kCpsrI, sim::cpu::kCpsrF, sim::cpu::kCpsrT;
using sim::cpu::kCpsrN, sim::cpu::kCpsrZ, sim::cpu::kCpsrC, sim::cpu::kCpsrV;
using sim::cpu::Mode;
using sim::cpu::vector_address;

inline constexpr std::uint32_t kRamPages = 4;          // RAM: 0 .. 4 MB, vectors included
inline constexpr std::uint32_t kDevice = 0x04000000;   // one page answered through read/write
inline constexpr std::uint32_t kNothing = 0x08000000;  // nothing answers here
inline constexpr std::uint32_t kCode = 0x00001000;     // where the tests' code goes
inline constexpr std::uint32_t kData = 0x00100000;     // page 1: data
inline constexpr std::uint32_t kStack = 0x00200000;    // page 2

struct DeviceAccess {
  bool write;
  std::uint32_t address;
  unsigned width;
  sim::cpu::Access kind;
  std::uint32_t value;
  bool operator==(const DeviceAccess& o) const {
    return write == o.write && address == o.address && width == o.width && kind.fetch == o.kind.fetch &&
           kind.sequential == o.kind.sequential && value == o.value;
  }
};

class FlatBus : public sim::cpu::CoreBus {
 public:
  FlatBus();
  sim::cpu::Page describe(std::uint32_t index) override;
  bool read(std::uint32_t address, unsigned width, sim::cpu::Access kind, Cycles now, std::uint32_t& value,
            Cycles& cycles) override;
  bool write(std::uint32_t address, unsigned width, sim::cpu::Access kind, Cycles now, std::uint32_t value,
             Cycles& cycles) override;

  std::vector<std::uint8_t> ram;
  sim::cpu::Page pages[kRamPages];                      // each RAM page's timing
  std::map<std::uint32_t, std::uint32_t> device_words;  // what the device page's words hold
  std::vector<DeviceAccess> device_log;
  std::uint32_t device_cost = 1;  // the cycles of one device access
  std::function<void(std::uint32_t address, std::uint32_t value)> on_device_read, on_device_write;
};

// An N and an S cost for every width.
struct Timing {
  std::uint32_t n, s;
};

// One instruction's cycles as the ARM7TDMI's reference manual counts them: S and N
// cycles at page 0 (code, vectors, branch targets), S and N cycles at the data pages
// (1 to 3), and I cycles. CoreTest::cycles_of prices them at the timing that
// use_distinct_timing() sets.
struct CycleCount {
  unsigned s = 0, n = 0, ds = 0, dn = 0, i = 0;
};

class CoreTest : public ::testing::Test {
 protected:
  CoreTest();

  // Instructions at `address` (ARM words, Thumb halfwords); the PC at the first of them.
  void arm(std::initializer_list<std::uint32_t> code, std::uint32_t address = kCode);
  void thumb(std::initializer_list<std::uint16_t> code, std::uint32_t address = kCode);
  // Places code without moving the PC.
  void put_arm(std::uint32_t address, std::initializer_list<std::uint32_t> code);
  void put_thumb(std::uint32_t address, std::initializer_list<std::uint16_t> code);

  // Executes n instructions (or exception entries); returns the cycles they took.
  Cycles step(unsigned n = 1);

  std::uint32_t word(std::uint32_t address) const;
  void set_word(std::uint32_t address, std::uint32_t v);
  std::uint16_t halfword(std::uint32_t address) const;
  std::uint8_t byte(std::uint32_t address) const { return bus.ram[address]; }

  // The costs of RAM page `index` (address >> 20) for all widths.
  void set_timing(std::uint32_t index, Timing t, std::uint32_t row_mask = 0);
  // The CPSR's mode bits replaced (banks switch), the other bits as given.
  void set_mode(Mode m, std::uint32_t flags = 0);
  // Page 0 and the data pages each with their own N and S costs, none equal to an I
  // cycle's, so that a count of the wrong kind or at the wrong place shows.
  void use_distinct_timing();
  static constexpr Timing kCodeTiming{7, 2}, kDataTiming{13, 3};
  static Cycles cycles_of(CycleCount c) {
    return Cycles{c.s * kCodeTiming.s + c.n * kCodeTiming.n + c.ds * kDataTiming.s + c.dn * kDataTiming.n + c.i};
  }
  std::uint32_t flags() const { return cpu.cpsr() & 0xf0000000u; }

  FlatBus bus;
  Cycles now;
  Cycles deadline;
  sim::cpu::Arm7tdmi cpu{bus, now, deadline};
  std::vector<sim::cpu::Note> notes;
};

// A flag set as text, for readable failures: "NZCV", "-Z--".
std::string flag_text(std::uint32_t cpsr);

}  // namespace cputest
