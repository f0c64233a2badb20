// The files of time travel: a snapshot file (--restore) and an input log (--replay).
#include "fuzz/targets.h"
#include "sim/frontend/content_hash.h"
#include "sim/frontend/input_log.h"
#include "sim/frontend/snapshot_file.h"

namespace fuzz {

void snapshot_file(Input data) {
  try {
    (void)sim::frontend::decode_snapshot(data, "fuzz.snapshot");
  } catch (const sim::frontend::SnapshotError&) {
  }
  // The same bytes with their length and checksum made right, as a crafted file has
  // them: what comes after the checksum is fuzzed too.
  constexpr std::size_t kLengthAt = 20, kHeader = 40, kChecksum = 32;
  if (data.size() < kHeader + kChecksum) return;
  std::vector<std::uint8_t> sealed(data.begin(), data.end());
  for (std::size_t i = 0; i < 8; ++i) sealed[kLengthAt + i] = static_cast<std::uint8_t>(sealed.size() >> (8 * i));
  const sim::frontend::Sha256 sum = sim::frontend::sha256(std::span(sealed).first(sealed.size() - kChecksum));
  std::copy(sum.begin(), sum.end(), sealed.end() - kChecksum);
  try {
    (void)sim::frontend::decode_snapshot(sealed, "fuzz.snapshot");
  } catch (const sim::frontend::SnapshotError&) {
  }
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
