/*
 * Parses an input script into a list of timed steps, or gives the line and reason of the first
 * error. parse_script() cuts the text into lines; for each, tokenize() makes tokens, a Reader
 * walks them, and action() picks the step by its first word, with contact(), bounce() and
 * digit_shows() reading the parts. A helper that meets a wrong token throws LineError, which
 * parse_script() catches and returns as a ScriptError. Between lines it carries the earliest time
 * the last step can have, to refuse times that run backwards or past the clock's range.
 */
#include "sim/frontend/script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "sim/board/seven_segment.h"
#include "sim/chip/uart.h"
#include "sim/frontend/run_length.h"

namespace sim::frontend {

namespace {

// Steps that add up past --for's longest run would wrap the 64-bit picoseconds.
constexpr Picos kLongestRun = static_cast<std::uint64_t>(kMaxRunSeconds) * kSecond;

// Quoted and bare tokens are kept apart because keywords match only bare words, while a text to
// send or wait for must be quoted.
struct Token {
  std::string text;
  bool quoted;
  std::size_t begin;  // where it starts in the line
};

// Why a line does not parse; thrown inside the parser, caught per line.
struct LineError {
  std::string message;
};

// A null token stands for the end of the line, as peek() returns it.
std::string shown(const Token* t) { return t ? "\"" + t->text + "\"" : "the end of the line"; }

char hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<char>(c - 'A' + 10);
  return -1;
}

// Splits a line into words and quoted texts; a `#` outside quotes ends it. `end` is
// where the last token ends.
std::vector<Token> tokenize(std::string_view line, std::size_t& end) {
  std::vector<Token> out;
  std::size_t i = 0;
  // Moves only when a token is added, so blanks and a comment after the last one stay out of the
  // step's text.
  end = 0;
  while (i < line.size()) {
    const char c = line[i];
    const std::size_t begin = i;
    // A carriage return counts as a blank, so lines that end in CR LF parse like the others.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::string text;
      ++i;
      for (;;) {
        if (i >= line.size()) throw LineError{"expected a closing \" at the end of the text"};
        char ch = line[i++];
        if (ch == '"') break;
        if (ch == '\\') {
          if (i >= line.size()) throw LineError{"expected a closing \" at the end of the text"};
          const char e = line[i++];
          switch (e) {
            case 'n': ch = '\n'; break;
            case 'r': ch = '\r'; break;
            case 't': ch = '\t'; break;
            case '\\': ch = '\\'; break;
            case '"': ch = '"'; break;
            case 'x': {
              // Each digit is checked against the line's length first, so an escape cut off by the
              // end of the line fails like a bad digit. \x41 gives 4 << 4 | 1 = 0x41, the letter
              // A.
              const char hi = i < line.size() ? hex_value(line[i]) : -1;
              const char lo = i + 1 < line.size() ? hex_value(line[i + 1]) : -1;
              if (hi < 0 || lo < 0) throw LineError{"expected two hexadecimal digits after \\x"};
              ch = static_cast<char>(hi << 4 | lo);
              i += 2;
              break;
            }
            default:
              throw LineError{std::string("expected an escape \\n, \\r, \\t, \\\\, \\\" or \\xHH, found \\") + e};
          }
        }
        text += ch;
      }
      // An empty pair of quotes still makes a token.
      out.push_back({text, true, begin});
      end = i;
    } else {
      const std::size_t start = i;
      // A quote or a # ends a word even without a blank before it: send"hi" is two tokens, and a
      // file name that holds a # or a blank must be quoted.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"' &&
             line[i] != '#')
        ++i;
      out.push_back({std::string(line.substr(start, i - start)), false, begin});
      end = i;
    }
  }
  return out;
}

