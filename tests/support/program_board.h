// A board running a small hand-placed ARM program instead of the firmware: the words
// given at kEntry, which the ROM monitor enters, and a branch to itself at kHandler for
// the exception slots a test points there. Its diagnostics are collected.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "sim/board/rom_monitor.h"
#include "sim/board/s3cev40.h"
#include "sim/frontend/catching_handlers.h"

namespace test {

inline constexpr std::uint32_t kEntry = 0x0c100000, kHandler = 0x0c100100;
inline constexpr std::uint32_t kBranchToSelf = 0xeafffffe;

class ProgramBoard : public sim::Board {
 public:
  // `code` at kEntry, entered by the ROM monitor; a branch to itself at kHandler. The
  // program's segment (0x200 bytes) is writable or, as an image's code is, read-only.
  explicit ProgramBoard(std::initializer_list<std::uint32_t> code, bool writable = true) {
    sim::ElfImage image;
    image.path = "test program";
    image.entry = kEntry;
    sim::ElfSegment seg{kEntry, std::vector<std::uint8_t>(0x200, 0)};
    std::uint32_t at = 0;
    for (std::uint32_t w : code) std::memcpy(&seg.bytes[(at += 4) - 4], &w, 4);
    std::memcpy(&seg.bytes[kHandler - kEntry], &kBranchToSelf, 4);
    seg.writable = writable;
    image.segments.push_back(seg);
    image.symbols["program"] = {kEntry, kHandler - kEntry, true};
    diagnostics().set_sink([this](const std::string& line) { diag += line + "\n"; });
    load(image, sim::frontend::catching_handlers(image));
    power_on();
    EXPECT_TRUE(run_to(kEntry, 1)) << "the monitor enters the image";
  }
  // Points the RAM vector table's slot (pISR_IRQ, ...) at `handler`.
  void handle(const char* slot, std::uint32_t handler = kHandler) {
    write32(sim::monitor::slot_address(slot), handler);
  }
  std::string diag;
};

}  // namespace test
