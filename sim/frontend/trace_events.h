// --trace-events: a timeline of the board as trace-event JSON (the format Perfetto and
// chrome://tracing open), emulated time on its axis in microseconds (exact to the
// picosecond: "ts" has six decimals). One process, the board, with a track each for the
// call stack, the interrupts (a span from each entry to its return, named by the source
// and its handler), BDMA0's transfers (a span per count), the LCD (an instant per frame
// the controller sends, another where the panel's picture changes), the IIS (the
// transmit FIFO's level as a counter, underruns as instants), each key and button (a
// span while its contact is closed), the seven-segment digit (a span per value shown),
// the LEDs (a counter) and UART0 (an instant per byte sent, named by its character).
//
// What it writes is bounded: only the window of emulated time asked for, and never more
// than a cap of bytes; a span still open where the trace ends is ended there, so that the
// file is always a whole JSON array.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/core/types.h"
#include "sim/cpu/arm7tdmi.h"
#include "sim/frontend/call_stack.h"
#include "sim/frontend/profile.h"

namespace sim {
class Board;
}

namespace sim::frontend {

// The emulated instants the trace covers: [from, to).
struct TraceWindow {
  Picos from{0};
  Picos to = Picos::max();
};

// --trace-events-for: "SECONDS" from power-on, or "START+SECONDS"; or why the text is
// neither (a sentence, without the option).
std::variant<TraceWindow, std::string> parse_trace_window(const std::string& text);

inline constexpr std::uint64_t kDefaultTraceCapBytes = std::uint64_t{256} << 20;

// The JSON file and its tracks: what is written where, within the window and the cap.
class TraceEventsFile {
 public:
  // Opens `path` (throws std::runtime_error naming it).
  TraceEventsFile(const std::string& path, TraceWindow window, std::uint64_t cap_bytes);
  ~TraceEventsFile();
  TraceEventsFile(const TraceEventsFile&) = delete;
  TraceEventsFile& operator=(const TraceEventsFile&) = delete;

  // A track by its thread id and name; its name is written with its first event.
  void begin(int track, std::string_view track_name, std::string_view name, Picos at);
  void end(int track, Picos at);  // the innermost open span (none: nothing)
  void end_all(int track, Picos at);
  void instant(int track, std::string_view track_name, std::string_view name, Picos at, std::string_view args = {});
  // A span known whole once it has ended: [from, to), cut to the window.
  void complete(int track, std::string_view track_name, std::string_view name, Picos from, Picos to);
  // A counter track of the process, its series and values as a JSON object's members.
  void counter(std::string_view name, std::string_view values, Picos at);

  // Ends the open spans at `at` and closes the array; nothing is written after.
  void finish(Picos at);
  void flush() { std::fflush(f_); }
  // Why the trace ended before the run did (the cap), once it has.
  const std::optional<std::string>& cut_short() const { return cut_short_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  struct Track {
    int id;
    std::string name;
    std::vector<std::string> open;  // spans begun and not ended, outermost first
    bool named = false;
  };
  struct Counter {
    std::string name, values;
  };
  Track& track(int id, std::string_view name);
  bool writing(Picos at);               // opens the window at its first event; false outside it
  void write(const std::string& line);  // or, when it would pass the cap, end the trace
  void put(const std::string& text);
  void write_span(const Track& t, char phase, std::string_view name, Picos at);
  void name_track(Track& t);

  std::FILE* f_;
  std::string path_;
  TraceWindow window_;
  std::uint64_t cap_, bytes_ = 0;
  bool opened_ = false, closing_ = false, done_ = false;
  Picos last_{0};  // the latest instant written
  std::size_t open_spans_ = 0;
  std::vector<Track> tracks_;
  std::vector<Counter> counters_;
  std::optional<std::string> cut_short_;
};

// The board's events into a TraceEventsFile, from the moment it is built. The call stack
// is followed as the profile follows it (CallStack); a frame that lasted at least
// kShortestFrame is a span of the call-stack track, written when it ends (shorter ones,
// a million calls a second of the drawing code's helpers, would flood the file). A
// waiting loop's passes are a frame "waiting in F" above the stack, one span for the
// passes charged at event after event while the function keeps waiting.
class TraceEvents : cpu::Arm7tdmi::FlowObserver {
 public:
  static constexpr Picos kShortestFrame{10 * kPicosPerSecond / 1'000'000};  // 10 µs, 640 cycles at 64 MHz
  struct Options {
    std::string path;
    TraceWindow window;
    std::uint64_t cap_bytes = kDefaultTraceCapBytes;
  };
  TraceEvents(const Options& options, Board& board, const ElfImage& image);
  ~TraceEvents() override;
  TraceEvents(const TraceEvents&) = delete;
  TraceEvents& operator=(const TraceEvents&) = delete;

  void flush() { file_.flush(); }
  // Ends the trace at the board's instant (the end of the run).
  void finish();
  const std::optional<std::string>& cut_short() const { return file_.cut_short(); }

 private:
  enum Tracks { kCallStack = 1, kInterrupts, kBdma, kLcd, kIis, kUart, kSegments, kButtons, kKeys = kButtons + 2 };
  void flow(const cpu::Arm7tdmi::Flow& f) override;
  void waited(const cpu::Arm7tdmi::Wait& w) override;
  // The frames the stack left and entered since the last event, at `at`.
  void follow_stack(Picos at);
  // Ends the open frames above the first `kept`, at `at` (those shorter than kShortestFrame unwritten).
  void end_frames(std::size_t kept, Picos at);
  void connect_interrupts();
  void connect_parts();
  void connect_sound();
  std::string interrupt_name(bool fiq);
  Picos now() const;

  Board& board_;
  FunctionTable functions_;
  CallStack stack_;
  struct OpenFrame {
    std::uint32_t node;  // of stack_
    Picos since;
  };
  std::vector<OpenFrame> frames_;  // the stack's frames below the root, outermost first
  // The waiting loop's span being drawn: the passes charged at each event, joined while the
  // stack stays and the code run between them is shorter than kShortestFrame.
  struct Waiting {
    std::string name;
    Picos from, to;
    bool open = false;
  } waiting_;
  void end_waiting();
  TraceEventsFile file_;
  std::uint16_t keys_ = 0;
  std::string leds_, digit_;
  int fifo_level_ = -1;
  Picos fifo_at_{0}, gap_{0};
  bool starved_ = false;
  std::uint64_t underruns_ = 0;
};

}  // namespace sim::frontend
