#include "sim/cli/host_speaker.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace sim::cli {

std::unique_ptr<HostSpeaker> HostSpeaker::open(int rate) {
  if (access("/dev/snd", F_OK) != 0 || std::system("command -v aplay > /dev/null 2>&1") != 0) return nullptr;
  std::signal(SIGPIPE, SIG_IGN);  // a player that goes away must not end the run
  const std::string cmd = "aplay -q -t raw -f S16_LE -c 2 -r " + std::to_string(rate) + " - 2> /dev/null";
  std::FILE* pipe = popen(cmd.c_str(), "w");
  if (!pipe) return nullptr;
  return std::unique_ptr<HostSpeaker>(new HostSpeaker(pipe));
}

HostSpeaker::~HostSpeaker() { pclose(pipe_); }

void HostSpeaker::play(const StereoFrame& f) {
  const std::int16_t frame[2] = {f.left, f.right};
  std::fwrite(frame, sizeof frame, 1, pipe_);
}

}  // namespace sim::cli
