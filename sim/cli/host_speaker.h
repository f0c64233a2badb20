// The host's own sound output for an interactive run: what the loudspeaker plays,
// streamed to ALSA's aplay as it is played. Found only where the host has a sound
// device (/dev/snd) and aplay on its PATH; otherwise there is nothing to open and the
// run goes on silent.
#pragma once
#include <cstdio>
#include <memory>

#include "sim/core/audio.h"

namespace sim::cli {

class HostSpeaker {
 public:
  // A speaker if the host has one, else nullptr.
  static std::unique_ptr<HostSpeaker> open(int rate);
  ~HostSpeaker();
  HostSpeaker(const HostSpeaker&) = delete;
  HostSpeaker& operator=(const HostSpeaker&) = delete;

  void play(const StereoFrame& f);

 private:
  explicit HostSpeaker(std::FILE* pipe) : pipe_(pipe) {}
  std::FILE* pipe_;
};

}  // namespace sim::cli
