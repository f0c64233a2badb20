// Registers by name for tests: the chip's and the board's registers as the simulator's
// register tables name and place them. tests/firmware/register_addresses_test checks
// every address of the firmware's s3c44b0x.h against those tables, so a test, the
// simulator and the firmware agree on each address through one name.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/board/s3cev40.h"

namespace test {

// The address of the register named `name`; throws std::out_of_range naming it when
// no table of the board has it.
inline std::uint32_t reg(std::string_view name) {
  static sim::Board board;  // only its bus's tables are read
  if (const auto address = board.bus().address_of(name)) return *address;
  throw std::out_of_range("no register of the simulated board is named " + std::string(name));
}

}  // namespace test
