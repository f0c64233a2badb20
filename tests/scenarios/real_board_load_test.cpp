// The real-board path of docs/real-board.md, on the simulated board: its ROM monitor runs from
// reset and is halted waiting, SDRAM holds other bytes, and a real gdb-multiarch,
// connected as to a JTAG probe, loads the firmware and the media with the scripts the
// build makes. Then the processor jumps to main, as `jump main` does, and the device
// plays a track, comes back to its list and plays another.
#include <filesystem>

#include "sim/board/keypad.h"
#include "sim/board/rom_monitor.h"
#include "sim/board/status.h"
#include "sim/frontend/catching_handlers.h"
#include "sim/frontend/ram_fill.h"
#include "sim/frontend/screen_text.h"
#include "tests/scenarios/run_command.h"
#include "tests/support/firmware_board.h"
#include "tests/support/gdb_stub.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFirmwareDir = fs::path(FIRMWARE_BIN).parent_path();
constexpr std::uint8_t kStale = 0x01;  // what SDRAM held: a 1 in every byte, the audio driver's flag included

class RealBoardLoad : public test::CommandTest {
 protected:
  // A board whose SDRAM holds kStale everywhere, the image's place too; its monitor
  // run up to entering an image (`monitor_ran`) and parked in its idle loop, or halted
  // at the reset vector.
  void power_on(bool monitor_ran) {
    sim::frontend::fill_ram(board, {sim::frontend::RamFill::Byte, kStale});
    board.load(image, sim::frontend::catching_handlers(image));
    board.write_bytes(kImage, std::vector<std::uint8_t>(image_size(), kStale));
    board.power_on();
    if (!monitor_ran) return;
    ASSERT_TRUE(board.run_to(board.symbol("main"), 1));
    board.cpu().set_pc(sim::monitor::kIdle);
  }
  // gdb-multiarch on proyecto.elf, connected to the board, running `load` (its commands).
  test::Result gdb(const std::string& load) {
    test::GdbStub stub(board.debugger());
    return run("gdb-multiarch", "-nx -batch -ex 'target remote 127.0.0.1:" + std::to_string(stub.port()) +
                                    "' -ex 'cd " + kFirmwareDir.string() + "' -ex '" + load +
                                    "' -ex 'cd " MEDIA_DIR "' -ex 'source load-media.gdb' -ex detach " FIRMWARE_ELF);
  }
  std::size_t image_size() const { return board.symbol("_image_end") - kImage; }
  bool shows(const std::string& text) const {
    for (const std::string& line : sim::frontend::screen_text(board.lcd_panel().picture()))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void press(int key) {
    board.keypad().press(key, board.picos(), sim::Picos(150'000'000'000));
    board.run_for_seconds(1);
  }

  static constexpr std::uint32_t kImage = 0x0c100000;
  const sim::ElfImage& image = test::FirmwareBoard::firmware();
  sim::Board board;
};

struct Loading {
  const char* commands;
  bool plays;
};

class RealBoardLoading : public RealBoardLoad, public ::testing::WithParamInterface<Loading> {};

TEST_P(RealBoardLoading, TheDevicePlaysTrackAfterTrackOnlyWhenTheRawImageBroughtItsZeros) {
  power_on(true);
  const test::Result r = gdb(GetParam().commands);
  ASSERT_EQ(r.status, 0) << r.err;
  if (GetParam().plays) {
    EXPECT_NE(r.out.find("load-image.gdb: proyecto.bin is at 0x0c100000; supervisor mode, IRQ and FIQ off, "
                         "stack at 0x0c7ff000"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.out.find("MIS-MATCHED"), std::string::npos) << r.out;
    const std::string bin = test::slurp(FIRMWARE_BIN);
    for (std::size_t i = 0; i < bin.size(); ++i)
      ASSERT_EQ(board.read8(kImage + static_cast<std::uint32_t>(i)), static_cast<std::uint8_t>(bin[i])) << i;
  }

  board.cpu().set_pc(board.symbol("main"));
  board.run_for_seconds(5);
  ASSERT_TRUE(shows("Menu Principal"));
  press(0);
  press(7);  // the shortest track, 4.1 s
  const std::uint64_t sent = board.status().iis.sent;
  EXPECT_EQ(sent > 10'000, GetParam().plays) << "values of the track in its first second: " << sent;
  if (!GetParam().plays) return;
  board.run_for_seconds(4);
  ASSERT_TRUE(shows("Lista de canciones")) << "the list after the track";
  press(8);
  EXPECT_GT(board.status().iis.sent, sent + 10'000) << "the next track";
}

// GDB's `load` of the ELF writes the sections with contents only: the stale 1 left in
// the audio driver's flag makes the player switch the interface off before it plays,
// and the track never starts.
INSTANTIATE_TEST_SUITE_P(Scripts, RealBoardLoading,
                         ::testing::Values(Loading{"source load-image.gdb", true}, Loading{"load", false}),
                         [](const auto& info) { return info.param.plays ? "LoadImageGdb" : "GdbLoad"; });

TEST_F(RealBoardLoad, LoadImageGdbLoadsNothingOnABoardHaltedBeforeItsMonitorRan) {
  power_on(false);
  const test::Result r = gdb("source load-image.gdb");
  EXPECT_NE(r.err.find("load-image.gdb: BWSCON gives bank 6 (the SDRAM) no width: the memory controller is as reset "
                       "left it; nothing loaded"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("let its ROM monitor start, halt it, then source this again"), std::string::npos) << r.out;
  for (std::uint32_t a = kImage; a < kImage + image_size(); a += 251)
    ASSERT_EQ(board.read8(a), kStale) << std::hex << a;
}

}  // namespace
