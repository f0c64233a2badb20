/*
 * Builds the board from its parts, joins them and runs them in emulated time. The run methods come
 * down to drive(), which repeats step() until its condition holds or the end instant passes; a
 * step fires the events due, carries an idle CPU to the next one, or lets the CPU execute.
 * Callbacks from the CPU, the buses and the parts run inside a step: they record what happened in
 * flags, extras_ and faults_, and may stop the CPU so that drive() checks its condition at once.
 * Memory changed behind the CPU's back must be announced to it with code_written(), and a change
 * in how accesses are checked or timed with forget_pages().
 */
#include "sim/board/s3cev40.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "sim/board/netlist.h"
#include "sim/board/rom_monitor.h"

namespace sim {

namespace {
constexpr unsigned kBank0Bits = 16;  // the OM pins: the 16-bit flash on bank 0
}  // namespace

// The parts' bytes carry no names: they are matched to parts_ by position alone. The image, the
// listeners and the protected ranges are not held, so a restore leaves the present ones in force.
struct Board::Snapshot {
  Cpu::State cpu;
  std::vector<std::uint8_t> sdram, sram, rom;
  std::vector<std::vector<std::uint8_t>> parts;  // one per Stateful part, in reset order
  Clock::State clock;
  Scheduler::State sched;
  Extras extras;
  FaultLog::State faults;
};

// The parts, each alone; connect() then joins them.
Board::Board()
    : store_check_(diag_),
      clock_(clk::kInputHz),
      sched_(clock_),
      bus_(sched_, diag_),
      interrupts_(diag_),
      clock_power_(sched_, diag_),
      gpio_(diag_),
      uart0_(sched_, diag_),
      watchdog_(sched_, diag_),
      pwm_timers_(sched_, diag_),
      system_config_(make_system_config(diag_)),
      bus_priority_(make_bus_priority(diag_)),
      memory_controller_(kBank0Bits, diag_),
      seven_segment_(diag_),
      keypad_(sched_, diag_),
      push_buttons_(sched_),
      lcd_(sched_, memory_, diag_),
      lcd_panel_(sched_, diag_),
      iis_(sched_, diag_),
      bdma_(memory_, diag_),
      codec_(diag_),
      cpu_bus_(memory_, bus_, memory_controller_, diag_, store_check_),
      faults_([this](std::uint32_t a) { return image_ ? image_->describe(a) : hex32(a); }, [this] { return picos(); }) {
  // The order here is the order of parts_, and so of reset() and of the snapshot's parts: moving
  // an entry changes which bytes a part gets back.
  Device* const devices[] = {
      &interrupts_,   &clock_power_,       &gpio_,          &uart0_,  &watchdog_, &pwm_timers_, &system_config_,
      &bus_priority_, &memory_controller_, &seven_segment_, &keypad_, &lcd_,      &iis_,        &bdma_};
  for (Device* d : devices) {
    bus_.attach(*d);
    parts_.push_back(d);
  }
  // These are reset and saved like the rest but have no registers on the processor's bus, so they
  // are not attached to it.
  parts_.push_back(&push_buttons_);
  parts_.push_back(&lcd_panel_);
  parts_.push_back(&codec_);  // on the L3 bus and the IIS lines, not on the processor's bus
  // The CPU must exist before connect(), which passes its address on. The callbacks set below use
  // cpu_ only when they are called.
  cpu_ = std::make_unique<Cpu>(cpu_bus_, sched_.counter(), sched_.deadline());
  connect();
  cpu_bus_.set_pc_source([this] { return cpu_->current_instruction(); });
  bus_.set_pc_source([this] { return cpu_->current_instruction(); });
  cpu_bus_.on_timing_change([this] { cpu_->forget_pages(); });
  cpu_->on_note([this](const cpu::Note& n) { note(n); });
  cpu_->on_exception([this](Exception e, std::uint32_t at) { exception_taken(e, at); });
  cpu_bus_.on_abort([this](std::uint32_t a, bool write) { faults_.failed_access(a, write); });
  bus_.on_unmodelled([this](std::uint32_t a, unsigned width, bool write, std::uint32_t pc) {
    faults_.unmodelled_access(a, width, write, pc);
  });
  // A fault ends the CPU's run, not the board's: drive() goes on unless its condition now holds.
  faults_.on_fault([this](const Fault&) { cpu_->request_stop(); });
  diag_.set_time_source([this] { return seconds(); });
  store_check_.set_namer([this](std::uint32_t a) { return image_ ? image_->describe(a) : hex32(a); });
  // The event does nothing when it fires. It is there to put a deadline at the end of a run, so
  // that an idle CPU's jump to the next deadline cannot pass that instant.
  run_end_ = sched_.add("run end", [] {});

  // The monitor goes into ROM once, here. No reset copies it again, and place_image() later writes
  // the image's entry over one word of it.
  const auto rom = rom_monitor_image();
  std::memcpy(memory_.rom().data(), rom.data(), rom.size());
  // Stops once when a call returns; a started call that returns then spins there.
  cpu_->add_watch(monitor::kCallReturn, [this] {
    // start_call() clears the flag, which arms this stop again for the next call.
    const bool first = !call_returned_;
    call_returned_ = true;
    return first;
  });
  cpu_->add_watch(monitor::kMainReturn, [this] {
    // The flag keeps the report to one, however often the address is reached; returning false lets
    // the CPU carry on.
    if (!extras_.main_returned) diag_.report("the image's main returned to the ROM monitor");
    extras_.main_returned = true;
    return false;
  });
  cpu_->add_watch(monitor::kUnhandled, [this] {
    // The slot number is taken from r0. One outside 0 to kSlots - 1 is read as no image being
    // loaded.
    const int slot = static_cast<int>(cpu_->reg(0));
    if (!extras_.monitor_report) {
      const std::string what =
          slot < 0 || slot >= monitor::kSlots
              ? std::string("no image loaded")
              : std::string(monitor::slot_name(slot)) + ", a slot of the RAM vector table the image never filled";
      extras_.monitor_report = slot < 0 || slot >= monitor::kSlots ? what : "an exception reached " + what;
      diag_.report("the ROM monitor caught: " + *extras_.monitor_report);
      faults_.monitor_caught(what);
      return true;  // once: the monitor spins here
    }
    return false;
  });
}

Board::~Board() = default;

// The board's schematic, then the lines the board itself and its users hear: the
// watchdog's reset, TxD0, the IIS frames, the loudspeaker, BDMA0's stores.
void Board::connect() {
  // The netlist receives plain addresses of members, so the board must stay where it was built.
  connect_s3cev40({.cpu = cpu_.get(),
                   .bus = &bus_,
                   .interrupts = &interrupts_,
                   .clock_power = &clock_power_,
                   .gpio = &gpio_,
                   .uart0 = &uart0_,
                   .watchdog = &watchdog_,
                   .pwm_timers = &pwm_timers_,
                   .lcd = &lcd_,
                   .iis = &iis_,
                   .bdma = &bdma_,
                   .seven_segment = &seven_segment_,
                   .keypad = &keypad_,
                   .push_buttons = &push_buttons_,
                   .leds = &leds_,
                   .lcd_panel = &lcd_panel_,
                   .codec = &codec_});

  // The pulse only marks the reset. step() carries it out once the due events have fired, so the
  // parts are not reset in the middle of the watchdog's own signal.
  watchdog_.reset_request().on_pulse([this] {
    reset_pending_ = true;
    cpu_->request_stop();
  });
  uart0_.txd().on_value([this](const std::uint8_t& c) {
    for (auto& f : uart_listeners_) f(c);
  });
  iis_.frames().on_value([this](const IisFrame& f) {
    for (auto& l : iis_listeners_) l(f);
  });
  codec_.speaker().on_value([this](const Codec::Played& p) {
    if (audio_listeners_.empty()) return;
    // The frame's end is a cycle count; listeners get it as an instant in picoseconds.
    const Picos at = clock_.picos_at(p.from.end);
    for (auto& l : audio_listeners_) l(p.played, at, p.from.format.rate);
  });
  // BDMA0 stores straight into memory, past the CPU's bus, so the store check and the CPU each
  // have to be told.
  bdma_.on_memory_store([this](std::uint32_t a, unsigned width) {
    store_check_.dma_store(a, width, "BDMA0");
    cpu_->code_written(a, width);
  });
}

void Board::load(const ElfImage& image) {
  // Every segment is checked before anything changes, so a throw leaves the earlier image in
  // place.
  for (const ElfSegment& seg : image.segments)
    if (!memory_.is_ram(seg.address, static_cast<std::uint32_t>(seg.bytes.size())))
      throw ElfError(image.path + ": segment at " + hex32(seg.address) + " (" + std::to_string(seg.bytes.size()) +
                     " bytes) lies outside SDRAM");
  image_ = image;
  for (const ElfSegment& seg : image.segments)
    if (!seg.writable)
      protect(seg.address, static_cast<std::uint32_t>(seg.bytes.size()),
              "the code and read-only data of " + image.path);
  place_image();
  watch_image();
}

void Board::protect(std::uint32_t address, std::uint32_t size, std::string what) {
  store_check_.protect(address, size, std::move(what));
  // What the CPU remembers of pages dates from before this range was protected, so it is dropped.
  cpu_->forget_pages();
}

void Board::check_stores(bool on) {
  store_check_.set_on(on);
  cpu_->forget_pages();
}

void Board::place_image() {
  // As the board's monitor loads proyecto.bin: each segment with its zeros, but not one
  // that has nothing in the file (the recorder's buffer), which the image only reserves.
  for (const ElfSegment& seg : image_->segments)
    if (seg.loaded) write_bytes(seg.address, seg.bytes);
  // The monitor enters main when the image has that symbol, otherwise the ELF entry. The word is
  // patched into ROM, with kEntryAddress used directly as the offset.
  const auto main = image_->symbol("main");
  const std::uint32_t entry = main ? *main : image_->entry;
  std::memcpy(memory_.rom().data() + monitor::kEntryAddress, &entry, 4);
}

void Board::watch_image() {
  for (const auto& [name, sym] : image_->symbols) {
    // Picks functions named isr_..._dummy, such as isr_tick_dummy. The length test of 10 is the
    // prefix's 4 plus the suffix's 6, so that the two cannot share an underscore: isr_dummy, with
    // 9, is passed over.
    if (!sym.function || name.rfind("isr_", 0) != 0 || name.size() < 10 ||
        name.compare(name.size() - 6, 6, "_dummy") != 0)
      continue;
    // Bit 0 of a function symbol marks Thumb code and is not part of the address: 0x0c000101 is
    // watched at 0x0c000100. The status keeps the first handler reached, while faults_ hears of
    // each arrival.
    cpu_->add_watch(sym.value & ~1u, [this, n = name] {
      if (!extras_.catching_handler) extras_.catching_handler = n;
      faults_.catching_handler(n);
      return true;  // stopped at its entry
    });
  }
}

void Board::load_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  if (!memory_.is_ram(address, static_cast<std::uint32_t>(bytes.size())))
    throw std::out_of_range(std::to_string(bytes.size()) + " bytes at " + hex32(address) + " do not fit in SDRAM");
  write_bytes(address, bytes);
}

