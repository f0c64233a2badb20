/*
 * Lets a GDB session stop, run, inspect and change the emulated board. resume() only records what
 * is wanted; run() then carries it out in slices, and an empty result means the resume is still in
 * force and run() is to be called again. Breakpoints and faults leave a stop in pending_,
 * watchpoint hits stay in the CPU, and take_stop() collects either; stops reach the caller through
 * stop_with(), which ends the resume. Reverse resumes replay from the history's checkpoints, so
 * keep_history() must come before them. Changes GDB makes to the board go through input(), so that
 * a replay makes them again.
 */
#include "sim/gdb/board_target.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "sim/board/status.h"
#include "sim/core/register_view.h"
#include "sim/gdb/monitor_commands.h"

namespace sim::gdb {

namespace {

constexpr const char* kInputsRefused = "not made: the board takes its inputs from elsewhere (--replay)";

// The signal GDB is told for a fault; kinds not listed here are reported as a bad memory access.
int fault_signal(Fault::Kind k) {
  switch (k) {
    case Fault::Kind::UndefinedInstruction: return kSigIll;
    case Fault::Kind::CatchingHandler:
    case Fault::Kind::MonitorCaught: return kSigAbrt;
    default: return kSigSegv;
  }
}

cpu::Arm7tdmi::DataWatch data_watch(WatchKind k) {
  switch (k) {
    case WatchKind::Write: return cpu::Arm7tdmi::DataWatch::Write;
    case WatchKind::Read: return cpu::Arm7tdmi::DataWatch::Read;
    default: return cpu::Arm7tdmi::DataWatch::Access;
  }
}

WatchKind watch_kind(cpu::Arm7tdmi::DataWatch k) {
  switch (k) {
    case cpu::Arm7tdmi::DataWatch::Write: return WatchKind::Write;
    case cpu::Arm7tdmi::DataWatch::Read: return WatchKind::Read;
    default: return WatchKind::Access;
  }
}

}  // namespace

// The listeners hold a shared cell with the target's address, not `this`: the destructor empties
// the cell, and a listener called after that finds null and does nothing.
BoardTarget::BoardTarget(Debugger& board) : board_(board), self_(std::make_shared<BoardTarget*>(this)) {
  // A fault counts only while GDB has the board running, and the first stop noted stands: a fault
  // after a breakpoint in the same run does not replace it.
  board_.on_fault([self = self_](const Fault& f) {
    BoardTarget* t = *self;
    if (!t || !t->resumed_ || t->pending_) return;
    Stop s;
    s.signal = fault_signal(f.kind);
    s.message = "s3cev40-sim: " + f.report;
    t->pending_ = s;
  });
  // Notes the instruction count and CPU mode at each interrupt entry, but only while
  // reverse_step() replays; it needs them to find where a handler was entered.
  board_.on_exception([self = self_](Exception e, std::uint32_t) {
    BoardTarget* t = *self;
    if (t && t->noting_entries_ && (e == Exception::Irq || e == Exception::Fiq))
      t->entries_.emplace_back(t->board_.cpu().instructions(), t->board_.cpu().mode());
  });
}

void BoardTarget::keep_history(const History::Options& options) {
  history_ = std::make_unique<History>(board_, options);
}

// For stretches the board runs without run(), which ticks the history itself.
void BoardTarget::ran_alone() {
  if (history_) history_->tick();
}

// An input from GDB: `now` makes it (through the front end's routing when it has one:
// --record, --replay) and says whether it was made; the history keeps `again`, to make it
// once more where the board re-executes past this point.
bool BoardTarget::input(std::string what, const std::function<bool()>& now, std::function<void()> again) {
  if (!now()) return false;
  // Remembered only once made: an input that was refused must not turn up in a replay. `again`
  // acts on the board directly, so a replay does not go through the front end's routing a second
  // time.
  if (history_) history_->remember(std::move(what), std::move(again));
  return true;
}

// clear_points() removes the CPU watches whose callbacks hold `this` itself; the fault and
// exception listeners are silenced by the null in the shared cell.
BoardTarget::~BoardTarget() {
  *self_ = nullptr;
  clear_points();
}

std::uint32_t BoardTarget::reg(int n) const {
  const Cpu& cpu = board_.cpu();
  return n == kCpsr ? cpu.cpsr() : cpu.reg(n);
}

void BoardTarget::set_reg(int n, std::uint32_t v) {
  // Captured by value because the history keeps this function after set_reg() returns; it also
  // makes the change now when the front end has no routing.
  const auto now = [this, n, v] {
    Cpu& cpu = board_.cpu();
    if (n == kCpsr)
      cpu.set_cpsr(v);
    else
      cpu.set_reg(n, v);
  };
  input(
      "register", inputs_.set_reg ? std::function<bool()>([this, n, v] { return inputs_.set_reg(n, v); }) : [now] {
        now();
        return true;
      },
      now);
}

// Returns how many bytes were read, which is short when the range leaves what can be read. Device
// registers are peeked, so looking at memory from GDB does not act as a load by the program would.
std::size_t BoardTarget::read_memory(std::uint32_t address, std::span<std::uint8_t> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t a = address + static_cast<std::uint32_t>(i);
    // The sum wraps at 32 bits: four bytes from 0xfffffffe give two, since the third address is 0.
    if (a < address) return i;  // past the top of the address space
    if (const std::uint8_t* host = std::as_const(board_.memory()).host(a, 1))
      out[i] = *host;
    else if (a < MemoryMap::kDecodedEnd)
      out[i] = static_cast<std::uint8_t>(board_.bus().peek(a, 1));
    else
      return i;
  }
  return out.size();
}

