// The input log: what the writer appends is in the file at once and reads back the
// same; a log a person edited is read with its comments and blank lines; a line that is
// not an input is refused with one line naming the file, the line and what was wrong.
#include "sim/frontend/input_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace sim::frontend;
using sim::Picos;

// Each is a well-formed hash, since a, b and c are lowercase hexadecimal digits. They differ so
// that a header with two fields swapped does not compare equal.
const std::string kImage(64, 'a'), kMedia(64, 'b'), kSnapshot(64, 'c');

// The process id in the name keeps test processes that run at the same time out of each other's
// files.
std::string temp(const char* name) {
  return (fs::temp_directory_path() / ("s3cev40-log-" + std::to_string(::getpid()) + name)).string();
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The instants never go backwards, which the writer requires. Some are equal and two lie 1 ps
// apart, so both ties and the finest step must survive the round trip. The values sit at edges
// too: a path with a space in it, and samples at both ends of the 16-bit range.
const std::vector<LogEntry> kEveryKind = {
    {Picos(0), logged::Uart{{'1', '2', '\r'}}},
    {Picos(1'500'000'000'000), logged::Contact{logged::Contact::Key, 5, true}},
    {Picos(1'500'000'000'000), logged::Contact{logged::Contact::Button, 1, false, 5, Picos(10'000'000'000)}},
    {Picos(2'000'000'000'000), logged::MicFile{std::string(64, 'd'), Picos(2'000'000'000'000), "my sounds/voz.wav"}},
    {Picos(2'000'000'000'001), logged::MicSamples{{{1, -1}, {-32768, 32767}}}},
    {Picos(3'000'000'000'000), logged::Memory{0x0c001000, {0xde, 0xad, 0xbe, 0xef}}},
    {Picos(3'000'000'000'000), logged::Register{15, 0x0c000040}},
    {Picos(4'000'000'000'000), logged::Reset{}},
};

TEST(InputLog, WritesOneLineAnInputAndReadsThemBack) {
  const std::string path = temp("every.log");
  const InputLogHeader header{kImage, kMedia, "", Picos(0)};
  {
    // The inner scope destroys the writer before the file is compared and removed.
    InputLogWriter w(path, header);
    for (const LogEntry& e : kEveryKind) w.append(e.at, e.input);
  }
  // Bytes are written as pairs of hexadecimal digits in order, so '1', '2', '\r' give 31320d.
  // Samples are 16-bit little-endian, left before right: 1 is 0100, -1 is ffff, -32768 is 0080 and
  // 32767 is ff7f. Instants, key numbers and register numbers are decimal, while addresses and
  // register values are eight hexadecimal digits.
  EXPECT_EQ(contents(path), "s3cev40-input-log 1 image " + kImage + " media " + kMedia +
                                "\n"
                                "0 power-on\n"
                                "0 uart 31320d\n"
                                "1500000000000 key 5 down\n"
                                "1500000000000 button right up bounce 5 over 10000000000\n"
                                "2000000000000 mic file " +
                                std::string(64, 'd') +
                                " 2000000000000 my sounds/voz.wav\n"
                                "2000000000001 mic samples 0100ffff0080ff7f\n"
                                "3000000000000 memory 0c001000 deadbeef\n"
                                "3000000000000 register 15 0c000040\n"
                                "4000000000000 reset\n");
  const InputLog log = read_input_log(path);
  EXPECT_EQ(log.header, header);
  EXPECT_EQ(log.entries, kEveryKind);
  EXPECT_EQ(log.entries[2].line, 5);
  fs::remove(path);
}

TEST(InputLog, EachInputIsInTheFileAsSoonAsItIsAppended) {
  const std::string path = temp("growing.log");
  // This log starts from a snapshot at 7000 ps instead of power-on, so each input below is moved
  // on by 7000 ps. Unmoved, the first one, at 0, would come before the log's start.
  InputLogWriter w(path, {kImage, "", kSnapshot, Picos(7'000)});
  EXPECT_EQ(read_input_log(path).header, (InputLogHeader{kImage, "", kSnapshot, Picos(7'000)}));
  for (std::size_t n = 0; n < kEveryKind.size(); ++n) {
    w.append(kEveryKind[n].at + Picos(7'000), kEveryKind[n].input);
    // The writer is still open here, so an input held back in a buffer would make the count fall
    // short.
    EXPECT_EQ(read_input_log(path).entries.size(), n + 1);  // a run killed now leaves all of them
  }
  fs::remove(path);
}

TEST(InputLog, LongInputsGoOnLinesOfTheSameInstantThatAddUpToThem) {
  const std::string path = temp("long.log");
  // As hexadecimal this is 200,000 digits, well under the 1,048,576 characters the reader allows a
  // line. The split checked below therefore comes from a smaller limit in the writer.
  std::vector<std::uint8_t> bytes(100'000);
  // As 7 is odd, the pattern goes through all 256 byte values before it repeats, so neighbouring
  // pieces put together in the wrong order are likely to show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  {
    InputLogWriter w(path, {kImage, "", "", Picos(0)});
    w.append(Picos(5), logged::Memory{0x0c100000, bytes});
    w.append(Picos(6), logged::Uart{bytes});
  }
  const InputLog log = read_input_log(path);
  std::vector<std::uint8_t> written, sent;
  for (const LogEntry& e : log.entries) {
    if (const auto* m = std::get_if<logged::Memory>(&e.input)) {
      EXPECT_EQ(e.at, Picos(5));
      // Each piece must start where the one before it ended: the first at 0x0c100000, the next at
      // that plus the bytes collected so far.
      EXPECT_EQ(m->address, 0x0c100000 + written.size());
      written.insert(written.end(), m->bytes.begin(), m->bytes.end());
    } else {
      EXPECT_EQ(e.at, Picos(6));
      const auto& u = std::get<logged::Uart>(e.input).bytes;
      sent.insert(sent.end(), u.begin(), u.end());
    }
  }
  // Two inputs were appended, so more than two entries means that at least one was split. Without
  // this check the test would also pass if nothing were split.
  EXPECT_GT(log.entries.size(), 2u);
  EXPECT_EQ(written, bytes);
  EXPECT_EQ(sent, bytes);
  fs::remove(path);
}

// Defined after kImage because it is built from it: namespace-scope strings in one source file are
// initialised in the order of their definitions.
const std::string kHeader = "s3cev40-input-log 1 image " + kImage + " media none\n";

TEST(InputLog, ReadsWhatAPersonEdited) {
  // The text mixes what an editor may leave behind: CRLF line ends, empty and whitespace-only
  // lines, repeated and trailing blanks, an indented comment, hexadecimal digits in both cases and
  // no newline after the last line.
  const InputLog log = parse_input_log(kHeader +
                                           "# pressed by hand\r\n"
                                           "0 power-on\r\n"
                                           "\n"
                                           "   \t\n"
                                           "100   key 15  up\t\n"
                                           "  # indented\n"
                                           "200 uart 0A0b",
                                       "edited.log");
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].line, 6);
}

TEST(InputLog, RefusesALineThatIsNotAnInputNamingTheFileAndTheLine) {
  const std::string start = kHeader + "0 power-on\n";
  struct Case {
    std::string text;
    const char* message;
  };
  // Some cases sit just past a limit. From fffffffe only two bytes fit before the address space
  // ends, so the third is refused. 99999999999999999999 is more than 64 bits hold. The zeros of
  // the last case alone fill kMaxInputLogLine, so the words before them push the line over. Byte
  // positions in messages count from 0, which makes zz in 31zz byte 1.
  const Case cases[] = {
      {"", "log.txt: empty: not an input log"},
      {"s3cev40-input-log 2 image " + kImage + " media none\n",
       "log.txt:1: an input log of format version 2; this simulator reads version 1"},
      {"s3cev40-script 1\n", "log.txt:1: not an input log (its first line does not begin with \"s3cev40-input-log\")"},
      {"s3cev40-input-log 1 image abc media none\n",
       "log.txt:1: \"abc\" is not the image's hash (64 lowercase hexadecimal digits)"},
      {"s3cev40-input-log 1 image " + kImage + "\n", "log.txt:1: ends where \"media\" should follow"},
      {kHeader, "log.txt:1: ends before its start (\"0 power-on\" or \"PICOS snapshot HASH\")"},
      {kHeader + "5 power-on\n", "log.txt:2: power-on at 5 ps; the board powers on at instant 0"},
      {kHeader + "5 snapshot 12\n", "log.txt:2: \"12\" is not the snapshot's hash (64 lowercase hexadecimal digits)"},
      {kHeader + "5 snapshot " + kSnapshot + "\n4 reset\n",
       "log.txt:3: the instant 4 ps is before the 5 ps of the line above it"},
      {start + "10 reset\n9 reset\n", "log.txt:4: the instant 9 ps is before the 10 ps of the line above it"},
      {start + "-1 reset\n", "log.txt:3: \"-1\" is not an instant in picoseconds"},
      {start + "99999999999999999999 reset\n", "log.txt:3: \"99999999999999999999\" is not an instant in picoseconds"},
      {start + "10 press 5\n",
       "log.txt:3: \"press\" is not a kind of input (key, button, uart, mic, reset, memory, register)"},
      {start + "10 uart 31zz\n", "log.txt:3: \"zz\" (byte 1 of the bytes) is not a hexadecimal byte"},
      {start + "10 uart 313\n", "log.txt:3: the bytes of an odd number of hexadecimal digits (3)"},
      {start + "10 uart\n", "log.txt:3: ends where the bytes should follow"},
      {start + "10 key 16 down\n", "log.txt:3: \"16\" is not a key 0 to 15"},
      {start + "10 button middle down\n", "log.txt:3: \"middle\" is not \"left\" or \"right\""},
      {start + "10 key 3 pressed\n", "log.txt:3: \"pressed\" is not \"down\" or \"up\""},
      {start + "10 key 3 down bounce 0 over 5\n",
       "log.txt:3: a bounce of 0 transitions (leave out \"bounce\" for none)"},
      {start + "10 key 3 down bounce 2 for 5\n", "log.txt:3: \"for\" where \"over\" should be"},
      {start + "10 reset now\n", "log.txt:3: \"now\" after the end of the input"},
      {start + "10 mic samples 010203\n", "log.txt:3: frames of 3 bytes, not a multiple of 4"},
      {start + "10 mic file " + kImage + " 10\n", "log.txt:3: ends where the file's path should follow"},
      {start + "10 memory fffffffe 010203\n", "log.txt:3: bytes past the end of the address space"},
      {start + "10 memory 0c00000g 01\n", "log.txt:3: \"0c00000g\" is not an address in hexadecimal"},
      {start + "10 register 256 0\n", "log.txt:3: \"256\" is not a register number 0 to 255"},
      {start + "10 uart " + std::string(kMaxInputLogLine, '0') + "\n",
       "log.txt:3: longer than the 1048576 characters a line may have"},
  };
  for (const Case& c : cases) {
    try {
      parse_input_log(c.text, "log.txt");
      ADD_FAILURE() << c.message << ": read";
    } catch (const InputLogError& e) {
      // The whole message is compared, so a change of wording in the parser needs the same change
      // in the table.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(InputLog, TheWriterRefusesWhatTheLogCannotSay) {
  const std::string path = temp("refused.log");
  EXPECT_THROW(InputLogWriter(path, {"abc", "", "", Picos(0)}), InputLogError);
  EXPECT_THROW(InputLogWriter(path, {kImage, "", "", Picos(5)}), InputLogError);  // power-on is at 0
  EXPECT_THROW(InputLogWriter("/nonexistent-dir/x.log", {kImage, "", "", Picos(0)}), InputLogError);
  InputLogWriter w(path, {kImage, "", "", Picos(0)});
  // This accepted input puts the log at 10 ps, which is what makes the reset at 9 ps below a step
  // backwards.
  w.append(Picos(10), logged::Reset{});
  // A newline in a path would split the entry over two lines, and an empty path would leave a line
  // that the reader refuses as ending too early. The others break the order of instants or the
  // ranges of keys, buttons and registers.
  const std::pair<Picos, LoggedInput> refused[] = {
      {Picos(9), logged::Reset{}},
      {Picos(10), logged::Contact{logged::Contact::Key, 16, true}},
      {Picos(10), logged::Contact{logged::Contact::Button, 2, true}},
      {Picos(10), logged::MicFile{std::string(64, 'd'), Picos(10), "two\nlines.wav"}},
      {Picos(10), logged::MicFile{std::string(64, 'd'), Picos(10), ""}},
      {Picos(10), logged::Register{300, 0}},
  };
  for (const auto& [at, input] : refused) EXPECT_THROW(w.append(at, input), InputLogError) << describe(input);
  // The one entry is the reset at 10 ps. Half a line left by a refused input would make this read
  // throw.
  EXPECT_EQ(read_input_log(path).entries.size(), 1u);  // nothing of them reached the file
  fs::remove(path);
}

}  // namespace
