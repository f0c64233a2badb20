// Files written whole: the file a path leads to is replaced as it was (its permissions,
// the symbolic link to it), nothing is left beside it, a pipe is written in place.
#include "lib/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives "" as well, so a match with text that is not
// empty also shows that the file is there.
std::string text_of(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class WholeFile : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // A directory is listed in no set order, so the names are sorted to be compared with a fixed
  // list.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir = fs::temp_directory_path() / ("s3cev40-whole-" + std::to_string(::getpid()));
};

TEST_F(WholeFile, ReplacesTheFileThePathLeadsTo) {
  // Longer than what replaces it, so that old text left at the end would show.
  std::ofstream(dir / "status.json") << "an older and longer status";
  // Mode 0640 tells a kept mode from a fresh one: a new file commonly gets 0644 under umask 022,
  // and one from mkstemp gets 0600.
  fs::permissions(dir / "status.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("status.json", dir / "link.json");
  wholefile::write((dir / "status.json").string(), "{}\n");
  EXPECT_EQ(text_of(dir / "status.json"), "{}\n");
  EXPECT_EQ(fs::status(dir / "status.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  wholefile::write((dir / "link.json").string(), "[]\n");
  // A rename onto the link's own path would have put a plain file in its place and left
  // status.json with the old text.
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_EQ(text_of(dir / "status.json"), "[]\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"link.json", "status.json"})) << "nothing left beside them";
  wholefile::write((dir / "new.png").string(), "PNG");
  EXPECT_EQ(text_of(dir / "new.png"), "PNG");
}

TEST_F(WholeFile, WritesAPipeInPlaceAndNamesAFileItCannotWrite) {
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The reader is opened first and without blocking because one thread plays both ends: a blocking
  // open of either end would wait for the other. The seven bytes then stay in the pipe's buffer
  // until read.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  wholefile::write(pipe.string(), "through");
  // Filled with zeros, so the seven bytes read are a terminated string for the comparison below.
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 7);
  EXPECT_STREQ(got, "through");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));
  const std::string missing = (dir / "no-dir" / "status.json").string();
  try {
    wholefile::write(missing, "{}");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), missing + ": no such file");
  }
  // The failed write must leave nothing behind, neither a partial file nor the directory no-dir.
  EXPECT_EQ(names(), std::vector<std::string>{"pipe"});
}

}  // namespace
