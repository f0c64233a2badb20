// The S3CEV40 assembled: the chip's blocks and the board's devices on one bus, the
// CPU, the memories, the clock and the event queue, and the ROM monitor in flash.
// Everything a user or a test does with the board goes through here: load an image
// and media, run for emulated time, watch UART0, call a firmware function, take and
// restore a snapshot, read the board's visible state.
//
// The constructor builds each part alone; connect() joins them by the board's schematic
// (sim/board/netlist.h) and taps the lines the board's users watch. The parts never
// hold one another.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/audio_monitor.h"
#include "sim/board/keypad.h"
#include "sim/board/lcd_panel.h"
#include "sim/board/codec.h"
#include "sim/board/leds.h"
#include "sim/board/push_buttons.h"
#include "sim/board/seven_segment.h"
#include "sim/chip/bdma.h"
#include "sim/chip/clock_power.h"
#include "sim/chip/gpio.h"
#include "sim/chip/iis.h"
#include "sim/chip/interrupts.h"
#include "sim/chip/lcd_controller.h"
#include "sim/chip/memory_controller.h"
#include "sim/chip/pwm_timers.h"
#include "sim/chip/system_registers.h"
#include "sim/chip/uart.h"
#include "sim/chip/watchdog.h"
#include "sim/core/bus.h"
#include "sim/machine/cpu_bus.h"
#include "sim/machine/elf_image.h"
#include "sim/machine/faults.h"
#include "sim/core/memory.h"
#include "sim/machine/store_check.h"

namespace sim {

// Code addresses of an image and the names of the handlers there.
using CatchingHandlers = std::map<std::uint32_t, std::string>;

// What a person looking at the board (or its status file) would see.
struct BoardStatus {
  double seconds = 0;
  std::uint8_t segments = 0xff;  // the seven-segment latch
  std::string segments_show;     // what it shows ("" when dark)
  bool left_led = false, right_led = false;
  std::uint16_t keys_down = 0;  // bit k: keypad key k is down
  bool left_button = false, right_button = false;
  bool display_on = false;                      // the LCD panel shows a driven picture
  std::uint64_t frame_hash = 0;                 // of the picture it shows (see picture_hash)
  std::uint64_t frame_changes = 0;              // times what it shows has changed
  std::optional<std::string> catching_handler;  // the firmware's catching handler the CPU entered
  std::optional<std::string> monitor_report;    // an exception that reached the ROM monitor
  std::optional<std::string> fault;             // the firmware's first fault, in one line
  bool main_returned = false;
  int resets = 0;  // watchdog resets so far
  std::uint64_t instructions = 0;
  std::optional<std::uint64_t> stray_stores;  // stores into protected memory, while the store check is on
  IisStatus iis;                              // the audio interface: frame clock, values moved, overruns
  AudioStatus audio;                          // the sound's underruns and pauses (sim/board/audio_monitor.h)
  CodecStatus codec;                          // the UDA1341TS as the firmware set it up
};

class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Places the image's segments in memory (throws ElfError naming the image and the
  // segment when one lies outside SDRAM) and makes it the image the monitor enters.
  // Its read-only segments (code and read-only data) are protected for the store check.
  // The CPU stops at the entry of each of the image's catching handlers (functions
  // that never return; see sim/frontend/catching_handlers.h), which the status names.
  void load(const ElfImage& image, const CatchingHandlers& handlers);
  // Places raw bytes in SDRAM before the image starts (throws std::out_of_range).
  void load_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
  const ElfImage& image() const { return *image_; }
  // The address of a symbol of the loaded image (throws std::out_of_range if absent).
  std::uint32_t symbol(const std::string& name) const;

  // Power-on: every device to its reset state, the CPU to the reset vector.
  void power_on();
  // The board's reset button: every device and the CPU restart and the monitor enters
  // the image again, its segments placed anew; emulated time goes on.
  void press_reset();

  // Runs emulated time.
  void run_for_seconds(double seconds);
  // Runs until `done` holds (checked after every event and slice) or `seconds` pass.
  // Returns whether `done` held.
  bool run_until(const std::function<bool()>& done, double seconds);
  // The same, up to the emulated instant `end`.
  bool run_until_instant(const std::function<bool()>& done, Picos end);
  // Runs until the CPU is about to execute `address` (a function entry or a branch
  // target), at most `seconds`. Returns whether it got there.
  bool run_to(std::uint32_t address, double seconds);
  // One instruction as a debugger steps it, before the emulated instant `end`:
  // the events due fire first and an idle CPU waits for its wake-up. Returns false,
  // having executed nothing, when the instant comes first or an interrupt is pending
  // (the CPU would enter it next; a debugger runs it through as a whole).
  bool step_instruction(Picos end);

  // Calls a firmware function as a debugger would, on the current mode's stack: the
  // first four arguments in r0..r3, any further ones on the stack; returns r0. The interrupted context is put
  // back afterwards. Throws std::runtime_error if it does not return in `seconds`.
  std::uint32_t call(const std::string& function, std::initializer_list<std::uint32_t> args = {}, double seconds = 60);
  std::uint32_t call(std::uint32_t address, std::initializer_list<std::uint32_t> args, double seconds = 60);
  // Starts a call that need not return (a fatal error, an endless loop); run on with
  // run_for_seconds.
  void start_call(std::uint32_t address, std::initializer_list<std::uint32_t> args);

