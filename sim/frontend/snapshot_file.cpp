/*
 * Turns a Snapshot into the bytes of its file and back, throwing SnapshotError for what breaks the
 * format's limits in either direction. Encoding checks names and sizes, compresses the sections,
 * lays out header, table and frames, then fills in the length and appends the checksum. Decoding
 * settles magic, version, length and checksum first; only then does a Cursor walk the strings, the
 * table and the frames, throwing instead of stepping past the end. The functions that take a path
 * wrap these two with the reading and writing of whole files.
 */
#include "sim/frontend/snapshot_file.h"

#include <zstd.h>

#include <algorithm>
#include <set>

#include "lib/input_file.h"
#include "lib/whole_file.h"
#include "sim/frontend/content_hash.h"

namespace sim::frontend {

namespace {

constexpr std::string_view kMagic = "S3CEV40 snapshot";
// Each offset is the one before it plus that field's size: 16 + 4 = 20, 20 + 8 = 28, 28 + 8 = 36,
// 36 + 4 = 40. The order of the writes in encode_snapshot has to agree with them.
constexpr std::size_t kVersionAt = 16, kLengthAt = 20, kInstantAt = 28, kCountAt = 36, kFixedHeader = 40;
constexpr std::size_t kChecksum = 32;
// zstd's level 1: SDRAM at the menu is mostly zeros, which every level packs alike, and
// the rest packs nearly as tight as at the default level, at several times the speed.
constexpr int kCompressionLevel = 1;

// Rounds down, since the shift drops any part of a MiB.
std::string mib(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Bytes from 0x80 up fail whether char is signed (they are negative, so below the space) or
// unsigned (they are above 126). An empty text passes, so a caller that needs a name tests for
// that itself.
bool all_printable(std::string_view text, bool spaces) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return (c > ' ' || (spaces && c == ' ')) && c < 127; });
}

// Lowest byte first: 0x0102 in two bytes gives 02 01. Bits that do not fit in `bytes` bytes are
// dropped without an error.
void put_little_endian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// The two length bytes are enough because encode_snapshot has refused texts longer than
// kMaxSnapshotName before it gets here.
void put_string(std::string& out, std::string_view text) {
  put_little_endian(out, text.size(), 2);
  out += text;
}

// The bytes of a file being read, each step bounded by what is left of it.
class Cursor {
 public:
  // Keeps a reference to `file`, so that string must outlive the cursor. `at` must not lie past
  // the end, since what is left is found by an unsigned subtraction.
  Cursor(std::span<const std::uint8_t> bytes, std::size_t at, const std::string& file)
      : bytes_(bytes), at_(at), file_(file) {}

  std::uint64_t number(int count, const char* what) {
    need(static_cast<std::size_t>(count), what);
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= std::uint64_t{bytes_[at_ + static_cast<std::size_t>(i)]} << (8 * i);
    at_ += static_cast<std::size_t>(count);
    return value;
  }
  std::string text(const char* what, bool spaces) {
    // Two bytes can claim up to 65535, so the limit of 255 is tested before any of the text is
    // taken.
    const std::size_t length = number(2, what);
    if (length > kMaxSnapshotName)
      throw SnapshotError(file_, "corrupt: " + std::string(what) + " of " + std::to_string(length) +
                                     " bytes, more than the " + std::to_string(kMaxSnapshotName) + " it may have");
    std::span<const std::uint8_t> b = take(length, what);
    std::string s(b.begin(), b.end());
    if (!all_printable(s, spaces))
      throw SnapshotError(file_, "corrupt: " + std::string(what) + " is not printable text");
    return s;
  }
  std::span<const std::uint8_t> take(std::uint64_t count, const std::string& what) {
    need(count, what);
    std::span<const std::uint8_t> part = bytes_.subspan(at_, static_cast<std::size_t>(count));
    at_ += static_cast<std::size_t>(count);
    return part;
  }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  void need(std::uint64_t count, const std::string& what) const {
    // Compares with what is left instead of adding `count` to at_, because a huge 64-bit count
    // from the file could wrap the sum and pass. number() and take() both come through here before
    // they move at_, so at_ never goes beyond the size.
    if (count > bytes_.size() - at_) throw SnapshotError(file_, "corrupt: " + what + " runs past the end of the file");
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_;
  const std::string& file_;
};

// Reads the header's fixed fields without a bounds check; decode_snapshot compares the size with
// the field's end before each call.
std::uint64_t number_at(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= std::uint64_t{bytes[at + static_cast<std::size_t>(i)]} << (8 * i);
  return value;
}

}  // namespace

