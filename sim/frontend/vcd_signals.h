// The board's wires as a VCD (--vcd FILE, --vcd-signals LIST): each signal by its name
// on the chip or the schematic, grouped by block, every change at its emulated instant.
// Levels the netlist carries (the interrupt requests and lines, the port pins) are
// heard on their wires; the serial lines' bits are made from the models' own events:
// UART0's characters from the instant each stop bit ends and the line control and baud
// divisor registers, the IIS bits from each frame's instant and IISMOD, the LCD's
// VFRAME and VLINE from each frame's start and the line timing registers, the chip
// selects from the accesses that reach the latch and the keypad. Listening changes
// nothing the board does.
#pragma once
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/core/types.h"

namespace sim {
class Board;
}

namespace sim::frontend {

struct VcdSignalInfo {
  const char* scope;
  const char* name;
  const char* what;
  bool dense;  // left out unless named: the IIS lines
};
std::span<const VcdSignalInfo> vcd_signals();

// The signals LIST names (comma-separated: signal names, scope names, "default" for
// every signal but the dense ones, "all"), in the table's order; or the error, naming
// the unknown term.
struct VcdSelection {
  std::vector<int> signals;
  std::string error;
};
VcdSelection select_vcd_signals(const std::string& list);

// The text of --vcd-signals help.
std::string vcd_signals_help();
// Whether argv asks for it (--vcd-signals help, --vcd-signals=help).
bool wants_vcd_signals_help(int argc, char** argv);

class VcdWriter;

class BoardWaves {
 public:
  // Listens to the board from now on; the dump starts at the board's present instant,
  // or at `from` when that is later. Throws naming the file when it cannot be written.
  BoardWaves(Board& board, const std::string& path, const std::vector<int>& signals, std::uint64_t max_bytes,
             Picos from = Picos{0});
  ~BoardWaves();
  // Writes what no later event can change any more.
  void keep();
  // Writes the rest, up to the board's present instant.
  void finish();
  std::uint64_t bytes() const;
  // The instant the file reached its cap, when it did.
  std::optional<Picos> capped() const;

 private:
  struct Taps;
  std::unique_ptr<VcdWriter> writer_;
  std::unique_ptr<Taps> taps_;
};

}  // namespace sim::frontend