// Reads one line's tokens in order.
class Reader {
 public:
  // Only a reference is kept, so the vector must outlive the Reader.
  explicit Reader(const std::vector<Token>& tokens) : t_(tokens) {}
  const Token* peek() const { return i_ < t_.size() ? &t_[i_] : nullptr; }
  bool at_end() const { return i_ == t_.size(); }
  bool next_is(std::string_view w) const { return peek() && !peek()->quoted && peek()->text == w; }
  // Takes the next word if it is `w`.
  bool take(std::string_view w) {
    if (next_is(w)) return ++i_, true;
    return false;
  }
  void word(std::string_view w) {
    if (take(w)) return;
    std::string quoted(1, '"');
    quoted.append(w).push_back('"');
    fail(quoted);
  }
  // One of the words; returns its index.
  int one_of(std::initializer_list<const char*> words, const std::string& what) {
    // The index follows the order of the list, and the callers test it by number, so the two must
    // change together. Whole words are compared: "screen" does not match "screen-text".
    int n = 0;
    for (const char* w : words) {
      if (take(w)) return n;
      ++n;
    }
    fail(what);
  }
  std::string text(const std::string& what) {
    if (!peek() || !peek()->quoted) fail(what);
    return t_[i_++].text;
  }
  // A word or a quoted text (a file name).
  std::string path() {
    if (!peek()) fail("a file name");
    return t_[i_++].text;
  }
  Picos duration() {
    // A bad token is not taken, so that fail() can name it as what was found.
    const auto d = peek() && !peek()->quoted ? parse_duration(peek()->text) : std::nullopt;
    if (!d) fail("a duration such as 2.5s, 100ms or 250us");
    ++i_;
    return *d;
  }
  int number(int lo, int hi, const std::string& what) {
    // -1 stands for no number, which works because the callers' lower limits are 0 or 1.
    int v = -1;
    if (peek() && !peek()->quoted) {
      const std::string& s = peek()->text;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      // The number must fill the whole word: for 12a from_chars stops at the a, and the word is
      // refused.
      if (ec != std::errc() || end != s.data() + s.size()) v = -1;
    }
    if (v < lo || v > hi) fail(what);
    ++i_;
    return v;
  }
  void end() {
    if (!at_end()) fail("the end of the line");
  }
  // `note` follows what was found: why it does not do.
  [[noreturn]] void fail(const std::string& expected, const std::string& note = "") const {
    throw LineError{"expected " + expected + ", found " + shown(peek()) + note};
  }

 private:
  const std::vector<Token>& t_;
  std::size_t i_ = 0;
};

