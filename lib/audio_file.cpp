#include "lib/audio_file.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lib/input_file.h"

namespace audiofile {

std::vector<float> resample(const std::vector<float>& stereo, double from, double to) {
  const long frames = static_cast<long>(stereo.size() / 2);
  if (std::lround(from) == std::lround(to) || frames == 0) return stereo;
  const double ratio = to / from;
  // Room for the expected frames plus 16 spare, two floats each: 100 frames from 8000 to 16000
  // give 200 + 16 = 216 frames, 432 floats.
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
  // The converter reports how many frames it really made; the unused tail would otherwise be heard
  // as silence.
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
  // Compared without first adding base and offset, so a huge offset cannot overflow. In 100 bytes,
  // SEEK_END with -100 lands on 0, while -101 is refused and leaves the position alone.
  if (offset < -base || offset > length(m) - base) return -1;
  return f.at = base + offset;
}
sf_count_t read(void* out, sf_count_t count, void* m) {
  InMemory& f = *static_cast<InMemory*>(m);
  // A read past the end is cut to what remains, and gives 0 at the end.
  const sf_count_t n = std::clamp<sf_count_t>(length(m) - f.at, 0, count);
  if (n > 0) std::memcpy(out, f.bytes.data() + f.at, static_cast<std::size_t>(n));
  f.at += n;
  return n;
}
sf_count_t no_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t tell(void* m) { return static_cast<InMemory*>(m)->at; }

std::uint32_t le16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 |
         static_cast<std::uint32_t>(b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}
bool starts(const std::vector<unsigned char>& b, std::size_t at, const char* tag) {
  const std::size_t n = std::strlen(tag);
  return b.size() >= at && b.size() - at >= n && std::memcmp(b.data() + at, tag, n) == 0;
}

// What a file's own header says of its length, read before libsndfile reads it:
// libsndfile takes a WAV cut inside its data for a shorter sound, and an Ogg stream
// without its end for one of unknown length.
struct Claim {
  bool header_cut = false;             // the file ends before its sound begins
  bool cut = false;                    // it ends before its sound does
  long frames = -1;                    // the frames the header gives, where libsndfile does not say
  bool library_frames = true;          // the frame count libsndfile gives is the header's, not a guess
  std::vector<unsigned char> patched;  // the bytes libsndfile is to read instead, when not empty
};

Claim header_cut() {
  Claim c;
  c.header_cut = true;
  return c;
}
Claim cut_short() {
  Claim c;
  c.cut = true;
  return c;
}

// A RIFF WAVE file: a chunk that claims more bytes than follow, or no data chunk before
// the end. A data chunk of size 0 or 0xffffffff is a stream's, whose writer did not know
// its length: not cut.
Claim claim_wav(const std::vector<unsigned char>& b) {
  if (b.size() < 12) return header_cut();
  if (!starts(b, 8, "WAVE")) return {};
  std::uint32_t format = 0, block = 0;
  for (std::size_t at = 12; at < b.size();) {
    if (b.size() - at < 8) return header_cut();
    const std::uint32_t size = le32(b, at + 4);
    const std::size_t body = at + 8, left = b.size() - body;
    if (starts(b, at, "fmt ") && size >= 16 && left >= 16) {
      format = le16(b, body);
      block = le16(b, body + 12);
    }
    if (starts(b, at, "data")) {
      if (size == 0 || size == 0xffffffff || left >= size) return {};
      Claim c = cut_short();
      // PCM, IEEE float, A-law, mu-law, extensible: frames of one size.
      if (block > 0 && (format == 1 || format == 3 || format == 6 || format == 7 || format == 0xfffe))
        c.frames = static_cast<long>(size / block);
      return c;
    }
    if (left < size) return header_cut();
    at = body + std::size_t{size} + (size & 1);
  }
  return header_cut();
}

// An AIFF or AIFF-C file: the same for its sound data chunk (SSND), the frame count
// from its common chunk (COMM).
Claim claim_aiff(const std::vector<unsigned char>& b) {
  if (b.size() < 12) return header_cut();
  if (!starts(b, 8, "AIFF") && !starts(b, 8, "AIFC")) return {};
  long frames = -1;
  for (std::size_t at = 12; at < b.size();) {
    if (b.size() - at < 8) return header_cut();
    const std::uint32_t size = be32(b, at + 4);
    const std::size_t body = at + 8, left = b.size() - body;
    if (starts(b, at, "COMM") && size >= 6 && left >= 6) frames = static_cast<long>(be32(b, body + 2));
    if (starts(b, at, "SSND")) {
      if (left >= size) return {};
      Claim c = cut_short();
      c.frames = frames;
      return c;
    }
    if (left < size) return header_cut();
    at = body + std::size_t{size} + (size & 1);
  }
  return header_cut();
}

// A FLAC file: its metadata blocks, up to the last, lie in the file. The frame count of
// its stream information is the length.
Claim claim_flac(const std::vector<unsigned char>& b) {
  for (std::size_t at = 4;;) {
    if (b.size() - at < 4) return header_cut();
    const bool last = b[at] & 0x80;
    const std::size_t length = static_cast<std::size_t>(b[at + 1]) << 16 | b[at + 2] << 8 | b[at + 3];
    if (b.size() - at - 4 < length) return header_cut();
    at += 4 + length;
    if (last) return {};
  }
}

// An Ogg stream: pages up to the end of the file, the last one marked as the end of the
// stream; for Vorbis and Opus, the packets of the codec's header (three and two) whole. A
// stream that is not pages all the way is left to libsndfile.
Claim claim_ogg(const std::vector<unsigned char>& b) {
  unsigned char flags = 0;
  int header_packets = 0, packets = 0;  // of the codec's header (-1: unknown); ended so far
  for (std::size_t at = 0; at < b.size();) {
    const std::size_t left = b.size() - at;
    const Claim cut = header_packets == 0 || packets < header_packets ? header_cut() : cut_short();
    if (left < 27) return cut;
    if (!starts(b, at, "OggS")) return {};
    const std::size_t segments = b[at + 26], lacing = at + 27;
    if (left - 27 < segments) return cut;
    std::size_t body = 0;
    int ended = 0;
    for (std::size_t i = 0; i < segments; ++i) {
      body += b[lacing + i];
      if (b[lacing + i] < 255) ++ended;  // a lacing value under 255 ends a packet
    }
    if (left - 27 - segments < body) return cut;
    if (header_packets == 0)
      header_packets = starts(b, lacing + segments, "\x01vorbis") ? 3
                       : starts(b, lacing + segments, "OpusHead") ? 2
                                                                  : -1;
    packets += ended;
    flags = b[at + 5];
    at += 27 + segments + body;
  }
  if (packets < header_packets) return header_cut();
  return flags & 0x04 ? Claim{} : cut_short();
}

// An MPEG layer III file (after its ID3v2 tag, if any): libsndfile's frame count is the
// one its Xing or Info tag gives, else a guess from the bit rate, so only the tag's is
// taken. When the tag's byte count is more than the file holds the file is cut; the count
// is put right in the bytes libsndfile reads, or libmpg123 prints its own warning.
Claim claim_mpeg(const std::vector<unsigned char>& b) {
  std::size_t at = 0;
  if (starts(b, 0, "ID3")) {
    if (b.size() < 10) return header_cut();
    at = 10 + (std::size_t{b[6]} << 21 | b[7] << 14 | b[8] << 7 | b[9]) + (b[5] & 0x10 ? 10 : 0);
    if (b.size() < at + 4) return header_cut();
  }
  Claim c;
  c.library_frames = false;
  if (b.size() < at + 4 || b[at] != 0xff || (b[at + 1] & 0xe0) != 0xe0 || ((b[at + 1] >> 1) & 3) != 1) return c;
  const int version = (b[at + 1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const int bitrate = b[at + 2] >> 4, rate_index = (b[at + 2] >> 2) & 3;
  if (version == 1 || bitrate == 0 || bitrate == 15 || rate_index == 3) return c;
  const bool mpeg1 = version == 3, mono = (b[at + 3] >> 6) == 3;
  static constexpr int kKbps[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
  static constexpr int kRates[3] = {44100, 48000, 32000};
  const int rate = kRates[rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  const std::size_t frame = (mpeg1 ? 144000u : 72000u) * kKbps[mpeg1][bitrate] / rate + ((b[at + 2] >> 1) & 1);
  if (b.size() - at < frame) return header_cut();
  const std::size_t tag = at + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
  if ((!starts(b, tag, "Xing") && !starts(b, tag, "Info")) || b.size() - tag < 8) return c;
  const std::uint32_t fields = be32(b, tag + 4);
  c.library_frames = fields & 1;
  const std::size_t bytes_field = tag + 8 + (fields & 1 ? 4 : 0);
  const std::size_t stream = b.size() - at;
  if (!(fields & 2) || b.size() < bytes_field + 4 || be32(b, bytes_field) <= stream) return c;
  c.cut = true;
  c.patched = b;
  for (int i = 0; i < 4; ++i) c.patched[bytes_field + i] = static_cast<unsigned char>(stream >> (24 - 8 * i));
  return c;
}

Claim claim(const std::vector<unsigned char>& b) {
  if (starts(b, 0, "RIFF")) return claim_wav(b);
  if (starts(b, 0, "FORM")) return claim_aiff(b);
  if (starts(b, 0, "fLaC")) return claim_flac(b);
  if (starts(b, 0, "OggS")) return claim_ogg(b);
  if (starts(b, 0, "ID3") || (b.size() >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0)) return claim_mpeg(b);
  return {};
}

// libsndfile's refusal to open a file as a sentence about it. Its complaints about a file
// it cannot find, open or read into (its own numbers 7, 8, 9, 25 and 39, and a system
// error) say here only that the bytes in memory ran out before it could read the header.
std::string refusal(int error) {
  if (error == SF_ERR_UNRECOGNISED_FORMAT) return "not a sound file libsndfile can read (WAV, FLAC, Ogg, ...)";
  for (int about_the_file : {int{SF_ERR_SYSTEM}, 7, 8, 9, 25, 39})
    if (error == about_the_file) return "a damaged or truncated sound file: libsndfile could not read its header";
  std::string detail = sf_error_number(error);
  while (!detail.empty() && (detail.back() == '.' || detail.back() == ' ')) detail.pop_back();
  return "a damaged sound file, or one of a kind libsndfile cannot read (libsndfile: " + detail + ")";
}

std::string seconds(long frames, int rate, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f s", decimals, static_cast<double>(frames) / rate);
  return text;
}

// The decimals that tell `a` frames from `b` and show some sound as more than none, up
// to three; one where none can (a few frames show as 0.0 s).
int decimals(long a, long b, int rate) {
  for (int d = 1; d <= 3; ++d)
    if (seconds(a, rate, d) != seconds(b, rate, d) && (a == 0 || seconds(a, rate, d) != seconds(0, rate, d))) return d;
  return 1;
}

}  // namespace

Sound read_sound(const std::string& path, Truncated truncated) {
  try {
    // At most kMaxFrames of 32-bit stereo, and room for a header.
    return decode_sound(inputfile::read(path, static_cast<std::size_t>(kMaxFrames) * 8 + (1u << 20)), path, truncated);
  } catch (const inputfile::Error& e) {
    throw Error(e.what());
  }
}

Sound decode_sound(const std::vector<unsigned char>& bytes, const std::string& source, Truncated truncated) {
  if (bytes.empty()) throw Error(source + ": an empty file, no sound in it");
  const Claim claimed = claim(bytes);
  const std::string cut_in_header = source + ": the file ends inside its header (truncated?)";
  if (claimed.header_cut) throw Error(cut_in_header);
  SF_VIRTUAL_IO io{length, seek, read, no_write, tell};
  InMemory m{claimed.patched.empty() ? bytes : claimed.patched};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
  if (!f) throw Error(claimed.cut ? cut_in_header : source + ": " + refusal(sf_error(nullptr)));
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(f);
    throw Error(source + ": no sound in it");
  }
  // In pieces, as far as the sound really goes: the frame count a header claims is not
  // trusted for the allocation.
  const std::size_t channels = static_cast<std::size_t>(info.channels);
  constexpr sf_count_t kPiece = 4096;
  std::vector<float> piece(static_cast<std::size_t>(kPiece) * channels);
  Sound s{{}, info.samplerate, {}};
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

  const long frames = static_cast<long>(s.stereo.size() / 2);
  long expected = claimed.frames;
  if (expected < 0 && claimed.library_frames && info.frames > 0 && info.frames < SF_COUNT_MAX)
    expected = static_cast<long>(info.frames);
  if (expected > frames) {
    const int d = decimals(frames, expected, s.rate);
    s.truncated = "the sound ends after " + seconds(frames, s.rate, d) + " of the " + seconds(expected, s.rate, d) +
                  " its header gives (truncated?)";
  } else if (claimed.cut) {
    s.truncated = frames ? "the file ends inside its sound, after the " +
                               seconds(frames, s.rate, decimals(frames, 0, s.rate)) + " libsndfile read (truncated?)"
                         : "the file ends inside its sound, and libsndfile read none of it (truncated?)";
  }
  if (!s.truncated.empty() && (truncated == Truncated::Refuse || frames == 0)) throw Error(source + ": " + s.truncated);
  return s;
}

}  // namespace audiofile
