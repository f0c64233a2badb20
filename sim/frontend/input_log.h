// The input log: every input that reached the board from outside, each with its emulated
// instant, so that a run can be made again input for input (--record, --replay). A text
// file a person can read and edit, written a line at a time as the inputs come: a run
// killed at any instant leaves a log that is whole up to its last input.
//
//   s3cev40-input-log 1 image HASH media HASH|none
//   0 power-on | PICOS snapshot HASH         where the run starts: power-on, or the snapshot
//                                            file of that hash (file_hash()) at its instant
//   PICOS key K down|up [bounce N over SPAN]         keypad key 0..15
//   PICOS button left|right down|up [bounce N over SPAN]
//   PICOS uart HEX                           bytes into UART0's receiver
//   PICOS mic file HASH START PATH           the microphone plays the file of that hash,
//                                            its first frame at the instant START
//   PICOS mic samples HEX                    frames for the microphone from then on, each
//                                            left and right as 16-bit little-endian
//   PICOS reset                              the board's reset
//   PICOS memory ADDRESS HEX                 a debugger wrote the bytes at ADDRESS (8 hex digits)
//   PICOS register N VALUE                   a debugger set register N (GDB's number: 0-15 r0-pc,
//                                            25 cpsr) to VALUE (8 hex digits)
//
// Instants and spans are decimal picoseconds from power-on; each input's instant is not
// before the one above it, nor before the start's. HEX is bytes as pairs of hexadecimal
// digits, no spaces; HASH is a SHA-256 in hex (content_hash.h). Words are separated by
// spaces; blank lines and lines whose first word begins with # are skipped. A line
// holds at most kMaxInputLogLine characters: the writer splits longer inputs into lines
// of the same instant.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "sim/core/audio.h"
#include "sim/core/types.h"

namespace sim::frontend {

inline constexpr int kInputLogVersion = 1;
inline constexpr std::size_t kMaxInputLogLine = 1u << 20;

namespace logged {
// A keypad key (0..15) or a push button (0 left, 1 right) going down or up, with
// `bounce` transitions over `span` (none when 0), as a script's press makes them.
struct Contact {
  enum Kind { Key, Button } kind;
  int number;
  bool down;
  int bounce = 0;
  Picos span{};
  bool operator==(const Contact&) const = default;
};
struct Uart {
  std::vector<std::uint8_t> bytes;
  bool operator==(const Uart&) const = default;
};
struct MicFile {
  std::string hash;  // file_hash() of the file
  Picos start;
  std::string path;
  bool operator==(const MicFile&) const = default;
};
struct MicSamples {
  std::vector<StereoFrame> frames;
  bool operator==(const MicSamples&) const = default;
};
struct Reset {
  bool operator==(const Reset&) const = default;
};
struct Memory {
  std::uint32_t address;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Memory&) const = default;
};
struct Register {
  int number;  // 0..255
  std::uint32_t value;
  bool operator==(const Register&) const = default;
};
}  // namespace logged

using LoggedInput = std::variant<logged::Contact, logged::Uart, logged::MicFile, logged::MicSamples, logged::Reset,
                                 logged::Memory, logged::Register>;

struct LogEntry {
  Picos at;
  LoggedInput input;
  int line = 0;  // in the log it was read from
  bool operator==(const LogEntry& o) const { return at == o.at && input == o.input; }
};

// What the run was made from and where it starts.
struct InputLogHeader {
  std::string image_hash;     // file_hash() of the ELF image
  std::string media_hash;     // media_hash() of the media directory; "" for none
  std::string snapshot_hash;  // file_hash() of the snapshot file it starts at; "" at power-on
  Picos start;                // the snapshot's instant; 0 at power-on
  bool operator==(const InputLogHeader&) const = default;
};

// Every refusal, as one line: "FILE:LINE: why", or "FILE: why" for the file as a whole.
struct InputLogError : std::runtime_error {
  InputLogError(const std::string& file, int line, const std::string& why);
  int line;            // 0 for the file as a whole
  std::string reason;  // the line without the file and the line number
};

// Writes the log as the inputs come, each line written to the file as it is appended.
class InputLogWriter {
 public:
  // Creates (or empties) `path` and writes the header and the start. Throws
  // InputLogError for a file that cannot be written or a header that is not hashes.
  InputLogWriter(std::string path, const InputLogHeader& header);
  ~InputLogWriter();
  InputLogWriter(const InputLogWriter&) = delete;
  InputLogWriter& operator=(const InputLogWriter&) = delete;

  // Throws InputLogError for an instant before the last one's, an input the log cannot
  // hold (a number out of range, a path with a line break) or a failed write.
  void append(Picos at, const LoggedInput& input);
  bool appended() const { return appended_; }  // any input, or the header alone

 private:
  void write_line(const std::string& line);
  std::string path_;
  int fd_ = -1;
  Picos last_;
  bool appended_ = false;
};

// Reads a log an input at a time, checking each line as it comes.
class InputLogReader {
 public:
  // Opens `path` and reads its header and start; throws InputLogError.
  explicit InputLogReader(const std::string& path);
  // The same over text already in memory; `file` names it in the errors.
  InputLogReader(std::unique_ptr<std::istream> in, std::string file);
  ~InputLogReader();

  const InputLogHeader& header() const { return header_; }
  // The next input, or none past the last; throws InputLogError naming the line.
  std::optional<LogEntry> next();

 private:
  void read_start();
  std::optional<std::string> next_line();  // the next line that is not blank or a comment
  std::string file_;
  std::unique_ptr<std::istream> in_;
  int line_ = 0;
  InputLogHeader header_;
  Picos last_;
};

struct InputLog {
  InputLogHeader header;
  std::vector<LogEntry> entries;
};

// A whole log, from a file or from text; throws InputLogError.
InputLog read_input_log(const std::string& path);
InputLog parse_input_log(const std::string& text, const std::string& file);

// An input as its log line says it, without the instant: "key 5 down".
std::string describe(const LoggedInput& input);

}  // namespace sim::frontend
