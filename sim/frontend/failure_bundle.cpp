/*
 * Keeps a recent copy of the running board in memory beside a log of the inputs made since, and
 * turns the two into a directory of files when the run fails. The constructor takes the first
 * copy, and keep_due(), called as the board runs, replaces it through keep() once a second has
 * passed and the inputs rest. leave() writes that copy and the board as it stands, then cuts the
 * journal's log down to the span between them. kept_ and kept_at_ must stay a pair, since the
 * snapshot, the log's start and the filter on its entries all rest on that instant.
 */
#include "sim/frontend/failure_bundle.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "lib/build_info.h"
#include "lib/whole_file.h"
#include "sim/board/runner_snapshot.h"
#include "sim/board/s3cev40.h"
#include "sim/board/status.h"
#include "sim/frontend/board_snapshot.h"
#include "sim/frontend/content_hash.h"
#include "sim/frontend/shell_word.h"
#include "sim/frontend/snapshot_file.h"
#include "sim/frontend/status_writer.h"

namespace sim::frontend {

namespace fs = std::filesystem;

namespace {

// An instant as exact decimal seconds, as --stop-at reads it back to the picosecond.
std::string exact_seconds(Picos at) {
  // Whole numbers throughout, with the remainder padded to 12 digits: 1,500,000,000,005 ps gives
  // "1.500000000005".
  const std::uint64_t picos = at.count();
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%012llu", static_cast<unsigned long long>(picos / 1'000'000'000'000ull),
                static_cast<unsigned long long>(picos % 1'000'000'000'000ull));
  return text;
}

// The commands in the bundle must work from any directory, so no path in them may depend on the
// present one.
std::string absolute(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

// Where the link cannot be read, the bare name is left for the shell to look up.
std::string simulator_path() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("s3cev40-sim") : self.string();
}

}  // namespace

// For example, tests/menu.txt gives tests/menu.failure.
std::string bundle_directory(const std::string& script) {
  return fs::path(script).replace_extension(".failure").string();
}

FailureBundle::FailureBundle(Board& board, InputJournal& journal, std::string directory, BundleOrigin origin,
                             const InputLogHeader& header)
    : board_(board),
      journal_(journal),
      directory_(std::move(directory)),
      origin_(std::move(origin)),
      header_(header),
      kept_(std::make_unique<Runner::Snapshot>()) {
  // An empty temporary_ marks a journal that was recording already: its log is then neither
  // restarted by keep() nor removed at the end.
  if (!journal_.recording()) {
    std::string name = (fs::temp_directory_path() / "s3cev40-inputs-XXXXXX").string();
    // mkstemp() writes the final name over the X's in place and creates the file; the journal
    // opens it again by name.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::runtime_error(name + ": cannot make a temporary input log");
    ::close(fd);
    temporary_ = name;
    journal_.record(temporary_, header_);
  }
  keep();
}

FailureBundle::~FailureBundle() {
  if (temporary_.empty()) return;
  // The journal closes the log before it is removed.
  journal_.stop_recording();
  std::error_code ec;
  fs::remove(temporary_, ec);
}

void FailureBundle::keep() {
  // Into the same buffers each time: some 10 MB a second, copied, not allocated anew.
  board_.runner().snapshot_into(*kept_);
  kept_at_ = last_seen_ = board_.picos();
  // The next whole second strictly after this one: kept at 2.3 s it is 3 s, kept at exactly 3 s it
  // is 4 s.
  next_ = Picos((kept_at_.count() / kSecond.count() + 1) * kSecond.count());
  // A second without inputs leaves the file as it is. The restarted log carries the run's header
  // again, not this instant; leave() writes the header that fits the snapshot.
  if (!temporary_.empty() && !journal_.holds_header_alone(temporary_)) {
    journal_.stop_recording();
    journal_.record(temporary_, header_);
  }
}

void FailureBundle::keep_due() {
  const Picos now = board_.picos();
  // An input made at the instant the board stood at before is in the board already, and
  // would be in the log too.
  if (now >= next_ && now > last_seen_ && journal_.at_rest())
    keep();
  else
    last_seen_ = now;
}

