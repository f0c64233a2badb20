/*
 * Writes the inputs of a run as lines of text and reads them back. InputLogWriter checks its
 * header and each input, has lines_of() format it and sends the text straight to the file
 * descriptor. InputLogReader takes the two header lines in its constructor and then yields one
 * entry for each call of next(), with Words splitting the line and parse_input() building the
 * input. The formatting functions and the parsing ones are two halves of one format and must
 * change together. Writer and reader each hold the latest instant in last_ and refuse an earlier
 * one, which keeps a log in order of time.
 */
#include "sim/frontend/input_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <utility>
#include <string_view>

#include "lib/input_file.h"
#include "sim/frontend/content_hash.h"

namespace sim::frontend {

namespace {

constexpr std::string_view kMagic = "s3cev40-input-log";
// The writer's longest byte input on one line: its hex stays far within kMaxInputLogLine.
constexpr std::size_t kBytesPerLine = 32u << 10;
// A frame is two 16-bit samples, 4 bytes, so a line holds 8192 frames, or 65536 hex digits.
constexpr std::size_t kFramesPerLine = kBytesPerLine / 4;
constexpr int kMaxBounce = 1000;  // as a script's press allows
// The limit of the format, not of the CPU: which of these numbers can be set is decided when the
// input is made on the board.
constexpr int kMaxRegister = 255;

std::string hex(const std::uint8_t* bytes, std::size_t count) { return to_hex({bytes, count}); }

// Eight hex digits, without the engine's "0x" (hex32): the log's addresses and values.
std::string word_hex(std::uint32_t value) {
  // Filled from the last digit backwards, so leading zeros stay: 0x1f gives "0000001f".
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15];
  return out;
}

// Left before right, each sample low byte first, the order parse_input() reads. A frame of left 1
// and right -2 becomes "0100feff".
std::string frames_hex(const StereoFrame* frames, std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i)
    for (const std::int16_t s : {frames[i].left, frames[i].right}) {
      // The cast to unsigned keeps the bit pattern of a negative sample, so both halves come out
      // as plain bytes.
      bytes += static_cast<char>(static_cast<std::uint16_t>(s) & 0xff);
      bytes += static_cast<char>(static_cast<std::uint16_t>(s) >> 8);
    }
  return hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Gives the words parse_contact() takes, such as "key 5 down bounce 4 over 2000000". A bounce of 0
// is left out, because the parser refuses it when written.
std::string contact_text(const logged::Contact& c) {
  std::string s = c.kind == logged::Contact::Key ? "key " + std::to_string(c.number)
                                                 : std::string("button ") + (c.number == 0 ? "left" : "right");
  s += c.down ? " down" : " up";
  if (c.bounce) s += " bounce " + std::to_string(c.bounce) + " over " + std::to_string(c.span.count());
  return s;
}

// The lines of one input: most are one, a long run of bytes or frames is cut into
// lines of the same instant that the board takes alike.
std::vector<std::string> lines_of(const LoggedInput& input) {
  // For example, 40000 bytes for the UART become one line of 32768 and one of 7232.
  std::vector<std::string> lines;
  if (const auto* u = std::get_if<logged::Uart>(&input)) {
    for (std::size_t i = 0; i < u->bytes.size(); i += kBytesPerLine)
      lines.push_back("uart " + hex(u->bytes.data() + i, std::min(kBytesPerLine, u->bytes.size() - i)));
  } else if (const auto* m = std::get_if<logged::Memory>(&input)) {
    // Each further line carries its own address: a write at 0c000000 goes on at 0c008000.
    for (std::size_t i = 0; i < m->bytes.size(); i += kBytesPerLine)
      lines.push_back("memory " + word_hex(m->address + static_cast<std::uint32_t>(i)) + " " +
                      hex(m->bytes.data() + i, std::min(kBytesPerLine, m->bytes.size() - i)));
  } else if (const auto* s = std::get_if<logged::MicSamples>(&input)) {
    for (std::size_t i = 0; i < s->frames.size(); i += kFramesPerLine)
      lines.push_back("mic samples " +
                      frames_hex(s->frames.data() + i, std::min(kFramesPerLine, s->frames.size() - i)));
  } else {
    lines.push_back(describe(input));
  }
  return lines;
}

std::string quoted(std::string_view text) {
  std::string q;
  q.reserve(text.size() + 2);
  q += '"';
  q += text;
  q += '"';
  return q;
}

// One line's words, each taken in turn; every refusal names the line.
class Words {
 public:
  // The line and the file name are held by reference, not copied, so both must outlive this object
  // and the words it hands out.
  Words(std::string_view line, const std::string& file, int number) : rest_(line), file_(file), line_(number) {}

