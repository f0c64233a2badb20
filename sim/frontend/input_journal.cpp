#include "sim/frontend/input_journal.h"

#include <algorithm>

#include "sim/board/hardware.h"
#include "sim/board/keypad.h"
#include "sim/board/push_buttons.h"
#include "sim/chip/uart.h"
#include "sim/core/memory.h"
#include "sim/core/scheduler.h"
#include "sim/cpu/arm7tdmi.h"
#include "sim/frontend/content_hash.h"
#include "sim/frontend/microphone.h"

namespace sim::frontend {

namespace {

constexpr int kCpsrNumber = 25;  // GDB's number of the CPSR

// A contact as one bit: keys 0..15, the left button 16, the right one 17.
std::uint32_t contact_bit(const logged::Contact& c) {
  return 1u << (c.kind == logged::Contact::Key ? c.number : 16 + c.number);
}

// A change without bounce to the state the contact is in already: made, it changes
// nothing; in a log, it is one that was edited into nonsense (a key pressed twice).
bool changes_nothing(const logged::Contact& c, std::uint32_t down) {
  return c.bounce <= 1 && c.down == ((down & contact_bit(c)) != 0);
}

std::uint32_t after(const logged::Contact& c, std::uint32_t down) {
  return c.down ? down | contact_bit(c) : down & ~contact_bit(c);
}

std::string contact_name(const logged::Contact& c) {
  if (c.kind == logged::Contact::Key) return "key " + std::to_string(c.number);
  return c.number ? "the right button" : "the left button";
}

}  // namespace

struct InputJournal::Replay {
  std::string file;
  std::vector<LogEntry> entries;
  std::size_t next = 0;       // the entry to make next
  std::size_t asked = 0;      // entries before this have been made or asked for ahead
  int resets_when_asked = 0;  // the watchdog's resets when the contact ahead was asked for
  std::uint32_t down = 0;     // the contacts the log has closed (contact_bit)
  Scheduler::EventId event;
};

InputJournal::InputJournal(Board& board) : board_(board) {}

InputJournal::~InputJournal() = default;

void InputJournal::record(const std::string& path, const InputLogHeader& header) {
  writer_ = std::make_unique<InputLogWriter>(path, header);
  record_path_ = path;
  logged_resets_ = board_.hardware().records().resets;
}

// The input made now on the board; what it cannot be made for otherwise.
std::optional<std::string> InputJournal::apply(const LoggedInput& input, Picos at) {
  return std::visit(
      [&](const auto& in) -> std::optional<std::string> {
        using In = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<In, logged::Contact>) {
          const int count = in.kind == logged::Contact::Key ? Keypad::kKeys : 2;
          if (in.number < 0 || in.number >= count) return "there is no " + contact_name(in);
          const Bounce bounce{in.bounce, in.span};
          if (in.kind == logged::Contact::Key)
            board_.keypad().set(in.number, in.down, at, bounce);
          else
            board_.push_buttons().set(in.number ? Button::Right : Button::Left, in.down, at, bounce);
        } else if constexpr (std::is_same_v<In, logged::Uart>) {
          for (std::uint8_t b : in.bytes) board_.uart0().receive(b);
        } else if constexpr (std::is_same_v<In, logged::MicFile>) {
          if (in.start != Picos{}) return "the microphone starts only from power-on";
          std::string hash;
          try {
            hash = file_hash(in.path);
          } catch (const std::exception& e) {
            return std::string(e.what());
          }
          if (hash != in.hash) return in.path + " is another file now (sha256 " + hash + ")";
          try {
            microphone_ = std::make_shared<MicrophoneFile>(in.path);
          } catch (const std::exception& e) {
            return std::string(e.what());
          }
          board_.set_microphone([mic = microphone_](std::uint64_t n, double rate) { return mic->at(n, rate); });
        } else if constexpr (std::is_same_v<In, logged::MicSamples>) {
          return "microphone samples are not played by this simulator";
        } else if constexpr (std::is_same_v<In, logged::Reset>) {
          board_.press_reset();
        } else if constexpr (std::is_same_v<In, logged::Memory>) {
          constexpr const char* kNowhere = "no memory or register to write there";
          if (memory_writer_) return memory_writer_(in.address, in.bytes) ? std::nullopt : std::optional(kNowhere);
          const auto n = static_cast<std::uint32_t>(in.bytes.size());
          if (n && (in.address + (n - 1) < in.address || !board_.memory().is_ram(in.address, n))) return kNowhere;
          board_.write_bytes(in.address, in.bytes);
        } else {
          if (in.number > 15 && in.number != kCpsrNumber) return "no such register";
          if (in.number == kCpsrNumber)
            board_.cpu().set_cpsr(in.value);
          else
            board_.cpu().set_reg(in.number, in.value);
        }
        return std::nullopt;
      },
      input);
}

void InputJournal::log(Picos at, const LoggedInput& input) {
  if (!writer_) return;
  if (const auto* c = std::get_if<logged::Contact>(&input)) {
    const auto later =
        std::upper_bound(waiting_.begin(), waiting_.end(), at, [](Picos t, const auto& w) { return t < w.first; });
    waiting_.insert(later, {at, *c});
  } else {
    // A reset forgets the changes asked for: they are never made.
    if (std::holds_alternative<logged::Reset>(input)) {
      std::erase_if(waiting_, [&](const auto& w) { return w.first > at; });
      flush();
      logged_down_ = 0;
    }
    flush();
    writer_->append(at, input);
  }
  flush();
}

