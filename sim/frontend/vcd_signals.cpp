/*
 * Draws the board's lines as waveforms: a table describes the signals, a parser picks some by
 * name, and BoardWaves subscribes to board events and passes level changes to a VcdWriter.
 * Interrupt lines and pins are recorded as they change, while UART characters, LCD frames and IIS
 * frames are reconstructed bit by bit or line by line from a single event. Such changes carry
 * instants earlier than the event, so they wait in the writer until nothing older can be expected.
 * The constructor registers the signals and their starting levels before it starts the writer;
 * after that keep() writes what is due and finish() ends the waves.
 */
#include "sim/frontend/vcd_signals.h"

#include <algorithm>
#include <cstring>

#include "sim/board/parts.h"
#include "sim/board/s3cev40.h"
#include "sim/frontend/vcd_writer.h"

namespace sim::frontend {

namespace {
// These numbers index the table, Taps::index and Taps::heard alike. Signals of one scope must stay
// next to each other, because the help text prints a heading wherever the scope changes.
enum Id : int {
  kIrq,
  kFiq,
  kInt0,  // INT_ADC .. INT_EINT0, in the controller's bit order
  kEint1 = kInt0 + irq::kCount,
  kEint6,
  kEint7,
  kRow0,
  kCol0 = kRow0 + 4,
  kLed1 = kCol0 + 4,
  kLed2,
  kL3Mode,
  kL3Clock,
  kL3Data,
  kGcs1,
  kGcs3,
  kTxd0,
  kRxd0,
  kVframe,
  kVline,
  kIisLrck,
  kIisClk,
  kIisDo,
  kIisDi,
  kSignals
};

constexpr VcdSignalInfo kInterruptSignal{"interrupts", nullptr, "the source's pending bit (INTPND)", false};

const std::vector<VcdSignalInfo>& table() {
  static const std::vector<VcdSignalInfo> signals = [] {
    std::vector<VcdSignalInfo> t(kSignals);
    t[kIrq] = {"cpu", "IRQ", "the interrupt controller's IRQ line to the core (high: requesting)", false};
    t[kFiq] = {"cpu", "FIQ", "the interrupt controller's FIQ line to the core (high: requesting)", false};
    // The table keeps bare character pointers into these strings, so they are static and are not
    // touched again once their c_str() is taken.
    static std::string names[irq::kCount];
    for (int n = 0; n < irq::kCount; ++n) {
      names[n] = std::string("INT_") + irq::source_name(n);
      t[kInt0 + n] = kInterruptSignal;
      t[kInt0 + n].name = names[n].c_str();
    }
    t[kEint1] = {"ports", "EINT1", "PG1: the keypad's key-down line (low while a key is down)", false};
    t[kEint6] = {"ports", "EINT6", "PG6: the left push button (low while pressed)", false};
    t[kEint7] = {"ports", "EINT7", "PG7: the right push button (low while pressed)", false};
    static const char* const rows[] = {"KEYROW0", "KEYROW1", "KEYROW2", "KEYROW3"};
    static const char* const cols[] = {"KEYCOL0", "KEYCOL1", "KEYCOL2", "KEYCOL3"};
    for (int n = 0; n < 4; ++n) {
      t[kRow0 + n] = {"keypad", rows[n], "the row the read drives (low for one MCLK cycle per read of it)", false};
      t[kCol0 + n] = {"keypad", cols[n], "the column as the last read saw it (low: a key of that row down)", false};
    }
    t[kLed1] = {"leds", "LED1", "PB9: the left LED (lit while low as an output)", false};
    t[kLed2] = {"leds", "LED2", "PB10: the right LED (lit while low as an output)", false};
    t[kL3Mode] = {"l3", "L3MODE", "PB4: the codec's L3 mode line", false};
    t[kL3Clock] = {"l3", "L3CLOCK", "PB5: the codec's L3 clock", false};
    t[kL3Data] = {"l3", "L3DATA", "PA9: the codec's L3 data", false};
    t[kGcs1] = {"memory", "nGCS1", "bank 1's chip select: low for one MCLK cycle per write to the digit's latch",
                false};
    t[kGcs3] = {"memory", "nGCS3", "bank 3's chip select: low for one MCLK cycle per read of the keypad", false};
    t[kTxd0] = {"uart0", "TxD0", "UART0's transmit line, bit by bit at the programmed baud rate", false};
    t[kRxd0] = {"uart0", "RxD0", "UART0's receive line: the host's characters, bit by bit", false};
    t[kVframe] = {"lcd", "VFRAME", "the LCD frame sync: high during each frame's first line", false};
    t[kVline] = {"lcd", "VLINE", "the LCD line sync: high for WLH after each line's data and WDLY", false};
    t[kIisLrck] = {"iis", "IISLRCK", "the IIS channel clock (low: left, unless IISMOD's polarity bit)", true};
    t[kIisClk] = {"iis", "IISCLK", "the IIS serial bit clock (16, 32 or 48 per frame, IISMOD)", true};
    t[kIisDo] = {"iis", "IISDO", "the IIS serial data out, MSB first", true};
    t[kIisDi] = {"iis", "IISDI", "the IIS serial data in (the codec's), MSB first", true};
    return t;
  }();
  return signals;
}

// The terms of a comma-separated list, empty ones too ("a,,b" names an empty signal).
std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> terms;
  std::size_t from = 0;
  // The bound includes the list's size, so that a trailing comma still gives an empty last term:
  // "a," is split into "a" and "". After the last term, from is size + 1 and the loop ends.
  while (from <= list.size()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    terms.push_back(list.substr(from, comma - from));
    from = comma + 1;
  }
  return terms;
}
}  // namespace