  // Being noreturn, it can end one_of() without a value to return.
  [[noreturn]] void fail(const std::string& why) const { throw InputLogError(file_, line_, why); }

  bool done() {
    skip_spaces();
    return rest_.empty();
  }
  // `what` serves only the message for a line that ends too soon. The word returned is therefore
  // never empty, which number() and bytes() rely on.
  std::string_view word(std::string_view what) {
    skip_spaces();
    if (rest_.empty()) fail("ends where " + std::string(what) + " should follow");
    const std::size_t end = std::min(rest_.find_first_of(" \t"), rest_.size());
    const std::string_view w = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return w;
  }
  // The rest of the line, spaces and all (a path).
  std::string_view rest(const char* what) {
    skip_spaces();
    if (rest_.empty()) fail(std::string("ends where ") + what + " should follow");
    // Leaves nothing behind, so a following end() passes. Blanks at the end of the line belong to
    // the result, those in front do not.
    return std::exchange(rest_, {});
  }
  void expect(std::string_view wanted) {
    const std::string_view w = word(quoted(wanted));
    if (w != wanted) fail(quoted(w) + " where " + quoted(wanted) + " should be");
  }
  // Returns the position in the list, which callers compare with fixed numbers; reordering a list
  // changes their meaning.
  int one_of(std::initializer_list<std::string_view> choices, const char* what) {
    const std::string_view w = word(what);
    int i = 0;
    for (const std::string_view c : choices) {
      if (w == c) return i;
      ++i;
    }
    fail("\"" + std::string(w) + "\" is not " + what);
  }
  std::uint64_t number(const char* what, std::uint64_t max = ~std::uint64_t{0}, int base = 10) {
    const std::string_view w = word(what);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), value, base);
    // The whole word must be used up: "12x" stops at the x and is refused, as is "0x10" in base
    // 16. A value too large for 64 bits comes back as an error.
    if (error != std::errc() || end != w.data() + w.size() || value > max || w[0] == '+' || w[0] == '-')
      fail("\"" + std::string(w) + "\" is not " + what);
    return value;
  }
  Picos picos(const char* what) { return Picos(number(what)); }
  std::string hash(const char* what) {
    const std::string_view w = word(what);
    if (!is_hash(w)) fail("\"" + std::string(w) + "\" is not " + what + " (64 lowercase hexadecimal digits)");
    return std::string(w);
  }
  std::vector<std::uint8_t> bytes(const char* what) {
    const std::string_view w = word(what);
    // Checked first, so that the loop below can take two digits at a time without running past the
    // word.
    if (w.size() % 2)
      fail(std::string(what) + " of an odd number of hexadecimal digits (" + std::to_string(w.size()) + ")");
    std::vector<std::uint8_t> out(w.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto [end, error] = std::from_chars(w.data() + 2 * i, w.data() + 2 * i + 2, out[i], 16);
      // A pair such as "1g" parses as 1 without an error, so the end position has to be checked
      // too.
      if (error != std::errc() || end != w.data() + 2 * i + 2)
        fail("\"" + std::string(w.substr(2 * i, 2)) + "\" (byte " + std::to_string(i) + " of " + what +
             ") is not a hexadecimal byte");
    }
    return out;
  }
  // Called once an input or a header line is complete, so that words left over are refused, not
  // silently ignored.
  void end() {
    if (!done()) fail("\"" + std::string(word("")) + "\" after the end of the input");
  }

 private:
  void skip_spaces() {
    while (!rest_.empty() && (rest_[0] == ' ' || rest_[0] == '\t')) rest_.remove_prefix(1);
  }
  std::string_view rest_;
  const std::string& file_;
  int line_;
};

logged::Contact parse_contact(Words& w, logged::Contact::Kind kind) {
  logged::Contact c{kind, 0, false};
  // A button's number is its place in the list: left 0, right 1, as contact_text() writes it.
  c.number = kind == logged::Contact::Key ? static_cast<int>(w.number("a key 0 to 15", 15))
                                          : w.one_of({"left", "right"}, "\"left\" or \"right\"");
  c.down = w.one_of({"down", "up"}, "\"down\" or \"up\"") == 0;
  // A line that ends after "down" or "up" is complete and keeps the contact's default bounce and
  // span.
  if (!w.done()) {
    w.expect("bounce");
    c.bounce = static_cast<int>(w.number("a number of transitions 1 to 1000", kMaxBounce));
    // number() checks only the upper limit, so 0 has to be caught here.
    if (c.bounce == 0) w.fail("a bounce of 0 transitions (leave out \"bounce\" for none)");
    w.expect("over");
    c.span = w.picos("a span in picoseconds");
  }
  return c;
}

