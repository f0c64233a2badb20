// The snapshot file: the whole board at one emulated instant, as the board gives it, a
// list of named sections of bytes ("cpu", "sdram", "part:uart0", ...), with what it was
// made from (the simulator's version, the image's and the media's hashes) and the
// instant. The sections are compressed with zstd, the file ends in a SHA-256 of all
// that comes before it, and it is written whole (lib/whole_file.h): a run killed while
// saving leaves the file before or after, never part of one.
//
// Layout, integers little-endian:
//   0   16  "S3CEV40 snapshot"
//   16   4  the format version (kSnapshotFormatVersion)
//   20   8  the file's length in bytes, the checksum included
//   28   8  the emulated instant in picoseconds
//   36   4  the number of sections
//   40      the simulator's version, the image's hash, the media's hash: each a 2-byte
//           length and its bytes (the media's hash empty when the board had none)
//           per section: a 2-byte length and its name, its length in bytes (8), the
//           length of its zstd frame (8)
//           the sections' zstd frames, one after another in the same order
//   L-32 32 SHA-256 of every byte before it
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/types.h"

namespace sim::frontend {

inline constexpr std::uint32_t kSnapshotFormatVersion = 1;
// The sections' bytes together, at most: eight times the board's 8 MB of SDRAM.
inline constexpr std::uint64_t kMaxSnapshotBytes = 64u << 20;
inline constexpr std::size_t kMaxSnapshotSections = 4096;
inline constexpr std::size_t kMaxSnapshotName = 255;  // a section's name, a version or a hash

struct SnapshotSection {
  std::string name;  // printable, no spaces, unique in its snapshot
  std::vector<std::uint8_t> bytes;
  bool operator==(const SnapshotSection&) const = default;
};

struct SnapshotMetadata {
  std::string simulator_version;  // build_info::kCommit of the simulator that saved it
  std::string image_hash;         // file_hash() of the ELF image
  std::string media_hash;         // media_hash() of the media directory; "" for none
  Picos instant;                  // from power-on
  bool operator==(const SnapshotMetadata&) const = default;
};

struct Snapshot {
  SnapshotMetadata metadata;
  std::vector<SnapshotSection> sections;
  // The section of that name, or nullptr.
  const SnapshotSection* section(std::string_view name) const;
  bool operator==(const Snapshot&) const = default;
};

// Every refusal, as one line: "FILE: why" (what() is the line).
struct SnapshotError : std::runtime_error {
  SnapshotError(const std::string& file, const std::string& why) : std::runtime_error(file + ": " + why), reason(why) {}
  std::string reason;  // the line without the file's name
};

// The file's bytes. Throws SnapshotError (naming `file`) for a section or string that
// the format cannot hold: an empty, duplicate or unprintable name, one longer than
// kMaxSnapshotName, more than kMaxSnapshotSections, more than kMaxSnapshotBytes.
std::string encode_snapshot(const Snapshot& snapshot, const std::string& file);

// The snapshot in `bytes`; `file` names it in the refusals: not a snapshot file,
// another format version, truncated, corrupt (the checksum, a zstd frame, a length past
// the end), or sections beyond kMaxSnapshotBytes. Never allocates more than that.
Snapshot decode_snapshot(std::span<const std::uint8_t> bytes, const std::string& file);

// Encodes and writes `path` whole; on a failure (the encoding's or the file system's,
// as SnapshotError) there is no new file and a file that was there is kept as it was.
void write_snapshot_file(const std::string& path, const Snapshot& snapshot);

// Reads and decodes `path`; a file that cannot be read is refused as SnapshotError too.
Snapshot read_snapshot_file(const std::string& path);
// The same, and refuses a snapshot made from another image than the one of
// `image_hash` (file_hash() of the image about to run).
Snapshot read_snapshot_file(const std::string& path, std::string_view image_hash);

// Refuses (SnapshotError naming `file`) a snapshot made from another image.
void require_image(const SnapshotMetadata& metadata, std::string_view image_hash, const std::string& file);

}  // namespace sim::frontend