Contact contact(Reader& r) {
  if (r.take("key")) return {Contact::Key, r.number(0, 15, "a key number 0 to 15")};
  if (r.take("button")) return {Contact::Button, r.one_of({"left", "right"}, "\"left\" or \"right\"")};
  r.fail("\"key\" or \"button\"");
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// What an `expect digit` wants the digit to show: one of the texts seven_segment_shows
// gives, written with letters in either case, and returned as it gives it. Anything else
// is refused, with what the digit shows for the segments when they are named.
std::string digit_shows(Reader& r) {
  const std::string expected =
      "what the digit shows: 0 to F (with a point: 8.), off, or a quoted text such as \"segments A B G\"";
  if (!r.peek()) r.fail(expected);
  // Built once, from all 256 latch values. Where several values give the same text, emplace keeps
  // the first.
  static const std::map<std::string, std::string> kShown = [] {  // by the text in lower case
    std::map<std::string, std::string> shown;
    for (int latch = 0; latch < 256; ++latch) {
      const std::string shows = seven_segment_shows(static_cast<std::uint8_t>(latch));
      shown.emplace(lower(shows), shows);
    }
    return shown;
  }();
  const std::string wanted = lower(r.peek()->text);
  if (const auto it = kShown.find(wanted); it != kShown.end()) {
    // path() is used here just to take the token, which may be quoted or bare.
    r.path();
    return it->second;
  }
  // From here on every path refuses: the segments are worked out only to tell the writer which
  // text to use instead.
  if (!wanted.starts_with("segments ")) r.fail(expected);
  static constexpr struct {
    char name;
    std::uint8_t bit;
  } kSegments[] = {{'a', seg::A}, {'b', seg::B}, {'c', seg::C}, {'d', seg::D},
                   {'e', seg::E}, {'f', seg::F}, {'g', seg::G}, {'p', seg::P}};
  std::uint8_t lit = 0;
  // Index 8 is the blank after the eight letters of "segments".
  for (std::size_t i = 8; i < wanted.size(); ++i) {
    if (wanted[i] == ' ') continue;
    const auto* s =
        std::find_if(std::begin(kSegments), std::end(kSegments), [&](auto sg) { return sg.name == wanted[i]; });
    // Each letter must stand alone, so "segments ab" is refused without the note on what the digit
    // shows.
    if (s == std::end(kSegments) || (i + 1 < wanted.size() && wanted[i + 1] != ' ')) r.fail(expected);
    lit |= s->bit;
  }
  if (!lit) r.fail(expected);
  // A lit segment is a 0 bit in the latch, hence the inversion.
  r.fail(expected, ", which the digit shows as \"" + seven_segment_shows(static_cast<std::uint8_t>(~lit)) + "\"");
}

Bounce bounce(Reader& r) {
  // The tail is optional, as in "bounce 8 over 5ms"; without it the step gets a default Bounce and
  // no token is taken.
  if (!r.take("bounce")) return {};
  const int n = r.number(1, 1000, "a number of transitions 1 to 1000");
  r.word("over");
  return {n, r.duration()};
}

Action action(Reader& r) {
  // Only looks at the word, since contact() has to take it to tell a key from a button.
  if (r.next_is("key") || r.next_is("button")) {
    const Contact c = contact(r);
    const bool down = r.one_of({"down", "up"}, "\"down\" or \"up\"") == 0;
    return step::Change{c, down, bounce(r)};
  }
  if (r.take("press")) {
    const Contact c = contact(r);
    r.word("for");
    const Picos length = r.duration();
    return step::Press{c, length, bounce(r)};
  }
  if (r.take("send")) {
    std::string text = r.text("a quoted text");
    // The characters wait in UART0's host queue for the line: what does not fit is dropped.
    if (text.size() > Uart0::kHostQueueSize)
      throw LineError{"a send of " + std::to_string(text.size()) + " characters, more than the " +
                      std::to_string(Uart0::kHostQueueSize) +
                      " UART0's input queue holds: send it in parts of at most that many, with time between them "
                      "for the line to carry them"};
    return step::Send{std::move(text)};
  }
  if (r.take("wait")) {
    const int kind = r.one_of({"for", "screen-text", "screen"}, "\"for\", \"screen-text\" or \"screen\"");
    // A screen is named by a file, quoted or bare; the other two waits need a quoted text.
    std::string what = kind == 2 ? r.path() : r.text("a quoted text");
    r.word("within");
    const Picos within = r.duration();
    if (kind == 0) return step::WaitFor{std::move(what), within};
    if (kind == 1) return step::WaitScreenText{std::move(what), within};
    return step::WaitScreen{std::move(what), within};
  }
  if (r.take("expect")) {
    // After "no" only "uart" may follow, and the step then holds false: the text must not appear.
    const bool no = r.take("no");
    if (no || r.take("uart")) {
      if (no) r.word("uart");
      return step::ExpectUart{r.text("a quoted text"), !no};
    }
    const char* what = "\"uart\", \"no uart\", \"digit\", \"led\", \"display\", \"screen\" or \"screen-text\"";
    switch (r.one_of({"digit", "led", "display", "screen", "screen-text"}, what)) {
      case 0:
        // Catches the bare word and a step that says off; a quoted "off" goes on to digit_shows().
        if (r.take("off")) return step::ExpectDigit{""};
        return step::ExpectDigit{digit_shows(r)};
      case 1: {
        const bool left = r.one_of({"left", "right"}, "\"left\" or \"right\"") == 0;
        return step::ExpectLed{left, r.one_of({"on", "off"}, "\"on\" or \"off\"") == 0};
      }
      case 2: return step::ExpectDisplay{r.one_of({"on", "off"}, "\"on\" or \"off\"") == 0};
      case 3: return step::ExpectScreen{r.path()};
      default: return step::ExpectScreenText{r.text("a quoted text")};
    }
  }
  if (r.take("screenshot")) return step::Screenshot{r.path()};
  if (r.take("snapshot")) return step::Snapshot{r.path()};
  if (r.take("end")) return step::End{};
  r.fail("a step (key, button, press, send, wait, expect, screenshot, snapshot or end)");
}

}  // namespace

