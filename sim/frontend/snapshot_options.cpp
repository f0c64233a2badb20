/*
 * Reads the command line's snapshot requests and carries them out as the board's clock advances.
 * plan() queues them, next_instant() gives the nearest and save_due() writes those reached. Saves
 * and restores share origin(), which hashes the image and media once, so set_origin() must come
 * before either.
 */
#include "sim/frontend/snapshot_options.h"

#include <algorithm>

#include "sim/board/s3cev40.h"
#include "sim/frontend/content_hash.h"
#include "sim/frontend/run_length.h"
#include "sim/frontend/script.h"

namespace sim::frontend {

std::variant<SnapshotAt, std::string> parse_snapshot_option(const std::string& text) {
  // Splits at the first colon, so the file's name may hold others: "2:a:b" writes to "a:b".
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon + 1 == text.size())
    return "'" + text + "' is not SECONDS:FILE (the instant from power-on, then the file to write)";
  const auto at = parse_run_length(text.substr(0, colon));
  if (const auto* why = std::get_if<std::string>(&at)) return *why;
  return SnapshotAt{std::get<Picos>(at), text.substr(colon + 1)};
}

const BoardOrigin& BoardSnapshots::origin() const {
  if (!origin_) origin_ = BoardOrigin{file_hash(image_), media_.empty() ? "" : media_hash(media_)};
  return *origin_;
}

Picos BoardSnapshots::restore(Board& board, const std::string& file) {
  const Snapshot snapshot = restore_board_file(file, board, origin());
  // origin() in the call above has filled origin_, so it can be dereferenced.
  origin_->media_hash = snapshot.metadata.media_hash;
  return snapshot.metadata.instant;
}

void BoardSnapshots::plan(std::vector<SnapshotAt> at) {
  for (const SnapshotAt& s : at)
    if (s.at < board_.picos())
      throw std::runtime_error("--snapshot " + s.file + ": the restored board is past " + format_duration(s.at) +
                               " already, at " + format_duration(board_.picos()));
  // Latest first puts the next one due at the back, where pop_back() removes it cheaply.
  std::stable_sort(at.begin(), at.end(), [](const SnapshotAt& a, const SnapshotAt& b) { return a.at > b.at; });
  planned_ = std::move(at);
}

Picos BoardSnapshots::next_instant() const { return planned_.empty() ? Picos::max() : planned_.back().at; }

void BoardSnapshots::save_due() {
  while (!planned_.empty() && board_.picos() >= planned_.back().at) {
    // Records the instant asked for, which the clock may have passed a little. A write that throws
    // leaves the request queued.
    write_snapshot_file(planned_.back().file, board_snapshot(board_, origin(), planned_.back().at));
    planned_.pop_back();
  }
}

std::optional<std::string> BoardSnapshots::save_now(const std::string& file) const {
  try {
    save_board_file(file, board_, origin());
    return std::nullopt;
  } catch (const std::exception& e) {  // SnapshotError, or the image or media unreadable
    return e.what();
  }
}

std::string BoardSnapshots::monitor(Board& board, bool save, const std::string& file) {
  const auto at = [&board] { return std::to_string(board.seconds()) + " s"; };
  if (save) return save_now(file).value_or("the board at " + at() + " is in " + file);
  try {
    restore(board, file);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "the board is back at " + at() + ", from " + file +
         "; \"maintenance flush register-cache\" makes GDB read its registers again";
}

}  // namespace sim::frontend
