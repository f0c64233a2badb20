// The whole board (Runner::Snapshot: memories, CPU, every part's state and the contacts
// held, the clock, the pending events, the fault log and the board's records) as the
// sections of a snapshot file (sim/frontend/snapshot_file.h), and back. A file's
// sections are checked against this build's board before anything is restored: one
// that is missing, unknown or of another size than this build's state is refused, so a
// board is restored whole or not at all.
#pragma once
#include <memory>
#include <string>

#include "sim/board/runner.h"
#include "sim/frontend/snapshot_file.h"

namespace sim {
class Board;
class Hardware;
}  // namespace sim

namespace sim::frontend {

// What the board runs, by hash (content_hash.h): the image's, and the media's ("" for
// none, or, when restoring, for media not named).
struct BoardOrigin {
  std::string image_hash, media_hash;
};

// The machine's state as sections, and the file's content: this simulator's version,
// the origin, `instant` (the board's own by default).
std::vector<SnapshotSection> machine_sections(const Runner::Snapshot& state);
Snapshot board_snapshot(const Board& board, const BoardOrigin& origin);
Snapshot board_snapshot(const Board& board, const BoardOrigin& origin, Picos instant);

// The machine's state in `snapshot`'s sections, checked against `hw` (this build's
// board). Throws SnapshotError naming `file`.
std::shared_ptr<Runner::Snapshot> machine_state(const Snapshot& snapshot, const Hardware& hw, const std::string& file);

// Refuses (SnapshotError naming `file`) a snapshot of another image than origin's, or of
// other media than origin's when it names some, then puts the board back to it.
void restore_board(Board& board, const Snapshot& snapshot, const BoardOrigin& origin, const std::string& file);

// The same with the file itself: written whole, read and checked.
void save_board_file(const std::string& path, const Board& board, const BoardOrigin& origin);
Snapshot restore_board_file(const std::string& path, Board& board, const BoardOrigin& origin);

}  // namespace sim::frontend