// The pointer leads into `sections`, so it is good only until that vector changes or the snapshot
// goes away.
const SnapshotSection* Snapshot::section(std::string_view name) const {
  for (const SnapshotSection& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

std::string encode_snapshot(const Snapshot& snapshot, const std::string& file) {
  const SnapshotMetadata& m = snapshot.metadata;
  for (const auto& [text, what] :
       {std::pair{&m.simulator_version, "the simulator's version"}, std::pair{&m.image_hash, "the image's hash"},
        std::pair{&m.media_hash, "the media's hash"}}) {
    if (text->size() > kMaxSnapshotName || !all_printable(*text, true))
      throw SnapshotError(file, std::string(what) + " \"" + *text + "\" is not a line of at most " +
                                    std::to_string(kMaxSnapshotName) + " printable characters");
  }
  if (snapshot.sections.size() > kMaxSnapshotSections)
    throw SnapshotError(file, std::to_string(snapshot.sections.size()) + " sections, more than the " +
                                  std::to_string(kMaxSnapshotSections) + " a snapshot may have");
  std::uint64_t total = 0;
  // Views suffice here, as the snapshot's own names stay put during the call.
  std::set<std::string_view> names;
  for (const SnapshotSection& s : snapshot.sections) {
    if (s.name.empty() || s.name.size() > kMaxSnapshotName || !all_printable(s.name, false))
      throw SnapshotError(file, "a section's name \"" + s.name + "\" is not a word of at most " +
                                    std::to_string(kMaxSnapshotName) + " printable characters");
    if (!names.insert(s.name).second) throw SnapshotError(file, "two sections named \"" + s.name + "\"");
    total += s.bytes.size();
  }
  if (total > kMaxSnapshotBytes)
    throw SnapshotError(file, "sections of " + std::to_string(total) + " bytes, more than the " +
                                  mib(kMaxSnapshotBytes) + " a snapshot may hold");

  // All frames are made before the header is laid out, because the table in front of them gives
  // each one's packed length.
  std::vector<std::string> frames;
  for (const SnapshotSection& s : snapshot.sections) {
    // The bound is zstd's worst case for that many bytes, so the buffer has room even for data
    // that does not shrink; the resize below cuts it to what was used.
    std::string frame(ZSTD_compressBound(s.bytes.size()), '\0');
    const std::size_t n = ZSTD_compress(frame.data(), frame.size(), s.bytes.data(), s.bytes.size(), kCompressionLevel);
    if (ZSTD_isError(n))
      throw SnapshotError(file, "section \"" + s.name + "\" does not compress: " + ZSTD_getErrorName(n));
    frame.resize(n);
    frames.push_back(std::move(frame));
  }

  std::string out(kMagic);
  put_little_endian(out, kSnapshotFormatVersion, 4);
  put_little_endian(out, 0, 8);  // the length, once known
  put_little_endian(out, m.instant.count(), 8);
  put_little_endian(out, snapshot.sections.size(), 4);
  put_string(out, m.simulator_version);
  put_string(out, m.image_hash);
  put_string(out, m.media_hash);
  for (std::size_t i = 0; i < snapshot.sections.size(); ++i) {
    put_string(out, snapshot.sections[i].name);
    put_little_endian(out, snapshot.sections[i].bytes.size(), 8);
    put_little_endian(out, frames[i].size(), 8);
  }
  for (const std::string& frame : frames) out += frame;
  std::string length;
  // The checksum is not in `out` yet, hence the 32 added. The length has to be in place before the
  // hash is taken, since the hash covers it; replacing eight bytes by eight moves nothing after
  // them.
  put_little_endian(length, out.size() + kChecksum, 8);
  out.replace(kLengthAt, 8, length);
  const Sha256 sum = sha256({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
  out.append(sum.begin(), sum.end());
  return out;
}

Snapshot decode_snapshot(std::span<const std::uint8_t> bytes, const std::string& file) {
  const std::size_t size = bytes.size();
  // A file shorter than the magic is compared as far as it goes, so one cut off after "S3CEV" is
  // reported as truncated below, not as some other kind of file.
  const std::size_t magic_seen = std::min(size, kMagic.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magic_seen), kMagic.begin()))
    throw SnapshotError(file, "not a snapshot file (it does not begin with \"" + std::string(kMagic) + "\")");
  // The version first: another version may lay out the rest otherwise.
  if (size >= kVersionAt + 4) {
    const std::uint64_t version = number_at(bytes, kVersionAt, 4);
    if (version != kSnapshotFormatVersion)
      throw SnapshotError(file, "a snapshot of format version " + std::to_string(version) +
                                    "; this simulator reads version " + std::to_string(kSnapshotFormatVersion));
  }
  // At least 40 + 32 = 72 bytes from here on, which the header reads and the subtraction of
  // kChecksum below depend on.
  if (size < kFixedHeader + kChecksum)
    throw SnapshotError(file, "truncated: " + std::to_string(size) + " bytes, shorter than a snapshot's header");
  // Compared before the checksum, so that a file cut short is called truncated and not merely
  // corrupt.
  const std::uint64_t length = number_at(bytes, kLengthAt, 8);
  if (size < length)
    throw SnapshotError(file, "truncated: " + std::to_string(size) + " of its " + std::to_string(length) + " bytes");
  if (size > length)
    throw SnapshotError(file, "corrupt: " + std::to_string(size) + " bytes, more than the " + std::to_string(length) +
                                  " its header gives");
  const std::span<const std::uint8_t> content = bytes.first(size - kChecksum);
  const Sha256 sum = sha256(content);
  if (!std::equal(sum.begin(), sum.end(), bytes.begin() + static_cast<std::ptrdiff_t>(content.size())))
    throw SnapshotError(file, "corrupt: its checksum does not match its content");

  Snapshot snapshot;
  snapshot.metadata.instant = Picos(number_at(bytes, kInstantAt, 8));
  const std::uint64_t count = number_at(bytes, kCountAt, 4);
  if (count > kMaxSnapshotSections)
    throw SnapshotError(file, "corrupt: " + std::to_string(count) + " sections, more than the " +
                                  std::to_string(kMaxSnapshotSections) + " a snapshot may have");
  // Walks `content`, which stops before the checksum, so a bad length cannot take checksum bytes
  // for part of a frame.
  Cursor header(content, kFixedHeader, file);
  snapshot.metadata.simulator_version = header.text("the simulator's version", true);
  snapshot.metadata.image_hash = header.text("the image's hash", true);
  snapshot.metadata.media_hash = header.text("the media's hash", true);
  struct Entry {
    std::uint64_t length, packed;
  };
  std::vector<Entry> entries;
  // Holds copies, not views: `sections` grows in this loop, and moving its elements can move the
  // characters of short names.
  std::set<std::string> names;
  std::uint64_t total = 0, packed_total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    SnapshotSection& s = snapshot.sections.emplace_back();
    s.name = header.text("a section's name", false);
    if (s.name.empty()) throw SnapshotError(file, "corrupt: a section without a name");
    if (!names.insert(s.name).second) throw SnapshotError(file, "corrupt: two sections named \"" + s.name + "\"");
    // Braces evaluate their items from left to right, so the section's length is read before its
    // packed length, as the file has them.
    const Entry e{header.number(8, "the section table"), header.number(8, "the section table")};
    // Bounded one by one first, so that the sums cannot wrap.
    if (e.length > kMaxSnapshotBytes || (total += e.length) > kMaxSnapshotBytes)
      throw SnapshotError(file, "corrupt: its sections come to more than the " + mib(kMaxSnapshotBytes) +
                                    " a snapshot may hold (at section \"" + s.name + "\")");
    // Only a rough bound, with header and table still counted in the content's size; the exact fit
    // is tested by take() and by left() at the end.
    if (e.packed > content.size() || (packed_total += e.packed) > content.size())
      throw SnapshotError(file, "corrupt: section \"" + s.name + "\" runs past the end of the file");
    entries.push_back(e);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SnapshotSection& s = snapshot.sections[i];
    // The frames start right where the table ended, so the same cursor carries on.
    const std::span<const std::uint8_t> frame = header.take(entries[i].packed, "section \"" + s.name + "\"");
    // For a frame that is invalid or does not tell its size zstd returns values at the very top of
    // the 64-bit range. No length that passed the table's limit can equal them, so this one
    // comparison refuses those frames too, before memory is set aside for the section.
    const unsigned long long declared = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (declared != entries[i].length)
      throw SnapshotError(file, "corrupt: section \"" + s.name + "\" is not a zstd frame of its " +
                                    std::to_string(entries[i].length) + " bytes");
    s.bytes.resize(entries[i].length);
    const std::size_t n = ZSTD_decompress(s.bytes.data(), s.bytes.size(), frame.data(), frame.size());
    if (ZSTD_isError(n))
      throw SnapshotError(file, "corrupt: section \"" + s.name + "\" does not decompress: " + ZSTD_getErrorName(n));
    if (n != s.bytes.size())
      throw SnapshotError(file, "corrupt: section \"" + s.name + "\" decompresses to " + std::to_string(n) +
                                    " bytes, not its " + std::to_string(s.bytes.size()));
  }
  if (header.left() != 0) throw SnapshotError(file, "corrupt: bytes after its last section");
  return snapshot;
}

void write_snapshot_file(const std::string& path, const Snapshot& snapshot) {
  // Left outside the try: a SnapshotError is a runtime_error as well, and would have its text cut
  // and wrapped a second time.
  const std::string bytes = encode_snapshot(snapshot, path);
  try {
    wholefile::write(path, bytes);
  } catch (const std::runtime_error& e) {  // "PATH: why"
    // Drops the path and the two characters ": ", since SnapshotError puts the path in front
    // again.
    throw SnapshotError(path, std::string(e.what()).substr(path.size() + 2));
  }
}

Snapshot read_snapshot_file(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = inputfile::read(path, ZSTD_compressBound(kMaxSnapshotBytes) + (1u << 20));
  } catch (const inputfile::Error& e) {
    throw SnapshotError(path, e.reason);
  }
  return decode_snapshot(bytes, path);
}

Snapshot read_snapshot_file(const std::string& path, std::string_view image_hash) {
  Snapshot snapshot = read_snapshot_file(path);
  // Comes after the full decoding, so a damaged file is reported as damaged even when it is from
  // another image.
  require_image(snapshot.metadata, image_hash, path);
  return snapshot;
}

// Compares the hashes as text, so both must be spelled the same way. The media's hash and the
// simulator's version are not looked at.
void require_image(const SnapshotMetadata& metadata, std::string_view image_hash, const std::string& file) {
  if (metadata.image_hash != image_hash)
    throw SnapshotError(file, "saved from another image (sha256 " + metadata.image_hash + "), not this one (sha256 " +
                                  std::string(image_hash) + ")");
}

}  // namespace sim::frontend
