#include "sim/cpu/arm7tdmi.h"

#include <algorithm>
#include <cstdio>

#include "sim/cpu/core_access.h"

namespace sim::cpu {

const char* exception_name(Exception e) {
  switch (e) {
    case Exception::Reset: return "reset";
    case Exception::Undefined: return "undefined instruction";
    case Exception::SoftwareInterrupt: return "software interrupt";
    case Exception::PrefetchAbort: return "prefetch abort";
    case Exception::DataAbort: return "data abort";
    case Exception::Irq: return "IRQ";
    case Exception::Fiq: return "FIQ";
  }
  return "?";
}

const char* mode_name(Mode m) {
  switch (m) {
    case Mode::User: return "user";
    case Mode::Fiq: return "FIQ";
    case Mode::Irq: return "IRQ";
    case Mode::Supervisor: return "supervisor";
    case Mode::Abort: return "abort";
    case Mode::Undefined: return "undefined";
    case Mode::System: return "system";
  }
  return "invalid";
}

Arm7tdmi::Arm7tdmi(CoreBus& bus, Cycles& now, const Cycles& deadline)
    : bus_(bus), clock_(now), deadline_ref_(deadline) {
  reset();
}

int Arm7tdmi::bank_of(std::uint32_t mode) {
  switch (mode & 0x1f) {
    case 0x11: return 1;
    case 0x12: return 2;
    case 0x13: return 3;
    case 0x17: return 4;
    case 0x1b: return 5;
    default: return 0;  // user, system (and the modes that do not exist)
  }
}

static bool valid_mode(std::uint32_t m) {
  switch (m & 0x1f) {
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x17:
    case 0x1b:
    case 0x1f: return true;
    default: return false;
  }
}

void Arm7tdmi::switch_bank(std::uint32_t from, std::uint32_t to) {
  const int a = bank_of(from), b = bank_of(to);
  if (a == b) return;
  State& s = s_;
  s.sp_lr[a][0] = s.r[13];
  s.sp_lr[a][1] = s.r[14];
  if (a == 1) {
    std::copy(s.r + 8, s.r + 13, s.fiq_high);
    std::copy(s.user_high, s.user_high + 5, s.r + 8);
  } else if (b == 1) {
    std::copy(s.r + 8, s.r + 13, s.user_high);
    std::copy(s.fiq_high, s.fiq_high + 5, s.r + 8);
  }
  s.r[13] = s.sp_lr[b][0];
  s.r[14] = s.sp_lr[b][1];
}

void Arm7tdmi::write_cpsr(std::uint32_t v) {
  v &= kPsrBits;
  if (!valid_mode(v)) {
    note(Note::Undefined, 0, s_.pc,
         "a write of mode " + std::to_string(v & 0x1f) +
             " to the CPSR, a mode the ARM7TDMI does not have: the mode is kept");
    v = (v & ~0x1fu) | (s_.cpsr & 0x1f);
  }
  switch_bank(s_.cpsr, v);
  s_.cpsr = v;
}

void Arm7tdmi::set_cpsr(std::uint32_t v) {
  loops_.interrupt_pass();
  write_cpsr(v);
}

std::uint32_t Arm7tdmi::spsr() const { return spsr_of(mode()); }
void Arm7tdmi::set_spsr(std::uint32_t v) { set_spsr_of(mode(), v); }
std::uint32_t Arm7tdmi::spsr_of(Mode m) const { return s_.spsr[bank_of(static_cast<std::uint32_t>(m))]; }
void Arm7tdmi::set_spsr_of(Mode m, std::uint32_t v) {
  const int b = bank_of(static_cast<std::uint32_t>(m));
  if (b) s_.spsr[b] = v & kPsrBits;
  loops_.interrupt_pass();
}

std::uint32_t Arm7tdmi::banked(Mode m, int n) const {
  if (n == 15) return s_.pc;
  const int cur = bank_of(s_.cpsr), want = bank_of(static_cast<std::uint32_t>(m));
  if (n < 8 || cur == want) return s_.r[n];
  if (n < 13) {
    if ((cur == 1) == (want == 1)) return s_.r[n];
    return want == 1 ? s_.fiq_high[n - 8] : s_.user_high[n - 8];
  }
  return s_.sp_lr[want][n - 13];
}

void Arm7tdmi::set_banked(Mode m, int n, std::uint32_t v) {
  if (n == 15) return set_pc(v);
  loops_.interrupt_pass();
  const int cur = bank_of(s_.cpsr), want = bank_of(static_cast<std::uint32_t>(m));
  if (n < 8 || cur == want) {
    s_.r[n] = v;
  } else if (n < 13) {
    if ((cur == 1) == (want == 1))
      s_.r[n] = v;
    else
      (want == 1 ? s_.fiq_high : s_.user_high)[n - 8] = v;
  } else {
    s_.sp_lr[want][n - 13] = v;
  }
}

void Arm7tdmi::set_reg(int n, std::uint32_t v) {
  loops_.interrupt_pass();
  if (n == 15)
    set_pc(v);
  else
    s_.r[n] = v;
}

void Arm7tdmi::set_pc(std::uint32_t pc) {
  s_.pc = pc & (thumb() ? ~1u : ~3u);
  prefetched_.active = false;
  loops_.interrupt_pass();
  resuming_at_watch_ = false;
  resuming_at_data_watch_ = false;
  spin_armed_ = 1;
}

void Arm7tdmi::reset() {
  if (flow_) flow_->flow({Flow::Reset, s_.pc, 0, 0, thumb(), in_run_ ? now_ : clock_, s_.instructions});
  const bool irq = s_.irq_line, fiq = s_.fiq_line;
  s_ = State{};
  prefetched_.active = false;
  s_.cpsr = static_cast<std::uint32_t>(Mode::Supervisor) | kCpsrI | kCpsrF;
  s_.irq_line = irq;
  s_.fiq_line = fiq;
  resuming_at_watch_ = false;
  resuming_at_data_watch_ = false;
  aborted_ = false;
}

void Arm7tdmi::set_interrupt_lines(bool irq, bool fiq) {
  attention_ = true;
  // A newly raised request ends a run, so that whoever runs the core sees it at once.
  if ((irq && !s_.irq_line) || (fiq && !s_.fiq_line)) stop_requested_ = true;
  s_.irq_line = irq;
  s_.fiq_line = fiq;
}

void Arm7tdmi::enter(Exception e, std::uint32_t return_address) {
  loops_.interrupt_pass();  // a handler is not a pass of the loop it interrupted
  Mode mode = Mode::Supervisor;
  std::uint32_t lr = return_address;
  bool mask_fiq = false;
  const std::uint32_t step = thumb() ? 2 : 4;
  switch (e) {
    case Exception::Reset: mask_fiq = true; break;
    case Exception::Undefined:
      mode = Mode::Undefined;
      lr = return_address + step;
      break;
    case Exception::SoftwareInterrupt:
      mode = Mode::Supervisor;
      lr = return_address;
      break;
    case Exception::PrefetchAbort:
      mode = Mode::Abort;
      lr = return_address + 4;
      break;
    case Exception::DataAbort:
      mode = Mode::Abort;
      lr = return_address + 8;
      break;
    case Exception::Irq:
      mode = Mode::Irq;
      lr = return_address + 4;
      break;
    case Exception::Fiq:
      mode = Mode::Fiq;
      lr = return_address + 4;
      mask_fiq = true;
      break;
  }
  const std::uint32_t old = s_.cpsr;
  std::uint32_t now = (old & ~(0x1fu | kCpsrT)) | static_cast<std::uint32_t>(mode) | kCpsrI;
  if (mask_fiq) now |= kCpsrF;
  write_cpsr(now);
  if (e != Exception::Reset) {
    s_.spsr[bank_of(now)] = old;
    s_.r[14] = lr;
  }
  s_.pc = vector_address(e);
  resuming_at_watch_ = false;
  resuming_at_data_watch_ = false;
  spin_armed_ = 1;
  if (exception_observer_) {
    if (in_run_) sync_out();
    exception_observer_(e, e == Exception::SoftwareInterrupt ? return_address - step : return_address);
  }
}

// IRQ and FIQ, taken between instructions. The entry costs the cycles of a branch.
bool Arm7tdmi::take_pending_exception() {
  const std::uint32_t c = s_.cpsr;
  Exception e;
  if (s_.fiq_line && !(c & kCpsrF))
    e = Exception::Fiq;
  else if (s_.irq_line && !(c & kCpsrI))
    e = Exception::Irq;
  else
    return false;
  code_cycle_at(s_.pc + (thumb() ? 4 : 8), true);  // the fetch two instructions ahead
  enter(e, s_.pc);
  branch_to(s_.pc);
  if (e == Exception::Irq && irq_vector_) {
    const std::uint32_t to = irq_vector_();
    if (to != s_.pc) {  // the controller's branch at the vector: one more pipeline refill
      s_.pc = to;
      branch_to(to);
    }
  }
  return true;
}

void Arm7tdmi::describe_page(std::uint32_t index) {
  pages_[index] = bus_.describe(index);
  described_[index] = true;
  std::uint32_t dearest = max_access_cost_;
  for (const auto& costs : pages_[index].cost)
    for (std::uint32_t c : costs) dearest = std::max(dearest, c);
  if (dearest != max_access_cost_) {
    // The blocks' bounds priced accesses cheaper: decoded anew (this one ends first).
    max_access_cost_ = dearest;
    drop_all_code();
    leave_block_ = true;
  }
  if (page_watched(index)) hide_watched_page(index);
}

void Arm7tdmi::hide_watched_page(std::uint32_t index) {
  unwatched_[index] = pages_[index];
  pages_[index].host = nullptr;
  pages_[index].writable = false;
}

void Arm7tdmi::forget_pages() {
  loops_.interrupt_pass();  // the passes' costs may have changed
  std::fill(std::begin(described_), std::end(described_), false);
  std::fill(std::begin(pages_), std::end(pages_), Page{});  // the data path asks again
  code_page_index_ = 0xffffffff;
  drop_all_code();  // its code cycles were priced by the old descriptions
}

std::uint64_t Arm7tdmi::load_slow(std::uint32_t a, unsigned width, bool seq) {
  std::uint32_t v = 0;
  if (!described_[a >> 20]) {
    describe_page(a >> 20);
    const Page& p = pages_[a >> 20];
    if (p.host && (a & 0xfffff) + width <= p.size) {
      const bool ok = load(a, width, seq, v);
      return (std::uint64_t{ok} << 32) | v;
    }
  }
  if (!data_watches_.empty() && watched_load(a, width, seq, v)) return (std::uint64_t{1} << 32) | v;
  Cycles c;
  const BusAccess access = begin_bus_access();
  const bool ok = bus_.read(a, width, {false, seq}, now_, v, c);
  end_bus_access(access, c);
  // Only the skipper asks whether the value may change between events.
  loops_.slow_read(a, width, v, skipping_ && bus_.stable(a, width));
  if (!ok) {
    v = 0;
    if (!aborted_) abort_address_ = a;
    aborted_ = true;
  }
  return (std::uint64_t{ok} << 32) | v;
}

bool Arm7tdmi::store_slow(std::uint32_t a, unsigned width, bool seq, std::uint32_t v) {
  if (!described_[a >> 20]) {
    describe_page(a >> 20);
    const Page& p = pages_[a >> 20];
    if (p.writable && (a & 0xfffff) + width <= p.size) return store(a, width, seq, v);
  }
  if (!data_watches_.empty() && watched_store(a, width, seq, v)) return true;
  if (code_marked(a)) code_stored(a, width);
  Cycles c;
  const BusAccess access = begin_bus_access();
  const bool ok = bus_.write(a, width, {false, seq}, now_, v, c);
  end_bus_access(access, c);
  if (!ok) {
    if (!aborted_) abort_address_ = a;
    aborted_ = true;
  }
  return ok;
}

Arm7tdmi::BusAccess Arm7tdmi::begin_bus_access() {
  sync_out();
  return {now_, deadline_, code_generation_};
}

// The block the access was made in goes on unless the access moved what its bound was
// worked out against or what the run loop looks at between blocks: the deadline came
// closer, the counter moved, the access cost more than the bound priced it, code was
// dropped (a store into it, new timing). An interrupt line moved, a stop or a watch set
// attention_, which ends the block too.
void Arm7tdmi::end_bus_access(const BusAccess& before, Cycles cost) {
  sync_in();
  if (now_ != before.now || deadline_ < before.deadline || code_generation_ != before.generation ||
      cost > Cycles{max_access_cost_})
    leave_block_ = true;
  now_ += cost;
}

// A fetch outside the memories the core reaches directly (code cycles are counted by
// each instruction).
bool Arm7tdmi::fetch_slow(std::uint32_t a, unsigned width, std::uint32_t& v) {
  Cycles ignored;
  sync_out();
  const bool ok = bus_.read(a, width, {true, true}, now_, v, ignored);
  sync_in();
  return ok;
}

void Arm7tdmi::note(Note::Kind kind, std::uint32_t insn, std::uint32_t address, std::string text) {
  if (!note_) return;
  const std::uint32_t pc = insn_pc_;
  if (!noted_.insert({static_cast<int>(kind), pc}).second) return;
  sync_out();
  note_(Note{kind, pc, thumb() && kind != Note::ThumbEntry ? thumb_insn_ : insn, address, std::move(text)});
}

void Arm7tdmi::undefined(std::uint32_t insn, bool thumb_insn) {
  std::string what =
      thumb_insn ? describe_undefined_thumb(static_cast<std::uint16_t>(insn)) : describe_undefined_arm(insn);
  if (what.empty()) what = "an undefined instruction";
  char enc[16];
  std::snprintf(enc, sizeof enc, thumb_insn ? "0x%04x" : "0x%08x", insn);
  note(Note::Undefined, insn, 0, std::string(enc) + " " + what);
  // 2S + 1I + 1N: this fetch, the coprocessor handshake nobody answers, the refill.
  code_cycle(true);
  internal_cycles(1);
  enter(Exception::Undefined, insn_pc_);
  branch_to(s_.pc);
}

bool Arm7tdmi::run_watches() {
  loops_.interrupt_pass();  // a watch may change anything
  const std::uint32_t pc = s_.pc;
  bool stop = false;
  if (pc == break_at_) {
    break_at_ = 0xffffffff;
    break_hit_ = true;
    stop = true;
  }
  // A watch may remove watches (its own included): walk by index, from the first at pc.
  std::size_t i =
      static_cast<std::size_t>(std::lower_bound(watches_.begin(), watches_.end(), pc,
                                                [](const WatchEntry& w, std::uint32_t a) { return w.address < a; }) -
                               watches_.begin());
  while (i < watches_.size() && watches_[i].address == pc) {
    const WatchId id = watches_[i].id;
    const Watch watch = watches_[i].watch;
    if (watch()) stop = true;
    if (i < watches_.size() && watches_[i].id == id) ++i;
  }
  // A watch may have moved the PC (a call parked elsewhere): then stop there too.
  if (stop || s_.pc != pc) {
    resuming_at_watch_ = s_.pc == pc;
    return true;
  }
  return false;
}

void Arm7tdmi::execute_one() {
  if (prefetched_.active) {
    if (s_.pc == prefetched_.at && thumb() == prefetched_.thumb) return execute_prefetched();
    prefetched_.active = false;  // an exception, a register written: the pipeline was refilled
  }
  if (const Op* op = find_op(s_.pc); op && op->fn != kStopOp) {
    block_entry_ = op;
    stepping_ = true;
    attention_ = true;
    op->fn(*this, *op);
    stepping_ = false;
    if (counts_) [[unlikely]]
      count_block(block_entry_, op);
    s_.instructions += static_cast<std::uint64_t>(op - block_entry_ + 1);
    leave_block_ = false;
    insn_pc_ = op->pc;
    return;
  }
  // Code fetched through the bus, or an instruction the decoded code stops before.
  insn_pc_ = s_.pc;
  aborted_ = false;
  const std::uint32_t page_index = insn_pc_ >> 20;
  if (page_index != code_page_index_) {
    code_page_ = &page(insn_pc_);
    if (page_watched(page_index)) code_page_ = &unwatched_[page_index];  // fetches stay direct
    code_page_index_ = page_index;
  }
  std::uint32_t insn = 0;
  const std::uint32_t off = insn_pc_ & 0xfffff;
  const bool in_thumb = thumb();
  const unsigned width = in_thumb ? 2 : 4;
  if (code_page_->host && off + width <= code_page_->size) {
    std::memcpy(&insn, code_page_->host + off, width);
  } else if (!fetch_slow(insn_pc_, width, insn)) {
    // Nothing answered the fetch: a prefetch abort, as the instruction would execute.
    enter(Exception::PrefetchAbort, insn_pc_);
    branch_to(s_.pc);
    return;
  }
  s_.r[15] = insn_pc_ + 2 * width;
  next_pc_ = insn_pc_ + width;
  ++s_.instructions;
  if (counts_) [[unlikely]]
    count_one(insn_pc_);
  if (in_thumb)
    execute_thumb(static_cast<std::uint16_t>(insn));
  else
    execute_arm(insn);
  if (aborted_) {
    enter(Exception::DataAbort, insn_pc_);
    branch_to(s_.pc);
    return;
  }
  s_.pc = next_pc_;
}

// The watches at the PC, unless the core stopped at them and now resumes: whether one
// stops the core before the instruction.
CPU_HOT bool Arm7tdmi::watch_stops() {
  if ((!may_be_watched(s_.pc) && s_.pc != break_at_) || resuming_at_watch_) return false;
  sync_out();
  const bool stop = run_watches();
  sync_in();
  return stop;
}

void Arm7tdmi::step() {
  stop_requested_ = false;
  data_hit_.reset();
  // One instruction is one instruction: a loop's branch stepped over does not carry the
  // loop on to the deadline, and what ran before the step is no pass of a later run.
  loops_.interrupt_pass();
  skipping_ = false;
  sync_in();
  in_run_ = true;
  if (!take_pending_exception()) {
    if (!watch_stops()) {
      resuming_at_watch_ = false;
      execute_checked();
    }
  }
  in_run_ = false;
  update_skipping();
  sync_out();
}

void Arm7tdmi::run() {
  stop_requested_ = false;
  data_hit_.reset();
  // Between runs events fire and devices change: a pass that read a device never spans
  // two runs. One that read only memory may, unless something else wrote memory.
  loops_.run_begins();
  if (bus_.written_from_outside()) loops_.interrupt_pass();
  if (s_.pc != spin_armed_) spin_armed_ = 1;
  sync_in();
  in_run_ = true;
  if (instruction_observer_ || !data_watches_.empty() || limit_ != ~std::uint64_t{0}) {
    run_observed();
    in_run_ = false;
    return;
  }
  while (!stop_requested_ && now_ < deadline_) {
    if ((s_.irq_line || s_.fiq_line) && take_pending_exception()) continue;
    // A watched address stops decoded code (its op executes nothing): the watches run
    // only where decoded code cannot go on.
    attention_ = false;
    const Op* entry = prefetched_.active ? nullptr : find_op(s_.pc);
    if (!entry || entry->fn == kStopOp) {
      if (watch_stops()) break;
      resuming_at_watch_ = false;
      execute_one();
      continue;
    }
    resuming_at_watch_ = false;
    run_blocks(entry);
  }
  in_run_ = false;
  sync_out();
}

Arm7tdmi::WatchId Arm7tdmi::add_watch(std::uint32_t address, Watch watch) {
  auto it = std::upper_bound(watches_.begin(), watches_.end(), address,
                             [](std::uint32_t a, const WatchEntry& w) { return a < w.address; });
  const WatchId id = next_watch_id_++;
  watches_.insert(it, {address, id, std::move(watch)});
  drop_code_at(address);  // decoded anew, stopping before the watched instruction
  const std::uint32_t b = (address >> 1) & 0xffff;
  watch_filter_[b >> 6] |= std::uint64_t{1} << (b & 63);
  if (address == s_.pc) resuming_at_watch_ = false;  // it must run when the core gets there
  return id;
}

void Arm7tdmi::remove_watch(WatchId id) {
  std::erase_if(watches_, [id](const WatchEntry& w) { return w.id == id; });
  std::fill(std::begin(watch_filter_), std::end(watch_filter_), 0);
  for (const WatchEntry& w : watches_) {
    const std::uint32_t b = (w.address >> 1) & 0xffff;
    watch_filter_[b >> 6] |= std::uint64_t{1} << (b & 63);
  }
}

void Arm7tdmi::clear_watches() {
  watches_.clear();
  std::fill(std::begin(watch_filter_), std::end(watch_filter_), 0);
}

void Arm7tdmi::break_at(std::uint32_t address) {
  break_at_ = address;
  break_hit_ = false;
  drop_code_at(address);
  if (address == s_.pc) resuming_at_watch_ = false;
}

std::uint32_t Arm7tdmi::peek_code(std::uint32_t pc, bool thumb_state) {
  const Page& p = page_watched(pc >> 20) ? unwatched_[pc >> 20] : page(pc);
  const std::uint32_t off = pc & 0xfffff, width = thumb_state ? 2 : 4;
  if (!p.host || off + width > p.size) return 0;
  std::uint32_t insn = 0;
  std::memcpy(&insn, p.host + off, width);
  return insn;
}

void Arm7tdmi::observe_flow(FlowObserver* o) {
  flow_fan_out_.observers.push_back(o);
  flow_ = flow_fan_out_.observers.size() == 1 ? o : &flow_fan_out_;
}

void Arm7tdmi::stop_observing_flow(FlowObserver* o) {
  std::erase(flow_fan_out_.observers, o);
  const auto& left = flow_fan_out_.observers;
  flow_ = left.empty() ? nullptr : left.size() == 1 ? left.front() : &flow_fan_out_;
}

void Arm7tdmi::report_return(Mode from) {
  if (in_run_) sync_out();
  return_observer_(insn_pc_, from, next_pc_);
}

void Arm7tdmi::execute_checked() {
  if (data_watches_.empty()) return execute_one();
  data_checks_off_ = resuming_at_data_watch_;
  resuming_at_data_watch_ = false;
  const State before = s_;
  const Prefetched prefetched = prefetched_;
  const Cycles start = now_;
  execute_one();
  data_checks_off_ = false;
  if (!data_hit_) return;
  if (counts_) [[unlikely]]
    uncount_last();
  s_ = before;
  prefetched_ = prefetched;
  now_ = start;
  insn_pc_ = s_.pc;
  resuming_at_data_watch_ = true;
  resuming_at_watch_ = true;  // its code watches ran before it
}

// The run loop with observers: the same steps as run(), each instruction shown first.
void Arm7tdmi::run_observed() {
  while (!stop_requested_ && now_ < deadline_ && s_.instructions < limit_) {
    if ((s_.irq_line || s_.fiq_line) && take_pending_exception()) continue;
    if (watch_stops()) break;
    resuming_at_watch_ = false;
    if (instruction_observer_) {
      const std::uint32_t pc = s_.pc;
      const bool in_thumb = thumb();
      sync_out();
      instruction_observer_(pc, peek_code(pc, in_thumb), in_thumb);
      sync_in();
    }
    execute_checked();
  }
  sync_out();
}

Arm7tdmi::WatchId Arm7tdmi::add_data_watch(std::uint32_t address, std::uint32_t length, DataWatch kind) {
  if (watched_pages_.empty()) {
    watched_pages_.assign(4096, 0);
    unwatched_.resize(4096);
  }
  // A pass seen before the watch was set may read what it watches now.
  loops_.interrupt_pass();
  const WatchId id = next_watch_id_++;
  data_watches_.push_back({address, length ? length : 1, kind, id});
  watching_reads_ = watching_reads_ || kind != DataWatch::Write;
  const std::uint32_t last = address + (length ? length - 1 : 0);
  for (std::uint32_t i = address >> 20;; ++i) {
    if (watched_pages_[i]++ == 0 && described_[i]) hide_watched_page(i);
    if (i == last >> 20 || i == 4095) break;
  }
  code_page_index_ = 0xffffffff;
  return id;
}

void Arm7tdmi::remove_data_watch(WatchId id) {
  auto it =
      std::find_if(data_watches_.begin(), data_watches_.end(), [id](const DataWatchEntry& w) { return w.id == id; });
  if (it == data_watches_.end()) return;
  const std::uint32_t last = it->address + it->length - 1;
  for (std::uint32_t i = it->address >> 20;; ++i) {
    if (--watched_pages_[i] == 0) {  // described anew, with its host memory
      described_[i] = false;
      pages_[i] = Page{};
    }
    if (i == last >> 20 || i == 4095) break;
  }
  data_watches_.erase(it);
  watching_reads_ = std::any_of(data_watches_.begin(), data_watches_.end(),
                                [](const DataWatchEntry& w) { return w.kind != DataWatch::Write; });
  code_page_index_ = 0xffffffff;
}

void Arm7tdmi::check_data_watches(std::uint32_t address, unsigned width, bool write) {
  if (data_hit_ || data_checks_off_) return;
  const std::uint64_t end = std::uint64_t{address} + width;  // a watch may reach the top of the address space
  for (const DataWatchEntry& w : data_watches_) {
    if (end <= w.address || address >= std::uint64_t{w.address} + w.length) continue;
    if (!(static_cast<unsigned>(w.kind) & (write ? 1u : 2u))) continue;
    data_hit_ = DataWatchHit{std::max(address, w.address), w.kind, write};
    stop_requested_ = true;
    attention_ = true;
    return;
  }
}

// Once a watch saw an access of this instruction, its further accesses are not made.
bool Arm7tdmi::watched_load(std::uint32_t a, unsigned width, bool seq, std::uint32_t& v) {
  // A pass that reads a page where a watch sees reads is not skipped: a later pass's read
  // may reach the watch. (Stores are never skipped on a watched page: it is no plain memory.)
  if (watching_reads_ && page_watched(a >> 20)) loops_.unstable_read();
  check_data_watches(a, width, false);
  if (data_hit_) {
    v = 0;
    return true;
  }
  if (!page_watched(a >> 20)) return false;
  const Page& p = unwatched_[a >> 20];
  const std::uint32_t off = a & 0xfffff;
  if (!p.host || off + width > p.size) return false;
  v = 0;
  std::memcpy(&v, p.host + off, width);
  now_ += Cycles{seq ? p.seq_cost(a, width_index(width)) : p.cost[0][width_index(width)]};
  return true;
}

bool Arm7tdmi::watched_store(std::uint32_t a, unsigned width, bool seq, std::uint32_t v) {
  check_data_watches(a, width, true);
  if (data_hit_) return true;
  if (!page_watched(a >> 20)) return false;
  const Page& p = unwatched_[a >> 20];
  const std::uint32_t off = a & 0xfffff;
  if (!p.writable || off + width > p.size || p.guards(off)) return false;
  if (code_marked(a)) code_stored(a, width);
  std::memcpy(p.host + off, &v, width);
  now_ += Cycles{seq ? p.seq_cost(a, width_index(width)) : p.cost[0][width_index(width)]};
  return true;
}

Arm7tdmi::State Arm7tdmi::save() const { return s_; }

void Arm7tdmi::restore(const State& s) {
  s_ = s;
  prefetched_.active = false;
  loops_.interrupt_pass();
  resuming_at_watch_ = false;
  resuming_at_data_watch_ = false;
  code_page_index_ = 0xffffffff;
}

}  // namespace sim::cpu
