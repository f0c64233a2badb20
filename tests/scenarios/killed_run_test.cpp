// A run killed with SIGKILL, which no program can catch, leaves its outputs whole up to
// where it got: WAV files whose headers count only what is in them, UART0's text line
// by line, the exception trace, and a status file that is whole JSON saying the run
// had not ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/inotify.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "tests/scenarios/run_command.h"

namespace {

namespace fs = std::filesystem;
using test::slurp;

// Power-on, the track list, track 0 played to its end (by 12 s), then the list for an hour.
constexpr const char* kScript =
    "wait for \"*******************************************\\r\\n\" within 1s\n"
    "after 5s press key 0 for 150ms\n"
    "after 1s press key 0 for 150ms\n"
    "after 3600s expect screen-text \"Lista de canciones\"\n";
constexpr double kStatusSeconds = 20;  // the run is killed once its status has got this far
constexpr int kRate = 15625, kFrameBytes = 4;

// A WAV file as a player finds it: the sound its header counts, after checking that the
// header claims no more than the file holds.
std::string counted_sound(const fs::path& p) {
  const std::string wav = slurp(p);
  std::uint32_t riff = 0, data = 0;
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") || wav.compare(8, 4, "WAVE") || wav.compare(36, 4, "data")) {
    ADD_FAILURE() << p << ": not a canonical WAV header (" << wav.size() << " bytes)";
    return "";
  }
  std::memcpy(&riff, wav.data() + 4, 4);
  std::memcpy(&data, wav.data() + 40, 4);
  EXPECT_LE(riff, wav.size() - 8) << p << ": the RIFF size claims more than the file holds";
  EXPECT_LE(data, wav.size() - 44) << p << ": the data size claims more than the file holds";
  EXPECT_EQ(data % kFrameBytes, 0u) << p << ": the data size is no whole number of frames";
  EXPECT_GE(riff, data + 36) << p;
  SF_INFO info{};
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << p << ": " << sf_strerror(nullptr);
  if (f) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_short(f, samples.data(), info.frames), data / kFrameBytes) << p << ": libsndfile reads less";
    sf_close(f);
  }
  return wav.substr(44, std::min<std::size_t>(data, wav.size() - 44));
}

class KilledRun : public test::CommandTest {
 protected:
  std::string outputs(const fs::path& in) const {
    return "--media " MEDIA_DIR " --script " + path("play.script") + " --uart " + (in / "uart.txt").string() +
           " --status " + (in / "status.json").string() + " --audio-out " + (in / "audio.wav").string() +
           " --iis-out " + (in / "iis.wav").string() + " --trace-exceptions " + (in / "exceptions.txt").string();
  }

  // Starts the simulator on its own, as fast as it runs without a terminal.
  pid_t start(const std::string& args) {
    std::vector<std::string> words{SIMULATOR};
    std::istringstream split(args + " " FIRMWARE_ELF);
    for (std::string w; split >> w;) words.push_back(w);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string err = path("err");
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int in = ::open("/dev/null", O_RDONLY), out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  }

  // The status file once a version of it shows the board at `seconds` or later (nullopt
  // after a minute without one). Each version is whole JSON saying the run goes on.
  std::optional<nlohmann::json> status_at(int watch, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{watch, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      alignas(inotify_event) char events[4096];
      if (::read(watch, events, sizeof events) <= 0) continue;
      if (!fs::exists(dir / "run" / "status.json")) continue;
      const auto status = nlohmann::json::parse(slurp(dir / "run" / "status.json"));
      EXPECT_EQ(status.at("final"), false);
      if (status.at("seconds").get<double>() >= seconds) return status;
    }
  }
};

TEST_F(KilledRun, LeavesEveryOutputWholeUpToWhereItGot) {
  std::ofstream(path("play.script")) << kScript;
  fs::create_directories(dir / "run");
  fs::create_directories(dir / "reference");
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (dir / "run").c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  const pid_t pid = start(outputs(dir / "run"));
  ASSERT_GT(pid, 0);
  const auto seen = status_at(watch, kStatusSeconds);
  ::kill(pid, SIGKILL);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ::close(watch);
  ASSERT_TRUE(seen) << "no status at " << kStatusSeconds << " s within a minute: " << slurp(dir / "err");
  ASSERT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) << slurp(dir / "err");

  const auto status = nlohmann::json::parse(slurp(dir / "run" / "status.json"));  // whole, and of the run going on
  EXPECT_EQ(status.at("final"), false);
  const double reached = status.at("seconds").get<double>();
  EXPECT_GE(reached, kStatusSeconds);
  const std::string audio = counted_sound(dir / "run" / "audio.wav"), iis = counted_sound(dir / "run" / "iis.wav");

  // The same run to a little past what the killed one's loudspeaker file counts.
  const int length = static_cast<int>(audio.size() / kFrameBytes / kRate) + 3;
  const test::Result full =
      run(SIMULATOR, "--for " + std::to_string(length) + " " + outputs(dir / "reference") + " " FIRMWARE_ELF);
  ASSERT_EQ(full.status, 1) << "the script's last step is an hour on: " << full.err;
  EXPECT_EQ(nlohmann::json::parse(slurp(dir / "reference" / "status.json")).at("final"), true);
  const std::string full_audio = counted_sound(dir / "reference" / "audio.wav");
  const std::string full_iis = counted_sound(dir / "reference" / "iis.wav");

  // The loudspeaker's file holds what it played up to a second before the status's time;
  // the IIS file the whole track, which ended before that.
  EXPECT_EQ(audio, full_audio.substr(0, audio.size()));
  EXPECT_GE(static_cast<double>(audio.size()),
            static_cast<double>(full_audio.size()) - (length - (reached - 1)) * kRate * kFrameBytes);
  EXPECT_GT(full_iis.size(), 4u * kRate * kFrameBytes) << "track 0 lasts seconds";
  EXPECT_TRUE(iis == full_iis) << iis.size() << " bytes of the IIS stream, of " << full_iis.size();
  // UART0's text (the banner) and the exceptions (the two presses' interrupts) all came
  // before the status's time.
  const std::string uart = slurp(dir / "run" / "uart.txt");
  EXPECT_EQ(uart, slurp(dir / "reference" / "uart.txt"));
  EXPECT_TRUE(uart.ends_with("*******************************************\r\n")) << uart;
  const std::string exceptions = slurp(dir / "reference" / "exceptions.txt");
  EXPECT_FALSE(exceptions.empty());
  EXPECT_EQ(slurp(dir / "run" / "exceptions.txt"), exceptions);
}

}  // namespace