  // Memory as the CPU sees it (RAM and ROM; device registers through the bus).
  std::uint8_t read8(std::uint32_t address) const;
  std::uint16_t read16(std::uint32_t address) const;
  std::uint32_t read32(std::uint32_t address) const;
  std::string read_string(std::uint32_t address, std::size_t max = 4096) const;
  void write8(std::uint32_t address, std::uint8_t v);
  void write32(std::uint32_t address, std::uint32_t v);
  void write_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes);

  // The store check (sim/machine/store_check.h): memory the firmware must never write,
  // and from check_stores(true) on a report of every store the processor or BDMA0
  // makes there.
  void protect(std::uint32_t address, std::uint32_t size, std::string what);
  void check_stores(bool on);
  const StoreCheck& store_check() const { return store_check_; }

  // The firmware's first fault since power-on (see sim/machine/faults.h). Each fault also
  // ends the CPU's run at once, so that whoever runs the board sees it where it happened.
  const std::optional<Fault>& fault() const { return faults_.first(); }
  void on_fault(std::function<void(const Fault&)> f) { faults_.on_fault(std::move(f)); }

  // Observers.
  // Each exception the CPU takes, with the instruction it came at (see Cpu::on_exception).
  using ExceptionListener = std::function<void(Exception e, std::uint32_t at)>;
  void on_exception(ExceptionListener f) { exception_listeners_.push_back(std::move(f)); }
  // A register trace turns the skipping of waiting loops off while it is attached: the
  // reads of skipped passes would be missing from it.
  void set_trace(Bus::TraceSink sink) {
    trace_attached_ = static_cast<bool>(sink);
    bus_.set_trace(std::move(sink));
    cpu_->set_skipping(skipping_ && !trace_attached_);
  }
  // The core carries waiting loops to the next event at once (on by default); the run is
  // the same either way, only faster.
  void set_skipping(bool on) {
    skipping_ = on;
    cpu_->set_skipping(skipping_ && !trace_attached_);
  }
  // Every store the processor makes to RAM, just before it is made (null: none). Slows
  // the processor's stores.
  void observe_stores(CpuBus::StoreObserver f);
  // The outputs are the parts' own streams: uart0().txd(), iis().frames(),
  // codec().speaker() (each frame with its instant and rate).
  void set_microphone(Codec::Microphone m) { codec_.set_microphone(std::move(m)); }

  BoardStatus status() const;
  double seconds() const { return clock_.seconds_at(sched_.now()); }
  Picos picos() const { return clock_.picos_at(sched_.now()); }
  Cycles now() const { return sched_.now(); }

  // The whole board: memory, CPU, devices, clock and pending events.
  struct Snapshot;
  std::shared_ptr<const Snapshot> snapshot() const;
  void restore(const Snapshot& s);

  // The parts, for tests and tools.
  Cpu& cpu() { return *cpu_; }
  Bus& bus() { return bus_; }
  Memory& memory() { return memory_; }
  Scheduler& scheduler() { return sched_; }
  Clock& clock() { return clock_; }
  Diagnostics& diagnostics() { return diag_; }
  Interrupts& interrupts() { return interrupts_; }
  ClockPower& clock_power() { return clock_power_; }
  Gpio& gpio() { return gpio_; }
  Uart0& uart0() { return uart0_; }
  Watchdog& watchdog() { return watchdog_; }
  PwmTimers& pwm_timers() { return pwm_timers_; }
  const MemoryController& memory_controller() const { return memory_controller_; }
  Keypad& keypad() { return keypad_; }
  PushButtons& push_buttons() { return push_buttons_; }
  SevenSegment& seven_segment() { return seven_segment_; }
  const Leds& leds() const { return leds_; }
  LcdController& lcd_controller() { return lcd_; }
  LcdPanel& lcd_panel() { return lcd_panel_; }
  const LcdPanel& lcd_panel() const { return lcd_panel_; }
  Iis& iis() { return iis_; }
  Bdma& bdma() { return bdma_; }
  Codec& codec() { return codec_; }
  const AudioMonitor& audio_monitor() const { return audio_monitor_; }

 private:
  void reset();  // the board's reset line: devices, CPU; SDRAM keeps its content
  void place_image();
  void catch_at(const CatchingHandlers& handlers);
  bool step(bool one_instruction = false);  // returns whether the CPU ran
  bool drive(const std::function<bool()>& done, Picos end, bool one_instruction);
  void note(const cpu::Note& n);
  void exception_taken(Exception e, std::uint32_t at);
  void connect();

  Diagnostics diag_;
  StoreCheck store_check_;
  Clock clock_;
  Scheduler sched_;
  Memory memory_;
  Bus bus_;
  Interrupts interrupts_;
  ClockPower clock_power_;
  Gpio gpio_;
  Uart0 uart0_;
  Watchdog watchdog_;
  PwmTimers pwm_timers_;
  PlainRegisters system_config_, bus_priority_;
  MemoryController memory_controller_;
  SevenSegment seven_segment_;
  Keypad keypad_;
  PushButtons push_buttons_;
  Leds leds_;
  LcdController lcd_;
  LcdPanel lcd_panel_;
  Iis iis_;
  Bdma bdma_;
  Codec codec_;
  AudioMonitor audio_monitor_;
  CpuBus cpu_bus_;
  std::unique_ptr<Cpu> cpu_;
  bool skipping_ = true, trace_attached_ = false;
  std::vector<Stateful*> parts_;  // every device and the parts with no registers, in reset order

  std::optional<ElfImage> image_;
  std::vector<ExceptionListener> exception_listeners_;
  Scheduler::EventId run_end_;
  FaultLog faults_;

  struct Extras {
    std::optional<std::string> catching_handler, monitor_report;
    bool main_returned = false;
    int resets = 0;
  } extras_;
  bool reset_pending_ = false;
  bool call_returned_ = false;
  bool stepped_ = false;
};

}  // namespace sim
