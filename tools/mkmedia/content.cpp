/*
 * Builds the media files in memory and writes each through one local helper. The default set walks
 * the catalogue, drawing pictures and synthesizing tunes to the size each item declares, then adds
 * the manifest and the GDB script. A person's sound instead goes through reading, resampling,
 * cutting and conversion to 16-bit values before it takes the same track format. Failures leave as
 * exceptions, while a cut or a truncated input comes back as a warning.
 */
#include "tools/mkmedia/content.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "lib/audio_file.h"
#include "lib/device_font.h"
#include "lib/whole_file.h"
#include "tools/mkmedia/catalogue.h"
#include "tools/mkmedia/covers.h"
#include "tools/mkmedia/track_file.h"
#include "tools/mkmedia/tunes.h"

namespace mkmedia {

namespace {

// Whole or not at all (lib/whole_file.h): a failure leaves no half-written output.
void write(const std::filesystem::path& path, const void* data, std::size_t size) {
  // The explicit size carries zero bytes through, which binary files contain.
  wholefile::write(path.string(), std::string_view(static_cast<const char*>(data), size));
}
void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  write(path, bytes.data(), bytes.size());
}
void write(const std::filesystem::path& path, const std::string& text) { write(path, text.data(), text.size()); }

const Item& track_item(int track) {
  for (const Item& it : catalogue())
    if (it.kind == Kind::Track && it.index == track) return it;
  throw std::invalid_argument("no track " + std::to_string(track) + ": the tracks are 0 to 9");
}

}  // namespace

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) { write(path, bytes); }

void write_default_content(const std::string& dir) {
  const std::filesystem::path d(dir);
  // With an error code the call does not throw, so the message below can lead with the directory.
  // One that already exists is no error.
  std::error_code ec;
  std::filesystem::create_directories(d, ec);
  if (ec) throw std::runtime_error(dir + ": " + ec.message());
  for (const Item& it : catalogue()) {
    if (it.kind == Kind::Picture) {
      write(d / it.file, encode_bmp(it.index < 0 ? draw_logo(font) : draw_cover(it.index, font)));
    } else {
      // A frame is four bytes, a 16-bit value for each of two channels; the header's length
      // depends on the item's size, so it comes off first.
      const std::size_t frames = (it.size - track_header_size(it.size)) / 4;
      write(d / it.file, track_file(synthesize_tune(it.index, frames), it.size, item_title(it.index)));
    }
  }
  write(d / "manifest.txt", manifest_text());
  write(d / "load-media.gdb", gdb_script());
}

std::vector<std::string> convert_track(const std::string& in, int track, const std::string& out, bool pad) {
  // Looked up first, so a bad track number fails before the input is read.
  const Item& item = track_item(track);
  std::vector<float> stereo;
  std::vector<std::string> warnings;
  try {
    const audiofile::Sound sound =
        audiofile::read_sound(in, pad ? audiofile::Truncated::Take : audiofile::Truncated::Refuse);
    if (!sound.truncated.empty())
      warnings.push_back(in + ": " + sound.truncated + "; converted as far as it goes (--pad)");
    stereo = audiofile::resample(sound.stereo, sound.rate, kTrackRate);
  } catch (const audiofile::Error& e) {
    throw std::runtime_error(e.what());
  }
  // Counts single values, not frames: at 15625 frames a second, 312500 values are 10 s.
  const std::size_t room = (item.size - track_header_size(item.size)) / 2;  // values
  if (stereo.size() > room) {
    char msg[160];
    // A very long path shortens the warning rather than overrunning the buffer.
    std::snprintf(msg, sizeof msg, "%s: %.2f s of sound cut to the %.2f s of %s", in.c_str(),
                  static_cast<double>(stereo.size()) / 2 / kTrackRate, static_cast<double>(room) / 2 / kTrackRate,
                  item.file.c_str());
    warnings.push_back(msg);
  }
  std::vector<std::int16_t> samples(std::min(stereo.size(), room));
  // Clamping first keeps loud input from wrapping; 0.5 becomes 16384 and -1 becomes -32767.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(stereo[i], -1.0f, 1.0f) * 32767));
  write(out, track_file(samples, item.size, std::filesystem::path(in).stem().string()));
  return warnings;
}

int track_to_make(std::optional<int> given, const std::string& out) {
  const std::optional<int> named = track_named_by(out);
  // Track 2 with pista3.wav throws; with pista2.wav or song.wav it gives 2.
  if (given && named && *given != *named)
    throw std::invalid_argument("--track " + std::to_string(*given) + ": " + out + " is the file of track " +
                                std::to_string(*named) + ", pista" + std::to_string(*named) +
                                ".wav; give the track once, or another output name");
  if (given) return *given;
  if (named) return *named;
  throw std::invalid_argument(out +
                              ": not a track's file name (pista0.wav ... pista9.wav): say which track it is "
                              "with --track N");
}

}  // namespace mkmedia