bool BoardTarget::write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  // The first function runs before input() returns and can refer to the caller's bytes; the second
  // outlives the call and so owns a copy.
  return input(
      "memory",
      [&] {
        return inputs_.write_memory ? inputs_.write_memory(address, bytes) : write_board_memory(board_, address, bytes);
      },
      [this, address, copy = std::vector<std::uint8_t>(bytes.begin(), bytes.end())] {
        write_board_memory(board_, address, copy);
      });
}

// Writes RAM in one go and device registers through the bus. A range that is not wholly RAM must
// lie on device registers at each byte, or nothing is written; an empty write succeeds.
bool write_board_memory(Debugger& board, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  const auto n = static_cast<std::uint32_t>(bytes.size());
  if (n == 0) return true;
  // Compares the last byte's address, not the one past it, so a range ending exactly at 0xffffffff
  // is accepted.
  if (address + (n - 1) < address) return false;
  if (board.memory().is_ram(address, n)) {
    board.write_bytes(address, bytes);
    return true;
  }
  Bus& bus = board.bus();
  // All the bytes are checked before the first is written, since a register write may have effects
  // that cannot be taken back.
  for (std::uint32_t i = 0; i < n; ++i) {
    const Device* d = bus.device_at(address + i);
    if (!d || !d->find(address + i - d->base())) return false;  // ROM, a hole, beyond
  }
  if ((n == 1 || n == 2 || n == 4) && address % n == 0) {
    std::uint32_t v = 0;
    // Little-endian: the bytes 78 56 34 12 become 0x12345678.
    for (std::uint32_t i = 0; i < n; ++i) v |= std::uint32_t{bytes[i]} << (8 * i);
    bus.write(address, v, n);  // one access of the width asked for, as a store would be
  } else {
    // Other lengths, and ranges not aligned to their length, go byte by byte: four bytes at an
    // address ending in 2 make four accesses.
    for (std::uint32_t i = 0; i < n; ++i) bus.write(address + i, bytes[i], 1);
  }
  return true;
}

// Insertions are counted: a breakpoint set twice must be removed twice before its watch goes. The
// kind is part of the key, so a software and a hardware breakpoint at one address are separate and
// each reports its own reason. Removing one that is not set gives false.
bool BoardTarget::set_breakpoint(std::uint32_t address, bool hardware, bool on) {
  address &= ~1u;  // a Thumb address as GDB gives it
  const auto key = std::pair{address, hardware};
  const auto it = breakpoints_.find(key);
  if (!on) {
    if (it == breakpoints_.end()) return false;
    if (--it->second.inserted == 0) {
      board_.cpu().remove_watch(it->second.id);
      breakpoints_.erase(it);
    }
    return true;
  }
  if (it != breakpoints_.end()) {
    ++it->second.inserted;
    return true;
  }
  // Hits during a replay go to replay_hit_, where the latest replaces the one before; in a forward
  // run pending_ keeps the first. While GDB holds no resume the hit is not taken.
  const auto id = board_.cpu().add_watch(address, [this, hardware] {
    if (replaying_) {
      Stop s;
      s.reason = hardware ? Stop::Reason::HardwareBreakpoint : Stop::Reason::SoftwareBreakpoint;
      replay_hit_ = s;
      return true;
    }
    if (!resumed_) return false;
    if (!pending_) {
      Stop s;
      s.reason = hardware ? Stop::Reason::HardwareBreakpoint : Stop::Reason::SoftwareBreakpoint;
      pending_ = s;
    }
    return true;
  });
  breakpoints_.emplace(key, Point{id, 1});
  return true;
}

