// The snapshot file's figures: its size and the time to save and to load a board's
// worth of sections, for SDRAM as the device has it at the main menu (the image, the
// default media, the stacks and the frame buffer) and for SDRAM holding only the
// firmware's ELF bytes among zeros; then the real board saved and restored whole
// (sim/frontend/board_snapshot.h) at the main menu and in the middle of a track.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "lib/input_file.h"
#include "sim/core/memory.h"
#include "sim/frontend/content_hash.h"
#include "sim/frontend/board_snapshot.h"
#include "sim/frontend/snapshot_file.h"
#include "tests/support/device_board.h"

namespace {

using namespace sim::frontend;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 10;

// SDRAM and the rest of a board: the processor, the internal SRAM, the chip's parts.
Snapshot board_sections(std::vector<std::uint8_t> sdram, std::vector<std::uint8_t> sram) {
  Snapshot s;
  s.metadata = {"bench", file_hash(FIRMWARE_ELF), "", sim::Picos(2'000'000'000'000)};
  s.sections.push_back({"cpu", std::vector<std::uint8_t>(37 * 4 + 16, 0x5a)});
  s.sections.push_back({"sdram", std::move(sdram)});
  s.sections.push_back({"sram", std::move(sram)});
  for (const char* part : {"uart0", "uart1", "timers", "interrupts", "ports", "lcd", "iis", "iic", "dma", "watchdog",
                           "rtc", "adc", "clock", "scheduler", "keypad", "codec", "eeprom", "digit"})
    s.sections.push_back({std::string("part:") + part, std::vector<std::uint8_t>(96, 0x11)});
  return s;
}

double median_ms(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void measure(const char* what, const Snapshot& s, const std::string& path) {
  std::uint64_t raw = 0;
  for (const SnapshotSection& section : s.sections) raw += section.bytes.size();
  std::vector<double> save, load;
  for (int i = 0; i < kRounds; ++i) {
    const Clock::time_point t0 = Clock::now();
    write_snapshot_file(path, s);
    const Clock::time_point t1 = Clock::now();
    const Snapshot back = read_snapshot_file(path, s.metadata.image_hash);
    const Clock::time_point t2 = Clock::now();
    if (back != s) throw std::runtime_error("the snapshot read back differs from the one written");
    save.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    load.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  const auto size = std::filesystem::file_size(path);
  std::printf("%-34s %zu sections, %6.2f MiB -> %8.1f KiB file (%5.2f%%)  save %6.1f ms  load %6.1f ms\n", what,
              s.sections.size(), static_cast<double>(raw) / (1 << 20), static_cast<double>(size) / 1024,
              100.0 * static_cast<double>(size) / static_cast<double>(raw), median_ms(save), median_ms(load));
}

// The real board: the whole of it saved to a file and restored into another board.
void measure_board(const char* what, test::DeviceBoard& board, const std::string& path) {
  const BoardOrigin origin{file_hash(FIRMWARE_ELF), ""};
  test::DeviceBoard other;
  std::vector<double> save, restore;
  for (int i = 0; i < kRounds; ++i) {
    const Clock::time_point t0 = Clock::now();
    save_board_file(path, board, origin);
    const Clock::time_point t1 = Clock::now();
    restore_board_file(path, other, origin);
    const Clock::time_point t2 = Clock::now();
    save.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    restore.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  if (machine_sections(*other.snapshot()) != machine_sections(*board.snapshot()))
    throw std::runtime_error("the board restored differs from the one saved");
  std::uint64_t raw = 0;
  const Snapshot s = board_snapshot(board, origin);
  for (const SnapshotSection& section : s.sections) raw += section.bytes.size();
  const auto size = std::filesystem::file_size(path);
  std::printf("%-34s %zu sections, %6.2f MiB -> %8.1f KiB file (%5.2f%%)  save %6.1f ms  restore %6.1f ms\n", what,
              s.sections.size(), static_cast<double>(raw) / (1 << 20), static_cast<double>(size) / 1024,
              100.0 * static_cast<double>(size) / static_cast<double>(raw), median_ms(save), median_ms(restore));
}

}  // namespace

int main() {
  const std::string path = (std::filesystem::temp_directory_path() / "bench_snapshot_file.snapshot").string();
  std::printf("snapshot file, median of %d saves and loads (the file written whole, read and checked):\n", kRounds);

  test::DeviceBoard menu;
  measure("SDRAM at the main menu",
          board_sections(menu.read_bytes(sim::MemoryMap::kSdramBase, sim::MemoryMap::kSdramSize),
                         menu.read_bytes(sim::MemoryMap::kSramBase, sim::MemoryMap::kSramSize)),
          path);

  std::vector<std::uint8_t> sdram(sim::MemoryMap::kSdramSize);
  const std::vector<std::uint8_t> elf = inputfile::read(FIRMWARE_ELF, sdram.size());
  std::copy(elf.begin(), elf.end(), sdram.begin());
  measure("SDRAM of zeros and the ELF's bytes",
          board_sections(sdram, std::vector<std::uint8_t>(sim::MemoryMap::kSramSize)), path);

  std::printf("the real board, median of %d saves and restores (save_board_file, restore_board_file):\n", kRounds);
  measure_board("the board at the main menu", menu, path);
  test::DeviceBoard track;
  track.press_key(0);
  track.settle();
  track.press_key(1);
  track.run_for_seconds(1.5);
  measure_board("the board in the middle of a track", track, path);
  std::filesystem::remove(path);
}