std::uint32_t Board::symbol(const std::string& name) const {
  if (!image_) throw std::out_of_range("no image loaded");
  const auto v = image_->symbol(name);
  if (!v) throw std::out_of_range(image_->path + " has no symbol " + name);
  return *v;
}

void Board::power_on() {
  // Old events go before the parts reset; cleared afterwards, any event a part schedules in its
  // reset would be lost too.
  sched_.clear();
  faults_.clear();
  reset();
}

void Board::press_reset() {
  // reset() leaves memory alone, so the segments are copied again to undo what the program did to
  // its own data. The faults recorded so far are kept, unlike at power_on().
  reset();
  if (image_) place_image();
}

void Board::reset() {
  // The parts come first, so that the interrupt lines handed to the CPU below are those of a
  // controller already reset. extras_ is not touched, which lets the count of resets go on.
  for (Stateful* p : parts_) p->reset();
  cpu_->reset();
  cpu_->forget_pages();
  cpu_->set_interrupt_lines(interrupts_.irq(), interrupts_.fiq());
  reset_pending_ = false;
}

// What the processor noticed about the image, with the symbol it happened in.
void Board::note(const cpu::Note& n) {
  const std::string where = image_ ? image_->describe(n.pc) : hex32(n.pc);
  diag_.report("cpu:" + std::to_string(n.kind) + ":" + hex32(n.pc), n.text + ", at " + where);
}

