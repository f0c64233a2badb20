// The files of time travel: a snapshot file (--restore, its sections read as the board's state) and an input log
// (--replay).
#include "fuzz/board_for_fuzzing.h"
#include "fuzz/targets.h"
#include "sim/frontend/board_snapshot.h"
#include "sim/frontend/content_hash.h"
#include "sim/frontend/input_log.h"
#include "sim/frontend/snapshot_file.h"

namespace fuzz {

namespace {

// Decoded, then its sections read as the board's state, as --restore reads them (the
// board itself left as it is).
void restore_checks(Input bytes) {
  try {
    const sim::frontend::Snapshot s = sim::frontend::decode_snapshot(bytes, "fuzz.snapshot");
    (void)sim::frontend::machine_state(s, board_for_fuzzing().hardware(), "fuzz.snapshot");
  } catch (const sim::frontend::SnapshotError&) {
  }
}

}  // namespace

void snapshot_file(Input data) {
  restore_checks(data);
  // The same bytes with their length and checksum made right, as a crafted file has
  // them: what comes after the checksum is fuzzed too.
  constexpr std::size_t kLengthAt = 20, kHeader = 40, kChecksum = 32;
  if (data.size() < kHeader + kChecksum) return;
  std::vector<std::uint8_t> sealed(data.begin(), data.end());
  for (std::size_t i = 0; i < 8; ++i) sealed[kLengthAt + i] = static_cast<std::uint8_t>(sealed.size() >> (8 * i));
  const sim::frontend::Sha256 sum = sim::frontend::sha256(std::span(sealed).first(sealed.size() - kChecksum));
  std::copy(sum.begin(), sum.end(), sealed.end() - kChecksum);
  restore_checks(sealed);
}

void input_log(Input data) {
  try {
    const sim::frontend::InputLog log =
        sim::frontend::parse_input_log(std::string(data.begin(), data.end()), "fuzz.log");
    for (const sim::frontend::LogEntry& e : log.entries) (void)sim::frontend::describe(e.input);
  } catch (const sim::frontend::InputLogError&) {
  }
}

}  // namespace fuzz
