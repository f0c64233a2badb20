// The media content as files: the default set made here, and a person's own sound
// made into a track of an item's size.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mkmedia {

// Writes the file whole; throws std::runtime_error naming it.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Writes the logo, the ten covers, the ten tracks, manifest.txt and load-media.gdb
// into `dir` (created if missing). Throws std::runtime_error naming the file.
void write_default_content(const std::string& dir);

// Makes track `track` (0..9) from any sound file: resampled to the device's rate in
// stereo, then cut or padded with silence to the item's size. A file whose sound ends
// before its header says is refused, or with `pad` taken as far as it goes. Returns
// warnings (a cut, a sound taken so).
std::vector<std::string> convert_track(const std::string& in, int track, const std::string& out, bool pad = false);

// The track `mkmedia track` makes: `given` (--track), else the one the output file is
// named for (pistaN.wav); throws std::invalid_argument when there is neither, or when
// the two name different tracks.
int track_to_make(std::optional<int> given, const std::string& out);

}  // namespace mkmedia