void Board::exception_taken(Exception e, std::uint32_t at) {
  // The CPU has already entered the exception, so the interrupted code's state is in SPSR, not
  // CPSR. Only an undefined instruction has its opcode read, 2 bytes in Thumb and 4 in ARM; other
  // exceptions pass 0.
  const bool undefined = e == Exception::Undefined, thumb = undefined && (cpu_->spsr() & kCpsrT);
  faults_.exception(e, at, !undefined ? 0 : thumb ? read16(at) : read32(at), thumb);
  for (auto& l : exception_listeners_) l(e, at);
}

// Returns true only when the CPU was let run; firing events or jumping over idle time gives false.
bool Board::step(bool one_instruction) {
  // Events first; a step that fired any ends there, so that whoever runs the board
  // sees their effect before time moves on.
  if (sched_.fire_due()) {
    if (reset_pending_) {
      diag_.report("watchdog reset: the board restarts and the monitor enters the image again");
      ++extras_.resets;
      press_reset();
    }
    return false;
  }
  if (clock_power_.idle()) {
    // A line already raised wakes the CPU, which runs in this same step. Otherwise time jumps to
    // the next deadline, and the events there fire in the next step.
    if (interrupts_.irq() || interrupts_.fiq()) {
      clock_power_.wake();
    } else {
      sched_.advance_to(sched_.next_deadline());
      return false;
    }
  }
  if (one_instruction)
    cpu_->step();
  else
    cpu_->run();
  return true;
}