std::string FailureBundle::leave(const Failure& failure) {
  const fs::path dir(directory_);
  std::error_code ec;
  // Files of an earlier bundle must not mix with the new ones.
  fs::remove_all(dir, ec);
  // create_directories() also returns false for a directory that exists, so only a set error
  // counts.
  if (!fs::create_directories(dir, ec) && ec) throw std::runtime_error(directory_ + ": " + ec.message());

  const InputLogHeader run = header_;
  const std::string at_snap = (dir / "at.snap").string(), failure_snap = (dir / "failure.snap").string(),
                    inputs = (dir / "inputs.log").string();
  write_snapshot_file(at_snap,
                      {{build_info::kCommit, run.image_hash, run.media_hash, kept_at_}, machine_sections(*kept_)});
  write_snapshot_file(failure_snap, board_snapshot(board_, {run.image_hash, run.media_hash}));

  // The inputs from the kept board's instant to the failure, in a log that starts there.
  journal_.flush();
  const Picos failed_at = board_.picos();
  // The log can be read while the journal still has it open, since the writer passes its lines
  // straight to the system. Contacts still waiting after the flush lie beyond the failure.
  const InputLog recorded = read_input_log(journal_.recording_to());
  {
    // The header holds the hash of at.snap, so that file must be complete before this line.
    InputLogWriter log(inputs, {run.image_hash, run.media_hash, file_hash(at_snap), kept_at_});
    // A log the run records for itself may reach back to its start, so entries older than the kept
    // board are dropped; both ends of the span count.
    for (const LogEntry& e : recorded.entries)
      if (e.at >= kept_at_ && e.at <= failed_at) log.append(e.at, e.input);
  }

  const BoardStatus status = board_.status();
  std::vector<std::string> common = {simulator_path(), absolute(origin_.image)};
  if (!origin_.media.empty()) common.insert(common.end(), {"--media", absolute(origin_.media)});
  std::vector<std::string> gdb = common, page = common;
  // GDB starts from the kept board and replays up to the failure, while the page opens the failing
  // board directly.
  gdb.insert(gdb.end(), {"--restore", absolute(at_snap), "--replay", absolute(inputs), "--stop-at",
                         exact_seconds(failed_at), "--gdb-wait"});
  page.insert(page.end(), {"--restore", absolute(failure_snap), "--web"});
  const auto command = [](const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
      if (!out.empty()) out.push_back(' ');
      out.append(shell_word(w));
    }
    return out;
  };
  char pc[16];
  std::snprintf(pc, sizeof pc, "0x%08x", board_.cpu().reg(15));
  std::ostringstream o;
  o << "{\n"
    << "  \"image\": {\"path\": " << json_string(absolute(origin_.image))
    << ", \"sha256\": " << json_string(run.image_hash) << "},\n"
    << "  \"media\": "
    << (origin_.media.empty() ? std::string("null")
                              : "{\"path\": " + json_string(absolute(origin_.media)) +
                                    ", \"sha256\": " + json_string(run.media_hash) + "}")
    << ",\n"
    << "  \"step\": "
    << (failure.step_line
            ? "{\"file\": " + json_string(failure.script) + ", \"line\": " + std::to_string(failure.step_line) +
                  ", \"text\": " + json_string(failure.step_text) + "}"
            : std::string("null"))
    << ",\n"
    << "  \"failure\": " << json_string(failure.line) << ",\n"
    << "  \"seconds\": " << exact_seconds(failed_at) << ",\n"
    << "  \"picos\": " << failed_at.count() << ",\n"
    << "  \"pc\": \"" << pc << "\",\n"
    << "  \"instructions\": " << status.instructions << ",\n"
    << "  \"snapshot\": {\"file\": \"at.snap\", \"seconds\": " << exact_seconds(kept_at_) << "},\n"
    << "  \"inputs\": \"inputs.log\",\n"
    << "  \"at_failure\": \"failure.snap\",\n"
    << "  \"gdb\": " << json_string(command(gdb)) << ",\n"
    << "  \"page\": " << json_string(command(page)) << "\n"
    << "}\n";
  // Written last, once the files it names exist; discard_stale() takes it as the mark of a bundle.
  wholefile::write((dir / "bundle.json").string(), o.str());
  return directory_;
}

void FailureBundle::discard_stale() const {
  std::error_code ec;
  // A directory of that name without a bundle.json is left alone.
  if (fs::exists(fs::path(directory_) / "bundle.json", ec)) fs::remove_all(directory_, ec);
}

}  // namespace sim::frontend