LoggedInput parse_input(Words& w) {
  // The case numbers below follow the order of this list; "register", the last, is the default, so
  // that every path returns.
  switch (w.one_of({"key", "button", "uart", "mic", "reset", "memory", "register"},
                   "a kind of input (key, button, uart, mic, reset, memory, register)")) {
    case 0: return parse_contact(w, logged::Contact::Key);
    case 1: return parse_contact(w, logged::Contact::Button);
    case 2: return logged::Uart{w.bytes("the bytes")};
    case 3:
      if (w.one_of({"file", "samples"}, "\"file\" or \"samples\"") == 0) {
        logged::MicFile m;
        m.hash = w.hash("the file's hash");
        m.start = w.picos("the instant of its first frame");
        // The path comes last because it may hold spaces; it takes all that is left of the line.
        m.path = std::string(w.rest("the file's path"));
        return m;
      } else {
        const std::vector<std::uint8_t> b = w.bytes("the frames");
        // Frames are 4 bytes each, and the loop below reads b[i + 3] without a further check.
        if (b.size() % 4) w.fail("frames of " + std::to_string(b.size()) + " bytes, not a multiple of 4");
        logged::MicSamples s;
        // Each sample is put together low byte first: the bytes fe ff give 0xfffe, which as a
        // signed 16-bit value is -2.
        for (std::size_t i = 0; i < b.size(); i += 4)
          s.frames.push_back(
              {static_cast<std::int16_t>(b[i] | b[i + 1] << 8), static_cast<std::int16_t>(b[i + 2] | b[i + 3] << 8)});
        return s;
      }
    case 4: return logged::Reset{};
    case 5: {
      logged::Memory m;
      m.address = static_cast<std::uint32_t>(w.number("an address in hexadecimal", 0xffffffff, 16));
      m.bytes = w.bytes("the bytes");
      // Compares the last byte's offset with the room above the address, which cannot overflow: at
      // fffffffe two bytes pass (1 against 1) and three fail. bytes() gives at least one byte, so
      // the subtraction does not wrap.
      if (m.bytes.size() - 1 > 0xffffffffu - m.address) w.fail("bytes past the end of the address space");
      return m;
    }
    default: {
      logged::Register r;
      r.number = static_cast<int>(w.number("a register number 0 to 255", kMaxRegister));
      r.value = static_cast<std::uint32_t>(w.number("a value in hexadecimal", 0xffffffff, 16));
      return r;
    }
  }
}

}  // namespace

InputLogError::InputLogError(const std::string& file, int line, const std::string& why)
    : std::runtime_error(file + (line ? ":" + std::to_string(line) : std::string()) + ": " + why),
      line(line),
      reason(why) {}

// The input in the log's own words, without its instant and not cut into lines. lines_of() uses it
// for the inputs that take one line, and the journal for its messages.
std::string describe(const LoggedInput& input) {
  // One overload for each kind of input; a kind added without one does not compile.
  struct {
    std::string operator()(const logged::Contact& c) { return contact_text(c); }
    std::string operator()(const logged::Uart& u) { return "uart " + hex(u.bytes.data(), u.bytes.size()); }
    std::string operator()(const logged::MicFile& m) {
      return "mic file " + m.hash + " " + std::to_string(m.start.count()) + " " + m.path;
    }
    std::string operator()(const logged::MicSamples& s) {
      return "mic samples " + frames_hex(s.frames.data(), s.frames.size());
    }
    std::string operator()(const logged::Reset&) { return "reset"; }
    std::string operator()(const logged::Memory& m) {
      return "memory " + word_hex(m.address) + " " + hex(m.bytes.data(), m.bytes.size());
    }
    std::string operator()(const logged::Register& r) {
      return "register " + std::to_string(r.number) + " " + word_hex(r.value);
    }
  } text;
  return std::visit(text, input);
}

// --- writing

