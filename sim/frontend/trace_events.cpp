/*
 * Records a run of the board as a JSON array of trace events: spans, instants and counters on
 * numbered tracks. TraceEvents listens to the CPU's flow, to exceptions and to the parts, and
 * turns what it hears into calls on a TraceEventsFile, which applies the time window and the size
 * cap and closes the array. Open spans and counter values are tracked even before the window, so
 * that its start can show what was already going on. finish() ends the open frames and then the
 * file, after which nothing more is written.
 */
#include "sim/frontend/trace_events.h"

#include <cinttypes>
#include <stdexcept>

#include "sim/board/audio_monitor.h"
#include "sim/board/keypad.h"
#include "sim/board/lcd_panel.h"
#include "sim/board/leds.h"
#include "sim/board/push_buttons.h"
#include "sim/board/rom_monitor.h"
#include "sim/board/s3cev40.h"
#include "sim/board/seven_segment.h"
#include "sim/chip/bdma.h"
#include "sim/chip/gpio.h"
#include "sim/chip/iis.h"
#include "sim/chip/interrupts.h"
#include "sim/chip/lcd_controller.h"
#include "sim/chip/uart.h"
#include "sim/core/clock.h"
#include "sim/core/memory.h"
#include "sim/cpu/arm7tdmi.h"
#include "sim/frontend/run_length.h"
#include "sim/frontend/status_writer.h"
#include "sim/frontend/trace_writer.h"

namespace sim::frontend {

namespace {

constexpr int kProcess = 1;
// Room kept for the lines that end the trace: an end per open span and the array's close.
constexpr std::uint64_t kEndLineBytes = 64;
// The FIFO's level is sampled at every slot and written at most this often (its empties always).
constexpr Picos kFifoSampling{kPicosPerSecond / 1000};

// Microseconds with six decimals: the picosecond exactly.
std::string microseconds(Picos at) {
  char text[32];
  // 1,234,567 ps is written as "1.234567"; integer division and remainder avoid the rounding of a
  // double.
  std::snprintf(text, sizeof text, "%" PRIu64 ".%06" PRIu64, at.count() / 1'000'000, at.count() % 1'000'000);
  return text;
}

std::string event_head(char phase, int track, Picos at) {
  return std::string("{\"ph\":\"") + phase + "\",\"pid\":" + std::to_string(kProcess) +
         ",\"tid\":" + std::to_string(track) + ",\"ts\":" + microseconds(at);
}

// Counters belong to the process: no track of their own.
std::string counter_line(const std::string& name, const std::string& values, Picos at) {
  return event_head('C', 0, at) + ",\"name\":" + json_string(name) + ",\"args\":{" + values + "}}";
}

std::string seconds_text(Picos at) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", at.seconds());
  return text;
}

}  // namespace

// "2+3" is the window from 2 s to 5 s; without a plus the text is the length alone and the start
// stays at TraceWindow's default. An error quotes the whole text and says when the start was at
// fault.
std::variant<TraceWindow, std::string> parse_trace_window(const std::string& text) {
  const std::size_t plus = text.find('+');
  TraceWindow w;
  std::string length = text;
  if (plus != std::string::npos) {
    const auto from = parse_run_length(text.substr(0, plus));
    if (const auto* e = std::get_if<std::string>(&from)) return "'" + text + "': the start: " + *e;
    w.from = std::get<Picos>(from);
    length = text.substr(plus + 1);
  }
  const auto seconds = parse_run_length(length);
  if (const auto* e = std::get_if<std::string>(&seconds)) return "'" + text + "': " + *e;
  w.to = w.from + std::get<Picos>(seconds);
  return w;
}

TraceEventsFile::TraceEventsFile(const std::string& path, TraceWindow window, std::uint64_t cap_bytes)
    : f_(open_output(path)), path_(path), window_(window), cap_(cap_bytes) {
  // These two bytes are how write() knows that no event has been written yet.
  put("[\n");
}

TraceEventsFile::~TraceEventsFile() {
  // Does nothing when finish() has already run; otherwise the array still gets its closing bracket
  // before the file is closed.
  finish(window_.from);
  std::fclose(f_);
}

