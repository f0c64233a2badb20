/*
 * Joins the GDB server and the input journal in both directions: the server's changes to the board
 * go through the journal, and the journal writes memory by the server's own routine.
 */
#include "sim/cli/debugger_inputs.h"

namespace sim::cli {

namespace {
constexpr int kLoggedCpsr = 25;  // the CPSR as GDB numbers it, and the log
}  // namespace

// The callbacks keep a reference to the journal, which must outlive them.
gdb::BoardInputs journal_inputs(frontend::InputJournal& journal) {
  using Kind = frontend::logged::Contact::Kind;
  return {
      .write_memory = [&journal](std::uint32_t address,
                                 std::span<const std::uint8_t> bytes) { return journal.write_memory(address, bytes); },
      .set_reg = [&journal](
                     int n,
                     std::uint32_t v) { return journal.set_register(n == gdb::Target::kCpsr ? kLoggedCpsr : n, v); },
      .reset = [&journal] { return journal.reset(); },
      .press =
          [&journal](bool key, int number, Picos length) {
            // Press and release are both timed from this one reading, so the contact lasts exactly
            // `length`; if the press is refused, no release is entered.
            const Picos now = journal.board().picos();
            return journal.contact(key ? Kind::Key : Kind::Button, number, true, now) &&
                   journal.contact(key ? Kind::Key : Kind::Button, number, false, now + length);
          },
  };
}

void write_as_debugger(frontend::InputJournal& journal) {
  journal.write_memory_with([&board = journal.board()](std::uint32_t address, std::span<const std::uint8_t> bytes) {
    return gdb::write_board_memory(board.debugger(), address, bytes);
  });
}

}  // namespace sim::cli
