// --trace-insns FILE[@WHERE]: each instruction the CPU executes, a tab-separated line:
// emulated cycle, address, function and offset, encoding (8 hex digits in ARM state, 4
// in Thumb). WHERE limits it to an address range, START-END (END excluded), or to a
// symbol's bytes (a function's code).
//
//   3301842  0x0c000a10  uart0_putchar+8  0xe5d33000
#pragma once
#include <cstdio>
#include <optional>
#include <string>

#include "sim/frontend/symbol_names.h"
#include "sim/board/debugger.h"

namespace sim::frontend {

struct InstructionTraceOption {
  std::string path;
  std::uint32_t begin = 0, end = 0xffffffff;  // [begin, end)
};
// Parses FILE[@START-END|@SYMBOL] against the image; throws std::runtime_error naming
// what does not parse or is not in the image.
InstructionTraceOption read_instruction_trace_option(const std::string& arg, const ElfImage& image);

class InstructionTrace {
 public:
  // Throws std::runtime_error naming the file it cannot open.
  InstructionTrace(const InstructionTraceOption& option, Debugger& board, const ElfImage& image);
  ~InstructionTrace();
  InstructionTrace(const InstructionTrace&) = delete;
  InstructionTrace& operator=(const InstructionTrace&) = delete;
  void flush() { std::fflush(f_); }

 private:
  std::FILE* f_;
  Debugger& board_;
  SymbolNames symbols_;
};

}  // namespace sim::frontend
