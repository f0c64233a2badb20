/*
 * Boots the firmware image on a simulated board and gives tests their means of watching and
 * steering it. Both constructors attach the UART0 and coverage observers before loading the image,
 * so nothing sent or executed from power-on is missed. The default one boots to the console once
 * per process, then restores that snapshot for later boards. Execution counts flow from each
 * board's destructor into one process-wide total, written out at exit.
 */
#include "tests/support/firmware_board.h"

#include "sim/board/rom_monitor.h"
#include "sim/chip/uart.h"
#include "sim/frontend/catching_handlers.h"
#include "sim/frontend/coverage.h"
#include "lib/whole_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace test {

const sim::ElfImage& FirmwareBoard::firmware() {
  static const sim::ElfImage image = sim::load_elf(FIRMWARE_ELF);
  return image;
}

void FirmwareBoard::observe() {
  uart0().txd().on_value([this](const std::uint8_t& c) { uart_ += static_cast<char>(c); });
  count_coverage();
}

namespace {

// The executions of every board of the process, written as it exits.
struct ProcessCoverage {
  std::string path;
  sim::frontend::ExecutionCounts counts;
  ~ProcessCoverage() {
    try {
      const auto table = sim::frontend::LineTable::load(FIRMWARE_ELF);
      wholefile::write(path, sim::frontend::lcov_tracefile(table, counts, program_invocation_short_name));
    } catch (const std::exception& e) {
      std::cerr << "S3CEV40_COVERAGE: " << e.what() << "\n";
    }
  }
};

// Returns null when the variable is unset or empty, which turns counting off for the whole
// process. The environment is read on the first call only; the static's destructor writes the
// tracefile at exit, and catches exceptions because one leaving a destructor would end the
// process.
ProcessCoverage* process_coverage() {
  static std::unique_ptr<ProcessCoverage> coverage = [] {
    const char* dir = std::getenv("S3CEV40_COVERAGE");
    if (!dir || !*dir) return std::unique_ptr<ProcessCoverage>();
    auto c = std::make_unique<ProcessCoverage>();
    c->path = std::string(dir) + "/" + program_invocation_short_name + "-" + std::to_string(::getpid()) + ".info";
    return c;
  }();
  return coverage.get();
}

}  // namespace

void FirmwareBoard::count_coverage() {
  if (process_coverage()) cpu().count_executions(true);
}

FirmwareBoard::~FirmwareBoard() {
  if (ProcessCoverage* c = process_coverage()) cpu().take_execution_counts(c->counts);
}

FirmwareBoard::FirmwareBoard(AtPowerOn) {
  observe();
  load(firmware(), sim::frontend::catching_handlers(firmware()));
  power_on();
}

FirmwareBoard::FirmwareBoard() {
  static std::shared_ptr<const Snapshot> booted;
  static std::string banner;
  observe();
  load(firmware(), sim::frontend::catching_handlers(firmware()));
  if (!booted) {
    power_on();
    run_to_console();
    booted = snapshot();
    banner = uart_;
  }
  // The first board restores its own snapshot too, so every board starts by the same path. The
  // UART text lives in this class, outside the snapshot, and has to be put back separately.
  restore(*booted);
  uart_ = banner;
}

void FirmwareBoard::run_to_console(double seconds) {
  // main brings up the console first (sys_init, uart0_init), then the application's
  // drivers, starting with the keypad: stop there and park the processor.
  if (!run_to(symbol("keypad_init"), seconds))
    throw std::runtime_error("the image did not get past its console start-up");
  // The processor stands at the entry of keypad_init, with none of it executed. Idling there lets
  // UART0 drain while no further driver is set up.
  cpu().set_pc(sim::monitor::kIdle);
  if (!run_until([&] { return uart0().idle(); }, seconds))
    throw std::runtime_error("UART0 did not finish sending the banner");
}

void FirmwareBoard::place_irq_handler(std::uint32_t at, std::uint32_t counter,
                                      std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> writes) {
  std::vector<std::uint32_t> code, pool;
  std::vector<std::pair<std::size_t, std::size_t>> loads;  // (instruction, literal)
  auto load = [&](unsigned rd, std::uint32_t literal) {
    loads.push_back({code.size(), pool.size()});
    code.push_back(0xe59f0000u | rd << 12);  // ldr rd, [pc, #literal]
    pool.push_back(literal);
  };
  code.push_back(0xe92d0003);  // push {r0, r1}
  load(0, counter);
  code.insert(code.end(), {0xe5901000, 0xe2811001, 0xe5801000});  // ldr r1, [r0]; add r1, r1, #1; str r1, [r0]
  for (auto [address, value] : writes) {
    load(0, address);
    load(1, value);
    code.push_back(0xe5801000);  // str r1, [r0]
  }
  code.insert(code.end(), {0xe8bd0003, 0xe25ef004});  // pop {r0, r1}; subs pc, lr, #4
  // Offsets can be filled in only now that the code's length is known, as the literals follow it.
  // The ARM pc reads 8 bytes ahead: with no writes the code is 7 words, so the load at word 1 gets
  // 7 * 4 - (4 + 8) = 16. The field holds 12 bits, so the list of writes must stay short enough
  // for offsets below 4096.
  for (auto [insn, literal] : loads)
    code[insn] |= static_cast<std::uint32_t>((code.size() + literal) * 4 - (insn * 4 + 8));
  code.insert(code.end(), pool.begin(), pool.end());
  for (std::size_t i = 0; i < code.size(); ++i) write32(at + static_cast<std::uint32_t>(4 * i), code[i]);
}

std::string FirmwareBoard::take_uart() {
  std::string s;
  s.swap(uart_);
  return s;
}

bool FirmwareBoard::run_until_uart(const std::string& text, double seconds) {
  // Searches everything since the last take_uart(), so earlier output still held there also
  // matches.
  return run_until([&] { return uart_.find(text) != std::string::npos; }, seconds);
}

void FirmwareBoard::start_trace() {
  trace_.clear();
  set_trace([this](const sim::TraceRecord& r) { trace_.push_back(r); });
}

std::vector<sim::TraceRecord> FirmwareBoard::stop_trace() {
  set_trace(nullptr);
  return std::move(trace_);
}

std::vector<std::uint8_t> FirmwareBoard::read_bytes(std::uint32_t address, std::size_t n) const {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = read8(address + static_cast<std::uint32_t>(i));
  return out;
}

std::vector<std::uint32_t> writes_to(const std::vector<sim::TraceRecord>& trace, const std::string& reg) {
  std::vector<std::uint32_t> out;
  for (const auto& r : trace)
    if (r.write && reg == r.name) out.push_back(r.value);
  return out;
}

std::vector<std::string> write_sequence(const std::vector<sim::TraceRecord>& trace) {
  std::vector<std::string> out;
  for (const auto& r : trace) {
    if (!r.write) continue;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s=0x%08x", r.name, r.value);
    out.push_back(buf);
  }
  return out;
}

}  // namespace test
