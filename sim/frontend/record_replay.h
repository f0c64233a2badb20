// --record and --replay: the header of a log made of this run (the image's and the
// media's hashes, power-on), and the check that a log to replay was made of the same.
#pragma once
#include <optional>
#include <string>

#include "sim/frontend/input_journal.h"
#include "sim/frontend/input_log.h"

namespace sim::frontend {

// The header of a log of a run of `image` with the media in `media_dir` ("" for none)
// from power-on (a run restored from a snapshot sets the snapshot's hash and instant). Throws naming the file that
// cannot be read.
InputLogHeader run_header(const std::string& image, const std::string& media_dir);

// Starts the journal recording to `record` and/or playing `replay` (either may be ""),
// the board just powered on. Throws InputLogError for a log that cannot be read or
// written. Returns why the log cannot be played on this run (made of another image,
// other media, from another start), which is a replay that diverges at its start.
std::optional<std::string> start_record_replay(InputJournal& journal, const std::string& record,
                                               const std::string& replay, const InputLogHeader& run);

}  // namespace sim::frontend
