// The host's sound in an interactive run: the line that says where it goes, and what
// the speaker reports of a player that does not start or stops.
#include "sim/cli/host_speaker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

using sim::cli::HostPlayer;
using sim::cli::HostSpeaker;

// Every player but the found one is first given to open(), which must refuse it and leave its
// reason in why_not. The line is then built from the player, that reason and the file the sound is
// written to, if one is named.
TEST(HostSound, TheLineSaysWhereTheSoundGoesOrWhyItIsNotPlayedAndWhereItIsKept) {
  struct Case {
    HostPlayer player;  // found playing, or given to open(), which refuses it
    std::string audio_out, says;
  };
  const HostPlayer found{"/usr/bin/aplay", "the default ALSA device (first card: HDA Intel PCH)"};
  const Case cases[] = {
      {found, "build/run/audio.wav",
       "Sound: through aplay (/usr/bin/aplay) on the default ALSA device (first card: HDA Intel PCH); also written to "
       "build/run/audio.wav"},
      {found, "",
       "Sound: through aplay (/usr/bin/aplay) on the default ALSA device (first card: HDA Intel PCH); "
       "--audio-out FILE.wav writes it to a file"},
      {{"", "the default ALSA device"},
       "a.wav",
       "Sound: not played here: no aplay on PATH (Debian package alsa-utils); written to a.wav"},
      {{"/usr/bin/aplay", ""},
       "",
       "Sound: not played here: this host has no sound device (/dev/snd); --audio-out FILE.wav writes it to a file"},
      {{"", ""},
       "a.wav",
       "Sound: not played here: this host has no sound device (/dev/snd) and no aplay (Debian package alsa-utils); "
       "written to a.wav"},
      {{"/nowhere/aplay", "the default ALSA device"},
       "a.wav",
       "Sound: not played here: aplay (/nowhere/aplay) did not start: No such file or directory; written to a.wav"},
  };
  for (const Case& c : cases) {
    std::string why_not;
    // A case equal to the found player skips open(), so why_not stays empty and the test needs
    // neither aplay nor a sound card on the machine it runs on.
    const bool playing = c.player.path == found.path && c.player.device == found.device;
    if (!playing) {
      EXPECT_EQ(HostSpeaker::open(15625, c.player, why_not), nullptr) << c.says;
    }
    EXPECT_EQ(sim::cli::sound_line(c.player, why_not, c.audio_out), c.says);
  }
}

// A shell script takes aplay's place: it writes one line to standard error and exits with 1.
// open() must still succeed, since the script does start; its end is seen later, through
// stopped().
TEST(HostSound, APlayerThatStopsIsReportedWithWhatItSaid) {
  const auto dir = std::filesystem::temp_directory_path() / ("s3cev40-speaker-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string player = (dir / "aplay").string();
  // The temporary stream closes the file at the end of this statement. Linux refuses to execute a
  // file that is still open for writing, so the script must be closed before open() starts it.
  std::ofstream(player) << "#!/bin/sh\necho 'aplay: main:831: audio open error: Device or resource busy' >&2\nexit 1\n";
  chmod(player.c_str(), 0755);
  std::string why_not;
  auto speaker = HostSpeaker::open(15625, {player, "the default ALSA device"}, why_not);
  ASSERT_NE(speaker, nullptr) << why_not;
  // The player's end shows when what is played can no longer reach it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (speaker->stopped().empty() && std::chrono::steady_clock::now() < give_up) speaker->play({1, -1});
  // Should the player's end not be noticed within 30 seconds, stopped() is still empty here and
  // the test fails instead of hanging.
  EXPECT_EQ(speaker->stopped(), "aplay stopped: \"aplay: main:831: audio open error: Device or resource busy\"");
  speaker.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