std::span<const VcdSignalInfo> vcd_signals() { return table(); }

// Marks the chosen signals in a table-sized vector and reads them back in table order, so
// overlapping terms such as "cpu,IRQ" give no duplicates and the order typed does not matter. One
// unknown term, an empty one included, rejects the whole list.
VcdSelection select_vcd_signals(const std::string& list) {
  const auto& t = table();
  std::vector<bool> chosen(t.size());
  for (const std::string& term : split(list)) {
    bool found = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const bool take = term == "all" || (term == "default" && !t[i].dense) || term == t[i].name || term == t[i].scope;
      if (take) chosen[i] = found = true;
    }
    if (!found)
      return {{}, "no signal '" + term + "' (--vcd-signals help lists them; a block's name takes all of its signals)"};
  }
  VcdSelection s;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (chosen[i]) s.signals.push_back(static_cast<int>(i));
  return s;
}

std::string vcd_signals_help() {
  std::string text =
      "The signals of --vcd FILE, by block. --vcd-signals LIST takes names, blocks, 'default' (all but iis) and "
      "'all', comma-separated; without it, 'default'.\n";
  const char* scope = "";
  for (const VcdSignalInfo& s : table()) {
    if (std::strcmp(s.scope, scope) != 0) {
      scope = s.scope;
      text += std::string(scope) + (s.dense ? " (only when named: dense)" : "") + ":\n";
    }
    std::string name = s.name;
    // Pads to 14 columns, or to one space past a longer name, so that the description never
    // touches it.
    name.resize(std::max<std::size_t>(name.size() + 1, 14), ' ');
    text += "  " + name + s.what + "\n";
  }
  return text;
}

bool wants_vcd_signals_help(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--vcd-signals=help" || (a == "--vcd-signals" && i + 1 < argc && std::string(argv[i + 1]) == "help"))
      return true;
  }
  return false;
}

// The state the event callbacks share. Each callback turns its event into calls of set(), which
// drops signals left out of the selection, so callers need not check each one.
struct BoardWaves::Taps {
  Board& board;
  VcdWriter& out;
  std::vector<int> index;           // the writer's number of each table signal, -1 when left out
  Picos lag{0};                     // how far back a change has come so far
  std::size_t write_at = 1u << 16;  // the changes pending when to write what is due
  Cycles lcd_start{0};              // the LCD frame being sent began here
  bool lcd_on = false;
  std::uint16_t iis_last_right[2] = {0, 0};  // the previous frame's right values, IISDO and IISDI

