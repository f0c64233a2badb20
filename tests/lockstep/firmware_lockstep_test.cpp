// The real image on the ARM7TDMI core and on Unicorn's ARM926, compared after every
// instruction through the device's tour: the boot from power-on, the main menu, a key
// press, the track list, a track starting and playing, the gallery, the recorder and a
// recording. Each phase compares a window of instructions from its start; what lies
// between the windows runs at full speed, unobserved.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include "tests/lockstep/board_lockstep.h"
#include "tests/support/device_board.h"

namespace {

using test::DeviceBoard;
using test::lockstep::BoardLockstep;

struct Phase {
  const char* name;
  std::function<void(DeviceBoard&)> lead_in;  // unobserved
  std::uint64_t window;                       // instructions compared from the phase's start
  std::function<void(DeviceBoard&)> drive;    // observed, until the window is used up
};

void nothing(DeviceBoard&) {}

const Phase kPhases[] = {
    {"boot from power-on", nothing, 600'000, [](DeviceBoard& b) { b.start_to_menu(); }},
    {"main menu", nothing, 150'000, [](DeviceBoard& b) { b.run_for_seconds(0.3); }},
    {"key 0 down: the keypad interrupt", nothing, 150'000, [](DeviceBoard& b) { b.press_key(0); }},
    {"the track list drawn", nothing, 200'000, [](DeviceBoard& b) { b.settle(); }},
    {"track 1 starting", [](DeviceBoard& b) { b.press_key(1); }, 250'000, [](DeviceBoard& b) { b.settle(); }},
    {"track 1 playing", nothing, 150'000, [](DeviceBoard& b) { b.run_for_seconds(1); }},
    {"the gallery's first cover",
     [](DeviceBoard& b) {
       b.press_key(15);
       b.settle();
       b.press_key(8);
     },
     250'000, [](DeviceBoard& b) { b.settle(); }},
    {"the next cover", nothing, 150'000,
     [](DeviceBoard& b) {
       b.press_button(sim::Button::Right);
       b.settle();
     }},
    {"a recording starting",
     [](DeviceBoard& b) {
       b.press_button(sim::Button::Left);
       b.settle();
       b.press_key(4);
       b.settle();
     },
     200'000, [](DeviceBoard& b) { b.press_button(sim::Button::Right); }},
    {"a recording going on", nothing, 150'000, [](DeviceBoard& b) { b.run_for_seconds(1); }},
};

TEST(FirmwareLockstep, TheDeviceTourAgreesWithTheReferenceInstructionByInstruction) {
  DeviceBoard board{test::FirmwareBoard::AtPowerOn{}};
  BoardLockstep lockstep(board);
  std::uint64_t asked = 0;
  for (const Phase& p : kPhases) {
    p.lead_in(board);
    const std::uint64_t before = lockstep.tally().compared;
    lockstep.compare_next(p.window);
    p.drive(board);
    ASSERT_TRUE(board.run_until([&] { return !lockstep.comparing(); }, 10)) << p.name;
    std::cout << "  " << p.name << ": " << lockstep.tally().compared - before << " instructions compared\n";
    asked += p.window;
  }
  lockstep.tally().print(std::cout, "Lockstep over the device's tour");
  EXPECT_EQ(lockstep.tally().compared, asked);
  EXPECT_EQ(lockstep.tally().unchecked, 0u);
  EXPECT_EQ(lockstep.tally().unexplained, 0u);
  for (const std::string& r : lockstep.tally().reports) ADD_FAILURE() << "unexplained disagreement " << r;
}

}  // namespace