// Works in integers, so a decimal such as 2.5s is exact. Signs, exponents and a missing unit are
// refused.
std::optional<Picos> parse_duration(std::string_view w) {
  std::uint64_t unit = 0;
  std::size_t n = 0;
  // The two-letter units are tested before "s", since they end in it as well.
  if (w.ends_with("ms"))
    unit = kPicosPerSecond / 1000, n = 2;
  else if (w.ends_with("us"))
    unit = kPicosPerSecond / 1000000, n = 2;
  else if (w.ends_with("s"))
    unit = kPicosPerSecond, n = 1;
  else
    return std::nullopt;
  const std::string_view number = w.substr(0, w.size() - n);
  const std::size_t dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
  // Seven digits at most keep the product within 64 bits: 9999999 s is just under 10^19
  // picoseconds, and the limit is about 1.8 * 10^19. Both ".5s" and "2.s" are refused.
  if (whole.empty() || whole.size() > 7 || (dot != std::string_view::npos && fraction.empty())) return std::nullopt;
  std::uint64_t picos = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    picos = picos * 10 + static_cast<std::uint64_t>(c - '0');
  }
  picos *= unit;
  // Each digit is worth a tenth of the one before. For 2.5s the whole part gives 2 * 10^12, place
  // drops to 10^11, and 5 of those make 2.5 * 10^12. Past the picosecond place is 0, so further
  // digits add nothing but must still be digits.
  std::uint64_t place = unit;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    place /= 10;
    picos += place * static_cast<std::uint64_t>(c - '0');
  }
  return Picos(picos);
}

std::string format_duration(Picos duration) {
  const std::uint64_t picos = duration.count();
  char buf[48];
  // Whole milliseconds below one second print as such, 250ms; the rest prints in seconds, so 2500
  // ms is 2.5s and 250 us is 0.00025s.
  if (picos % (kPicosPerSecond / 1000) == 0 && picos < kPicosPerSecond)
    std::snprintf(buf, sizeof buf, "%llums", static_cast<unsigned long long>(picos / (kPicosPerSecond / 1000)));
  else
    std::snprintf(buf, sizeof buf, "%.15gs", static_cast<double>(picos) / static_cast<double>(kPicosPerSecond));
  return buf;
}

std::variant<Script, ScriptError> parse_script(std::string_view text) {
  Script script;
  // The earliest instant the step above can have been carried out at, and its line.
  Picos earliest;
  int earliest_line = 0;
  int line_number = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    // find gives npos on a last line without a newline, and min turns that into the text's end.
    const std::size_t eol = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, eol - at);
    // Goes past the text's size after the last line, so the `continue` for a blank line cannot
    // loop forever.
    at = eol + 1;
    ++line_number;
    try {
      std::size_t end = 0;
      const std::vector<Token> tokens = tokenize(line, end);
      if (tokens.empty()) continue;
      Reader r(tokens);
      // A step with neither "at" nor "after" keeps a time of zero, which adds nothing to earliest
      // below.
      Step st{line_number, Step::When::Next, Picos(), step::End{}, {}};
      if (r.take("at")) {
        st.when = Step::When::At;
        st.picos = r.duration();
        // The same instant as the step above is allowed; only an earlier one is refused.
        if (st.picos < earliest)
          throw LineError{"\"at " + format_duration(st.picos) + "\" lies before the step above it (line " +
                          std::to_string(earliest_line) + ", at " + format_duration(earliest) + " at the earliest)"};
      } else if (r.take("after")) {
        st.when = Step::When::After;
        st.picos = r.duration();
      }
      st.action = action(r);
      r.end();
      // A time takes two tokens, so the action starts at the third: "at 2s press key 3 for 100ms"
      // is kept as "press key 3 for 100ms".
      const std::size_t step_from = tokens[st.when == Step::When::Next ? 0 : 2].begin;
      st.text = std::string(line.substr(step_from, end - step_from));
      // Compared by subtraction, because the sum could wrap. The subtraction cannot: a parsed
      // duration stays below 10000000 s, so no "at" passes kLongestRun, and this test holds each
      // "after" to it.
      if (st.when == Step::When::After && st.picos > kLongestRun - earliest)
        throw LineError{"the steps reach past " + format_duration(kLongestRun) +
                        ", the longest run the emulated clock can count (the step above at " +
                        format_duration(earliest) + " at the earliest)"};
      // A lower bound, as the lengths of presses and waits are not added. After "at 2s" and "after
      // 500ms" it is 2.5s, so a later "at 2.2s" is refused.
      earliest = st.when == Step::When::At ? st.picos : earliest + st.picos;
      earliest_line = line_number;
      script.steps.push_back(std::move(st));
    } catch (const LineError& e) {
      // The first bad line ends the parse, and the steps read before it are dropped.
      return ScriptError{line_number, e.message};
    }
    if (eol == text.size()) break;
  }
  return script;
}

}  // namespace sim::frontend
