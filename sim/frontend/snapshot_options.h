// The command line's snapshots: --snapshot SECONDS:FILE (the whole board to FILE when
// its emulated clock reaches SECONDS from power-on; repeatable) and --restore FILE (the
// run starts from the board in FILE instead of power-on), and the script's `snapshot
// FILE` step. What a file holds and what is refused: sim/frontend/board_snapshot.h.
#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sim/frontend/board_snapshot.h"

namespace sim::frontend {

struct SnapshotAt {
  Picos at;  // from power-on
  std::string file;
};

// "SECONDS:FILE", or why the text is not one (a sentence, without the option).
std::variant<SnapshotAt, std::string> parse_snapshot_option(const std::string& text);

class BoardSnapshots {
 public:
  explicit BoardSnapshots(const Board& board) : board_(board) {}

  // What the board runs: the paths the run was given ("" for no media), hashed when a
  // snapshot is first saved or restored (a file that cannot be read is refused then).
  void set_origin(const std::string& image, const std::string& media) {
    image_ = image;
    media_ = media;
  }
  // The board from `file` (see restore_board); from then on the board's media are the
  // ones saved in it. Returns the snapshot's instant.
  Picos restore(Board& board, const std::string& file);
  // The snapshots to save as the run goes; throws, naming the option, for one whose
  // instant the board has passed already.
  void plan(std::vector<SnapshotAt> at);

  // The instant of the next one planned (Picos::max() for none).
  Picos next_instant() const;
  // Saves every one the board's clock has reached, each at the instant it asked for.
  // Throws SnapshotError.
  void save_due();
  // The board now to `file`: nothing when written, otherwise why not.
  std::optional<std::string> save_now(const std::string& file) const;
  // GDB's `monitor save FILE` (save) and `monitor restore FILE`: the line to show.
  std::string monitor(Board& board, bool save, const std::string& file);

 private:
  const BoardOrigin& origin() const;

  const Board& board_;
  std::string image_, media_;
  mutable std::optional<BoardOrigin> origin_;
  std::vector<SnapshotAt> planned_;  // latest first
};

}  // namespace sim::frontend