// Counted like breakpoints, with address, length and kind as the key. There is no callback: the
// CPU records the hit, and take_stop() or the reverse replay reads it. An empty range, or one that
// wraps past the top of the address space, is refused.
bool BoardTarget::set_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind, bool on) {
  if (length == 0 || address + (length - 1) < address) return false;
  const auto key = std::tuple{address, length, kind};
  const auto it = watchpoints_.find(key);
  if (!on) {
    if (it == watchpoints_.end()) return false;
    if (--it->second.inserted == 0) {
      board_.cpu().remove_data_watch(it->second.id);
      watchpoints_.erase(it);
    }
    return true;
  }
  if (it != watchpoints_.end())
    ++it->second.inserted;
  else
    watchpoints_.emplace(key, Point{board_.cpu().add_data_watch(address, length, data_watch(kind)), 1});
  return true;
}

void BoardTarget::clear_points() {
  for (const auto& [key, point] : breakpoints_) board_.cpu().remove_watch(point.id);
  for (const auto& [key, point] : watchpoints_) board_.cpu().remove_data_watch(point.id);
  breakpoints_.clear();
  watchpoints_.clear();
  // The watch that waits for an interrupt handler's return is in neither map and has to be removed
  // separately.
  end_interrupt_run();
}

void BoardTarget::resume(const Resume& how) {
  how_ = how;
  resumed_ = true;
  pending_.reset();
  // A hit left from before would otherwise be reported as this resume's stop before anything had
  // run.
  board_.cpu().clear_data_watch_hit();
}

Stop BoardTarget::halt(int signal) {
  Stop s;
  s.signal = signal;
  return *stop_with(s);
}

// Takes its argument by value because take_stop() passes *pending_, which is reset here. The
// result always holds a stop, so callers that need a plain Stop may dereference it.
std::optional<Stop> BoardTarget::stop_with(Stop s) {
  end_interrupt_run();
  resumed_ = false;
  pending_.reset();
  last_ = s;
  return s;
}

// Drops the watch run_steps() sets on the interrupted instruction; harmless when there is none.
void BoardTarget::end_interrupt_run() {
  if (return_watch_) board_.cpu().remove_watch(*return_watch_);
  return_watch_.reset();
  returned_ = false;
}

// A watchpoint hit goes before a pending breakpoint or fault, and stop_with() then discards the
// pending one: one stop is reported for each resume.
std::optional<Stop> BoardTarget::take_stop() {
  Cpu& cpu = board_.cpu();
  if (const auto& hit = cpu.data_watch_hit()) {
    Stop s;
    s.reason = Stop::Reason::Watch;
    s.watch = watch_kind(hit->kind);
    s.address = hit->address;
    cpu.clear_data_watch_hit();
    return stop_with(s);
  }
  if (pending_) return stop_with(*pending_);
  return std::nullopt;
}

// The forward kinds run until `until`, a stop, or `also` turning true, and may take many calls;
// the reverse kinds finish within one call and ignore both limits.
std::optional<Stop> BoardTarget::run(Picos until, const std::function<bool()>& also) {
  if (!resumed_) return std::nullopt;
  if (history_) history_->tick();
  std::optional<Stop> stop;
  switch (how_.kind) {
    case Resume::ReverseStep: return reverse_step();
    case Resume::ReverseContinue: return reverse_continue();
    case Resume::Continue: stop = run_continue(until, also); break;
    default: stop = run_steps(until, also); break;
  }
  if (history_) history_->tick();
  return stop;
}