// The first name given for an id stays. end() passes an empty one, counting on begin() to have
// made the track.
TraceEventsFile::Track& TraceEventsFile::track(int id, std::string_view name) {
  for (Track& t : tracks_)
    if (t.id == id) return t;
  return tracks_.emplace_back(Track{id, std::string(name), {}, false});
}

// Called just before a track's events, so a track with nothing in the window leaves no empty row.
// The id doubles as the sort index, which fixes the order of the rows.
void TraceEventsFile::name_track(Track& t) {
  if (t.named) return;
  t.named = true;
  write("{\"ph\":\"M\",\"pid\":" + std::to_string(kProcess) + ",\"tid\":" + std::to_string(t.id) +
        ",\"name\":\"thread_name\",\"args\":{\"name\":" + json_string(t.name) + "}}");
  write("{\"ph\":\"M\",\"pid\":" + std::to_string(kProcess) + ",\"tid\":" + std::to_string(t.id) +
        ",\"name\":\"thread_sort_index\",\"args\":{\"sort_index\":" + std::to_string(t.id) + "}}");
}

// Tells whether an event at `at` goes into the file, and acts on the window's edges: the first
// event at or past its end finishes the file, the first one inside it writes the state so far.
// Callers must ask before they change a span or a counter, or the opening would show the state
// after the event.
bool TraceEventsFile::writing(Picos at) {
  if (done_) return false;
  if (at >= window_.to) {
    finish(window_.to);
    return false;
  }
  if (at < window_.from) return false;
  // Keeps the latest instant seen, since complete() and late reports come with earlier ones; a
  // trace cut short by the cap ends here.
  last_ = std::max(last_, at);
  if (!opened_) {
    opened_ = true;
    write("{\"ph\":\"M\",\"pid\":" + std::to_string(kProcess) +
          ",\"name\":\"process_name\",\"args\":{\"name\":\"S3CEV40 board\"}}");
    // A span begun at 1 s, with a window from 2 s, gets its begin written at 2 s, so that its
    // later end has a partner.
    for (Track& t : tracks_) {
      if (!t.open.empty()) name_track(t);
      for (const std::string& name : t.open) write_span(t, 'B', name, window_.from);
    }
    for (const Counter& c : counters_)
      if (!c.values.empty()) write(counter_line(c.name, c.values, window_.from));
  }
  // The opening lines may themselves have reached the cap and finished the file.
  return !done_;
}

void TraceEventsFile::write(const std::string& line) {
  if (done_) return;
  // The comma goes before a line and not after it, so the last event never leaves one dangling
  // before the bracket.
  const std::string text = (bytes_ <= 2 ? "" : ",\n") + line;
  // Holds back 64 bytes for each open span and 64 for the close: with three spans open, 256 bytes.
  // While closing_ is set the test is skipped, so that the end lines can use that room.
  if (!closing_ && bytes_ + text.size() + kEndLineBytes * (open_spans_ + 1) > cap_) {
    cut_short_ = "--trace-events " + path_ + ": the trace reached its cap of " + std::to_string(cap_) + " bytes at " +
                 seconds_text(last_) +
                 " s of emulated time; it ends there (--trace-events-for chooses a window, --trace-events-max "
                 "a larger cap)";
    // Comes back into write() for the end lines, which closing_ then lets through; the line that
    // did not fit is dropped.
    finish(last_);
    return;
  }
  put(text);
}

void TraceEventsFile::put(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f_);
  bytes_ += text.size();
}

void TraceEventsFile::write_span(const Track& t, char phase, std::string_view name, Picos at) {
  std::string line = event_head(phase, t.id, at);
  // An end carries no name: it closes the latest span still open on its track.
  if (phase == 'B') line += ",\"name\":" + json_string(std::string(name));
  write(line + "}");
}

void TraceEventsFile::begin(int id, std::string_view track_name, std::string_view name, Picos at) {
  Track& t = track(id, track_name);
  if (writing(at)) {
    name_track(t);
    write_span(t, 'B', name, at);
  }
  // Listed only after its begin was written, so that if the cap refuses that line, finish() does
  // not write an end without a begin. Outside the window it is listed all the same.
  t.open.emplace_back(name);
  ++open_spans_;
}

