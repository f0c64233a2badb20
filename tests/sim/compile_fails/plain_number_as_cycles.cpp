// A plain number given where a count of cycles is asked for: this must not compile
// (tests/CMakeLists.txt expects the compiler's message). Cycles are made explicitly,
// `Cycles{16 * divisor}`, where a number becomes a duration.
#include "sim/core/scheduler.h"

void wait_sixteen(sim::Scheduler& sched, sim::Scheduler::EventId id) { sched.schedule_in(id, 16); }
