// The GDB server's inputs to the board (memory and register writes, monitor reset, key
// and button) made through the command's input journal, so that --record and --replay
// take them like any other.
#pragma once
#include "sim/frontend/input_journal.h"
#include "sim/gdb/board_target.h"

namespace sim::cli {

gdb::BoardInputs journal_inputs(frontend::InputJournal& journal);
// The journal makes a debugger's memory writes, its own and those of a replayed log, as
// the GDB server does (in RAM, or in a device's registers as a store would).
void write_as_debugger(frontend::InputJournal& journal);

}  // namespace sim::cli