InputLogWriter::InputLogWriter(std::string path, const InputLogHeader& header)
    : path_(std::move(path)), last_(header.start) {
  // The whole header is checked before the file is opened, since opening empties a file already
  // there.
  auto refuse = [&](const std::string& why) { throw InputLogError(path_, 0, why); };
  if (!is_hash(header.image_hash)) refuse("the image's hash \"" + header.image_hash + "\" is not a SHA-256 in hex");
  if (!header.media_hash.empty() && !is_hash(header.media_hash))
    refuse("the media's hash \"" + header.media_hash + "\" is not a SHA-256 in hex");
  if (!header.snapshot_hash.empty() && !is_hash(header.snapshot_hash))
    refuse("the snapshot's hash \"" + header.snapshot_hash + "\" is not a SHA-256 in hex");
  // Only a log that begins at a snapshot may start later; the reader holds to the same rule.
  if (header.snapshot_hash.empty() && header.start != Picos(0)) refuse("a log from power-on starts at instant 0");
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) refuse(inputfile::reason(errno));
  // Both header lines go out in one call. The second reads "0 power-on" or, for a snapshot taken
  // at 3 s, "3000000000000 snapshot" and its hash.
  write_line(std::string(kMagic) + " " + std::to_string(kInputLogVersion) + " image " + header.image_hash + " media " +
             (header.media_hash.empty() ? "none" : header.media_hash) + "\n" + std::to_string(header.start.count()) +
             (header.snapshot_hash.empty() ? " power-on" : " snapshot " + header.snapshot_hash));
}

InputLogWriter::~InputLogWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void InputLogWriter::append(Picos at, const LoggedInput& input) {
  // Equal instants are allowed, and such inputs stay in the order of the calls.
  if (at < last_)
    throw InputLogError(path_, 0,
                        "an input at " + std::to_string(at.count()) + " ps, before the one at " +
                            std::to_string(last_.count()) + " ps above it");
  // What the reader would refuse is refused here, before anything is written, so that a log can be
  // read back.
  if (const auto* c = std::get_if<logged::Contact>(&input)) {
    const int last = c->kind == logged::Contact::Key ? 15 : 1;
    if (c->number < 0 || c->number > last || c->bounce < 0 || c->bounce > kMaxBounce)
      throw InputLogError(path_, 0, "no such contact change: " + contact_text(*c));
  } else if (const auto* m = std::get_if<logged::MicFile>(&input)) {
    if (!is_hash(m->hash)) throw InputLogError(path_, 0, "the microphone file's hash is not a SHA-256 in hex");
    // A line break would split the entry in two, and the reader would skip a blank at the front as
    // a separator.
    if (m->path.empty() || m->path.find_first_of("\r\n") != std::string::npos || m->path.front() == ' ' ||
        m->path.front() == '\t')
      throw InputLogError(path_, 0, "the microphone file's path \"" + m->path + "\" cannot be a log's last word");
  } else if (const auto* r = std::get_if<logged::Register>(&input)) {
    if (r->number < 0 || r->number > kMaxRegister)
      throw InputLogError(path_, 0, "no register " + std::to_string(r->number));
  }
  // Set before the write: if that fails, part of the text may be in the file, which then no longer
  // counts as holding its header alone.
  last_ = at;
  appended_ = true;
  std::string text;
  // Each line of a long input repeats the instant and reads back as an entry of its own.
  for (const std::string& line : lines_of(input)) text += std::to_string(at.count()) + " " + line + "\n";
  // write_line() adds the last newline itself.
  text.pop_back();
  write_line(text);
}

void InputLogWriter::write_line(const std::string& line) {
  // One write for the whole line and its end, so that a run killed between two inputs
  // leaves only whole lines.
  const std::string text = line + "\n";
  std::string_view rest = text;
  // The system may take only part of the text, in which case the loop goes on with the rest. A
  // call interrupted by a signal is made again.
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw InputLogError(path_, 0, inputfile::reason(errno));
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// --- reading

InputLogReader::InputLogReader(const std::string& path) : file_(path) {
  // The error is passed on as an InputLogError, so callers have a single type to catch for a log
  // that cannot be used.
  try {
    inputfile::File check(path);  // a missing file, a directory: refused as every input file is
  } catch (const inputfile::Error& e) {
    throw InputLogError(path, 0, e.reason);
  }
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*in) throw InputLogError(path, 0, "cannot be opened");
  in_ = std::move(in);
  // The header is read at once, so a reader that exists has a checked header and stands before the
  // first entry.
  read_start();
}

