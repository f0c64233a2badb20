// The exception vectors at the bottom of the address space: each exception enters the
// core in ARM state at its own vector, which holds a branch to its handler. An
// interrupt controller in vectored mode answers the fetch at Irq with a branch to the
// source's own address instead.
#pragma once
#include <cstdint>

namespace sim::cpu {

enum class Exception : std::uint32_t {
  Reset = 0x00,
  Undefined = 0x04,
  SoftwareInterrupt = 0x08,
  PrefetchAbort = 0x0c,
  DataAbort = 0x10,
  Irq = 0x18,
  Fiq = 0x1c,
};

// The address the core enters `e` at.
constexpr std::uint32_t vector_address(Exception e) { return static_cast<std::uint32_t>(e); }

const char* exception_name(Exception e);  // "undefined instruction", "IRQ", ...

}  // namespace sim::cpu
