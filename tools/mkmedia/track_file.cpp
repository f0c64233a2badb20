/*
 * Builds a WAV file of exactly the requested size by working backwards from it. track_header_size
 * derives the header length from the total, and track_file stretches the title chunk to reach that
 * length, then gives the rest to samples.
 */
#include "tools/mkmedia/track_file.h"

#include <cstring>
#include <stdexcept>

#include "tools/mkmedia/little_endian.h"

namespace mkmedia {

namespace {
void tag(std::vector<std::uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
}
}  // namespace

std::uint32_t track_header_size(std::uint32_t total) {
  // The total > h test rules out a file without samples and stops the unsigned subtraction from
  // wrapping. A total of 64098 fails for 78, which leaves 64020, and matches 98.
  for (std::uint32_t h : {78u, 98u})
    if (total > h && (total - h) % 64000 == 0) return h;
  throw std::invalid_argument("a track of " + std::to_string(total) +
                              " bytes is not a whole number of 64000-byte blocks plus a 78- or 98-byte header");
}

std::vector<std::uint8_t> track_file(const std::vector<std::int16_t>& samples, std::uint32_t total,
                                     const std::string& title) {
  const std::uint32_t header = track_header_size(total);
  const std::uint32_t data = total - header;
  const std::uint32_t list = header - 52;  // 12 RIFF + 24 fmt + 8 LIST + 8 data = 52
  std::vector<std::uint8_t> b;
  b.reserve(total);
  tag(b, "RIFF");
  put32(b, total - 8);
  tag(b, "WAVE");
  tag(b, "fmt ");
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, 2);
  put32(b, kTrackRate);
  put32(b, kTrackRate * 4);
  put16(b, 4);
  put16(b, 16);
  tag(b, "LIST");
  put32(b, list);
  tag(b, "INFO");
  tag(b, "INAM");
  const std::uint32_t name = list - 12;
  put32(b, name);
  // name is 14 or 34, so the title keeps at most 13 or 33 bytes and at least one zero ends it.
  std::string padded = title.substr(0, name - 1);
  padded.resize(name, '\0');
  for (char c : padded) b.push_back(static_cast<std::uint8_t>(c));
  tag(b, "data");
  put32(b, data);
  const std::size_t values = data / 2;
  for (std::size_t i = 0; i < values; ++i) put16(b, static_cast<std::uint16_t>(i < samples.size() ? samples[i] : 0));
  return b;
}

}  // namespace mkmedia
