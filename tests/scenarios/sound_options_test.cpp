// The simulator's sound options from the command line: the files they write, their
// place in the status, and what bad input gets.
#include <gtest/gtest.h>

#include "tests/scenarios/run_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using test::slurp;

class SoundOptions : public test::CommandTest {
 protected:
  // Hides the base class's run, so the tests here pass only arguments and get back the exit
  // status. Standard error is copied out only when the caller gives a place for it.
  int run(const std::string& args, std::string* err = nullptr) {
    // The qualified name is needed: a plain run would find this class's own overload and not the
    // one that takes a program.
    const test::Result r = CommandTest::run(SIMULATOR, args);
    if (err) *err = r.err;
    return r.status;
  }
};

// The fields of a canonical 16-bit PCM WAV header.
struct WavHeader {
  // The widths match the bytes copied in header(): 2 for each of these, 4 for the rate and the
  // data size.
  std::uint16_t channels, bits;
  std::uint32_t rate, data_bytes;
};
WavHeader header(const std::string& wav) {
  WavHeader h{};
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  // A file too short for the 44-byte header returns all zeros, so the caller's checks on channels,
  // bits and rate fail and nothing is read past the end.
  if (wav.size() < 44) return h;
  // Fixed offsets hold only when the 16-byte fmt chunk comes first and data follows it directly.
  // The bytes are copied as they stand, so the host must be little-endian, as WAV is.
  std::memcpy(&h.channels, wav.data() + 22, 2);
  std::memcpy(&h.rate, wav.data() + 24, 4);
  std::memcpy(&h.bits, wav.data() + 34, 2);
  std::memcpy(&h.data_bytes, wav.data() + 40, 4);
  return h;
}

TEST_F(SoundOptions, WriteWavFilesAndTheAudioStatus) {
  // Fatal on failure, since everything below reads files this run writes.
  ASSERT_EQ(run("--for 0.2 --audio-out " + path("speaker.wav") + " --iis-out " + path("iis.wav") + " --status " +
                path("status.json") + " " FIRMWARE_ELF),
            0);
  for (const char* f : {"speaker.wav", "iis.wav"}) {
    const WavHeader h = header(slurp(dir / f));
    EXPECT_EQ(h.channels, 2) << f;
    EXPECT_EQ(h.bits, 16) << f;
    EXPECT_EQ(h.rate, 15625u) << f;
    // Zero data bytes still come with a complete header: a silent run leaves a valid, empty WAV.
    EXPECT_EQ(h.data_bytes, 0u) << f << ": the image plays nothing";
  }
  const std::string status = slurp(dir / "status.json");
  // These are matched as raw text, so spacing and key order count. The first fragment stops before
  // the frame rate's value, which is left unchecked.
  for (const char* key : {"\"iis\": {\"running\": false, \"frame_rate\": ", "\"underruns\": 0", "\"overruns\": 0",
                          "\"codec\": {\"reset\": false, \"system_clock_fs\": 512, \"format\": \"IIS\"",
                          "\"volume_db\": 0, \"mute\": false"})
    EXPECT_NE(status.find(key), std::string::npos) << key << " in " << status;
}

TEST_F(SoundOptions, BadFilesGetOneLineAndStatusTwo) {
  std::ofstream(path("text.wav")) << "not a sound";
  const std::string track = slurp(MEDIA_DIR "/pista0.wav");
  std::ofstream(path("cut-data.wav"), std::ios::binary) << track.substr(0, 1000);
  // 30 bytes end short of a canonical 44-byte header, while the 1000 above keep the header and a
  // little sound.
  std::ofstream(path("cut-header.wav"), std::ios::binary) << track.substr(0, 30);
  const std::pair<std::string, std::string> cases[] = {
      {"--mic " + path("missing.wav"), "s3cev40-sim: --mic " + path("missing.wav") + ": no such file"},
      {"--mic " + path("text.wav"),
       "s3cev40-sim: --mic " + path("text.wav") + ": not a sound file libsndfile can read (WAV, FLAC, Ogg, ...)"},
      {"--mic " + path("cut-data.wav"),
       "s3cev40-sim: --mic " + path("cut-data.wav") +
           ": the sound ends after 0.01 s of the 5.12 s its header gives (truncated?)"},
      {"--mic " + path("cut-header.wav"),
       "s3cev40-sim: --mic " + path("cut-header.wav") + ": the file ends inside its header (truncated?)"},
      {"--audio-out /nonexistent/dir/a.wav", "/nonexistent/dir/a.wav"},
      {"--iis-out /nonexistent/dir/i.wav", "/nonexistent/dir/i.wav"},
  };
  for (const auto& [args, says] : cases) {
    std::string err;
    EXPECT_EQ(run("--for 0.1 " + args + " " FIRMWARE_ELF, &err), 2) << args;
    EXPECT_NE(err.find(says), std::string::npos) << args << " said: " << err;
    // Exactly one newline means the message is a single, finished line with nothing printed around
    // it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << args << " said: " << err;
  }
}

}  // namespace
