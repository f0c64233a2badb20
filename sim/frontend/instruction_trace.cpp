/*
 * Turns a --trace-insns argument into a path and an address range, then writes a line to that file
 * for each executed instruction inside the range. Constructing InstructionTrace hooks the board's
 * CPU and destroying it unhooks it, so the board must outlive the trace.
 */
#include "sim/frontend/instruction_trace.h"

#include <cinttypes>
#include <stdexcept>

#include "sim/frontend/trace_writer.h"

namespace sim::frontend {

namespace {

// Base 0 accepts hexadecimal with 0x, octal with a leading 0, or decimal. Trailing characters,
// values above 32 bits and text stoul throws on give none.
std::optional<std::uint32_t> address(const std::string& text) {
  std::size_t used = 0;
  try {
    const unsigned long v = std::stoul(text, &used, 0);
    if (used == text.size() && v <= 0xffffffffUL) return static_cast<std::uint32_t>(v);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

InstructionTraceOption read_instruction_trace_option(const std::string& arg, const ElfImage& image) {
  // Splitting at the last @ lets the path hold one: a@b@main gives path a@b. Without an @,
  // substr(0, npos) keeps the whole argument.
  const std::size_t at = arg.rfind('@');
  InstructionTraceOption o{arg.substr(0, at)};
  if (o.path.empty()) throw std::runtime_error("--trace-insns " + arg + ": no file name before the @");
  if (at == std::string::npos) return o;
  const std::string where = arg.substr(at + 1);
  const std::size_t dash = where.find('-');
  if (dash != std::string::npos) {
    const auto begin = address(where.substr(0, dash)), end = address(where.substr(dash + 1));
    if (!begin || !end || *end <= *begin)
      throw std::runtime_error("--trace-insns " + arg + ": \"" + where +
                               "\" is not an address range START-END with START below END");
    o.begin = *begin;
    o.end = *end;
    return o;
  }
  const auto sym = image.symbols.find(where);
  if (sym == image.symbols.end() || sym->second.size == 0)
    throw std::runtime_error("--trace-insns " + arg + ": " + image.path + " has no symbol \"" + where +
                             "\" with a size (or give a range START-END)");
  // Bit 0 marks Thumb code: value 0x0c000a09 with size 0x20 gives [0x0c000a08, 0x0c000a28).
  o.begin = sym->second.value & ~1u;
  o.end = o.begin + sym->second.size;
  return o;
}

InstructionTrace::InstructionTrace(const InstructionTraceOption& o, Debugger& board, const ElfImage& image)
    : f_(open_output(o.path)), board_(board), symbols_(image) {
  board.cpu().on_instruction([this, begin = o.begin, end = o.end](std::uint32_t pc, std::uint32_t insn, bool thumb) {
    if (pc < begin || pc >= end) return;
    std::fprintf(f_,
                 thumb ? "%" PRIu64 "\t0x%08" PRIx32 "\t%s\t0x%04" PRIx32 "\n"
                       : "%" PRIu64 "\t0x%08" PRIx32 "\t%s\t0x%08" PRIx32 "\n",
                 board_.now().count(), pc, symbols_.at(pc).c_str(), insn);
  });
}

InstructionTrace::~InstructionTrace() {
  // Unhook before closing, since the callback writes to f_ through this object.
  board_.cpu().on_instruction(nullptr);
  std::fclose(f_);
}

}  // namespace sim::frontend
