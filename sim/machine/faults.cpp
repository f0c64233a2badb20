/*
 * Turns what the CPU and the board tell it into one-line faults, all passed on by raise(). State
 * carries over between calls: failed_access() leaves the address that the next data abort names,
 * and exception() leaves the origin that the handler and monitor reports give. An access must
 * therefore be told before its abort, and an exception before the handler it leads to.
 */
#include "sim/machine/faults.h"

#include "sim/core/diagnostics.h"

namespace sim {

void FaultLog::raise(Fault::Kind kind, std::uint32_t pc, std::string report) {
  const Fault f{kind, pc, std::move(report), now_()};
  // Set before the listeners run, so first() already answers inside them. A listener must not add
  // another, as that could move the vector being walked.
  if (!s_.first) s_.first = f;
  for (auto& l : listeners_) l(f);
}

std::string FaultLog::came_from() const {
  if (!s_.last_exception) return "";
  const auto [e, at] = *s_.last_exception;
  return std::string(cpu::exception_name(e)) + " at " + describe_(at);
}

void FaultLog::exception(cpu::Exception e, std::uint32_t at, std::uint32_t insn, bool thumb) {
  // Kept for every exception, even those that raise no fault below, so that a handler entered
  // later can name an IRQ as its origin.
  s_.last_exception = {e, at};
  switch (e) {
    case cpu::Exception::DataAbort: {
      std::string what = "data abort";
      if (s_.failed) what += std::string(s_.failed->second ? " writing " : " reading ") + hex32(s_.failed->first);
      // Used up here, or a later data abort would name this address again.
      s_.failed.reset();
      raise(Fault::Kind::DataAbort, at, what + " at " + describe_(at));
      break;
    }
    case cpu::Exception::PrefetchAbort:
      raise(Fault::Kind::PrefetchAbort, at,
            "prefetch abort fetching the instruction at " + describe_(at) + ", where no memory answers");
      break;
    case cpu::Exception::Undefined: {
      char enc[16];
      std::snprintf(enc, sizeof enc, thumb ? "0x%04x" : "0x%08x", insn);
      const std::string what =
          thumb ? cpu::describe_undefined_thumb(static_cast<std::uint16_t>(insn)) : cpu::describe_undefined_arm(insn);
      raise(Fault::Kind::UndefinedInstruction, at,
            std::string("undefined instruction ") + enc + (what.empty() ? "" : " (" + what + ")") + " at " +
                describe_(at));
      break;
    }
    default: break;
  }
}

void FaultLog::failed_access(std::uint32_t address, bool write) {
  // Of several failures before one abort the first is kept: 0x30000000, then 0x30000004, is
  // reported as 0x30000000.
  if (!s_.failed) s_.failed = {address, write};
}

void FaultLog::unmodelled_access(std::uint32_t address, unsigned width, bool write, std::uint32_t pc) {
  raise(Fault::Kind::NoDevice, pc,
        std::string(write ? "write" : "read") + " of " + std::to_string(width * 8) + " bits at " + hex32(address) +
            ", where no device answers, at " + describe_(pc));
}

void FaultLog::catching_handler(const std::string& name) {
  const std::string from = came_from();
  // With no exception recorded the pc is 0 and the text names the handler alone.
  raise(Fault::Kind::CatchingHandler, s_.last_exception ? s_.last_exception->second : 0,
        from.empty() ? "the catching handler " + name + " entered" : from + " ended in the catching handler " + name);
}

void FaultLog::monitor_caught(const std::string& what) {
  const std::string from = came_from();
  raise(Fault::Kind::MonitorCaught, s_.last_exception ? s_.last_exception->second : 0,
        (from.empty() ? std::string("an exception") : from) + " reached the ROM monitor: " + what);
}

}  // namespace sim
