#include "sim/cli/media_option.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "sim/cli/load_option.h"
#include "sim/board/s3cev40.h"

namespace sim::cli {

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
    MediaItem item{file, 0, 0};
    try {
      std::size_t used = 0;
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
  return items;
}

std::vector<MediaItem> place_media(Board& board, const std::string& dir) {
  const std::string manifest = dir + "/manifest.txt";
  std::ifstream m(manifest);
  if (!m) throw MediaError(manifest + ": " + std::strerror(errno));
  const std::string text((std::istreambuf_iterator<char>(m)), std::istreambuf_iterator<char>());
  const std::vector<MediaItem> items = parse_manifest(text, manifest);
  if (items.empty()) throw MediaError(manifest + ": lists no media item");
  for (const MediaItem& it : items) {
    const std::string path = dir + "/" + it.file;
    std::ifstream f(path, std::ios::binary);
    if (!f) throw MediaError(path + ": " + std::strerror(errno) + " (a media item of the manifest)");
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() != it.size)
      throw MediaError(path + ": " + std::to_string(bytes.size()) + " bytes, but the device expects " +
                       std::to_string(it.size) + " bytes of this item");
    try {
      place(board, LoadItem{path, path, it.address, bytes});
    } catch (const LoadError& e) {
      throw MediaError(e.what());
    }
  }
  return items;
}

}  // namespace sim::cli
