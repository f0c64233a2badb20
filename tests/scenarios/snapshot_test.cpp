// Snapshots from the command line: a run to T that saves the board at T/2, the run to
// T/2 alone, and a run restored from the snapshot for the other half. What the restored
// run writes is what the whole run wrote after T/2, byte for byte: UART0's text, the
// loudspeaker's and the IIS interface's sound, the last screen, the status with its
// instruction count. Then the snapshot files a restore refuses, each with one line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "lib/build_info.h"
#include "sim/frontend/content_hash.h"
#include "sim/frontend/snapshot_file.h"
#include "sim/frontend/wav_writer.h"
#include "tests/scenarios/run_command.h"

namespace {

using test::slurp;

struct HalvesCase {
  const char* name;
  const char* script;  // every step before the half
  double half, end;
  const char* flags;
};

// At the menu the firmware waits for a key in a loop the board skips; 6.1 s is inside
// a key's press (its release still to come); a track plays, the recorder records the
// microphone (the device feeds and drains the IIS FIFOs itself: BDMA0 moving a buffer
// is tests/firmware/board_snapshot_test.cpp's).
const HalvesCase kHalves[] = {
    {"AtTheMenu", "", 5.5, 7, ""},
    {"AtAnInstantInsideTheMenusWaitingLoop", "", 5.000123457, 6, ""},
    {"AtTheMenuRunningEveryPassOfItsLoops", "", 5.5, 6.5, "--no-skip"},
    {"WhileAKeyIsDown", "at 6s press key 0 for 300ms\n", 6.1, 7.5, ""},
    {"MidTrack", "at 6s press key 0 for 150ms\nat 7s press key 1 for 150ms\n", 8.3, 9.5, ""},
    {"MidRecording", "at 6s press key 4 for 150ms\nat 7s press button right for 150ms\n", 8.5, 9.5, ""},
};

void PrintTo(const HalvesCase& c, std::ostream* os) { *os << c.name; }

class SnapshotHalves : public test::CommandTest, public ::testing::WithParamInterface<HalvesCase> {
 protected:
  // A run writing every output into files named after `name`.
  test::Result run_writing(const std::string& name, const std::string& args) {
    return run(SIMULATOR, std::string(FIRMWARE_ELF) + " --media " MEDIA_DIR " --mic " + path("mic.wav") + " --uart " +
                              path(name + ".txt") + " --status " + path(name + ".json") + " --screenshot " +
                              path(name + ".png") + " --audio-out " + path(name + ".wav") + " --iis-out " +
                              path(name + "-iis.wav") + " " + GetParam().flags + " " + args);
  }
  // The part of `whole` after `first`, which it must begin with.
  static std::string after(const std::string& whole, const std::string& first, std::size_t header = 0) {
    EXPECT_GE(whole.size(), first.size());
    EXPECT_EQ(whole.substr(header, first.size() - header), first.substr(header));
    return whole.substr(std::min(whole.size(), std::max(first.size(), header)));
  }
};

TEST_P(SnapshotHalves, TheRestoredHalfWritesWhatTheWholeRunWroteAfterTheSnapshot) {
  const HalvesCase& c = GetParam();
  {
    sim::frontend::WavWriter mic(path("mic.wav"));
    for (int n = 0; n < 8000 * 20; ++n)
      mic.write({static_cast<std::int16_t>((n * 37) % 20000 - 10000), static_cast<std::int16_t>(n % 3000)}, 8000);
  }
  const auto seconds = [](double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9f", s);
    return std::string(text);
  };
  // The run ends where its script ends, at the instant given.
  const auto script_to = [&](const std::string& name, double end) {
    std::ofstream(path(name)) << c.script << "at " << seconds(end) << "s end\n";
    return " --for " + seconds(end + 1) + " --script " + path(name);
  };
  const test::Result whole = run_writing(
      "whole", script_to("whole.script", c.end) + " --snapshot " + seconds(c.half) + ":" + path("half.snap"));
  ASSERT_EQ(whole.status, 0) << whole.err;
  const test::Result first = run_writing("first", script_to("first.script", c.half));
  ASSERT_EQ(first.status, 0) << first.err;
  const test::Result second =
      run_writing("second", "--restore " + path("half.snap") + " --for " + seconds(c.end - c.half));
  ASSERT_EQ(second.status, 0) << second.err;

  const auto file = [&](const std::string& name) { return slurp(dir / name); };
  EXPECT_EQ(file("second.txt"), after(file("whole.txt"), file("first.txt")));
  constexpr std::size_t kWavHeader = 44;
  for (const char* sound : {"", "-iis"}) {
    const std::string half =
        after(file(std::string("whole") + sound + ".wav"), file(std::string("first") + sound + ".wav"), kWavHeader);
    const std::string restored = file(std::string("second") + sound + ".wav");
    EXPECT_EQ(restored.substr(std::min(restored.size(), kWavHeader)), half) << sound;
  }
  EXPECT_EQ(file("second.png"), file("whole.png"));
  EXPECT_EQ(file("second.json"), file("whole.json"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapshotHalves, ::testing::ValuesIn(kHalves),
                         [](const auto& info) { return std::string(info.param.name); });

using SnapshotStep = test::CommandTest;

TEST_F(SnapshotStep, SavesTheBoardAsTheOptionDoes) {
  std::ofstream(path("s.script")) << "at 1s snapshot step.snap\nat 1.5s end\n";
  const test::Result r = run(SIMULATOR, std::string(FIRMWARE_ELF) + " --uart /dev/null --for 2 --script " +
                                            path("s.script") + " --snapshot 1:" + path("option.snap"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sim::frontend::read_snapshot_file(path("step.snap")).sections,
            sim::frontend::read_snapshot_file(path("option.snap")).sections);
}

// A script's `after` and next steps count from the instant the board starts at, and an
// input log recorded from a snapshot replays from it to the same board.
TEST_F(SnapshotStep, AScriptAndAnInputLogStartAtTheRestoredInstant) {
  const std::string image = std::string(FIRMWARE_ELF) + " --uart /dev/null ";
  ASSERT_EQ(run(SIMULATOR, image + "--media " MEDIA_DIR " --for 6 --snapshot 6:" + path("menu.snap")).status, 0);
  std::ofstream(path("s.script")) << "press key 0 for 150ms\nafter 1s expect screen-text \"Lista de canciones\"\n";
  const std::string restored = image + "--restore " + path("menu.snap") + " --script " + path("s.script") + " ";
  const test::Result recorded = run(SIMULATOR, restored + "--record " + path("r.log") + " --status " + path("a.json"));
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_EQ(recorded.err.find("warning"), std::string::npos) << recorded.err;
  const std::string log = slurp(path("r.log"));
  EXPECT_NE(log.find("6000000000000 snapshot " + sim::frontend::file_hash(path("menu.snap"))), std::string::npos)
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("\\n6000\\d{9} key 0 down\\n6150\\d{9} key 0 up\\n"))) << log;

  const test::Result replayed = run(SIMULATOR, restored + "--replay " + path("r.log") + " --status " + path("b.json"));
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(slurp(path("b.json")), slurp(path("a.json")));
  const test::Result from_power_on = run(SIMULATOR, image + "--for 1 --replay " + path("r.log"));
  EXPECT_EQ(from_power_on.status, 1);
  EXPECT_NE(from_power_on.err.find("starts at the snapshot of sha256"), std::string::npos) << from_power_on.err;
}

// One snapshot of the board at the menu, saved once for every refusal.
class SnapshotRefusals : public test::CommandTest {
 protected:
  static void SetUpTestSuite() {
    saved_ = std::filesystem::temp_directory_path() / ("s3cev40-snapshot-" + std::to_string(::getpid()) + ".snap");
    const std::string cmd =
        std::string(SIMULATOR) +
        " " FIRMWARE_ELF " --media " MEDIA_DIR " --uart /dev/null --for 1 --snapshot 1:" + saved_.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void TearDownTestSuite() { std::filesystem::remove(saved_); }
  static std::filesystem::path saved_;
};
std::filesystem::path SnapshotRefusals::saved_;

struct Refusal {
  const char* name;
  const char* says;
};

TEST_F(SnapshotRefusals, ABadSnapshotFileGetsOneLineAndStatusTwo) {
  using namespace sim::frontend;
  const std::string bytes = slurp(saved_);
  const Snapshot good = read_snapshot_file(saved_.string());
  const auto edited = [&](auto&& edit) {
    Snapshot s = good;
    edit(s);
    return encode_snapshot(s, "x");
  };
  const auto flipped = [&](std::size_t at) {
    std::string b = bytes;
    b[at] = static_cast<char>(b[at] ^ 0x40);
    return b;
  };
  std::string other_image = slurp(FIRMWARE_ELF) + "x";
  std::ofstream(path("other.elf"), std::ios::binary) << other_image;
  const std::string other_image_hash = file_hash(path("other.elf"));
  const struct {
    const char* name;
    std::string file;
    const char* says;
  } cases[] = {
      {"corrupt", flipped(bytes.size() / 2), "corrupt"},
      {"truncated", bytes.substr(0, bytes.size() - 100), "truncated"},
      {"another format version", flipped(16), "format version"},
      {"not a snapshot", "hello, board\n", "not a snapshot"},
      {"another image", edited([&](Snapshot& s) { s.metadata.image_hash = other_image_hash; }), "another image"},
      {"other media", edited([](Snapshot& s) { s.metadata.media_hash = std::string(64, 'a'); }), "other media"},
      {"a part of another size", edited([](Snapshot& s) {
         for (SnapshotSection& sec : s.sections)
           if (sec.name == "part:uart0") sec.bytes.push_back(0);
         s.metadata.simulator_version = "v0-other";
       }),
       "section \"part:uart0\" holds [0-9]+ bytes, not the [0-9]+ of this build's state \\(it is from v0-other"},
      {"a section missing", edited([](Snapshot& s) {
         std::erase_if(s.sections, [](const SnapshotSection& sec) { return sec.name == "cpu"; });
       }),
       "no section \"cpu\""},
      {"a section unknown", edited([](Snapshot& s) {
         s.sections.push_back({"part:laser", {1, 2}});
       }),
       "section \"part:laser\" is no part of this build's board"},
      {"another number of events", edited([](Snapshot& s) {
         for (SnapshotSection& sec : s.sections)
           if (sec.name == "scheduler") sec.bytes[16] = static_cast<std::uint8_t>(sec.bytes[16] + 1);
       }),
       "section \"scheduler\" holds [0-9]+ events, not the [0-9]+ of this build's board"},
      {"records with bytes after their end", edited([](Snapshot& s) {
         for (SnapshotSection& sec : s.sections)
           if (sec.name == "records") sec.bytes.push_back(0);
       }),
       "corrupt: section \"records\": 1 byte after its end"},
      {"contact changes cut short", edited([](Snapshot& s) {
         for (SnapshotSection& sec : s.sections)
           if (sec.name == "contacts:keypad") sec.bytes.push_back(0);
       }),
       "not a whole number of this build's contact changes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path("bad.snap"), std::ios::binary) << c.file;
    const test::Result r =
        run(SIMULATOR, std::string(FIRMWARE_ELF) + " --media " MEDIA_DIR " --uart /dev/null --for 0.1 --restore " +
                           path("bad.snap"));
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex("^s3cev40-sim: --restore " + path("bad.snap") + ": .*" + c.says + ".*\n$")))
        << r.err;
  }
  // The image named must be the one saved: the same snapshot with another image.
  const test::Result r = run(SIMULATOR, path("other.elf") + " --uart /dev/null --for 0.1 --restore " + saved_.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(std::regex_search(r.err, std::regex("^s3cev40-sim: --restore .*: saved from another image .*\n$")))
      << r.err;
  // Without --media the media saved in SDRAM go on as they were.
  EXPECT_EQ(
      run(SIMULATOR, std::string(FIRMWARE_ELF) + " --uart /dev/null --for 0.1 --restore " + saved_.string()).status, 0);
  EXPECT_EQ(run(SIMULATOR, std::string(FIRMWARE_ELF) + " --for 1 --snapshot 1 --uart /dev/null").status, 2);
  const test::Result past = run(SIMULATOR, std::string(FIRMWARE_ELF) + " --uart /dev/null --for 1 --restore " +
                                               saved_.string() + " --snapshot 0.5:" + path("x.snap"));
  EXPECT_EQ(past.status, 2);
  EXPECT_TRUE(
      std::regex_search(past.err, std::regex("--snapshot .*x\\.snap: the restored board is past 500ms already")))
      << past.err;
  // Nor is a snapshot written over a file the run reads.
  const test::Result over =
      run(SIMULATOR, path("other.elf") + " --for 1 --uart /dev/null --snapshot 0.5:" + path("other.elf"));
  EXPECT_EQ(over.status, 2);
  EXPECT_TRUE(std::regex_search(over.err, std::regex("--snapshot .*other\\.elf: the same file as FIRMWARE\\.elf")))
      << over.err;
  EXPECT_EQ(slurp(path("other.elf")), other_image);
}

}  // namespace