void TraceEventsFile::end(int id, Picos at) {
  Track& t = track(id, "");
  // An end without a begin is ignored, as for something already under way when tracing started.
  if (t.open.empty()) return;
  // Asked before the pop: if the window opens here, this span's begin is still written, and if it
  // closes here, finish() still ends the span.
  const bool live = writing(at);
  t.open.pop_back();
  --open_spans_;
  if (live) write_span(t, 'E', {}, at);
}

void TraceEventsFile::end_all(int id, Picos at) {
  while (!track(id, "").open.empty()) end(id, at);
}

void TraceEventsFile::instant(int id, std::string_view track_name, std::string_view name, Picos at,
                              std::string_view args) {
  Track& t = track(id, track_name);
  if (!writing(at)) return;
  name_track(t);
  // `args` goes in as it is, so it must be JSON members without the braces, such as "slots":3.
  std::string line = event_head('i', t.id, at) + ",\"s\":\"t\",\"name\":" + json_string(std::string(name));
  if (!args.empty()) line += ",\"args\":{" + std::string(args) + "}";
  write(line + "}");
}

void TraceEventsFile::complete(int id, std::string_view track_name, std::string_view name, Picos from, Picos to) {
  // Cut to the window: with a window from 2 s to 3 s, a span from 1 s to 4 s becomes one of 1 s at
  // 2 s. One wholly outside comes out empty or reversed and is dropped.
  from = std::max(from, window_.from);
  to = std::min(to, window_.to);
  if (to <= from) return;
  Track& t = track(id, track_name);
  if (!writing(from)) return;
  name_track(t);
  write(event_head('X', t.id, from) + ",\"dur\":" + microseconds(to - from) +
        ",\"name\":" + json_string(std::string(name)) + "}");
}

void TraceEventsFile::counter(std::string_view name, std::string_view values, Picos at) {
  Counter* c = nullptr;
  for (Counter& each : counters_)
    if (each.name == name) c = &each;
  if (!c) c = &counters_.emplace_back(Counter{std::string(name), {}});
  const bool live = writing(at);  // a window opening here writes the value before this one
  c->values = values;
  if (live) write(counter_line(c->name, c->values, at));
}

void TraceEventsFile::finish(Picos at) {
  if (done_ || closing_) return;
  // Set before the ends are written, so that write() neither applies the cap to them nor calls
  // back into here. done_ has to wait until after them, because write() drops everything once it
  // is set.
  closing_ = true;
  // If the window never opened, no begins were written and no ends are due.
  if (opened_)
    for (Track& t : tracks_)
      for (std::size_t i = 0; i < t.open.size(); ++i) write_span(t, 'E', {}, std::max(at, window_.from));
  put("\n]\n");
  done_ = true;
  std::fflush(f_);
}

TraceEvents::TraceEvents(const Options& options, Board& board, const ElfImage& image)
    : board_(board),
      functions_(image),
      stack_([this](std::uint32_t a) { return functions_.start_of(a); }, board.cpu().pc(), board.debugger().now(),
             board.cpu().instructions()),
      file_(options.path, options.window, options.cap_bytes) {
  board_.cpu().observe_flow(this);
  // Opens frames for the functions already on the stack, so they count from now on.
  follow_stack(now());
  connect_interrupts();
  connect_parts();
  connect_sound();
}

// The CPU holds a pointer to this object as its observer, which must not outlive it.
TraceEvents::~TraceEvents() { board_.cpu().stop_observing_flow(this); }

Picos TraceEvents::now() const { return board_.picos(); }

void TraceEvents::finish() {
  // Detached first, so that no further flow reopens frames while they are being closed; the file
  // comes last, since it takes no lines after its end.
  board_.cpu().stop_observing_flow(this);
  end_waiting();
  end_frames(0, now());
  file_.finish(now());
}

// Closes frames from the innermost outwards until `kept` remain. A frame is written only now, as
// one complete event, which lets those shorter than kShortestFrame be left out.
void TraceEvents::end_frames(std::size_t kept, Picos at) {
  for (; frames_.size() > kept; frames_.pop_back()) {
    const OpenFrame& f = frames_.back();
    if (at - f.since >= kShortestFrame)
      file_.complete(kCallStack, "call stack", frame_name(stack_.nodes()[f.node].frame, functions_), f.since, at);
  }
}

