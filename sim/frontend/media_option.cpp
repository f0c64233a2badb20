/*
 * Reads a directory's manifest and puts the files it lists in SDRAM. The manifest is parsed and
 * checked for overlaps as a whole before the first media file is opened; then each file is read,
 * compared with its declared size, placed through the shared Placed and protected. Input and
 * placement errors are rethrown as MediaError, so callers have one type to catch. Items placed
 * before a failing one stay on the board.
 */
#include "sim/frontend/media_option.h"

#include <sstream>

#include "lib/input_file.h"
#include "sim/frontend/load_option.h"
#include "sim/board/s3cev40.h"

namespace sim::frontend {

namespace {

constexpr std::size_t kMaxManifestBytes = 1u << 20;

std::string span(const MediaItem& it) {
  return it.file + " (" + span_text(it.address, it.size) + ", line " + std::to_string(it.line) + ")";
}

// In the manifest's order: an item that overlaps one above it names both.
void refuse_overlaps(const std::vector<MediaItem>& items, const std::string& source) {
  // Uses the sizes the manifest declares, so a clash between two items is found without reading
  // either file.
  DisjointSpans spans;
  for (const MediaItem& it : items)
    if (const std::string* earlier = spans.add(it.address, it.size, span(it)))
      throw MediaError(source + ":" + std::to_string(it.line) + ": " + span(it) + " overlaps " + *earlier +
                       " in SDRAM");
}

}  // namespace

std::vector<MediaItem> parse_manifest(const std::string& text, const std::string& source) {
  std::vector<MediaItem> items;
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // A # starts a comment anywhere in the line, so a file name cannot contain one.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string file, address, size, extra;
    // Nothing left on the line means it was blank or only a comment. The loop still counts it, so
    // n stays the line number an editor shows.
    if (!(fields >> file)) continue;
    auto fail = [&](const std::string& why) {
      return MediaError(source + ":" + std::to_string(n) + ": " + why + " (expected: file address size)");
    };
    if (!(fields >> address >> size)) throw fail("missing the address or the size of " + file);
    if (fields >> extra) throw fail("unexpected \"" + extra + "\" after the size of " + file);
    // The name is later appended to the directory, so a slash or a bare .. would lead out of it.
    if (file.find('/') != std::string::npos || file == "..")
      throw fail(file + " is not a plain file name in the media directory");
    MediaItem item{file, 0, 0, n};
    try {
      std::size_t used = 0;
      const unsigned long a = std::stoul(address, &used, 0);
      // Thrown to join stoul's own invalid_argument and out_of_range, which are both logic_error,
      // in the one handler below.
      if (used != address.size() || a > 0xffffffffUL) throw std::invalid_argument(address);
      // Base 10 only: for 0x10 the parse stops after the 0, one character of four, and the size is
      // refused.
      const unsigned long s = std::stoul(size, &used, 10);
      if (used != size.size() || s > 0xffffffffUL) throw std::invalid_argument(size);
      item.address = static_cast<std::uint32_t>(a);
      item.size = static_cast<std::uint32_t>(s);
    } catch (const std::logic_error&) {
      throw fail("\"" + address + " " + size + "\" is not an address and a size in bytes");
    }
    items.push_back(item);
  }
  refuse_overlaps(items, source);
  return items;
}

std::string manifest_path(const std::string& dir) { return dir + "/manifest.txt"; }

std::string read_manifest(const std::string& dir) {
  try {
    return inputfile::read_text(manifest_path(dir), kMaxManifestBytes);
  } catch (const inputfile::Error& e) {
    throw MediaError(e.what());
  }
}

std::vector<MediaItem> place_media(Board& board, const std::string& dir, Placed& placed) {
  const std::string manifest = manifest_path(dir);
  const std::vector<MediaItem> items = parse_manifest(read_manifest(dir), manifest);
  // parse_manifest accepts a text without items; only placing treats it as an error.
  if (items.empty()) throw MediaError(manifest + ": lists no media item");
  for (const MediaItem& it : items) {
    const std::string path = dir + "/" + it.file;
    std::vector<std::uint8_t> bytes;
    try {
      bytes = inputfile::read(path, MemoryMap::kSdramSize);
    } catch (const inputfile::Error& e) {
      throw MediaError(e.what() + std::string(" (a media item of the manifest)"));
    }
    // An exact match is required, which also makes the ranges checked for overlap and protected
    // below those of the real bytes.
    if (bytes.size() != it.size)
      throw MediaError(path + ": " + std::to_string(bytes.size()) + " bytes, but the device expects " +
                       std::to_string(it.size) + " bytes of this item");
    try {
      // The path stands in for the argument too, because place() begins its messages with it.
      placed.place(board, LoadItem{path, path, it.address, bytes}, "the media item " + path);
    } catch (const LoadError& e) {
      throw MediaError(e.what());
    }
    board.protect(it.address, it.size, "media item " + it.file);
  }
  return items;
}

std::vector<MediaItem> place_media(Board& board, const std::string& dir) {
  // This Placed knows only the image and the monitor's area. A caller that also places other files
  // must pass its own, or clashes between them go unnoticed.
  Placed placed(board.image());
  return place_media(board, dir, placed);
}

}  // namespace sim::frontend