InputLogReader::InputLogReader(std::unique_ptr<std::istream> in, std::string file)
    : file_(std::move(file)), in_(std::move(in)) {
  read_start();
}

InputLogReader::~InputLogReader() = default;

// Gives the next line that holds something, without its line end. Blank lines and those starting
// with # are passed over but still counted, so line numbers in messages match the file.
std::optional<std::string> InputLogReader::next_line() {
  std::streambuf* buffer = in_->rdbuf();
  for (;;) {
    // A look ahead that takes nothing: after a final newline the file is over, and no empty line
    // is counted.
    if (buffer->sgetc() == std::char_traits<char>::eof()) return std::nullopt;
    ++line_;
    std::string line;
    for (int c = buffer->sbumpc(); c != '\n' && c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
      // Tested before a character is added, so a line of exactly the limit passes. It also bounds
      // the memory used on a file without line breaks.
      if (line.size() == kMaxInputLogLine)
        throw InputLogError(file_, line_,
                            "longer than the " + std::to_string(kMaxInputLogLine) + " characters a line may have");
      line += static_cast<char>(c);
    }
    // Logs with CR LF line ends are read alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] != '#') return line;
  }
}

void InputLogReader::read_start() {
  const std::optional<std::string> first = next_line();
  if (!first) throw InputLogError(file_, 0, "empty: not an input log");
  Words w(*first, file_, line_);
  if (w.word("the header") != kMagic)
    w.fail("not an input log (its first line does not begin with \"" + std::string(kMagic) + "\")");
  const std::uint64_t version = w.number("the format version");
  // Settled before the words after it are read, because another version may arrange them
  // differently.
  if (version != kInputLogVersion)
    w.fail("an input log of format version " + std::to_string(version) + "; this simulator reads version " +
           std::to_string(kInputLogVersion));
  w.expect("image");
  header_.image_hash = w.hash("the image's hash");
  w.expect("media");
  // "none" leaves the hash empty, the form the writer turns into "none" again.
  if (const std::string_view media = w.word("the media's hash or \"none\""); media != "none") {
    if (!is_hash(media)) w.fail("\"" + std::string(media) + "\" is not the media's hash nor \"none\"");
    header_.media_hash = std::string(media);
  }
  w.end();

  const std::optional<std::string> start = next_line();
  if (!start) throw InputLogError(file_, line_, "ends before its start (\"0 power-on\" or \"PICOS snapshot HASH\")");
  Words s(*start, file_, line_);
  header_.start = s.picos("the instant the run starts at");
  // Position 1 is "snapshot", which must be followed by a hash; power-on takes none and allows
  // only instant 0.
  if (s.one_of({"power-on", "snapshot"}, "where the run starts (\"power-on\" or \"snapshot HASH\")") == 1)
    header_.snapshot_hash = s.hash("the snapshot's hash");
  else if (header_.start != Picos(0))
    s.fail("power-on at " + std::to_string(header_.start.count()) + " ps; the board powers on at instant 0");
  s.end();
  // The first entry may share the start's instant but not lie before it.
  last_ = header_.start;
}

std::optional<LogEntry> InputLogReader::next() {
  const std::optional<std::string> line = next_line();
  if (!line) return std::nullopt;
  Words w(*line, file_, line_);
  // The reset only fills the place until the input is parsed below. The line number stays with the
  // entry, so that a replay can name the line it stopped at.
  LogEntry e{w.picos("an instant in picoseconds"), logged::Reset{}, line_};
  if (e.at < last_)
    w.fail("the instant " + std::to_string(e.at.count()) + " ps is before the " + std::to_string(last_.count()) +
           " ps of the line above it");
  e.input = parse_input(w);
  w.end();
  last_ = e.at;
  return e;
}

namespace {
// All or nothing: a line that cannot be read throws, and the entries before it are lost with the
// log.
InputLog read_whole(InputLogReader&& reader) {
  InputLog log{reader.header(), {}};
  while (std::optional<LogEntry> e = reader.next()) log.entries.push_back(std::move(*e));
  return log;
}
}  // namespace

InputLog read_input_log(const std::string& path) { return read_whole(InputLogReader(path)); }

// `file` is only the name used in messages; nothing is opened.
InputLog parse_input_log(const std::string& text, const std::string& file) {
  return read_whole(InputLogReader(std::make_unique<std::istringstream>(text), file));
}

}  // namespace sim::frontend