void Board::run_for_seconds(double seconds) {
  run_until([] { return false; }, seconds);
}

bool Board::run_until(const std::function<bool()>& done, double seconds) {
  // The product is cut to whole picoseconds and goes into an unsigned integer, so `seconds` must
  // not be negative. 0.5 s adds 500,000,000,000 ps.
  return run_until_instant(done, picos() + Picos(static_cast<std::uint64_t>(seconds * kPicosPerSecondAsDouble)));
}

bool Board::run_until_instant(const std::function<bool()>& done, Picos end) { return drive(done, end, false); }

bool Board::step_instruction(Picos end) {
  // drive() asks the condition before its first step, so an interrupt already pending ends it with
  // stepped_ still false and nothing executed.
  stepped_ = false;
  drive([this] { return stepped_ || cpu_->interrupt_pending(); }, end, true);
  return stepped_;
}

bool Board::drive(const std::function<bool()>& done, Picos end, bool one_instruction) {
  sched_.schedule_at_picos(run_end_, end);
  bool ok = done();
  // Up to the instant, and whatever falls due at it.
  while (!ok && (clock_.picos_at(sched_.now()) < end || sched_.next_deadline() <= sched_.now())) {
    if (step(one_instruction) && one_instruction) stepped_ = true;
    ok = done();
  }
  // A run that ended early leaves this event pending; it would cut into later runs as a false
  // deadline.
  sched_.cancel(run_end_);
  return ok;
}

bool Board::run_to(std::uint32_t address, double seconds) {
  cpu_->break_at(address);
  const bool hit = run_until([this] { return cpu_->at_break(); }, seconds);
  // No instruction can start at this odd address, so the breakpoint is in effect off.
  cpu_->break_at(0xffffffff);
  return hit;
}

