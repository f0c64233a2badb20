// --trace-exceptions: every exception the CPU takes and every return from one, a
// tab-separated line each: emulated cycle, "enter" or "return", the exception (or, for
// a return, the mode it leaves), the instruction's address and function, the mode
// entered, and the address it goes on at (the link register for an entry, the address
// returned to) with its function.
//
//   120394  enter   IRQ     0x0c0012a0  sw_delay_ms+24  IRQ         0x0c0012a4  sw_delay_ms+28
//   120871  return  IRQ     0x0c003f10  isr_keypad+96   supervisor  0x0c0012a0  sw_delay_ms+24
#pragma once
#include <cstdio>
#include <string>

#include "sim/frontend/symbol_names.h"
#include "sim/board/debugger.h"

namespace sim::frontend {

class ExceptionTrace {
 public:
  // Opens `path` (throws std::runtime_error naming it) and follows the board's CPU,
  // naming addresses by the image's functions.
  ExceptionTrace(const std::string& path, Debugger& board, const ElfImage& image);
  ~ExceptionTrace();
  ExceptionTrace(const ExceptionTrace&) = delete;
  ExceptionTrace& operator=(const ExceptionTrace&) = delete;
  void flush() { std::fflush(f_); }

 private:
  void line(const char* event, const char* what, std::uint32_t pc, Mode mode, std::uint32_t to);

  std::FILE* f_;
  Debugger& board_;
  SymbolNames symbols_;
};

}  // namespace sim::frontend