bool InputJournal::live(const LoggedInput& input, Picos at) {
  if (replay_) return false;
  const Picos now = board_.picos();
  const Picos when = at > now ? at : now;
  if (apply(input, when)) return false;
  log(when, input);
  return true;
}

bool InputJournal::contact(logged::Contact::Kind kind, int number, bool down, Picos at, Bounce bounce) {
  return live(logged::Contact{kind, number, down, bounce.transitions, bounce.span}, at);
}

bool InputJournal::uart(std::string_view bytes) {
  if (bytes.empty()) return !replay_;
  return live(logged::Uart{{bytes.begin(), bytes.end()}}, Picos{});
}

bool InputJournal::reset() { return live(logged::Reset{}, Picos{}); }

bool InputJournal::write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  return live(logged::Memory{address, {bytes.begin(), bytes.end()}}, Picos{});
}

bool InputJournal::set_register(int number, std::uint32_t value) {
  return live(logged::Register{number, value}, Picos{});
}

bool InputJournal::microphone(const std::string& path) {
  if (replay_) return false;
  // The hash is the file's as it is opened: apply() checks it against itself.
  return live(logged::MicFile{file_hash(path), Picos{}, path}, Picos{});
}

void InputJournal::flush() {
  if (!writer_) return;
  const Picos now = board_.picos();
  std::size_t n = 0;
  while (n < waiting_.size() && waiting_[n].first <= now) ++n;
  for (std::size_t i = 0; i < n; ++i) write_contact(waiting_[i].first, waiting_[i].second);
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
}

// Written unless it changes nothing (see changes_nothing), in the order the board makes them.
void InputJournal::write_contact(Picos at, const logged::Contact& c) {
  if (const int resets = board_.hardware().records().resets; resets != logged_resets_) {
    logged_resets_ = resets;  // the watchdog's reset let go of every contact
    logged_down_ = 0;
  }
  if (changes_nothing(c, logged_down_)) return;
  logged_down_ = after(c, logged_down_);
  writer_->append(at, c);
}

void InputJournal::finish() {
  if (!writer_) return;
  for (const auto& [at, c] : waiting_) write_contact(at, c);
  waiting_.clear();
}

bool InputJournal::holds_header_alone(const std::string& path) const {
  return writer_ && !writer_->appended() && waiting_.empty() && record_path_ == path &&
         logged_resets_ == board_.hardware().records().resets;
}

void InputJournal::stop_recording() {
  finish();
  writer_.reset();
}

void InputJournal::replay(InputLog log, std::string file) {
  replay_ = std::make_unique<Replay>();
  replay_->file = std::move(file);
  replay_->entries = std::move(log.entries);
  replay_->resets_when_asked = board_.hardware().records().resets;
  replay_->event = board_.scheduler().add("input log", [this] { fire(); });
  ask_ahead();
  schedule_next();
}

std::size_t InputJournal::inputs_left() const { return replay_ ? replay_->entries.size() - replay_->next : 0; }

// The contact change that comes next in the log is asked for now, ahead of its instant,
// as the front end that made it asked for it.
void InputJournal::ask_ahead() {
  Replay& r = *replay_;
  if (r.asked > r.next || r.asked == r.entries.size() || divergence_) return;
  const LogEntry& e = r.entries[r.asked];
  const auto* c = std::get_if<logged::Contact>(&e.input);
  if (!c) return;
  if (board_.hardware().records().resets != r.resets_when_asked) r.down = 0;  // as write_contact()
  std::optional<std::string> why;
  if (changes_nothing(*c, r.down)) why = contact_name(*c) + " is already " + (c->down ? "down" : "up");
  if (!why) why = apply(e.input, e.at);
  if (why) {
    divergence_ = r.file + ":" + std::to_string(e.line) + ": " + describe(e.input) + ": " + *why;
    return;
  }
  r.down = after(*c, r.down);
  r.resets_when_asked = board_.hardware().records().resets;
  ++r.asked;
}

void InputJournal::fire() {
  Replay& r = *replay_;
  const Picos now = board_.picos();
  while (!divergence_ && r.next < r.entries.size() && r.entries[r.next].at <= now) {
    const LogEntry& e = r.entries[r.next];
    if (r.asked > r.next) {
      // Asked for ahead; a watchdog reset since has forgotten it.
      if (board_.hardware().records().resets != r.resets_when_asked) apply(e.input, e.at);
    } else if (const auto why = apply(e.input, e.at)) {
      divergence_ = r.file + ":" + std::to_string(e.line) + ": " + describe(e.input) + ": " + *why;
      break;
    } else if (std::holds_alternative<logged::Reset>(e.input)) {
      r.down = 0;
    }
    r.asked = std::max(r.asked, r.next + 1);
    log(e.at, e.input);
    ++r.next;
    ask_ahead();
  }
  schedule_next();
}

void InputJournal::schedule_next() {
  Replay& r = *replay_;
  if (divergence_ || r.next == r.entries.size())
    board_.scheduler().cancel(r.event);
  else
    board_.scheduler().schedule_at_picos(r.event, r.entries[r.next].at);
}

}  // namespace sim::frontend
