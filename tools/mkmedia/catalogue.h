// The media items of the device, from the firmware's one table of addresses:
// the file each is kept in, where it goes in SDRAM and how large it must be.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mkmedia {

enum class Kind { Picture, Track };

struct Item {
  std::string file;  // "caratula0.bmp", "logo.bmp", "pista0.wav", ...
  std::uint32_t address;
  std::uint32_t size;  // bytes, header included
  Kind kind;
  int index;  // cover or track number 0..9; -1 for the logo
};

const std::vector<Item>& catalogue();

// The track (0..9) whose file the last part of `path` names ("pista3.wav": 3), if any.
std::optional<int> track_named_by(const std::string& path);

// The title of item `index` (0..9), on its cover and in its track's header.
const char* item_title(int index);

// The manifest the simulator reads: one line per item, "file address size".
std::string manifest_text();
// A GDB script that loads every item onto a real board at its address.
std::string gdb_script();

}  // namespace mkmedia
