// The board's recent past, kept in memory so that a debugger can go back in it.
//
// Checkpoints are taken as the board runs, about one per interval of emulated time: the
// whole machine but its memories (Runner::snapshot without them), and the memories
// page by page (4 KB), each page compared with the last checkpoint's and kept anew
// only when it changed, so that checkpoints share the pages nobody wrote. The oldest
// checkpoints go first once the history reaches further back than asked for or holds
// more bytes than allowed.
//
// Going to a point of the past restores the last checkpoint before it and runs the
// board on to it exactly (Runner::run_to_point). The run is exact and deterministic,
// so it passes the very states it passed the first time, provided what came in from
// outside comes in again: the inputs made while the board was halted (a key pressed
// from the debugger, a register or memory written, the reset button) are kept with
// the point they were made at and applied there again. Once the board is at a point
// of the past, the checkpoints and inputs after it are forgotten: it runs on from
// there as a new run.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/runner.h"

namespace sim {

class Debugger;

// The inputs made from outside during a session of going back and forth, with the
// point of the run each was made at, to make them again when the run passes there.
class SessionInputs {
 public:
  struct Input {
    Runner::Point at;
    std::uint64_t order;  // among inputs and checkpoints made at the same point
    std::string what;
    std::function<void()> apply;
  };
  void add(Input in) { inputs_.push_back(std::move(in)); }
  // Those after point `p` forgotten.
  void forget_after(const Runner::Point& p);
  const std::vector<Input>& all() const { return inputs_; }

 private:
  std::vector<Input> inputs_;
};

class History {
 public:
  struct Options {
    Picos reach = kSecond * 60;                         // how far back one can go
    std::size_t memory_bytes = std::size_t{256} << 20;  // at most this much kept
    Picos interval = kSecond / 4;                       // between checkpoints, at least
    // Past the interval, a checkpoint waits while it would take more than this share of
    // the host's time (the last one's cost against the time since it), up to `longest`
    // apart: where the board runs many times faster than real time a checkpoint costs
    // as much as seconds of it, and running a second back takes a few milliseconds.
    // Zero: one per interval exactly.
    double host_share = 0.025;
    Picos longest = kSecond * 4;
  };
  static constexpr std::size_t kPageBytes = 4096;

  History(Debugger& board, const Options& options);
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  const Options& options() const { return options_; }

  // A checkpoint when the interval has passed since the last one (or there is none).
  void tick();
  void checkpoint();

  // Makes an input now (`apply`) and keeps it to be made again at this point.
  void input(std::string what, std::function<void()> apply);
  // Keeps an input made now by someone else, to be made again (`apply`) at this point.
  void remember(std::string what, std::function<void()> apply);

  using Point = Runner::Point;
  bool empty() const { return checkpoints_.empty(); }
  // The oldest point one can go to (the first checkpoint's).
  Point begin() const;
  std::size_t checkpoints() const { return checkpoints_.size(); }
  Point checkpoint_point(std::size_t i) const;
  // The last checkpoint at or before `p` (none: before the history's beginning).
  std::optional<std::size_t> checkpoint_before(const Point& p) const;
  // Bytes held: the pages and the rest of the machine's state.
  std::size_t bytes() const;

  // Puts the board back at checkpoint `i` and runs it on to `end` (a point after it on
  // the recorded run), making the inputs again; `each_stop` as Runner::run_to_point's.
  // Nothing is forgotten: whoever searches the past may replay stretches of it.
  bool replay(std::size_t i, const Point& end, const std::function<void()>& each_stop = {});
  // The board at `p` (at or after the beginning, at or before now), and from there a
  // new run: what the history held after `p` is forgotten.
  bool go_to(const Point& p, const std::function<void()>& each_stop = {});
  // What the history holds after `p` forgotten (the board is at `p`: a new run from there).
  void forget_after(const Point& p);
  // Everything forgotten: the board was put somewhere else (a snapshot restored); the
  // history starts again from its next checkpoint.
  void forget_all();
  // Back to the emulated instant `t` (the first point at or after it, or the beginning).
  bool go_to_instant(Picos t);

  // "history: from 1.250000 s to 4.782063 s emulated (3.532063 s back), 15 checkpoints (at least 0.250 s
  // apart), 11.2 MB held (at most 256 MB, reaching back at most 60 s)"
  std::string describe() const;

 private:
  struct Page;
  struct Checkpoint {
    Point at;
    std::uint64_t order;
    std::shared_ptr<const Runner::Snapshot> state;
    std::vector<std::shared_ptr<const Page>> pages;  // of SDRAM, SRAM and ROM, in that order
    std::size_t state_bytes;
  };
  void restore(const Checkpoint& c);
  void trim();

  Debugger& board_;
  Options options_;
  std::vector<Checkpoint> checkpoints_;
  SessionInputs inputs_;
  std::uint64_t order_ = 0;
  std::size_t state_bytes_ = 0;
  std::shared_ptr<std::size_t> live_pages_;
  std::chrono::steady_clock::time_point last_taken_{};  // when the last checkpoint was done
  std::chrono::steady_clock::duration last_cost_{};     // the pages' byte count, kept by the pages themselves
};

}  // namespace sim
