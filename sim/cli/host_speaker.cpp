/*
 * Plays sound by running aplay as a child process and writing raw samples into a pipe to its
 * standard input. find_host_player() looks for the program and the device, open() starts the
 * player or gives a reason, and play() feeds it frame by frame. The first failed write reads the
 * player's error pipe for an explanation, and from then on frames are dropped. sound_line() turns
 * either kind of reason into text for the user.
 */
#include "sim/cli/host_speaker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

extern char** environ;

namespace sim::cli {

namespace {
constexpr const char* kPackage = "Debian package alsa-utils";

// Returns the first executable match in PATH order, or an empty string.
std::string on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  // The `<=` lets an empty last entry count: "/usr/bin:" tries /usr/bin and then ".", as an empty
  // entry means the current directory.
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t colon = dirs.find(':', from);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string dir = colon == from ? "." : dirs.substr(from, colon - from);
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    from = colon + 1;
  }
  return "";
}

// " 0 [PCH            ]: HDA-Intel - HDA Intel PCH" gives "HDA Intel PCH".
std::string first_card() {
  std::ifstream cards("/proc/asound/cards");
  std::string line;
  if (!std::getline(cards, line)) return "";
  const std::size_t dash = line.find(" - ");
  return dash == std::string::npos ? "" : line.substr(dash + 3);
}
}  // namespace

HostPlayer find_host_player() {
  HostPlayer p{on_path("aplay"), ""};
  if (access("/dev/snd", F_OK) == 0) {
    const std::string card = first_card();
    p.device = "the default ALSA device" + (card.empty() ? "" : " (first card: " + card + ")");
  }
  return p;
}

std::unique_ptr<HostSpeaker> HostSpeaker::open(int rate, const HostPlayer& player, std::string& why_not) {
  if (player.device.empty() && player.path.empty()) {
    why_not = std::string("this host has no sound device (/dev/snd) and no aplay (") + kPackage + ")";
    return nullptr;
  }
  if (player.device.empty()) {
    why_not = "this host has no sound device (/dev/snd)";
    return nullptr;
  }
  if (player.path.empty()) {
    why_not = std::string("no aplay on PATH (") + kPackage + ")";
    return nullptr;
  }
  // -1 marks an end not yet opened, so the clean-up below closes only what exists if the second
  // pipe fails.
  int in[2] = {-1, -1}, err[2] = {-1, -1};
  // Close-on-exec keeps the pipes' original descriptors out of the player; the copies made by dup2
  // stay open in it. If the player inherited the write end of its own input, it would never see
  // that input end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    why_not = std::string("aplay did not start: ") + std::strerror(errno);
    for (int fd : {in[0], in[1], err[0], err[1]})
      if (fd >= 0) close(fd);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  const std::string rate_text = std::to_string(rate);
  // The format must match what play() writes: two 16-bit samples per frame, left first.
  std::vector<std::string> args = {player.path, "-q", "-t", "raw", "-f", "S16_LE", "-c", "2", "-r", rate_text, "-"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, player.path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The player has its own copies of these ends. With the read end closed here, a write fails once
  // the player is gone instead of filling a pipe nobody reads.
  close(in[0]);
  close(err[1]);
  std::FILE* to_player = spawned == 0 ? fdopen(in[1], "w") : nullptr;
  if (!to_player) {
    // posix_spawn returns its error number, while fdopen leaves its own in errno.
    why_not = "aplay (" + player.path + ") did not start: " + std::strerror(spawned ? spawned : errno);
    close(in[1]);
    close(err[0]);
    if (spawned == 0) waitpid(pid, nullptr, 0);  // it ends at the end of its input
    return nullptr;
  }
  // note_stop() can then take what has been said so far without blocking on a player that is still
  // running.
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  std::signal(SIGPIPE, SIG_IGN);  // a player that goes away must not end the run
  return std::unique_ptr<HostSpeaker>(new HostSpeaker(pid, to_player, err[0]));
}

HostSpeaker::~HostSpeaker() {
  // Closing comes before waiting: it flushes the buffered frames and ends the player's input. In
  // the other order both processes would wait for each other.
  std::fclose(in_);
  close(err_);
  waitpid(pid_, nullptr, 0);  // it plays what it was given, then ends
}

void HostSpeaker::play(const StereoFrame& f) {
  if (!stopped_.empty()) return;
  const std::int16_t frame[2] = {f.left, f.right};
  // Writes go through stdio's buffer, so a player's end may show only some frames later, when the
  // buffer is flushed.
  if (std::fwrite(frame, sizeof frame, 1, in_) != 1) note_stop();
}

void HostSpeaker::note_stop() {
  std::string said;
  char buf[512];
  // Stops at the end of the pipe or when it is empty for now, as both make read() return 0 or
  // less.
  for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (const std::size_t nl = said.find('\n'); nl != std::string::npos) said.resize(nl);
  // Never left empty, since play() takes an empty text to mean that the player still runs.
  stopped_ = said.empty() ? "aplay stopped taking the sound" : "aplay stopped: \"" + said + "\"";
}

std::string sound_line(const HostPlayer& player, const std::string& why_not, const std::string& audio_out) {
  std::string line = why_not.empty() ? "Sound: through aplay (" + player.path + ") on " + player.device
                                     : "Sound: not played here: " + why_not;
  if (!audio_out.empty()) return line + (why_not.empty() ? "; also written to " : "; written to ") + audio_out;
  return line + "; --audio-out FILE.wav writes it to a file";
}

}  // namespace sim::cli