void Board::start_call(std::uint32_t address, std::initializer_list<std::uint32_t> args) {
  std::uint32_t sp = cpu_->reg(13);
  if (!memory_.is_ram(sp - 4, 4)) sp = monitor::kStacksEnd;
  // From sp 0x0c7ff104, less 64 and rounded down to 8, comes 0x0c7ff0c0. Five arguments then take
  // 8 bytes, 4 rounded up, and the fifth lies at 0x0c7ff0b8, the new sp.
  sp = (sp - 64) & ~7u;  // below whatever the interrupted code keeps at its stack top
  const std::uint32_t stacked = args.size() > 4 ? static_cast<std::uint32_t>(args.size() - 4) : 0;
  sp -= (4 * stacked + 7) & ~7u;  // the fifth argument on, at sp upwards (8-byte aligned)
  int i = 0;
  for (std::uint32_t a : args) {
    if (i < 4)
      cpu_->set_reg(i, a);
    else
      memory_.write32(sp + 4 * static_cast<std::uint32_t>(i - 4), a);
    ++i;
  }
  cpu_->set_reg(13, sp);
  // The callee returns to the address watched in the constructor, which sets call_returned_.
  cpu_->set_reg(14, monitor::kCallReturn);
  call_returned_ = false;
  // Clears the Thumb bit, so the function is entered in ARM state; mode, flags and interrupt masks
  // stay as they were.
  cpu_->set_cpsr(cpu_->cpsr() & ~kCpsrT);
  cpu_->set_pc(address & ~1u);
}

std::uint32_t Board::call(std::uint32_t address, std::initializer_list<std::uint32_t> args, double seconds) {
  std::uint32_t saved[16];
  for (int r = 0; r < 16; ++r) saved[r] = cpu_->reg(r);
  const std::uint32_t saved_cpsr = cpu_->cpsr();
  start_call(address, args);
  // On a timeout the throw comes before the registers are put back, so the CPU stays inside the
  // callee.
  if (!run_until([this] { return call_returned_; }, seconds))
    throw std::runtime_error("call to " + hex32(address) + " did not return within " + std::to_string(seconds) +
                             " emulated seconds");
  const std::uint32_t result = cpu_->reg(0);
  // CPSR goes first: r13 and r14 are banked by mode, so the mode must be the caller's again before
  // they are written. Memory, devices and time keep what the call did to them.
  cpu_->set_cpsr(saved_cpsr);
  for (int r = 0; r < 16; ++r) cpu_->set_reg(r, saved[r]);
  return result;
}

std::uint32_t Board::call(const std::string& function, std::initializer_list<std::uint32_t> args, double seconds) {
  return call(symbol(function), args, seconds);
}

std::uint8_t Board::read8(std::uint32_t a) const {
  // host() gives null for an address outside memory, and the bus is asked instead.
  const std::uint8_t* p = memory_.host(a, 1);
  return p ? *p : static_cast<std::uint8_t>(bus_.peek(a, 1));
}
// Low byte first: 0x34 followed by 0x12 reads as 0x1234.
std::uint16_t Board::read16(std::uint32_t a) const { return static_cast<std::uint16_t>(read8(a) | read8(a + 1) << 8); }
std::uint32_t Board::read32(std::uint32_t a) const {
  if (memory_.host(a, 4)) return memory_.read32(a);
  return bus_.peek(a);
}
std::string Board::read_string(std::uint32_t a, std::size_t max) const {
  std::string s;
  // Ends at a zero byte or after `max` characters, so an unterminated string is cut, not an error.
  for (std::size_t i = 0; i < max; ++i) {
    const char c = static_cast<char>(read8(a + static_cast<std::uint32_t>(i)));
    if (!c) break;
    s += c;
  }
  return s;
}
// Memory only: a device register's address throws here, while write32() passes it to the bus.
void Board::write8(std::uint32_t a, std::uint8_t v) { write_bytes(a, {&v, 1}); }
void Board::write32(std::uint32_t a, std::uint32_t v) {
  if (memory_.host(a, 4)) {
    std::uint8_t b[4];
    std::memcpy(b, &v, 4);
    write_bytes(a, b);
  } else {
    bus_.write(a, v, 4);
  }
}
void Board::write_bytes(std::uint32_t a, std::span<const std::uint8_t> bytes) {
  std::uint8_t* p = memory_.host(a, static_cast<std::uint32_t>(bytes.size()));
  // Thrown before any byte is copied, so a refused write changes nothing.
  if (!p) throw std::out_of_range(std::to_string(bytes.size()) + " bytes at " + hex32(a) + " are not in memory");
  std::memcpy(p, bytes.data(), bytes.size());
  cpu_->code_written(a, static_cast<std::uint32_t>(bytes.size()));
}

