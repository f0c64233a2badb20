// The firmware's catching handlers: the functions it installs for the exceptions and
// interrupt sources it does not use (isr_NAME_dummy), which never return. The board
// stops at the entry of each it is handed and names it in its status and fault line.
#pragma once
#include "sim/board/debugger.h"
#include "sim/machine/elf_image.h"

namespace sim::frontend {

CatchingHandlers catching_handlers(const ElfImage& image);

}  // namespace sim::frontend
