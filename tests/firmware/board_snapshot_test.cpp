// The whole board through a snapshot file and back (sim/frontend/board_snapshot.h),
// with the real image: BDMA0 moving a buffer into the IIS interface and a key's release
// still to come when it is saved. The restored board's state is the saved one section
// for section, and it runs on as the original does.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "sim/board/parts.h"
#include "sim/board/status.h"
#include "sim/frontend/board_snapshot.h"
#include "sim/frontend/content_hash.h"
#include "tests/support/firmware_board.h"

namespace {

// kBytes has to keep the transfer going past the save, about 0.051 s in, and yet let it end within
// the 0.7 s run afterwards; the test checks both.
constexpr std::uint32_t IIS_DMA = 1, kBuffer = 0x0c000000, kBytes = 40000;

// What a board puts out over a run. Each frame keeps its time beside its samples and data bits, so
// a frame that is right but late still makes two runs differ.
struct Outputs {
  std::vector<std::tuple<std::int16_t, std::int16_t, bool, bool, std::uint64_t>> frames;
  sim::BoardStatus status;
};

Outputs run_on(test::FirmwareBoard& board, double seconds) {
  Outputs out;
  board.iis().frames().on_value([&out](const sim::IisFrame& f) {
    out.frames.emplace_back(f.sent.left, f.sent.right, f.data[0], f.data[1], f.at.count());
  });
  board.run_for_seconds(seconds);
  out.status = board.status();
  // The handler above refers to the local `out`, which is gone once this function returns; an
  // empty handler takes its place so that later frames do not write there.
  board.iis().frames().on_value([](const sim::IisFrame&) {});
  return out;
}

TEST(BoardSnapshot, TheRestoredBoardIsTheSavedOneAndRunsOnAsItDoes) {
  using namespace sim::frontend;
  // The process id in the name keeps test processes running at the same time from sharing a file.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("s3cev40-board-" + std::to_string(::getpid()) + ".snap")).string();
  const BoardOrigin origin{file_hash(FIRMWARE_ELF), ""};

  test::FirmwareBoard board;
  board.call("iis_init", {IIS_DMA});
  std::vector<std::uint8_t> sound(kBytes);
  // The bytes go 3, 10, 17, ... modulo 256. As 7 is odd they repeat only every 256 bytes, so
  // neighbouring samples differ and a transfer resumed a little off its place shows in the frames.
  for (std::uint32_t i = 0; i < kBytes; ++i) sound[i] = static_cast<std::uint8_t>(i * 7 + 3);
  board.write_bytes(kBuffer, sound);
  board.call("iis_playwav", {kBuffer, kBytes, 0});
  board.run_for_seconds(0.05);
  // Key 5 is held for 20 ms and the save comes 1 ms later, so the release is an event the snapshot
  // must carry.
  board.keypad().press(5, board.picos(), sim::Picos(20'000'000'000ULL));
  board.run_for_seconds(0.001);
  // Without these two the test could pass on an idle board, with neither a transfer nor a key
  // release to restore.
  ASSERT_TRUE(board.bdma().running());
  ASSERT_NE(board.keypad().keys_down(), 0);
  save_board_file(file, board, origin);
  // Taken before either board runs on, since run_on changes the state this is compared with.
  const std::vector<SnapshotSection> saved = machine_sections(*board.snapshot());

  test::FirmwareBoard restored;
  const Snapshot snapshot = restore_board_file(file, restored, origin);
  std::filesystem::remove(file);
  EXPECT_EQ(snapshot.metadata.instant, board.picos());
  EXPECT_EQ(machine_sections(*restored.snapshot()), saved);

  // Both boards start from the same instant and run equally long, so frames, counts and times can
  // be compared exactly, with no tolerance.
  const Outputs expected = run_on(board, 0.7), got = run_on(restored, 0.7);
  EXPECT_FALSE(board.bdma().running()) << "the buffer has been played to its end";
  EXPECT_EQ(got.frames, expected.frames);
  EXPECT_EQ(got.status.instructions, expected.status.instructions);
  EXPECT_EQ(got.status.seconds, expected.status.seconds);
  EXPECT_EQ(got.status.iis.sent, expected.status.iis.sent);
  EXPECT_EQ(got.status.keys_down, 0);
  // The outputs could agree while some hidden state had drifted, so the whole state is compared
  // again after the run.
  EXPECT_EQ(machine_sections(*restored.snapshot()), machine_sections(*board.snapshot()));
}

TEST(BoardSnapshot, AnotherImageOrOtherMediaIsRefusedAndTheBoardLeftAsItWas) {
  using namespace sim::frontend;
  test::FirmwareBoard board;
  const BoardOrigin origin{file_hash(FIRMWARE_ELF), std::string(64, 'b')};
  const Snapshot saved = board_snapshot(board, origin);
  test::FirmwareBoard other;
  // Moves this board away from its starting state, so that a refused restore which had already
  // changed something would show.
  other.run_for_seconds(0.01);
  const std::vector<SnapshotSection> before = machine_sections(*other.snapshot());
  const struct {
    BoardOrigin origin;
    const char* says;
  } cases[] = {
      {{std::string(64, 'c'), ""}, "saved from another image"},
      {{origin.image_hash, std::string(64, 'd')}, "saved with other media"},
  };
  // The second case gives the right image hash, so that only the media can be the reason for its
  // refusal.
  for (const auto& c : cases) {
    try {
      restore_board(other, saved, c.origin, "f.snap");
      // Reached only when restore_board does not throw.
      ADD_FAILURE() << "restored";
    } catch (const SnapshotError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_EQ(machine_sections(*other.snapshot()), before);
  }
  restore_board(other, saved, {origin.image_hash, ""}, "f.snap");  // media not named: the saved ones go on
  EXPECT_EQ(machine_sections(*other.snapshot()), machine_sections(*board.snapshot()));
}

}  // namespace
