/*
 * Builds the board and keeps its CPU, memories, bus, devices and fault log in step. The
 * constructor wires the callbacks between them: failed or unmodelled accesses and exceptions flow
 * to the fault log, and a fault in turn asks the CPU to stop. Image segments and word writes to
 * memory go through write_bytes, which also tells the CPU that code may have changed. A reset
 * takes the devices first and the CPU after them, and the reset button then places the loaded
 * image again.
 */
#include "sim/board/hardware.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "sim/board/netlist.h"
#include "sim/board/rom_monitor.h"

namespace sim {

// The parts, each alone; connect() then joins them.
Hardware::Hardware()
    : store_check_(diag_),
      clock_(clk::kInputHz),
      sched_(clock_),
      bus_(sched_, diag_),
      parts_(sched_, diag_, memory_, clock_),
      cpu_bus_(memory_, bus_, parts_.memory_controller, diag_, store_check_),
      faults_([this](std::uint32_t a) { return describe(a); }, [this] { return picos(); }) {
  // The lambda meets each part with its own type, so the base classes are tested at compile time.
  // The order of this walk becomes the order in which reset() goes through stateful_.
  parts_.for_each([this](auto& part, bool on_bus) {
    using Part = std::remove_reference_t<decltype(part)>;
    if constexpr (std::is_base_of_v<Device, Part>)
      if (on_bus) bus_.attach(part);
    if constexpr (std::is_base_of_v<Stateful, Part>) stateful_.push_back(&part);
  });
  // The CPU must exist before connect(), which passes its pointer to the netlist.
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
  faults_.on_fault([this](const Fault&) { cpu_->request_stop(); });
  diag_.set_time_source([this] { return seconds(); });
  store_check_.set_namer([this](std::uint32_t a) { return describe(a); });

  const auto rom = rom_monitor_image();
  std::memcpy(memory_.rom().data(), rom.data(), rom.size());
  watch_monitor();
}

Hardware::~Hardware() = default;

// The board's schematic, then the lines the board itself hears: the watchdog's reset
// and BDMA0's stores.
void Hardware::connect() {
  S3cev40Parts all = parts_.parts();
  all.cpu = cpu_.get();
  all.bus = &bus_;
  connect_s3cev40(all);

  // The pulse only sets a flag and asks for a stop. The restart waits for a call of
  // watchdog_reset(), so the watchdog is not reset from inside its own callback.
  parts_.watchdog.reset_request().on_pulse([this] {
    reset_pending_ = true;
    cpu_->request_stop();
  });
  // These stores are not made by the CPU, so the store check and the CPU's decoded code have to be
  // told of them here.
  parts_.bdma.on_memory_store([this](std::uint32_t a, unsigned width) {
    store_check_.dma_store(a, width, "BDMA0");
    cpu_->code_written(a, width);
  });
}

// The ROM monitor's own exits: main returning to it, and an exception reaching a slot
// of the RAM vector table the image never filled.
void Hardware::watch_monitor() {
  // Answers false each time, so main's return is recorded but does not stop the CPU. The flag
  // outlives a reset, since reset() leaves records_ alone, and the message is not repeated.
  cpu_->add_watch(monitor::kMainReturn, [this] {
    if (!records_.main_returned) diag_.report("the image's main returned to the ROM monitor");
    records_.main_returned = true;
    return false;
  });
  cpu_->add_watch(monitor::kUnhandled, [this] {
    // The monitor's r0 is read as a signed slot number: 0xffffffff becomes -1, which lies outside
    // 0 to kSlots - 1 and so counts as no image loaded.
    const int slot = static_cast<int>(cpu_->reg(0));
    if (!records_.monitor_report) {
      const std::string what =
          slot < 0 || slot >= monitor::kSlots
              ? std::string("no image loaded")
              : std::string(monitor::slot_name(slot)) + ", a slot of the RAM vector table the image never filled";
      records_.monitor_report = slot < 0 || slot >= monitor::kSlots ? what : "an exception reached " + what;
      diag_.report("the ROM monitor caught: " + *records_.monitor_report);
      faults_.monitor_caught(what);
      return true;  // once: the monitor spins here
    }
    return false;
  });
}

void Hardware::load(const ElfImage& image) {
  // Every segment is checked before anything changes, so a refused image leaves the previous one
  // in place.
  for (const ElfSegment& seg : image.segments)
    if (!memory_.is_ram(seg.address, static_cast<std::uint32_t>(seg.bytes.size())))
      throw ElfError(image.path + ": segment at " + hex32(seg.address) + " (" + std::to_string(seg.bytes.size()) +
                     " bytes) lies outside SDRAM");
  image_ = image;
  // Protecting before placing does no harm: write_bytes copies into host memory directly and does
  // not pass through the store check.
  for (const ElfSegment& seg : image.segments)
    if (!seg.writable)
      protect(seg.address, static_cast<std::uint32_t>(seg.bytes.size()),
              "the code and read-only data of " + image.path);
  place_image();
}

void Hardware::caught(const std::string& name) {
  // The record keeps the first handler entered; the fault log hears of later ones too.
  if (!records_.catching_handler) records_.catching_handler = name;
  faults_.catching_handler(name);
}

void Hardware::place_image() {
  // As the board's monitor loads proyecto.bin: each segment with its zeros, but not one
  // that has nothing in the file (the recorder's buffer), which the image only reserves.
  for (const ElfSegment& seg : image_->segments)
    if (seg.loaded) write_bytes(seg.address, seg.bytes);
  // The entry word is main's address when the image has that symbol, otherwise the ELF entry
  // point. kEntryAddress serves as an offset into the ROM's bytes.
  const auto main = image_->symbol("main");
  const std::uint32_t entry = main ? *main : image_->entry;
  std::memcpy(memory_.rom().data() + monitor::kEntryAddress, &entry, 4);
}

void Hardware::protect(std::uint32_t address, std::uint32_t size, std::string what) {
  store_check_.protect(address, size, std::move(what));
  // The CPU remembers pages it has used. Dropping them makes the new protection count for those
  // pages as well; check_stores and observe_stores need the same step.
  cpu_->forget_pages();
}

void Hardware::check_stores(bool on) {
  store_check_.set_on(on);
  cpu_->forget_pages();
}

void Hardware::set_trace(Bus::TraceSink sink) {
  // Tested before the move, after which the sink's content is unspecified. skipping_ keeps what
  // was asked for, so detaching the sink with an empty function turns skipping on again if it was
  // wanted.
  trace_attached_ = static_cast<bool>(sink);
  bus_.set_trace(std::move(sink));
  cpu_->set_skipping(skipping_ && !trace_attached_);
}

void Hardware::set_skipping(bool on) {
  skipping_ = on;
  cpu_->set_skipping(skipping_ && !trace_attached_);
}

void Hardware::observe_stores(CpuBus::StoreObserver f) {
  cpu_bus_.observe_stores(std::move(f));
  cpu_->forget_pages();
}

void Hardware::power_on() {
  // Cleared before reset(), because clearing afterwards would also drop any event a part schedules
  // while it resets.
  sched_.clear();
  faults_.clear();
  reset();
}

void Hardware::press_reset() {
  reset();
  // The program may have changed its own data while running, so the loaded segments are copied in
  // afresh.
  if (image_) place_image();
}

void Hardware::watchdog_reset() {
  diag_.report("watchdog reset: the board restarts and the monitor enters the image again");
  ++records_.resets;
  press_reset();
}

void Hardware::reset() {
  for (Stateful* p : stateful_) p->reset();
  cpu_->reset();
  cpu_->forget_pages();
  // Read after the devices have reset, so the CPU starts with the interrupt controller's reset
  // levels and not those from before.
  cpu_->set_interrupt_lines(parts_.interrupts.irq(), parts_.interrupts.fiq());
  reset_pending_ = false;
}

// What the processor noticed about the image, with the symbol it happened in.
void Hardware::note(const cpu::Note& n) {
  diag_.report("cpu:" + std::to_string(n.kind) + ":" + hex32(n.pc), n.text + ", at " + describe(n.pc));
}

void Hardware::exception_taken(Exception e, std::uint32_t at) {
  // Only an undefined instruction has its opcode read. The saved status register still holds the
  // interrupted state, so its T bit decides between 16 and 32 bits.
  const bool undefined = e == Exception::Undefined, thumb = undefined && (cpu_->spsr() & kCpsrT);
  faults_.exception(e, at, !undefined ? 0 : thumb ? read16(at) : read32(at), thumb);
  if (exception_observer_) exception_observer_(e, at);
}

std::uint8_t Hardware::read8(std::uint32_t a) const {
  const std::uint8_t* p = memory_.host(a, 1);
  return p ? *p : static_cast<std::uint8_t>(bus_.peek(a, 1));
}
std::uint16_t Hardware::read16(std::uint32_t a) const {
  // Little-endian: the bytes 0x34 at a and 0x12 at a + 1 give 0x1234.
  return static_cast<std::uint16_t>(read8(a) | read8(a + 1) << 8);
}
std::uint32_t Hardware::read32(std::uint32_t a) const {
  if (memory_.host(a, 4)) return memory_.read32(a);
  return bus_.peek(a);
}
void Hardware::write32(std::uint32_t a, std::uint32_t v) {
  // Memory is written through write_bytes so that the CPU forgets code decoded there. Any other
  // address gets a real bus write, with its effect on the device, whereas read32 only peeks.
  if (memory_.host(a, 4)) {
    std::uint8_t b[4];
    std::memcpy(b, &v, 4);
    write_bytes(a, b);
  } else {
    bus_.write(a, v, 4);
  }
}
void Hardware::write_bytes(std::uint32_t a, std::span<const std::uint8_t> bytes) {
  // The whole range has to be in memory; otherwise this throws before a single byte is copied.
  std::uint8_t* p = memory_.host(a, static_cast<std::uint32_t>(bytes.size()));
  if (!p) throw std::out_of_range(std::to_string(bytes.size()) + " bytes at " + hex32(a) + " are not in memory");
  std::memcpy(p, bytes.data(), bytes.size());
  cpu_->code_written(a, static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace sim