// Brings frames_ into line with the stack. Level 0 of the stack gets no frame, so frames_[i]
// belongs to level i + 1. The common lower part stays open: going from A, B, C to A, D keeps A,
// closes C and B, and opens D. If nothing differs it returns early, leaving an open wait to go on
// growing.
void TraceEvents::follow_stack(Picos at) {
  const std::size_t depth = stack_.depth();
  std::size_t kept = 0;
  while (kept < frames_.size() && kept + 1 < depth && frames_[kept].node == stack_.node_at(kept + 1)) ++kept;
  if (kept == frames_.size() && kept + 1 == depth) return;
  end_waiting();
  end_frames(kept, at);
  for (std::size_t level = kept + 1; level < depth; ++level) frames_.push_back({stack_.node_at(level), at});
}

void TraceEvents::flow(const cpu::Arm7tdmi::Flow& f) {
  // Updated first, as follow_stack() reads the new stack from it.
  stack_.flow(f);
  const Picos at = board_.clock().picos_at(f.now);
  if (f.kind == cpu::Arm7tdmi::Flow::ExceptionReturn) file_.end(kInterrupts, at);
  follow_stack(at);
}

// A waiting loop's passes charged at once: a frame of their own above the stack.
void TraceEvents::waited(const cpu::Arm7tdmi::Wait& w) {
  stack_.waited(w);
  // The wait is reported at its end, so its start is found by taking its cycles off.
  const Picos from = board_.clock().picos_at(w.now - w.cycles), to = board_.clock().picos_at(w.now);
  std::string name = "waiting in " + functions_.name(functions_.start_of(w.at).value_or(w.at));
  // Passes of the same loop with only a short gap between them are joined into one frame, which
  // also lets many brief waits add up to one long enough to be written.
  if (waiting_.open && waiting_.name == name && from - waiting_.to < kShortestFrame) {
    waiting_.to = to;
    return;
  }
  end_waiting();
  waiting_ = {std::move(name), from, to, true};
}

void TraceEvents::end_waiting() {
  if (waiting_.open && waiting_.to - waiting_.from >= kShortestFrame)
    file_.complete(kCallStack, "call stack", waiting_.name, waiting_.from, waiting_.to);
  waiting_.open = false;
}

// "TIMER0 isr_timer0": the source the controller enters for and the handler in its slot
// of the RAM vector table (the IRQ's or FIQ's own slot when the controller is not vectored).
std::string TraceEvents::interrupt_name(bool fiq) {
  // The sources' slots follow the exceptions', in the controller's bit order.
  constexpr int kIrqSlot = 6, kFiqSlot = 7, kFirstSourceSlot = 8;
  const Interrupts& ints = board_.interrupts();
  const int source = fiq ? ints.fiq_source() : ints.irq_source();
  // An IRQ has its source's own slot only when the controller is vectored; an FIQ with a known
  // source uses that source's slot either way. A vectored IRQ from source 5 reads slot 8 + 5 = 13.
  const int slot = source < 0 || (!fiq && !ints.vectored()) ? (fiq ? kFiqSlot : kIrqSlot) : kFirstSourceSlot + source;
  // Bit 0 of a handler's address can mark Thumb code, so it is cleared before the function is
  // looked up.
  const std::string handler = functions_.name(board_.memory().read32(monitor::slot_address(slot)) & ~1u);
  return (source < 0 ? std::string(fiq ? "FIQ" : "IRQ") : std::string(irq::source_name(source))) + " " + handler;
}

void TraceEvents::connect_interrupts() {
  board_.on_exception([this](Exception e, std::uint32_t at) {
    stack_.exception(e, at, board_.debugger().now(), board_.cpu().instructions());
    follow_stack(now());
    // A reset abandons the handlers that were running, and no exception return will come to end
    // their spans.
    if (e == Exception::Reset) {
      file_.end_all(kInterrupts, now());
      return;
    }
    const std::string name =
        e == Exception::Irq || e == Exception::Fiq ? interrupt_name(e == Exception::Fiq) : exception_name(e);
    file_.begin(kInterrupts, "interrupts", name, now());
  });
}