void Board::observe_stores(CpuBus::StoreObserver f) {
  cpu_bus_.observe_stores(std::move(f));
  cpu_->forget_pages();
}

BoardStatus Board::status() const {
  BoardStatus st;
  st.seconds = seconds();
  st.segments = seven_segment_.latch();
  st.segments_show = seven_segment_shows(st.segments);
  st.left_led = leds_.left();
  st.right_led = leds_.right();
  st.keys_down = keypad_.keys_down();
  st.left_button = push_buttons_.down(Button::Left);
  st.right_button = push_buttons_.down(Button::Right);
  st.display_on = lcd_panel_.on();
  st.frame_hash = lcd_panel_.hash();
  st.frame_changes = lcd_panel_.changes();
  st.catching_handler = extras_.catching_handler;
  st.monitor_report = extras_.monitor_report;
  if (faults_.first()) st.fault = faults_.first()->report;
  st.main_returned = extras_.main_returned;
  st.resets = extras_.resets;
  st.instructions = cpu_->instructions();
  // Left unset while the check is off, which tells that apart from a check that found none.
  if (store_check_.on()) st.stray_stores = store_check_.stray_stores();
  st.iis = iis_.status();
  st.codec = codec_.status();
  return st;
}

std::shared_ptr<const Board::Snapshot> Board::snapshot() const {
  auto s = std::make_shared<Snapshot>();
  s->cpu = cpu_->save();
  s->sdram.assign(memory_.sdram().begin(), memory_.sdram().end());
  s->sram.assign(memory_.sram().begin(), memory_.sram().end());
  s->rom.assign(memory_.rom().begin(), memory_.rom().end());
  for (Stateful* p : parts_) s->parts.push_back(p->save());
  s->clock = clock_.save();
  s->sched = sched_.save();
  s->extras = extras_;
  s->faults = faults_.state();
  return s;
}

// The buffers' sizes are trusted to match the memories. The scheduler and the CPU follow the
// parts, so their saved state overrides anything a part's restore set off. The interrupt lines are
// read last, from the restored controller.
void Board::restore(const Snapshot& s) {
  std::memcpy(memory_.sdram().data(), s.sdram.data(), s.sdram.size());
  std::memcpy(memory_.sram().data(), s.sram.data(), s.sram.size());
  std::memcpy(memory_.rom().data(), s.rom.data(), s.rom.size());
  for (auto [base, size] :
       {std::pair{MemoryMap::kSdramBase, MemoryMap::kSdramSize}, std::pair{MemoryMap::kSramBase, MemoryMap::kSramSize},
        std::pair{MemoryMap::kRomBase, MemoryMap::kRomSize}})
    cpu_->code_written(base, size);
  for (std::size_t i = 0; i < parts_.size(); ++i) parts_[i]->restore(s.parts[i]);
  clock_.restore(s.clock);
  sched_.restore(s.sched);
  cpu_->restore(s.cpu);
  cpu_->forget_pages();
  cpu_->set_interrupt_lines(interrupts_.irq(), interrupts_.fiq());
  extras_ = s.extras;
  faults_.restore(s.faults);
  // The flag is not in the snapshot; a reset still pending belongs to the run being left.
  reset_pending_ = false;
}

}  // namespace sim