  bool has(int id) const { return index[static_cast<std::size_t>(id)] >= 0; }
  Scheduler& sched() { return board.scheduler(); }
  // A cycle before the clock's last change of frequency (a character on the line while
  // the PLL settles) is taken as that change's instant.
  Picos at(Cycles c) {
    const Clock::State clock = board.clock().save();
    return c < clock.epoch_cycle ? clock.epoch_picos : board.clock().picos_at(c);
  }
  Picos now() { return at(sched().instant()); }

  void set(int id, Picos when, bool level) {
    const int n = index[static_cast<std::size_t>(id)];
    if (n < 0) return;
    // The lag is the largest distance between a change's instant and the moment it was reported.
    // write() relies on it to judge how old a change may still arrive.
    const Picos t = now();
    if (when < t && t - when > lag) lag = t - when;
    out.change(n, when, level);
    if (out.pending() >= write_at) {
      write();
      // The threshold is raised above what remains, since changes not yet due stay pending. With
      // 10,000 left, the next write comes at 75,536 rather than at the very next change.
      write_at = out.pending() + (1u << 16);
    }
  }
  void set(int id, Cycles when, bool level) { set(id, at(when), level); }
  // A level heard on a wire: only its changes.
  std::vector<std::int8_t> heard = std::vector<std::int8_t>(kSignals, -1);
  void set_now(int id, bool level) { set_changed(id, now(), level); }
  // A level of a signal whose changes come in the order of their instants.
  void set_changed(int id, Cycles when, bool level) { set_changed(id, at(when), level); }
  void set_changed(int id, Picos when, bool level) {
    // The -1 that heard starts with equals neither level, so the first level of a signal without a
    // seeded start is passed on.
    std::int8_t& last = heard[static_cast<std::size_t>(id)];
    if (last == level) return;
    last = level;
    set(id, when, level);
  }

  // A pulse low for one MCLK cycle from now.
  void strobe(int id) {
    // Both edges are queued at once, the rising one a cycle ahead of the present.
    const Cycles c = sched().instant();
    set(id, c, false);
    set(id, c + Cycles{1}, true);
  }

  void write() {
    const Picos t = now();
    // Twice the longest look back seen or possible at the present settings.
    Picos back = lag;
    // A character or frame is reported when it is over, and its first change lies a whole length
    // back. The longest of the three spans therefore counts even before one has been seen.
    Uart0& uart = board.uart0();
    LcdController& lcd = board.lcd_controller();
    const Cycles c = sched().instant();
    const Cycles span = std::max({uart.character_cycles(), lcd.frame_cycles(), board.iis().frame_cycles()});
    // The test keeps the subtraction from going below cycle zero early in the run.
    if (c > span) back = std::max(back, t - at(c - span));
    back = back * 2;
    // Nothing is written while the run is shorter than the margin; the changes simply stay
    // pending.
    if (t > back) out.write_before(t - back);
  }

