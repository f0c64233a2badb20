// What a failing script run leaves beside its outputs so that it can be reopened at the
// failing instant (the script's FILE.failure/ directory):
//   bundle.json   the image and the media (paths and hashes), the failing step and the
//                 failure's line, its instant, PC and instruction count, and the commands
//                 that reopen it under GDB and in the page
//   at.snap       the board at most one emulated second before the failure
//   inputs.log    every input from at.snap's instant to the failure, a log that starts at it
//   failure.snap  the board at the failure itself
// While the run goes, the board is kept in memory (Runner::snapshot) once an emulated
// second, at the first moment no contact is down or asked for ahead (a log begun there
// plays on from the snapshot alone), and the run records its inputs; when it records to
// a temporary file (no --record), the file starts again at each snapshot, so it holds at
// most about a second of inputs. A run that passes leaves nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/board/runner.h"
#include "sim/frontend/input_journal.h"
#include "sim/frontend/input_log.h"

namespace sim::frontend {

// The failure: its line ("FILE:LINE: TEXT: what was seen instead", or the fault's), the
// script's step that failed (line 0: none), and the script's file.
struct Failure {
  std::string line;
  std::string script;
  int step_line = 0;
  std::string step_text;
};

// What reopens the run: the image and the media directory ("" for none) as the run was
// given them.
struct BundleOrigin {
  std::string image, media;
};

// The bundle's directory for a script: FILE.failure beside it (its extension replaced).
std::string bundle_directory(const std::string& script);

class FailureBundle {
 public:
  // Keeps the board as it is now (the run's start) and records into the journal unless
  // it records already. Throws for a temporary log that cannot be written.
  FailureBundle(Board& board, InputJournal& journal, std::string directory, BundleOrigin origin,
                const InputLogHeader& header);
  ~FailureBundle();  // the temporary log goes
  FailureBundle(const FailureBundle&) = delete;
  FailureBundle& operator=(const FailureBundle&) = delete;

  // The next whole emulated second, by which the board is to be kept again (none while
  // it is due already and waits for the inputs to be at rest).
  Picos next_instant() const { return board_.picos() < next_ ? next_ : Picos::max(); }
  // Keeps the board when a whole second has come and the inputs are at rest.
  void keep_due();
  // Writes the bundle of the board as it is now, at the failure; returns its directory.
  // Throws std::runtime_error naming what could not be written.
  std::string leave(const Failure& failure);
  // A passing run: a bundle left by an earlier run of the script goes.
  void discard_stale() const;

 private:
  void keep();

  Board& board_;
  InputJournal& journal_;
  std::string directory_;
  BundleOrigin origin_;
  InputLogHeader header_;
  std::string temporary_;  // the temporary log ("" when the run records to its own)
  std::unique_ptr<Runner::Snapshot> kept_;
  Picos kept_at_{};
  Picos next_{};
  Picos last_seen_{};
};

}  // namespace sim::frontend