void TraceEvents::connect_parts() {
  board_.bdma().transfers().on_value([this](const bool& starts) {
    if (starts)
      file_.begin(kBdma, "BDMA0", "transfer", now());
    else
      file_.end(kBdma, now());
  });
  board_.lcd_controller().frames().on_value([this](const LcdFrame&) { file_.instant(kLcd, "LCD", "frame", now()); });
  board_.lcd_panel().on_change(
      [this] { file_.instant(kLcd, "LCD", "new picture", board_.clock().picos_at(board_.lcd_panel().shown_at())); });
  board_.uart0().txd().on_value([this](const std::uint8_t& c) {
    // The byte is given as a number too, since a control character is hard to tell from its name
    // alone.
    file_.instant(kUart, "UART0", std::string(1, static_cast<char>(c)), now(), "\"byte\":" + std::to_string(c));
  });
  board_.seven_segment().latched().on_value([this](const std::uint8_t& latch) {
    const std::string shows = seven_segment_shows(latch);
    // A new latch value that shows the same leaves the span running. A blank display has no span,
    // and the end() that follows a blank finds nothing open and is ignored.
    if (shows == digit_) return;
    file_.end(kSegments, now());
    digit_ = shows;
    if (!shows.empty()) file_.begin(kSegments, "seven-segment", shows, now());
  });
  board_.keypad().contacts().on_value([this](const std::uint16_t& down) {
    // The set bits are the keys that differ: from 0b0011 to 0b0110 gives 0b0101, so key 0 ends and
    // key 2 begins, while key 1 goes on untouched.
    const std::uint16_t changed = down ^ keys_;
    keys_ = down;
    for (int k = 0; k < Keypad::kKeys; ++k) {
      if (!(changed >> k & 1)) continue;
      if (down >> k & 1)
        file_.begin(kKeys + k, "key " + std::to_string(k), "key " + std::to_string(k), now());
      else
        file_.end(kKeys + k, now());
    }
  });
  for (const Button b : {Button::Left, Button::Right}) {
    const int track = kButtons + static_cast<int>(b);
    const char* name = b == Button::Left ? "button left" : "button right";
    board_.push_buttons().pressed(b).on_change([this, track, name](bool down) {
      if (down)
        file_.begin(track, name, "pressed", now());
      else
        file_.end(track, now());
    });
  }
  // An LED's pin: its function (1: an output) and its level.
  constexpr int kOutputFunction = 1;
  // Either wire of a pin can change what its LED shows, so both are watched, and the comparison
  // with leds_ drops changes that make no visible difference.
  for (const int pin : {9, 10}) {
    for (Wire* w : {&board_.gpio().pin_function(Port::B, pin, kOutputFunction), &board_.gpio().pin_level(Port::B, pin)})
      w->on_change([this](bool) {
        const Leds& leds = board_.leds();
        const std::string values =
            std::string("\"left\":") + (leds.left() ? "1" : "0") + ",\"right\":" + (leds.right() ? "1" : "0");
        if (values == leds_) return;
        leds_ = values;
        file_.counter("LEDs", values, now());
      });
  }
}

void TraceEvents::connect_sound() {
  board_.iis().slots().on_value([this](const IisSlot& slot) {
    const Picos at = board_.clock().picos_at(slot.at);
    const int level = board_.iis().tx_fifo_level();
    // fifo_level_ is the last level written, not the last seen, so a change that comes too soon is
    // tried again at later slots: after a write at 10.0 ms, one at 10.4 ms waits for a slot from
    // 11.0 ms on, unless the FIFO runs empty.
    if (level != fifo_level_ && (level == 0 || at >= fifo_at_ + kFifoSampling)) {
      fifo_level_ = level;
      fifo_at_ = at;
      file_.counter("IIS transmit FIFO", "\"values\":" + std::to_string(level), at);
    }
    // Only the first slot without data after one with data sets gap_, so starved_ must be updated
    // after this test.
    if (!slot.data && !starved_) gap_ = at;
    starved_ = !slot.data;
    const std::uint64_t underruns = board_.audio_monitor().status().underruns;
    if (underruns == underruns_) return;
    // The monitor tells an underrun from a pause as the starved run ends; the instant is its first slot.
    file_.instant(kIis, "IIS", "underrun", gap_, "\"slots\":" + std::to_string(underruns - underruns_));
    // Remembers the total already reported, so the next instant's "slots" counts only what was
    // added since.
    underruns_ = underruns;
  });
}

}  // namespace sim::frontend
