// The real firmware image on a simulated board, for tests: booted once per test
// program and restored from that snapshot for every test, with UART0's output and the
// register trace captured while a test asks for it (a trace turns the skipping of
// waiting loops off).
#pragma once
#include <string>
#include <vector>

#include "sim/board/s3cev40.h"

namespace test {

class FirmwareBoard : public sim::Board {
 public:
  // A board with the image loaded, powered on and run until its console is up, then
  // parked (see run_to_console; the state is restored from one boot per process).
  FirmwareBoard();
  // A board with the image loaded and powered on, nothing run yet.
  struct AtPowerOn {};
  explicit FirmwareBoard(AtPowerOn);
  // With S3CEV40_COVERAGE=DIR in the environment, every board counts what its processor
  // executes, and the process writes the sum to DIR/PROGRAM-PID.info as it exits (an LCOV
  // tracefile of the image: sim/frontend/coverage.h); `make coverage` runs the device's
  // scenarios and the soak so.
  ~FirmwareBoard();

  static const sim::ElfImage& firmware();

  // UART0's output so far, and since the last take.
  const std::string& uart() const { return uart_; }
  std::string take_uart();
  // Runs until UART0 has sent `text` (true) or `seconds` pass (false).
  bool run_until_uart(const std::string& text, double seconds = 5);

  // Register accesses made while tracing.
  void start_trace();
  std::vector<sim::TraceRecord> stop_trace();

  // Bytes read from memory.
  std::vector<std::uint8_t> read_bytes(std::uint32_t address, std::size_t n) const;

  // Runs the image's start-up until its console is up (sys_init and uart0_init done,
  // the banner sent), then parks the processor in the ROM monitor's idle loop, so that
  // every other driver is as the board's start leaves it.
  void run_to_console(double seconds = 30);

  // Places at `at` an IRQ handler that adds 1 to the word at `counter`, makes each of
  // the register writes given (address, value) in order, and returns from the IRQ.
  void place_irq_handler(std::uint32_t at, std::uint32_t counter,
                         std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> writes);

 private:
  void observe();
  void count_coverage();
  std::string uart_;
  std::vector<sim::TraceRecord> trace_;
};

// The value written by each write to the named register, in order.
std::vector<std::uint32_t> writes_to(const std::vector<sim::TraceRecord>& trace, const std::string& reg);
// The writes of a trace as "NAME=0x...." strings, for comparing sequences.
std::vector<std::string> write_sequence(const std::vector<sim::TraceRecord>& trace);

}  // namespace test
