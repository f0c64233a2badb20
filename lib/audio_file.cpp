#include "lib/audio_file.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lib/input_file.h"

namespace audiofile {

std::vector<float> resample(const std::vector<float>& stereo, double from, double to) {
  const long frames = static_cast<long>(stereo.size() / 2);
  if (std::lround(from) == std::lround(to) || frames == 0) return stereo;
  const double ratio = to / from;
  std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio) + 16) * 2);
  SRC_DATA d{};
  d.data_in = stereo.data();
  d.input_frames = frames;
  d.data_out = out.data();
  d.output_frames = static_cast<long>(out.size() / 2);
  d.src_ratio = ratio;
  d.end_of_input = 1;
  if (const int err = src_simple(&d, SRC_SINC_MEDIUM_QUALITY, 2))
    throw Error(std::string("resampling failed: ") + src_strerror(err));
  out.resize(static_cast<std::size_t>(d.output_frames_gen) * 2);
  return out;
}

namespace {

// libsndfile's reads from the bytes of a file already in memory.
struct InMemory {
  const std::vector<unsigned char>& bytes;
  sf_count_t at = 0;
};
sf_count_t length(void* m) { return static_cast<sf_count_t>(static_cast<InMemory*>(m)->bytes.size()); }
sf_count_t seek(sf_count_t offset, int whence, void* m) {
  InMemory& f = *static_cast<InMemory*>(m);
  const sf_count_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? length(m) : 0;
  if (offset < -base || offset > length(m) - base) return -1;
  return f.at = base + offset;
}
sf_count_t read(void* out, sf_count_t count, void* m) {
  InMemory& f = *static_cast<InMemory*>(m);
  const sf_count_t n = std::clamp<sf_count_t>(length(m) - f.at, 0, count);
  if (n > 0) std::memcpy(out, f.bytes.data() + f.at, static_cast<std::size_t>(n));
  f.at += n;
  return n;
}
sf_count_t no_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t tell(void* m) { return static_cast<InMemory*>(m)->at; }

std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                    static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Whether a RIFF WAVE file ends inside its header or its data: a chunk that claims more
// bytes than follow, or no data chunk before the end. libsndfile reads a file cut inside
// its data as a shorter sound, and one cut in its header as malformed. A data chunk of
// size 0 or 0xffffffff is a stream's, whose writer did not know its length: not cut.
bool truncated_wav(const std::vector<unsigned char>& b) {
  if (b.size() < 4 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
  if (b.size() < 12) return true;
  if (std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
  for (std::size_t at = 12; at < b.size();) {
    if (b.size() - at < 8) return true;
    const std::uint32_t size = le32(b, at + 4);
    if (std::memcmp(b.data() + at, "data", 4) == 0) return size != 0 && size != 0xffffffff && b.size() - at - 8 < size;
    if (b.size() - at - 8 < size) return true;
    at += 8 + std::size_t{size} + (size & 1);
  }
  return true;
}

// libsndfile's refusal of a file as a sentence about it.
std::string refusal(SNDFILE* f) {
  if (sf_error(f) == SF_ERR_UNRECOGNISED_FORMAT) return "not a sound file libsndfile can read (WAV, FLAC, Ogg, ...)";
  std::string detail = sf_strerror(f);
  while (!detail.empty() && (detail.back() == '.' || detail.back() == ' ')) detail.pop_back();
  return "a damaged sound file, or one of a kind libsndfile cannot read (libsndfile: " + detail + ")";
}

}  // namespace

Sound read_sound(const std::string& path) {
  try {
    // At most kMaxFrames of 32-bit stereo, and room for a header.
    return decode_sound(inputfile::read(path, static_cast<std::size_t>(kMaxFrames) * 8 + (1u << 20)), path);
  } catch (const inputfile::Error& e) {
    throw Error(e.what());
  }
}

Sound decode_sound(const std::vector<unsigned char>& bytes, const std::string& source) {
  if (bytes.empty()) throw Error(source + ": an empty file, no sound in it");
  if (truncated_wav(bytes)) throw Error(source + ": the file ends inside its header or data (truncated?)");
  SF_VIRTUAL_IO io{length, seek, read, no_write, tell};
  InMemory m{bytes};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
  if (!f) throw Error(source + ": " + refusal(nullptr));
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(f);
    throw Error(source + ": no sound in it");
  }
  // In pieces, as far as the sound really goes: the frame count a header claims is not
  // trusted for the allocation.
  const std::size_t channels = static_cast<std::size_t>(info.channels);
  constexpr sf_count_t kPiece = 4096;
  std::vector<float> piece(static_cast<std::size_t>(kPiece) * channels);
  Sound s{{}, info.samplerate};
  for (sf_count_t got; (got = sf_readf_float(f, piece.data(), kPiece)) > 0;) {
    if (static_cast<long>(s.stereo.size() / 2) + got > kMaxFrames) {
      sf_close(f);
      throw Error(source + ": more than " + std::to_string(kMaxFrames) + " frames of sound, too long for the device");
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
      s.stereo.push_back(piece[i * channels]);
      s.stereo.push_back(piece[i * channels + (channels > 1 ? 1 : 0)]);
    }
  }
  sf_close(f);
  return s;
}

}  // namespace audiofile
