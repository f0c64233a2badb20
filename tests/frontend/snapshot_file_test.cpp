// The snapshot file and the hashes it carries: what is written is read back the same,
// and a file that is not whole, not of this format or not of this image is refused with
// one line naming it and why, never half-read; a failed save leaves what was there.
#include "sim/frontend/snapshot_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "lib/input_file.h"
#include "sim/frontend/content_hash.h"
#include "sim/frontend/media_option.h"

namespace {

namespace fs = std::filesystem;
using namespace sim::frontend;
using Bytes = std::vector<std::uint8_t>;

// Saves small snapshots in a directory made for the running test, reads them back, and damages
// them in chosen ways to see how they are refused. The helpers example, encoded, table_entries,
// set and reseal work in that order: build a snapshot, turn it into bytes, find the table's
// offsets, change a field and make length and checksum agree again. Damage without reseal is
// stopped by the outer checks; with it, the reader gets as far as the sections. The last test
// covers file_hash and media_hash.
class SnapshotFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("s3cev40-snapshot-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed skips TearDown, and process ids are reused, so leftovers under the
    // same name are cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting makes the list comparable with a literal
    // one.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

Bytes noise(std::size_t count, unsigned seed) {
  // The sequence of mt19937 is fixed by the C++ standard, so a given seed yields the same bytes on
  // each run.
  std::mt19937 random(seed);
  Bytes b(count);
  for (std::uint8_t& x : b) x = static_cast<std::uint8_t>(random());
  return b;
}

// A board's worth in small: SDRAM mostly zeros with some content, an empty part.
Snapshot example() {
  Snapshot s;
  s.metadata = {"v1.4-12-g0123abc", std::string(64, 'a'), std::string(64, 'b'), sim::Picos(2'512'345'678'901)};
  Bytes sdram(1u << 20);
  const Bytes content = noise(4096, 1);
  std::copy(content.begin(), content.end(), sdram.begin() + 0x1000);
  s.sections = {{"cpu", noise(80, 2)}, {"sdram", sdram}, {"part:uart0", {}}, {"clock", {1, 2, 3, 4}}};
  return s;
}

Bytes encoded(const Snapshot& s) {
  const std::string e = encode_snapshot(s, "x");
  return {e.begin(), e.end()};
}

std::uint64_t get(const Bytes& b, std::size_t at, int count) {
  std::uint64_t v = 0;
  // Numbers are stored lowest byte first. The byte is widened to 64 bits before the shift, since
  // shifting an int by 32 or more is undefined.
  for (int i = 0; i < count; ++i) v |= std::uint64_t{b[at + static_cast<std::size_t>(i)]} << (8 * i);
  return v;
}
void set(Bytes& b, std::size_t at, int count, std::uint64_t v) {
  for (int i = 0; i < count; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Where each section's entry of the table is, as the header's comment lays it out.
std::vector<std::size_t> table_entries(const Bytes& b) {
  // The fixed fields fill the first 40 bytes: version at 16, file length at 20, instant at 28 and
  // section count at 36. Three strings follow, each led by a two-byte length, and then the table.
  std::size_t at = 40;
  for (int i = 0; i < 3; ++i) at += 2 + get(b, at, 2);
  std::vector<std::size_t> entries;
  for (std::uint64_t i = 0, n = get(b, 36, 4); i < n; ++i) {
    // Steps over the section's name, so the recorded offset points just behind it; entry - 1 is
    // therefore the name's last character.
    at += 2 + get(b, at, 2);
    entries.push_back(at);  // its length, then its frame's length
    at += 16;
  }
  return entries;
}

// The length and the checksum made right again, as a file crafted to pass them would be.
void reseal(Bytes& b) {
  set(b, 20, 8, b.size());
  // The checksum is the last 32 bytes and covers everything before them. That includes the length
  // field, which is why the length has to be set first.
  const Sha256 sum = sha256(std::span(b).first(b.size() - 32));
  std::copy(sum.begin(), sum.end(), b.end() - 32);
}

TEST_F(SnapshotFile, ReadsBackTheSectionsAndTheMetadataItWrote) {
  const Snapshot s = example();
  write_snapshot_file(path("board.snapshot"), s);
  const Snapshot back = read_snapshot_file(path("board.snapshot"), s.metadata.image_hash);
  EXPECT_EQ(back.metadata, s.metadata);
  EXPECT_EQ(back.sections, s.sections);  // in their order, the empty one too
  ASSERT_NE(back.section("clock"), nullptr);
  EXPECT_EQ(back.section("clock")->bytes, (Bytes{1, 2, 3, 4}));
  // Asking for a section that was never saved gives a null pointer.
  EXPECT_EQ(back.section("rom"), nullptr);
  // SDRAM's zeros cost next to nothing.
  EXPECT_LT(fs::file_size(path("board.snapshot")), 16u << 10);
  // The directory holds the snapshot alone, so saving leaves no helper file beside it.
  EXPECT_EQ(files(), std::vector<std::string>{"board.snapshot"});
}

TEST_F(SnapshotFile, RefusesWhatIsNotAWholeSnapshotOfThisFormatWithOneLine) {
  const Bytes good = encoded(example());
  // Offsets are taken once from the intact bytes; the cases that use them apply them to a fresh
  // copy before anything in front of them has moved.
  const std::vector<std::size_t> entries = table_entries(good);
  const std::size_t sdram = entries[1];
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    const char* reason;
  };
  // The expected reasons also fix the order of the checks. A file of version 2 cut to 24 bytes is
  // reported by its version, not as truncated. Two sections of 40 MiB pass the 64 MiB bound singly
  // but not as 80 MiB together, and the error names the second, where the sum goes over.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "truncated: 0 bytes, shorter than a snapshot's header"},
      {"cut in the magic", [](Bytes& b) { b.resize(9); }, "truncated: 9 bytes, shorter than a snapshot's header"},
      {"cut in the header", [](Bytes& b) { b.resize(50); }, "truncated: 50 bytes, shorter than a snapshot's header"},
      {"cut in half", [&](Bytes& b) { b.resize(good.size() / 2); }, "truncated: "},
      {"cut before the checksum's last byte", [](Bytes& b) { b.pop_back(); }, "truncated: "},
      {"a byte more", [](Bytes& b) { b.push_back(0); }, "corrupt: "},
      {"another magic", [](Bytes& b) { b[0] = 'X'; }, "not a snapshot file"},
      {"a text file", [](Bytes& b) { b.assign(100, 'x'); }, "not a snapshot file"},
      {"another version", [](Bytes& b) { set(b, 16, 4, 2); },
       "a snapshot of format version 2; this simulator reads version 1"},
      {"another version's short file", [](Bytes& b) { set(b, 16, 4, 2), b.resize(24); },
       "a snapshot of format version 2; this simulator reads version 1"},
      {"a flipped byte in SDRAM's frame", [&](Bytes& b) { b[b.size() - 200] ^= 0x10; },
       "corrupt: its checksum does not match its content"},
      {"a flipped byte in the instant", [](Bytes& b) { b[30] ^= 1; },
       "corrupt: its checksum does not match its content"},
      {"a frame longer than the file", [&](Bytes& b) { set(b, sdram + 8, 8, 1u << 30), reseal(b); },
       "corrupt: section \"sdram\" runs past the end of the file"},
      {"a section past the bound", [&](Bytes& b) { set(b, sdram, 8, (64u << 20) + 1), reseal(b); },
       "corrupt: its sections come to more than the 64 MiB a snapshot may hold (at section \"sdram\")"},
      {"sections past the bound together",
       [&](Bytes& b) { set(b, entries[0], 8, 40u << 20), set(b, sdram, 8, 40u << 20), reseal(b); },
       "corrupt: its sections come to more than the 64 MiB a snapshot may hold (at section \"sdram\")"},
      {"a frame cut short",
       [&](Bytes& b) {
         // the last frame (clock's) one byte shorter, and the byte gone
         set(b, entries[3] + 8, 8, get(b, entries[3] + 8, 8) - 1);
         // With 32 checksum bytes at the end, end() - 33 is the last byte of the last frame.
         b.erase(b.end() - 33);
         reseal(b);
       },
       "corrupt: section \"clock\" does not decompress: "},
      {"a frame that is not zstd's",
       [&](Bytes& b) {
         // Frames start right after the last 16-byte entry, in table order. Adding the length of
         // cpu's frame gives the first byte of sdram's.
         std::size_t frames = entries.back() + 16;
         b[frames + get(b, entries[0] + 8, 8)] ^= 0xff;  // sdram's frame's magic
         reseal(b);
       },
       "corrupt: section \"sdram\" is not a zstd frame of its 1048576 bytes"},
      {"bytes after the last frame", [](Bytes& b) { b.insert(b.end() - 32, 7), reseal(b); },
       "corrupt: bytes after its last section"},
      {"too many sections", [](Bytes& b) { set(b, 36, 4, 5000), reseal(b); },
       "corrupt: 5000 sections, more than the 4096 a snapshot may have"},
      {"a name with a line break", [&](Bytes& b) { b[entries[0] - 1] = '\n', reseal(b); },
       "corrupt: a section's name is not printable text"},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.change(b);
    const std::string file = path("board.snapshot");
    {
      // The inner block closes the stream, so the bytes are on disk before the file is read.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    try {
      read_snapshot_file(file);
      // Records the failure and goes on, so one damaged file that is accepted does not hide the
      // remaining cases.
      ADD_FAILURE() << c.what << ": read";
    } catch (const SnapshotError& e) {
      const std::string line = e.what();
      EXPECT_EQ(line.rfind(file + ": " + c.reason, 0), 0u) << c.what << ": " << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << c.what << ": " << line;
    }
  }
}

TEST_F(SnapshotFile, RefusesASnapshotOfAnotherImageOrNoFile) {
  write_snapshot_file(path("board.snapshot"), example());
  const std::string other(64, 'c');
  try {
    read_snapshot_file(path("board.snapshot"), other);
    ADD_FAILURE() << "read";
  } catch (const SnapshotError& e) {
    EXPECT_EQ(std::string(e.what()), path("board.snapshot") + ": saved from another image (sha256 " +
                                         std::string(64, 'a') + "), not this one (sha256 " + other + ")");
  }
  try {
    // Without a second argument no image hash is demanded, and the missing file is the only thing
    // to report.
    read_snapshot_file(path("none.snapshot"));
    ADD_FAILURE() << "read";
  } catch (const SnapshotError& e) {
    EXPECT_EQ(std::string(e.what()), path("none.snapshot") + ": no such file");
  }
}

TEST_F(SnapshotFile, AFailedSaveLeavesNoFileAndKeepsTheOneThatWasThere) {
  Snapshot twice = example();
  twice.sections.push_back({"cpu", {}});
  Snapshot spaced = example();
  spaced.sections[0].name = "the cpu";
  Snapshot large = example();
  // With sdram's 1 MiB this comes to 64 MiB + 1; cpu's 80 bytes and clock's 4 bring the total to
  // the 67108949 in the message.
  large.sections.push_back({"huge", Bytes((64u << 20) - (1u << 20) + 1)});
  const std::pair<const Snapshot*, const char*> refused[] = {
      {&twice, "two sections named \"cpu\""},
      {&spaced, "a section's name \"the cpu\" is not a word of at most 255 printable characters"},
      {&large, "sections of 67108949 bytes, more than the 64 MiB a snapshot may hold"},
  };
  for (const auto& [snapshot, reason] : refused) {
    EXPECT_THROW(
        {
          try {
            write_snapshot_file(path("new.snapshot"), *snapshot);
          } catch (const SnapshotError& e) {
            // The inner catch checks the text and throws again, so EXPECT_THROW still sees the
            // exception; a save that succeeds fails there too.
            EXPECT_EQ(std::string(e.what()), path("new.snapshot") + ": " + reason);
            throw;
          }
        },
        SnapshotError);
  }
  EXPECT_TRUE(files().empty());

  // A file system that takes only part of the file: the snapshot that was there stays.
  const Snapshot old = example();
  write_snapshot_file(path("board.snapshot"), old);
  Snapshot bigger = example();
  // Noise hardly compresses, so these 256 KiB are sure to exceed the 64 KiB limit set below,
  // whereas the zeros of sdram would shrink to almost nothing.
  bigger.sections.push_back({"noise", noise(256u << 10, 3)});
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. While it is
  // ignored, the write fails with an error the code can report.
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = limit;
  // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
  // again.
  small.rlim_cur = 64u << 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The text is kept and compared only after the limit and the signal handler are restored. If
  // nothing is thrown it stays empty and the comparison fails.
  std::string error;
  try {
    write_snapshot_file(path("board.snapshot"), bigger);
  } catch (const SnapshotError& e) {
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(error, path("board.snapshot") + ": file too large");
  EXPECT_EQ(read_snapshot_file(path("board.snapshot")), old);
  EXPECT_EQ(files(), std::vector<std::string>{"board.snapshot"});  // no temporary file left behind
}

std::string shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buffer[256];
  while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
  if (p) ::pclose(p);
  // The first 64 characters are the SHA-256 digest in hexadecimal; sha256sum prints a file name or
  // a dash after it.
  return out.substr(0, 64);
}

TEST_F(SnapshotFile, HashesAreWhatSha256sumPrints) {
  {
    std::ofstream(path("image.elf")) << "abc";
    // The comment and the blank line are part of the manifest's own hash but name no media item.
    std::ofstream(path("manifest.txt")) << "# file  address  size\nlogo.bmp 0x0c360000 3\n\npista0.wav 0x0c400000 4\n";
    std::ofstream(path("logo.bmp")) << "BMx";
    std::ofstream(path("pista0.wav")) << "RIFF";
  }
  // This is the published SHA-256 test value for "abc", so the check does not depend on a tool
  // being installed.
  EXPECT_EQ(file_hash(path("image.elf")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string media = media_hash(dir_.string());
  // The media hash is the hash of sha256sum's listing: the manifest first, then its items in the
  // manifest's order. The cd keeps the directory out of the listed names, so the same media
  // elsewhere hash alike.
  EXPECT_EQ(media, shell("cd " + dir_.string() + " && sha256sum manifest.txt logo.bmp pista0.wav | sha256sum"));
  // Same name and same length with one byte changed: the hash has to follow the content.
  std::ofstream(path("pista0.wav")) << "RIFX";
  EXPECT_NE(media_hash(dir_.string()), media);
  // The manifest still lists the file, so hashing must fail and name it rather than pass over it.
  fs::remove(path("logo.bmp"));
  EXPECT_THROW(
      {
        try {
          media_hash(dir_.string());
        } catch (const MediaError& e) {
          EXPECT_EQ(std::string(e.what()), path("logo.bmp") + ": no such file (a media item of the manifest)");
          throw;
        }
      },
      MediaError);
  EXPECT_THROW(file_hash(path("none.elf")), inputfile::Error);
}

}  // namespace
