// The chip as the simulator models it, as a CMSIS-SVD file: a peripheral for each device
// on the processor's bus (its window and its registers), each register with its offset,
// size, access, power-on value and implemented bits, and its fields, all from the
// devices' own tables (sim/core/device.h). An IDE's or GDB's register viewer reads it.
//
// The processor is an ARM7TDMI, which the format's list of processors (Cortex cores)
// does not name: it is given as "other", revision r0p0, little-endian, with no MPU, FPU
// or NVIC (nvicPrioBits 0), as the format requires those fields.
//
// Access: a register's read-write, read-only and write-only are the format's; a
// write-one-to-clear register is read-write whose writes clear with a one (oneToClear).
// A field has its register's access unless the table gives it its own: read-only, or
// an action field, which does something when written with a one and reads 0
// (write-only). A row of like fields is one field per instance (EINT0..EINT7).
#pragma once
#include <ostream>

#include "sim/core/bus.h"

namespace sim::tools {

void write_svd(const Bus& bus, std::ostream& out);

}  // namespace sim::tools