// The hits met on the way are discarded, as GDB is told only that the history ends here.
Stop BoardTarget::at_history_begin() {
  history_->go_to(history_->begin(), [this] {
    replay_hit_.reset();
    board_.cpu().clear_data_watch_hit();
  });
  Stop s;
  s.reason = Stop::Reason::HistoryBegin;
  return *stop_with(s);
}

// To the point before the last instruction; when that instruction was an interrupt
// handler's return, to the point before the handler was entered, as a step forward
// from there runs the handler through.
Stop BoardTarget::reverse_step() {
  Runner& runner = board_.runner();
  const Cpu& cpu = board_.cpu();
  const Runner::Point now = runner.point(), begin = history_->begin();
  if (now.instructions <= begin.instructions) return at_history_begin();
  const Runner::Point before{now.instructions - 1, Picos{}, true};
  // Without a checkpoint before that point the replay starts from the first one.
  const std::size_t i = history_->checkpoint_before(before).value_or(0);
  const auto ignore_hits = [this] {
    replay_hit_.reset();
    board_.cpu().clear_data_watch_hit();
  };
  replaying_ = noting_entries_ = true;
  entries_.clear();
  Runner::Point to = before;
  // With the board at 100 instructions, `before` is 99. The replay halts at 98 to read the mode,
  // then runs one instruction to 99. If that one left the mode, and an entry into it was noted,
  // the target becomes the point of that entry. This needs a checkpoint at 98 or earlier;
  // otherwise the board simply goes to 99.
  if (before.instructions >= history_->checkpoint_point(i).instructions + 1 &&
      history_->replay(i, {before.instructions - 1, Picos{}, true}, ignore_hits)) {
    const Mode handler = cpu.mode();
    const std::uint64_t entered_from = entries_.size();
    runner.run_to_point(before, ignore_hits);
    // Searched from the latest entry back, so an earlier run of the same handler is not chosen.
    for (std::size_t k = entered_from; k-- > 0;)
      if (entries_[k].second == handler && cpu.mode() != handler) {
        to = {entries_[k].first, Picos{}, true};
        break;
      }
  }
  noting_entries_ = false;
  // The noted entry may lie before the history's beginning, hence the clamp.
  const bool ok = history_->go_to(to < begin ? begin : to, ignore_hits);
  replaying_ = false;
  if (!ok) return at_history_begin();
  return *stop_with(Stop{});
}

// Replays the stretches before the present point, the latest first, until one holds a
// breakpoint or watchpoint hit: the board goes to the last hit of that stretch.
Stop BoardTarget::reverse_continue() {
  Runner& runner = board_.runner();
  Cpu& cpu = board_.cpu();
  Runner::Point end = runner.point();
  std::optional<std::pair<Runner::Point, Stop>> hit;
  replaying_ = true;
  const auto note_hit = [&] {
    // Taken and cleared at once, so that the next hit is not mistaken for this one; a watchpoint
    // hit at the same point replaces the breakpoint.
    std::optional<Stop> s = std::exchange(replay_hit_, std::nullopt);
    if (const auto& data = cpu.data_watch_hit()) {
      s = Stop{};
      s->reason = Stop::Reason::Watch;
      s->watch = watch_kind(data->kind);
      s->address = data->address;
      cpu.clear_data_watch_hit();
    }
    const Runner::Point p = runner.point();
    // A hit at `end` does not count: in the first stretch that is where the board already stands,
    // and GDB would never get away from it. Each later hit overwrites the one before, which leaves
    // the stretch's last.
    if (s && p < end) hit = {p, *s};
  };
  // With checkpoints at 0, 1000 and 2000 instructions and the board at 2500, this replays 2000 to
  // 2500, then 1000 to 2000, then 0 to 1000, ending early at the first stretch with a hit.
  for (auto i = history_->checkpoint_before(end); i && !hit; i = *i > 0 ? std::optional(*i - 1) : std::nullopt) {
    history_->replay(*i, end, note_hit);
    end = history_->checkpoint_point(*i);
  }
  if (!hit) {
    replaying_ = false;
    return at_history_begin();
  }
  // The way there passes the same breakpoints again; replaying_ is still set, so they land in
  // replay_hit_ and are dropped.
  history_->go_to(hit->first, [this] {
    replay_hit_.reset();
    board_.cpu().clear_data_watch_hit();
  });
  replaying_ = false;
  return *stop_with(hit->second);
}