  // A character on a UART line whose stop bits ended at `end`.
  void uart_character(int id, std::uint8_t c, Cycles end) {
    // The line settings are read when the character ends and applied to all of it. With ULCON 3
    // and UBRDIV 0 that is 8 data bits, no parity, one stop bit and 16 cycles a bit: ten bits, so
    // the start bit falls at end - 160.
    Uart0& uart = board.uart0();
    const std::uint32_t ulcon = uart.peek(0x00, 4), ubrdiv = uart.peek(0x28, 4);
    const unsigned data = 5 + (ulcon & 3), parity = (ulcon >> 3) & 7, stop = (ulcon >> 2) & 1 ? 2 : 1;
    const Cycles bit = Cycles{16} * (ubrdiv + 1);
    // The bits are collected in line order: the low start bit, the data from the least significant
    // bit, the parity if enabled, then the high stop bits. 0x41 with 8 data bits and no parity
    // gives 0 10000010 1.
    std::vector<bool> bits{false};
    unsigned ones = 0;
    for (unsigned i = 0; i < data; ++i) {
      bits.push_back((c >> i) & 1);
      ones += (c >> i) & 1;
    }
    if (parity >= 4) {
      static constexpr bool kForced[2] = {true, false};  // 110 forces 1, 111 forces 0
      // Mode 4 makes the number of ones odd and mode 5 makes it even, the parity bit included: for
      // data with two ones, mode 4 sends 1 and mode 5 sends 0.
      bits.push_back(parity == 4 ? !(ones & 1) : parity == 5 ? (ones & 1) : kForced[parity - 6]);
    }
    for (unsigned i = 0; i < stop; ++i) bits.push_back(true);
    const Cycles start = end - bit * bits.size();
    for (std::size_t i = 0; i < bits.size(); ++i) set(id, start + bit * i, bits[i]);
  }

  // The LCD frame from lcd_start to `end` (the next frame's start, or the instant the
  // signals stopped), line by line.
  void lcd_frame(Cycles end) {
    LcdController& lcd = board.lcd_controller();
    const std::uint32_t con1 = lcd.peek(0x00, 4), con2 = lcd.peek(0x04, 4);
    // A CLKVAL of 0 is taken as 1, so that the pixel time is never zero.
    const std::uint64_t clkval = std::max<std::uint32_t>((con1 >> 12) & 0x3ff, 1);
    // Each two-bit field selects 4, 8, 12 or 16 cycles.
    const Cycles wdly{4 * (((con1 >> 8) & 3) + 1)}, wlh{4 * (((con1 >> 10) & 3) + 1)};
    // A width field of 79 with CLKVAL 10 gives 80 * 2 * 10 = 1600 cycles of data before the delay
    // and the line pulse.
    const Cycles pixels{(((con2 >> 10) & 0x7ff) + 1) * 2 * clkval}, line = lcd.line_cycles();
    for (int n = 0; n < lcd.lines(); ++n) {
      const Cycles from = lcd_start + line * static_cast<std::uint64_t>(n);
      // A frame cut off by the signals stopping draws only the lines begun by then. A pulse under
      // way at that moment is ended at `end`, and one not yet begun is left out.
      if (from >= end) break;
      if (n == 0) {
        set(kVframe, from, true);
        set(kVframe, std::min(from + line, end), false);
      }
      const Cycles pulse = from + pixels + wdly;
      if (pulse >= end) break;
      set(kVline, pulse, true);
      set(kVline, std::min(pulse + wlh, end), false);
    }
  }

