// Reading an input file whole: what a file, a pipe, a directory, a missing file and one
// too long each give.
#include "lib/input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Each test gets an empty directory, named after the process so that test programs running at once
// do not share it.
class InputFile : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // Gives the error's text, or "read" on success, so both outcomes compare as strings.
  std::string message(const std::string& path, std::size_t limit) {
    try {
      inputfile::read(path, limit);
    } catch (const inputfile::Error& e) {
      return e.what();
    }
    return "read";
  }
  fs::path dir = fs::temp_directory_path() / ("s3cev40-input-" + std::to_string(::getpid()));
};

TEST_F(InputFile, ReadsAFileAndAPipeWhole) {
  // The length is given because a plain literal would end at the zero byte. The limit equals the
  // file's size, which must still be accepted.
  std::ofstream(dir / "f", std::ios::binary) << std::string("a\0b", 3);
  EXPECT_EQ(inputfile::read_text((dir / "f").string(), 3), std::string("a\0b", 3));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Five bytes fit in the pipe's buffer, so this returns before anything reads them.
  ASSERT_EQ(::write(fds[1], "piped", 5), 5);
  ::close(fds[1]);
  EXPECT_EQ(inputfile::read_text("/dev/fd/" + std::to_string(fds[0]), 100), "piped");
  ::close(fds[0]);
}

TEST_F(InputFile, NamesTheFileAndWhyItCannotBeRead) {
  std::ofstream(dir / "four") << "1234";
  const std::string d = dir.string();
  EXPECT_EQ(message(d, 100), d + ": a directory, not a file");
  EXPECT_EQ(message(d + "/missing", 100), d + "/missing: no such file");
  EXPECT_EQ(message(d + "/four", 3), d + "/four: more than 3 bytes, too long for this input");
  // This device has no end, so the read must stop by itself once past the limit.
  EXPECT_EQ(message("/dev/zero", 1000), "/dev/zero: more than 1000 bytes, too long for this input");
  EXPECT_EQ(message(d + "/four", 4), "read");
}

}  // namespace
