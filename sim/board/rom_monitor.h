// The fixed addresses of the ROM monitor (sim/board/rom_monitor/rom_monitor.S) that the
// simulator relies on, and the monitor's bytes.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace sim {

namespace monitor {
inline constexpr std::uint32_t kMagicAddress = 0x100;  // "MON0"
inline constexpr std::uint32_t kEntryAddress = 0x104;  // the image's entry, written by the loader
inline constexpr std::uint32_t kCallReturn = 0x110;    // a debugger's call returns here
inline constexpr std::uint32_t kMainReturn = 0x114;    // the image's main returns here
inline constexpr std::uint32_t kUnhandled = 0x118;     // an unfilled slot ends here, r0 = slot
inline constexpr std::uint32_t kIdle = 0x11c;          // an endless loop to park the processor in
inline constexpr std::uint32_t kVectorTable = 0x0c7fff00;
inline constexpr int kSlots = 34;
// The stacks the monitor gives each mode, all within this range of SDRAM.
inline constexpr std::uint32_t kStacksBegin = 0x0c7ec000, kStacksEnd = 0x0c7ff000;
const char* slot_name(int slot);  // "pISR_RESET" .. "pISR_USB"
// Where a slot of the RAM vector table lies, by its number or its name ("pISR_PB");
// throws std::out_of_range for a name the table does not have.
constexpr std::uint32_t slot_address(int slot) { return kVectorTable + 4 * static_cast<std::uint32_t>(slot); }
std::uint32_t slot_address(std::string_view name);
}  // namespace monitor

std::span<const std::uint8_t> rom_monitor_image();

}  // namespace sim
