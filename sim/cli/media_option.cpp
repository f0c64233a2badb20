/*
 * Reads a media directory's manifest, checks it, and puts the files it lists into the board's
 * SDRAM. place_media drives the work: parse_manifest turns the text into items and refuses
 * overlapping ones, then each file is read, compared with its declared size, placed and protected.
 * The whole manifest is checked before the first byte reaches the board, but files are handled one
 * at a time, so a bad third file throws with the first two already placed. Errors from reading and
 * loading are rethrown as MediaError.
 */
#include "sim/cli/media_option.h"

#include <algorithm>
#include <sstream>

#include "lib/input_file.h"
#include "sim/cli/load_option.h"
#include "sim/board/s3cev40.h"

namespace sim::cli {

namespace {

constexpr std::size_t kMaxManifestBytes = 1u << 20;

// The end shown is the last byte, not the one after: 0x0c000000 with size 0x100 ends at
// 0x0c0000ff. The size must not be 0, which refuse_overlaps ensures by dropping empty items first.
std::string span(const MediaItem& it) {
  return it.file + " (" + hex32(it.address) + ".." + hex32(static_cast<std::uint32_t>(it.address + it.size - 1)) +
         ", line " + std::to_string(it.line) + ")";
}

// Each item against the one that begins next in SDRAM: two items overlap exactly when
// some item runs into the one after it.
void refuse_overlaps(const std::vector<MediaItem>& items, const std::string& source) {
  std::vector<const MediaItem*> by_address;
  for (const MediaItem& it : items)
    if (it.size) by_address.push_back(&it);
  std::stable_sort(by_address.begin(), by_address.end(),
                   [](const MediaItem* a, const MediaItem* b) { return a->address < b->address; });
  const MediaItem* reach = nullptr;  // of the items so far, the one that ends last
  for (const MediaItem* it : by_address) {
    // The sum is 64 bits wide so that an item ending at the top of the address space does not wrap
    // to 0. Touching is allowed: an item of 0x100 bytes at 0x1000 ends at 0x1100, where the next
    // may begin.
    if (reach && std::uint64_t{reach->address} + reach->size > it->address) {
      const MediaItem& later = reach->line > it->line ? *reach : *it;
      const MediaItem& earlier = reach->line > it->line ? *it : *reach;
      throw MediaError(source + ":" + std::to_string(later.line) + ": " + span(later) + " overlaps " + span(earlier) +
                       " in SDRAM");
    }
    // A long item stays in reach past a short one inside it, so a third item that hits only the
    // long one is still caught.
    if (!reach || std::uint64_t{it->address} + it->size > std::uint64_t{reach->address} + reach->size) reach = it;
  }
}

}  // namespace

std::vector<MediaItem> parse_manifest(const std::string& text, const std::string& source) {
  std::vector<MediaItem> items;
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string file, address, size, extra;
    if (!(fields >> file)) continue;
    auto fail = [&](const std::string& why) {
      return MediaError(source + ":" + std::to_string(n) + ": " + why + " (expected: file address size)");
    };
    if (!(fields >> address >> size)) throw fail("missing the address or the size of " + file);
    if (fields >> extra) throw fail("unexpected \"" + extra + "\" after the size of " + file);
    if (file.find('/') != std::string::npos || file == "..")
      throw fail(file + " is not a plain file name in the media directory");
    MediaItem item{file, 0, 0, n};
    try {
      std::size_t used = 0;
      // Base 0 accepts 0x hexadecimal as well as decimal, while the size is decimal only. stoul
      // stops at the first character it can't use, so comparing used with the length refuses "12k"
      // (2 of 3 characters read). Its own exceptions and the two thrown here are all logic_errors,
      // caught below.
      const unsigned long a = std::stoul(address, &used, 0);
      if (used != address.size() || a > 0xffffffffUL) throw std::invalid_argument(address);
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

std::vector<MediaItem> place_media(Board& board, const std::string& dir) {
  const std::string manifest = manifest_path(dir);
  std::string text;
  try {
    text = inputfile::read_text(manifest, kMaxManifestBytes);
  } catch (const inputfile::Error& e) {
    throw MediaError(e.what());
  }
  const std::vector<MediaItem> items = parse_manifest(text, manifest);
  if (items.empty()) throw MediaError(manifest + ": lists no media item");
  for (const MediaItem& it : items) {
    const std::string path = dir + "/" + it.file;
    std::vector<std::uint8_t> bytes;
    try {
      bytes = inputfile::read(path, MemoryMap::kSdramSize);
    } catch (const inputfile::Error& e) {
      throw MediaError(e.what() + std::string(" (a media item of the manifest)"));
    }
    if (bytes.size() != it.size)
      throw MediaError(path + ": " + std::to_string(bytes.size()) + " bytes, but the device expects " +
                       std::to_string(it.size) + " bytes of this item");
    try {
      place(board, LoadItem{path, path, it.address, bytes});
    } catch (const LoadError& e) {
      throw MediaError(e.what());
    }
    board.protect(it.address, it.size, "media item " + it.file);
  }
  return items;
}

}  // namespace sim::cli
