// --media DIR: the media content of the device placed in SDRAM before the image
// starts, as a debugger would load it onto the board: the files DIR/manifest.txt lists,
// each at its address. The manifest has one item a line, "file address size" (the
// size in bytes the device expects of it); blank lines and # comments are skipped.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {
class Board;
}

namespace sim::frontend {

class Placed;

struct MediaItem {
  std::string file;
  std::uint32_t address;
  std::uint32_t size;
  int line = 0;  // in the manifest
};

struct MediaError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a manifest; `source` names it in errors ("DIR/manifest.txt:LINE: ..."). Two
// items whose bytes would overlap in SDRAM are refused, naming both.
std::vector<MediaItem> parse_manifest(const std::string& text, const std::string& source);

// DIR/manifest.txt
std::string manifest_path(const std::string& dir);
// Its text; throws MediaError naming it when it is missing, unreadable or too large.
std::string read_manifest(const std::string& dir);

// Places every item of DIR/manifest.txt among what `placed` holds; throws MediaError
// naming the item when a file is missing, unreadable, of another size than the manifest
// says, or does not fit in SDRAM where it may go (see Placed::place). Returns the items
// placed, each protected for the store check (the device only reads its media).
std::vector<MediaItem> place_media(Board& board, const std::string& dir, Placed& placed);
// The same on a board that holds only its image.
std::vector<MediaItem> place_media(Board& board, const std::string& dir);

}  // namespace sim::frontend
