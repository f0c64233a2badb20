// Reading an input file whole: what a file, a pipe, a directory, a missing file and one
// too long each give; and when two paths are one file.
#include "lib/input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory. The process number keeps test programs running side by side
// apart; tests within one process share the name, so TearDown must remove what each leaves.
class InputFile : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // Turns the outcome into text that can be compared: the error's message, or "read" when nothing
  // was thrown. An exception of another type passes through and fails the test.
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
  // The length 3 is needed because a plain literal would end at the zero byte. The temporary
  // stream closes at the end of the statement, so the bytes are in the file before it is read.
  std::ofstream(dir / "f", std::ios::binary) << std::string("a\0b", 3);
  EXPECT_EQ(inputfile::read_text((dir / "f").string(), 3), std::string("a\0b", 3));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Five bytes fit in the pipe's buffer, so this does not wait for a reader. The write end must be
  // closed before the read below, which would otherwise never meet the end of the input.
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
  // This device never ends, so the limit has to stop the reading itself; a size asked for
  // beforehand would not do.
  EXPECT_EQ(message("/dev/zero", 1000), "/dev/zero: more than 1000 bytes, too long for this input");
  // The limit is inclusive: four bytes pass at 4 and fail at 3.
  EXPECT_EQ(message(d + "/four", 4), "read");
}

TEST_F(InputFile, TwoPathsAreOneFileWhenWritingOneOverwritesTheOther) {
  std::ofstream(dir / "file") << "x";
  std::ofstream(dir / "other") << "y";
  fs::create_directories(dir / "sub");
  fs::create_hard_link(dir / "file", dir / "hard");
  fs::create_symlink("file", dir / "link");
  // The target "later" is never created. Writing through the link would create it, so the two
  // paths must count as one file even though neither can be opened.
  fs::create_symlink("later", dir / "dangling");
  fs::create_symlink(dir / "sub", dir / "subdir");
  fs::create_directories(dir / "far/inner");
  // Shortened as text, near/../new would be new. Followed through the link, near is far/inner and
  // its parent is far, which gives far/new.
  fs::create_symlink(dir / "far/inner", dir / "near");
  const std::string d = dir.string();
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {d + "/file", d + "/file", true},
      {d + "/file", d + "/./sub/../file", true},
      {d + "/file", d + "/hard", true},
      {d + "/file", d + "/link", true},
      {d + "/dangling", d + "/later", true},
      {d + "/far/new", d + "/near/../new", true},  // ".." of where the link leads
      {d + "/new", d + "/near/../new", false},
      {d + "/sub/new", d + "/subdir/new", true},
      {d + "/file", d + "/other", false},
      {d + "/file", d + "/new", false},
      {d + "/new", d + "/newer", false},
      {d + "/sub", d + "/subdir", false},  // directories
      {"/dev/null", "/dev/null", false},
  };
  for (const Case& c : cases) {
    // Asked both ways round, since the answer must not depend on which path comes first.
    EXPECT_EQ(inputfile::same_file(c.a, c.b), c.same) << c.a << " and " << c.b;
    EXPECT_EQ(inputfile::same_file(c.b, c.a), c.same) << c.b << " and " << c.a;
  }
  // The working directory belongs to the whole process, so it is put back before TearDown removes
  // dir. EXPECT_TRUE lets the test go on to that step after a failure.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  EXPECT_TRUE(inputfile::same_file("new", "./new")) << "a relative path, in the working directory";
  fs::current_path(cwd);
}

}  // namespace
