/*
 * Builds the header that identifies a run and uses it to decide whether a replay log fits that run
 * before handing it to the journal.
 */
#include "sim/frontend/record_replay.h"

#include "sim/frontend/content_hash.h"

namespace sim::frontend {

InputLogHeader run_header(const std::string& image, const std::string& media_dir) {
  return {file_hash(image), media_dir.empty() ? "" : media_hash(media_dir), "", Picos{}};
}

std::optional<std::string> start_record_replay(InputJournal& journal, const std::string& record,
                                               const std::string& replay, const InputLogHeader& run) {
  std::optional<InputLog> log;
  // Read before recording starts, so an unreadable log throws with no recording begun.
  if (!replay.empty()) log = read_input_log(replay);
  // Recording stays on even when a mismatch is returned below.
  if (!record.empty()) journal.record(record, run);
  if (!log) return std::nullopt;
  const InputLogHeader& h = log->header;
  const auto made_of = [](const std::string& hash) { return hash.empty() ? std::string("none") : hash; };
  // The image is compared first, then the media, then the start; only the first difference is
  // reported.
  if (h.image_hash != run.image_hash)
    return replay + ": made with another image (sha256 " + h.image_hash + "; this one is " + run.image_hash + ")";
  if (h.media_hash != run.media_hash)
    return replay + ": made with other media (" + made_of(h.media_hash) + "; this run's: " + made_of(run.media_hash) +
           ")";
  if (h.snapshot_hash != run.snapshot_hash || h.start != run.start)
    return replay + ": starts at " +
           (h.snapshot_hash.empty() ? "power-on" : "the snapshot of sha256 " + h.snapshot_hash) + ", and this run at " +
           (run.snapshot_hash.empty() ? "power-on" : "the snapshot of sha256 " + run.snapshot_hash);
  // Reached only when the hashes and the start instant all agree.
  journal.replay(std::move(*log), replay);
  return std::nullopt;
}

}  // namespace sim::frontend
