// A track as the device stores it: a WAV file of 16-bit stereo at the device's
// frame rate whose total size, header included, is the size of its catalogue item;
// the header is 78 or 98 bytes (a RIFF header, the format, a LIST chunk naming the
// tune that pads it to length, the data chunk's header). The firmware plays the
// file whole, header included.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkmedia {

// The frames a second the device plays: the IIS interface's frame clock, MCLK's 64 MHz
// divided by 16 (IISPSR 0x77) and by 256 (256 fs). A track made at another rate plays
// at this one, off pitch.
inline constexpr int kTrackRate = 15625;

// The header size a track of `total` bytes has: 78 or 98, so that the samples are
// a whole number of the catalogue's 64000-byte blocks; throws std::invalid_argument
// otherwise.
std::uint32_t track_header_size(std::uint32_t total);

// The bytes of a track file of exactly `total` bytes holding `samples` (interleaved
// stereo at kTrackRate), cut or padded with silence to fit.
std::vector<std::uint8_t> track_file(const std::vector<std::int16_t>& samples, std::uint32_t total,
                                     const std::string& title);

}  // namespace mkmedia