std::optional<Stop> BoardTarget::run_continue(Picos until, const std::function<bool()>& also) {
  const Cpu& cpu = board_.cpu();
  board_.runner().run_until_instant([&] { return pending_ || cpu.data_watch_hit() || also(); }, until);
  return take_stop();
}

// False means that only the time limit or `also` ended the run: the handler has not returned yet.
bool BoardTarget::returned_or_stopped(Picos until, const std::function<bool()>& also) {
  const Cpu& cpu = board_.cpu();
  board_.runner().run_until_instant([&] { return returned_ || pending_ || cpu.data_watch_hit() || also(); }, until);
  return returned_ || pending_ || cpu.data_watch_hit();
}

// Steps one instruction, or on while the pc stays in GDB's range. An interrupt that is due is run
// through first, so that a step does not end inside its handler, though a breakpoint, watchpoint
// or fault there still stops it.
std::optional<Stop> BoardTarget::run_steps(Picos until, const std::function<bool()>& also) {
  Cpu& cpu = board_.cpu();
  while (!also()) {
    if (return_watch_) {
      // The watch stays in place, and the next run() goes on waiting for the handler's return.
      if (!returned_or_stopped(until, also)) return std::nullopt;
      if (auto s = take_stop()) return s;
      end_interrupt_run();  // back where the step began, in its mode: now the step itself
      continue;
    }
    if (cpu.interrupt_pending()) {
      const Mode mode = cpu.mode();
      const std::uint32_t sp = cpu.reg(13);
      returned_ = false;
      return_watch_ = cpu.add_watch(cpu.pc(), [this, &cpu, mode, sp] {
        // The handler, or code it calls, may pass the same address; only the interrupted mode with
        // the same stack pointer means the return.
        if (cpu.mode() != mode || cpu.reg(13) != sp) return false;
        returned_ = true;
        return true;
      });
      continue;
    }
    if (!board_.runner().step_instruction(until)) {
      // An interrupt became due instead of the step: go round again to run its handler first.
      if (cpu.interrupt_pending()) continue;
      return take_stop();  // the instant came (or a fault among the events)
    }
    if (auto s = take_stop()) return s;
    const std::uint32_t pc = cpu.pc();
    // The range's end is exclusive: with 0x8000 to 0x8010, a pc of 0x800c steps on and 0x8010
    // stops.
    if (how_.kind == Resume::Step || pc < how_.begin || pc >= how_.end) return stop_with(Stop{});
  }
  return std::nullopt;
}

std::string BoardTarget::monitor(std::string_view line) {
  const auto parsed = parse_monitor(line);
  if (const auto* error = std::get_if<std::string>(&parsed)) return *error;
  const MonitorCommand& c = std::get<MonitorCommand>(parsed);
  char text[160];
  switch (c.kind) {
    case MonitorCommand::Help: return monitor_help();
    case MonitorCommand::Reset:
      if (!input("reset", inputs_.reset ? inputs_.reset : [this] { board_.press_reset(); return true; },
                 [this] { board_.press_reset(); }))
        return kInputsRefused;
      return "the board is reset: the CPU is at 0x00000000 in supervisor mode, the ROM monitor enters the image "
             "as it runs on";
    case MonitorCommand::Status: return status();
    case MonitorCommand::Reg:
    case MonitorCommand::Regs: return registers(c);
    case MonitorCommand::Time: return time();
    case MonitorCommand::History:
      return history_ ? history_->describe() : "no history is kept: the simulator was started with --history 0";
    case MonitorCommand::Key:
      // Both functions copy the command, because the history keeps the second after the parsed
      // line is gone. The comma expression yields true after a direct press: without front-end
      // routing the input is always made.
      if (!input(
              "key",
              [this, c] {
                return inputs_.press ? inputs_.press(true, c.number, c.length)
                                     : (board_.press_key(c.number, c.length), true);
              },
              [this, c] { board_.press_key(c.number, c.length); }))
        return kInputsRefused;
      std::snprintf(text, sizeof text, "key %d down at %.6f s, up %.0f ms later", c.number, board_.seconds(),
                    c.length.seconds() * 1e3);
      return text;
    case MonitorCommand::Button:
      // As for a key, with false telling the routing that it is a button; number 0 is the left
      // one, anything else the right.
      if (!input(
              "button",
              [this, c] {
                return inputs_.press ? inputs_.press(false, c.number, c.length)
                                     : (board_.press_button(c.number != 0, c.length), true);
              },
              [this, c] { board_.press_button(c.number != 0, c.length); }))
        return kInputsRefused;
      std::snprintf(text, sizeof text, "%s button down at %.6f s, up %.0f ms later", c.number ? "right" : "left",
                    board_.seconds(), c.length.seconds() * 1e3);
      return text;
    case MonitorCommand::Save:
    case MonitorCommand::Restore:
      if (!snapshot_files_)
        return "monitor " + std::string(c.kind == MonitorCommand::Save ? "save" : "restore") +
               ": this run has no snapshot files";
      if (c.kind == MonitorCommand::Save) return snapshot_files_(true, c.file);
      {
        // Compared after the restore, so that one which leaves the board at the same instant and
        // instruction count keeps the history.
        const Picos before = board_.picos();
        const std::uint64_t count = board_.cpu().instructions();
        std::string said = snapshot_files_(false, c.file);
        // A board put back elsewhere has another past: the history starts again from here.
        if (history_ && (board_.picos() != before || board_.cpu().instructions() != count)) history_->forget_all();
        return said;
      }
  }
  return "";
}

