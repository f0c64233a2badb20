// The host's own sound output for an interactive run: what the loudspeaker plays,
// streamed to ALSA's aplay as it is played. There is one only where the host has a
// sound device (/dev/snd) and aplay on its PATH; otherwise, or when aplay does not
// start, the run goes on silent, and sound_line() says why.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

#include "sim/core/audio.h"

namespace sim::cli {

// What the host has to play sound with.
struct HostPlayer {
  std::string path;    // aplay's, on PATH; empty: none
  std::string device;  // what it plays on; empty: the host has no sound device
};
// The host's: aplay from PATH, /dev/snd and the first card /proc/asound/cards lists.
HostPlayer find_host_player();

class HostSpeaker {
 public:
  // `player` playing 16-bit stereo at `rate`; nullptr, with the reason in `why_not`,
  // when the host has no player or device, or when the player does not start.
  static std::unique_ptr<HostSpeaker> open(int rate, const HostPlayer& player, std::string& why_not);
  ~HostSpeaker();
  HostSpeaker(const HostSpeaker&) = delete;
  HostSpeaker& operator=(const HostSpeaker&) = delete;

  void play(const StereoFrame& f);
  // Why the player no longer takes the sound (with what it said about it); empty while it does.
  const std::string& stopped() const { return stopped_; }

 private:
  HostSpeaker(pid_t pid, std::FILE* in, int err) : pid_(pid), in_(in), err_(err) {}
  void note_stop();

  pid_t pid_;
  std::FILE* in_;  // the player's standard input
  int err_;        // its standard error, read when it stops
  std::string stopped_;
};

// The line that tells a user of an interactive run where the sound goes: through the
// player on its device, or why not and where to get a player (`why_not` as open() or
// stopped() gave it), and the file it is written to (`audio_out`, empty: none) or how
// to have one.
std::string sound_line(const HostPlayer& player, const std::string& why_not, const std::string& audio_out);

}  // namespace sim::cli