  // A frame's bits: the left slot began half a frame before `right` and the right slot
  // begins at it. Data changes on the falling edges of IISCLK, is sampled on the rising
  // ones; in the IIS format a slot's MSB comes one bit clock after IISLRCK changes.
  void iis_frame(const IisFrame& f) {
    Iis& iis = board.iis();
    const std::uint32_t mod = iis.peek(0x04, 4);
    static constexpr unsigned kClocks[4] = {16, 32, 48, 32};
    // A slot is half the frame's clocks: 8, 16 or 24.
    const unsigned clocks = kClocks[mod & 3], per_slot = clocks / 2;
    const bool polarity = (mod >> 5) & 1, delayed = !f.format.msb_justified;
    // The event's `end` is where the right slot begins, so the edges drawn here reach half a frame
    // past it.
    const Cycles frame = iis.frame_cycles(), left = f.end - frame / 2;
    const std::uint16_t values[2][2] = {
        {static_cast<std::uint16_t>(f.sent.left), static_cast<std::uint16_t>(f.sent.right)},
        {static_cast<std::uint16_t>(f.received.left), static_cast<std::uint16_t>(f.received.right)}};
    const unsigned bits = f.format.bits;
    auto bit_of = [&](int line, unsigned k) -> bool {  // bit clock k of the frame (k == clocks: the next's first)
      if (delayed) {
        // With the one-clock delay, the frame's first clock still belongs to the previous right
        // value. Its last bit shows there only if the sample fills the slot; a 16-bit sample in a
        // 24-clock slot has ended long before, and the line is low.
        if (k == 0) return (iis_last_right[line] & 1) && bits >= per_slot;
        --k;
      }
      // With 16 clocks a slot and the delay, clock 16 becomes k = 15, the left value's last bit,
      // sent as the right slot opens; clock 17 becomes k = 16, the right value's first.
      const unsigned channel = k / per_slot, j = k % per_slot;
      // Clocks past the sample's width read as low, and testing j first keeps the shift count from
      // going negative.
      return j < bits && (values[line][channel] >> (bits - 1 - j)) & 1;
    };
    // Multiplying before dividing keeps rounding from adding up. In a frame of 1000 cycles with 48
    // clocks, edge 48 lands on 1000, where 48 steps of a rounded 20 would stop at 960.
    auto edge = [&](unsigned k) { return left + frame * k / clocks; };
    set_changed(kIisLrck, left, polarity);
    set_changed(kIisLrck, f.end, !polarity);
    for (unsigned k = 0; k < clocks; ++k) {
      const Cycles fall = edge(k);
      set(kIisClk, fall, false);
      set(kIisClk, fall + (edge(k + 1) - fall) / 2, true);
      set_changed(kIisDo, fall, bit_of(0, k));
      set_changed(kIisDi, fall, bit_of(1, k));
    }
    // Kept for the next frame's first clock, so this must follow the loop that still reads the old
    // values.
    iis_last_right[0] = values[0][1];
    iis_last_right[1] = values[1][1];
  }
};