std::string BoardTarget::time() const {
  char text[200];
  std::snprintf(text, sizeof text, "%.9f s emulated: cycle %" PRIu64 " at %.3f MHz, %" PRIu64 " instructions",
                board_.seconds(), board_.now().count(), board_.clock_hz() / 1e6, board_.cpu().instructions());
  return text;
}

// Peeked: a FIFO's register shows its next entry and keeps it, a flag that a read clears stays.
std::string BoardTarget::registers(const MonitorCommand& c) {
  const Bus& bus = board_.bus();
  std::string out;
  if (c.kind == MonitorCommand::Reg) {
    if (const auto r = find_register(bus, c.name)) {
      out = register_line(bus, *r);
      out.append("  (").append(device_label(*r->device)).append(")");
    } else {
      out = no_such_name("register", c.name, register_names(bus), false);
      out.append("; \"monitor regs DEVICE\" lists a device's registers");
    }
    return out;
  }
  Device* const d = find_device(bus, c.name);
  if (!d) return no_such_name("device", c.name, device_labels(bus), true);
  out = device_label(*d);
  out.append(" at ").append(hex32(d->base())).append(":");
  for (const Register& r : d->registers()) out.append("\n").append(register_line(bus, {d, &r, d->base() + r.offset}));
  return out;
}

std::string BoardTarget::status() const {
  const BoardStatus st = board_.status();
  const Cpu& cpu = board_.cpu();
  const std::uint32_t cpsr = cpu.cpsr();
  std::string keys;
  // One bit for each key: 0x5 gives "0 2".
  for (int k = 0; k < BoardStatus::kKeys; ++k)
    if ((st.keys_down >> k) & 1) keys.append(keys.empty() ? "" : " ").append(std::to_string(k));
  auto on = [](bool b) { return b ? "on" : "off"; };
  auto down = [](bool b) { return b ? "down" : "up"; };
  char line[240];
  std::string out = time() + "\n";
  std::snprintf(line, sizeof line, "pc %s, %s state, %s mode, IRQ %s, FIQ %s\n", board_.describe(cpu.pc()).c_str(),
                cpu.thumb() ? "Thumb" : "ARM", mode_name(cpu.mode()), cpsr & kCpsrI ? "masked" : "enabled",
                cpsr & kCpsrF ? "masked" : "enabled");
  out += line;
  // The quoted copy of the digit is a temporary that lives until snprintf returns, so its c_str()
  // must not be kept beyond this statement.
  std::snprintf(line, sizeof line, "digit %s (latch 0x%02x), LEDs left %s right %s, display %s\n",
                st.segments_show.empty() ? "dark" : ("\"" + st.segments_show + "\"").c_str(), st.segments,
                on(st.left_led), on(st.right_led), on(st.display_on));
  out += line;
  out += "keys down: " + (keys.empty() ? std::string("none") : keys) + "; buttons left " + down(st.left_button) +
         ", right " + down(st.right_button) + "\n";
  out += "fault: " + st.fault.value_or("none");
  return out;
}

}  // namespace sim::gdb