BoardWaves::BoardWaves(Board& board, const std::string& path, const std::vector<int>& signals, std::uint64_t max_bytes,
                       Picos from)
    : writer_(std::make_unique<VcdWriter>(path, max_bytes)),
      taps_(std::make_unique<Taps>(Taps{board, *writer_, std::vector<int>(kSignals, -1)})) {
  // The callbacks below hold a reference to this object, which must therefore outlive the last
  // event the board delivers to them.
  Taps& t = *taps_;
  const auto& info = table();
  // The writer's order is the table's, so that each scope's signals sit together.
  for (const int id : signals) t.index[static_cast<std::size_t>(id)] = writer_->add(info[id].scope, info[id].name);

  Interrupts& ints = board.interrupts();
  Gpio& gpio = board.gpio();
  // Levels are indexed by the writer's number, not the table's. Signals that get no call of
  // initial() start high, the idle level of the UART lines, chip selects and keypad rows.
  std::vector<bool> levels(signals.size(), true);
  auto initial = [&](int id, bool level) {
    // Seeding heard as well keeps set_changed() from recording the starting level again as a
    // change.
    t.heard[static_cast<std::size_t>(id)] = level;
    if (t.has(id)) levels[static_cast<std::size_t>(t.index[static_cast<std::size_t>(id)])] = level;
  };
  initial(kIrq, ints.irq());
  initial(kFiq, ints.fiq());
  for (int n = 0; n < irq::kCount; ++n) initial(kInt0 + n, (ints.pending() >> n) & 1);
  for (const int id : {kVframe, kVline, kIisLrck, kIisClk, kIisDo, kIisDi}) initial(id, false);

  bool want_ints = t.has(kIrq) || t.has(kFiq);
  for (int n = 0; n < irq::kCount; ++n) want_ints = want_ints || t.has(kInt0 + n);
  // One subscription serves every interrupt signal: each event compares all pending bits with the
  // last levels heard, so only those that moved are recorded.
  if (want_ints)
    ints.lines().on_value([&t, &ints](const InterruptLines& l) {
      t.set_now(kIrq, l.irq);
      t.set_now(kFiq, l.fiq);
      const std::uint32_t pending = ints.pending();
      for (int n = 0; n < irq::kCount; ++n) t.set_now(kInt0 + n, (pending >> n) & 1);
    });

  struct PinSignal {
    int id;
    Port port;
    int pin;
  };
  for (const PinSignal& p :
       {PinSignal{kEint1, Port::G, 1}, PinSignal{kEint6, Port::G, 6}, PinSignal{kEint7, Port::G, 7},
        PinSignal{kLed1, Port::B, 9}, PinSignal{kLed2, Port::B, 10}, PinSignal{kL3Mode, Port::B, 4},
        PinSignal{kL3Clock, Port::B, 5}, PinSignal{kL3Data, Port::A, 9}}) {
    if (!t.has(p.id)) continue;
    Wire& wire = gpio.pin_level(p.port, p.pin);
    // The level is read before subscribing, so the wave starts from the pin's present state and
    // not from its first change.
    initial(p.id, wire.level());
    wire.on_change([&t, id = p.id](bool level) { t.set_now(id, level); });
  }

  bool want_keypad = t.has(kGcs3);
  for (int n = 0; n < 4; ++n) want_keypad = want_keypad || t.has(kRow0 + n) || t.has(kCol0 + n);
  if (want_keypad)
    board.keypad().scans().on_value([&t](const KeypadScan& s) {
      t.strobe(kGcs3);
      t.strobe(kRow0 + s.row);
      for (int n = 0; n < 4; ++n) t.set_now(kCol0 + n, (s.value >> (3 - n)) & 1);  // column 0 on bit 3
    });
  if (t.has(kGcs1)) board.seven_segment().latched().on_value([&t](const std::uint8_t&) { t.strobe(kGcs1); });

  if (t.has(kTxd0))
    board.uart0().txd().on_value([&t](std::uint8_t c) { t.uart_character(kTxd0, c, t.sched().instant()); });
  if (t.has(kRxd0))
    board.uart0().rxd().on_value([&t](std::uint8_t c) { t.uart_character(kRxd0, c, t.sched().instant()); });

  if (t.has(kVframe) || t.has(kVline)) {
    LcdController& lcd = board.lcd_controller();
    // A controller already running has its first drawn frame begin at this instant.
    t.lcd_on = lcd.running();
    t.lcd_start = board.scheduler().instant();
    // Switching off draws the frame under way up to that cycle; switching on only notes where the
    // first frame begins.
    lcd.signals().on_change([&t](bool on) {
      const Cycles c = t.sched().instant();
      if (!on && t.lcd_on) t.lcd_frame(c);
      t.lcd_on = on;
      t.lcd_start = c;
    });
    // The event marks both the end of one frame and the start of the next, so the frame is drawn
    // before lcd_start moves.
    lcd.frames().on_value([&t](const LcdFrame&) {
      const Cycles c = t.sched().instant();
      t.lcd_frame(c);
      t.lcd_start = c;
    });
  }

  if (t.has(kIisLrck) || t.has(kIisClk) || t.has(kIisDo) || t.has(kIisDi))
    board.iis().frames().on_value([&t](const IisFrame& f) { t.iis_frame(f); });

  // The writer needs every signal added and every level set by now.
  writer_->start(t.now(), levels, from);
}

BoardWaves::~BoardWaves() = default;

// May be called repeatedly during the run: changes still inside the look-back margin stay pending
// and are not lost.
void BoardWaves::keep() {
  taps_->write();
  writer_->flush();
}

// Draws the LCD frame still under way, which no event has reported yet, before the writer ends.
// Moving lcd_start to the present leaves nothing of that frame to be drawn twice.
void BoardWaves::finish() {
  Taps& t = *taps_;
  if (t.lcd_on && (t.has(kVframe) || t.has(kVline))) {
    t.lcd_frame(t.sched().instant());
    t.lcd_start = t.sched().instant();
  }
  writer_->finish(t.now());
}

std::uint64_t BoardWaves::bytes() const { return writer_->bytes(); }
std::optional<Picos> BoardWaves::capped() const { return writer_->capped(); }

}  // namespace sim::frontend
