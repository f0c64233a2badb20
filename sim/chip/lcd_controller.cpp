/*
 * Times LCD frames with a scheduler event and turns frame memory into pixel levels when a listener
 * asks for them. update() starts or stops the frame clock from ENVID and the clock gate;
 * frame_ended() then reschedules itself and hands listeners a function that scans the picture. The
 * scan draws its values from a PixelStream built from the current registers, and is skipped when
 * neither registers nor memory differ from the last one. That comparison rests on last_scan_,
 * which lies outside the device state and has to be dropped on a restore.
 */
#include "sim/chip/lcd_controller.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
SIM_FIELDS(kLcdcon1,
    (ENVID, 0),
    (INVFRAME, 1),
    (INVLINE, 2),
    (INVCLK, 3),
    (INVDATA, 4),
    (DISMODE, 5, 2),
    (MMODE, 7),
    (WDLY, 8, 2),
    (WLH, 10, 2),
    (CLKVAL, 12, 10),
    (LINECNT, 22, 10, 0, Access::ReadOnly));
SIM_FIELDS(kLcdcon2, (LINEVAL, 0, 10), (HOZVAL, 10, 11), (LINEBLANK, 21, 11));
SIM_FIELDS(kLcdsaddr1, (LCDBASEU, 0, 21), (LCDBANK, 21, 6), (MODESEL, 27, 2));
SIM_FIELDS(kLcdsaddr2, (LCDBASEL, 0, 21), (MVAL, 21, 8), (BSWP, 29));
SIM_FIELDS(kLcdsaddr3, (PAGEWIDTH, 0, 9), (OFFSIZE, 9, 11));
// The look-up tables: a 4-bit level for each value of a pixel's component.
SIM_FIELDS(kRedlut, (RED, 0, 4, 0, Access::ReadWrite, 8));
SIM_FIELDS(kGreenlut, (GREEN, 0, 4, 0, Access::ReadWrite, 8));
SIM_FIELDS(kBluelut, (BLUE, 0, 4, 0, Access::ReadWrite, 4));
SIM_FIELDS(kLcdcon3, (SELFREF, 0));
SIM_REGISTERS(kLcdControllerRegisters,
    (LCDCON1, 0x00, kLcdcon1),  // LINECNT reads the live line
    (LCDCON2, 0x04, kLcdcon2, Access::ReadWrite, Reads::Steady),
    (LCDSADDR1, 0x08, kLcdsaddr1, Access::ReadWrite, Reads::Steady),
    (LCDSADDR2, 0x0c, kLcdsaddr2, Access::ReadWrite, Reads::Steady),
    (LCDSADDR3, 0x10, kLcdsaddr3, Access::ReadWrite, Reads::Steady),
    (REDLUT, 0x14, kRedlut, Access::ReadWrite, Reads::Steady),
    (GREENLUT, 0x18, kGreenlut, Access::ReadWrite, Reads::Steady),
    (BLUELUT, 0x1c, kBluelut, Access::ReadWrite, Reads::Steady),
    // The dither patterns, stored only.
    (DP1_2, 0x20, Number{16, 0xa5a5}, Access::ReadWrite, Reads::Steady),
    (DP4_7, 0x24, Number{28, 0xba5da65}, Access::ReadWrite, Reads::Steady),
    (DP3_5, 0x28, Number{20, 0xa5a5f}, Access::ReadWrite, Reads::Steady),
    (DP2_3, 0x2c, Number{12, 0xd6b}, Access::ReadWrite, Reads::Steady),
    (DP5_7, 0x30, Number{28, 0xeb7b5ed}, Access::ReadWrite, Reads::Steady),
    (DP3_4, 0x34, Number{16, 0x7dbe}, Access::ReadWrite, Reads::Steady),
    (DP4_5, 0x38, Number{20, 0x7ebdf}, Access::ReadWrite, Reads::Steady),
    (DP6_7, 0x3c, Number{28, 0x7fdfbfe}, Access::ReadWrite, Reads::Steady),
    (LCDCON3, 0x40, kLcdcon3, Access::ReadWrite, Reads::Steady),
    (DITHMODE, 0x44, Number{19}, Access::ReadWrite, Reads::Steady));

// `bits` bits of a pixel word from bit `lo`.
std::uint32_t bits_of(std::uint32_t v, int lo, int bits) { return (v >> lo) & ((1u << bits) - 1); }

// The pixel values the DMA feeds to the VD lines, in order: PAGEWIDTH half-words of
// each line, OFFSIZE skipped, until LCDBASEL; then zeros.
class PixelStream {
 public:
  // Takes a snapshot of the registers, so a stream serves one scan and doesn't follow later
  // writes. The counter and the end are in half-words within a 4 MiB bank: LCDBANK 3 puts the bank
  // at 0xc00000.
  PixelStream(const std::uint32_t* reg, const Memory& memory) : memory_(memory) {
    bank_ = LCDSADDR1.LCDBANK.in(reg) << 22;
    counter_ = LCDSADDR1.LCDBASEU.in(reg);
    end_ = LCDSADDR2.LCDBASEL.in(reg);
    swap_ = LCDSADDR2.BSWP.in(reg);
    page_ = LCDSADDR3.PAGEWIDTH.in(reg);
    skip_ = LCDSADDR3.OFFSIZE.in(reg);
    mode_ = static_cast<int>(LCDSADDR1.MODESEL.in(reg));
    red_ = reg[REDLUT];
    green_ = reg[GREENLUT];
    blue_ = reg[BLUELUT];
    // The frame's words, when they lie in one memory, read straight from it.
    from_ = bank_ | ((counter_ << 1) & 0x3ffffc);
    // LCDBASEL is exclusive, so the last word is the one that holds half-word end_ - 1. With
    // LCDBASEU 0 and LCDBASEL 0x100 that word is at 0x1fc and the range ends at 0x200.
    const std::uint32_t to = (bank_ | (((end_ - 1) << 1) & 0x3ffffc)) + 4;
    host_ = to > from_ ? memory_.host(from_, to - from_) : nullptr;
    host_size_ = host_ ? to - from_ : 0;
  }

  // Writes the next `n` pixels to `out`; returns how many there were (fewer once the
  // frame memory has ended: every later pixel is 0).
  int fill(std::uint8_t* out, int n) {
    int done = 0;
    while (done < n) {
      if (pos_ == count_) {
        // Taken only when pending_ is used up, or these pixels would overtake the ones waiting
        // there. The top four bits come first: 0x1234 gives 1, 2, 3, 4.
        if (mode_ == lcd::Grey16 && n - done >= 4 && counter_ < end_) {  // a half-word straight to its pixels
          const std::uint32_t half = next_half();
          for (int i = 0; i < 4; ++i) out[done + i] = static_cast<std::uint8_t>(bits_of(half, 12 - 4 * i, 4));
          done += 4;
          continue;
        }
        fetch();
        if (!count_) break;
      }
      // What doesn't fit stays in pending_ for the next call, so a row may end in the middle of a
      // half-word and the next row carries on from there.
      const int k = std::min(count_ - pos_, n - done);
      std::copy_n(pending_ + pos_, k, out + done);
      pos_ += k;
      done += k;
    }
    return done;
  }

 private:
  // The half-word at the counter; the counter steps on past it (and OFFSIZE at a line's end).
  std::uint32_t next_half() {
    // The address is that of the whole word, and the mask wraps it within the bank: counter 5 is
    // byte 10, so the word at 8 is read and its lower half used.
    const std::uint32_t address = bank_ | ((counter_ << 1) & 0x3ffffc);
    std::uint32_t word;
    // The subtraction is unsigned, so an address below from_ becomes a huge offset and fails the
    // test, as does any address when host_size_ is 0. Both cases go through read32().
    if (address - from_ < host_size_ && host_size_ - (address - from_) >= 4)
      std::memcpy(&word, host_ + (address - from_), 4);
    else
      word = memory_.read32(address);
    // The swap has to come before the half is chosen, as it also exchanges the halves. Word
    // 0x11223344 gives 0x1122 then 0x3344 without BSWP, and 0x4433 then 0x2211 with it.
    if (swap_) word = __builtin_bswap32(word);
    const std::uint32_t half = counter_ & 1 ? word & 0xffff : word >> 16;
    ++counter_;
    // A PAGEWIDTH of 0 means no line ever ends and OFFSIZE is not applied. With PAGEWIDTH 80 and
    // OFFSIZE 20, the counter goes from 79 to 100.
    if (page_ && ++in_line_ == page_) {
      in_line_ = 0;
      counter_ += skip_;
    }
    return half;
  }
  // Refills pending_ from one half-word; a count left at 0 tells fill() that the frame memory has
  // ended. Mono yields the most values, 16, which is just the size of pending_.
  void fetch() {
    pos_ = count_ = 0;
    if (counter_ >= end_) return;
    const std::uint32_t half = next_half();
    switch (mode_) {
      case lcd::Mono:
        for (int b = 15; b >= 0; --b) emit((half >> b) & 1 ? 15 : 0);
        break;
      case lcd::Grey4:
        // The four grey levels are looked up in BLUELUT, whose entries fit the two-bit value.
        for (int b = 14; b >= 0; b -= 2) emit(BLUELUT.BLUE.get(blue_, bits_of(half, b, 2)));
        break;
      case lcd::Grey16:
        for (int b = 12; b >= 0; b -= 4) emit(bits_of(half, b, 4));
        break;
      case lcd::Colour:
        // Each byte emits three separate values, so a half-word yields six and the "pixels"
        // counted by fill() are colour components here. Byte 0xe3 looks up red 7, green 0 and blue
        // 3.
        for (int b = 8; b >= 0; b -= 8) {
          const std::uint32_t p = bits_of(half, b, 8);  // R3 G3 B2
          emit(REDLUT.RED.get(red_, bits_of(p, 5, 3)));
          emit(GREENLUT.GREEN.get(green_, bits_of(p, 2, 3)));
          emit(BLUELUT.BLUE.get(blue_, bits_of(p, 0, 2)));
        }
        break;
    }
  }
  void emit(std::uint32_t level) { pending_[count_++] = static_cast<std::uint8_t>(level); }

  const Memory& memory_;
  std::uint32_t bank_, counter_, end_, page_, skip_, in_line_ = 0;
  std::uint32_t red_, green_, blue_;
  std::uint32_t from_, host_size_;
  const std::uint8_t* host_;
  bool swap_;
  int mode_;
  std::uint8_t pending_[16];
  int pos_ = 0, count_ = 0;
};
}  // namespace

LcdController::LcdController(Scheduler& sched, const Memory& memory, Diagnostics& diag)
    : DeviceWithState("lcd_controller", kBase, 0x48, kLcdControllerRegisters, diag),
      sched_(sched),
      clock_(false, [this](bool) { update(); }),
      memory_(memory) {
  frame_event_ = sched.add("lcd frame end", [this] { frame_ended(); });
}

int LcdController::display_mode() const { return static_cast<int>(get(LCDCON1.DISMODE)); }
int LcdController::pixel_mode() const { return static_cast<int>(get(LCDSADDR1.MODESEL)); }
int LcdController::lines() const { return static_cast<int>(get(LCDCON2.LINEVAL)) + 1; }

// Counts values on the data lines, so in colour mode it is three per visible dot. HOZVAL 159 gives
// 160 clocks, hence 640 values on four lines or 1280 on eight.
int LcdController::pixels_per_line() const {
  const int vclks = static_cast<int>(get(LCDCON2.HOZVAL)) + 1;
  return vclks * (display_mode() == lcd::SingleScan8 ? 8 : 4);
}

// CLKVAL 0 is counted as 1. With HOZVAL 79, CLKVAL 10 and the other fields 0, a line takes 80 * 2
// * 10 + 4 + 4 = 1608 cycles.
Cycles LcdController::line_cycles() const {
  const std::uint64_t clkval = std::max<std::uint32_t>(get(LCDCON1.CLKVAL), 1);
  const std::uint64_t wlh = 4 * (get(LCDCON1.WLH) + 1), wdly = 4 * (get(LCDCON1.WDLY) + 1);
  return Cycles{(get(LCDCON2.HOZVAL) + 1) * 2 * clkval + wlh + wdly + get(LCDCON2.LINEBLANK)};
}

Cycles LcdController::frame_cycles() const { return line_cycles() * static_cast<std::uint64_t>(lines()); }

// The buffer needs room for width bytes in each row scanned. It is zeroed first, so rows after the
// end of frame memory, and columns past a line shorter than width, stay 0.
void LcdController::scan(std::span<std::uint8_t> out, int width, int height) const {
  std::fill(out.begin(), out.end(), 0);
  PixelStream stream(s.reg, memory_);
  const int per_line = pixels_per_line(), n = std::min(lines(), height);
  for (int y = 0; y < n; ++y) {
    std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    const int shown = std::min(per_line, width);
    if (stream.fill(row, shown) < shown) return;
    // The surplus must still be drawn from the stream, or the next row would start with it. A line
    // of 640 values on a width of 600 discards 40 here.
    for (int x = shown; x < per_line;) {  // pixels beyond the panel's edge
      std::uint8_t beyond[64];
      const int n = std::min<int>(per_line - x, sizeof beyond);
      if (stream.fill(beyond, n) < n) return;
      x += n;
    }
  }
}

// Returns false without touching the buffer when nothing changed, so the caller must still have
// the picture from the last scan. There is a single remembered scan, whoever asks.
bool LcdController::scan_if_changed(std::span<std::uint8_t> out, int width, int height) const {
  // The bytes the pixel stream can read: from LCDBASEU up to LCDBASEL in the bank, when they
  // lie in one memory (else no shortcut: the frame is scanned every time).
  const std::uint32_t bank = get(LCDSADDR1.LCDBANK) << 22;
  const std::uint32_t from = bank | ((get(LCDSADDR1.LCDBASEU) << 1) & 0x3ffffc);
  // This range has to match the one PixelStream works out, or a change in memory it reads could go
  // unnoticed.
  const std::uint32_t to = (bank | (((get(LCDSADDR2.LCDBASEL) - 1) << 1) & 0x3ffffc)) + 4;  // its last word
  const std::uint8_t* bytes = to > from ? memory_.host(from, to - from) : nullptr;
  LastScan& last = last_scan_;
  // The size is compared before the bytes, so memcmp() stays within both blocks. Comparing all
  // registers also catches a new look-up table or pixel mode over unchanged memory.
  if (bytes && last.valid && last.width == width && last.height == height && last.from == from &&
      last.memory.size() == to - from && std::equal(std::begin(s.reg), std::end(s.reg), last.reg) &&
      std::memcmp(bytes, last.memory.data(), last.memory.size()) == 0)
    return false;
  scan(out, width, height);
  // Without a direct view of the memory there is nothing to compare next time, so the next call
  // scans again.
  last.valid = bytes != nullptr;
  if (bytes) {
    std::copy(std::begin(s.reg), std::end(s.reg), last.reg);
    last.width = width;
    last.height = height;
    last.from = from;
    last.memory.assign(bytes, bytes + (to - from));
  }
  return true;
}

void LcdController::frame_ended() {
  if (!s.running) return;
  // The next frame starts at the time the event was due, not when it was handled, so delays don't
  // add up. The length is worked out afresh, which is how changed timing registers take effect at
  // a frame boundary.
  s.frame_start = sched_.event_time();
  s.frame_cycles = frame_cycles();
  sched_.schedule(frame_event_, s.frame_start + s.frame_cycles);
  // The listener gets a function, not a picture: the scan reads the registers and memory as they
  // are when it is called, and costs nothing if it isn't.
  if (frames_.connected())
    frames_.send({display_mode(), [this](std::span<std::uint8_t> out, int width, int height) {
                    return scan_if_changed(out, width, height);
                  }});
}

// What a developer bringing up the display wants to hear about once.
void LcdController::check_frame_memory() {
  if (get(LCDCON1.CLKVAL) < 2)
    diag().report("lcd:clkval", "LCDCON1 CLKVAL " + std::to_string(get(LCDCON1.CLKVAL)) +
                                    " is below 2, too fast a VCLK for the panel");
  // Only reports; the frame clock runs regardless. With LCDBASEU 0, PAGEWIDTH 80, OFFSIZE 0 and
  // 240 lines, LCDBASEL should be 19200. The sum is cut to the field's width before the
  // comparison, as the register can't hold more.
  const std::uint32_t upper = get(LCDSADDR1.LCDBASEU), lower = get(LCDSADDR2.LCDBASEL);
  const std::uint32_t line = get(LCDSADDR3.PAGEWIDTH) + get(LCDSADDR3.OFFSIZE);
  const std::uint32_t expected = upper + line * static_cast<std::uint32_t>(lines());
  if (lower != (expected & LCDSADDR2.LCDBASEL.ones()))
    diag().report("lcd:lcdbasel", "LCDSADDR2 LCDBASEL " + hex32(lower) + " is not the end of a frame of " +
                                      std::to_string(lines()) + " lines of " + std::to_string(line) +
                                      " half-words from LCDBASEU " + hex32(upper) + " (" + hex32(expected) + ")");
}

std::uint32_t LcdController::on_read(int index) {
  if (index != LCDCON1) return s.reg[index];
  std::uint32_t linecnt = 0;
  if (s.running) {
    // Uses the length fixed at the frame's start, since the timing registers may have changed
    // since. The minimum of 1 keeps the division below from dividing by zero.
    const Cycles per_line = std::max(s.frame_cycles / static_cast<std::uint64_t>(lines()), Cycles{1});
    const std::uint64_t line = (sched_.now() - s.frame_start) / per_line;
    const std::uint64_t last = static_cast<std::uint64_t>(lines() - 1);
    linecnt = static_cast<std::uint32_t>(line >= last ? 0 : last - line);
  }
  return s.reg[LCDCON1] | LCDCON1.LINECNT.place(linecnt);
}

void LcdController::reset_state() {
  // The pending event belongs to the scheduler, so clearing the registers alone would not remove
  // it.
  sched_.cancel(frame_event_);
  signals_.hold(false);
}

void LcdController::after_restore() {
  // The remembered scan was made before the restore, so it says nothing about the picture the
  // caller should now have; the next call has to scan in full.
  last_scan_.valid = false;
  signals_.hold(s.running);
}

void LcdController::update() {
  const bool run = get(LCDCON1.ENVID) && clock_.level();
  // Other register writes must not restart a frame in progress, so only a change of the run state
  // goes on from here.
  if (run == s.running) return;
  s.running = run;
  if (run) {
    s.frame_start = sched_.now();
    s.frame_cycles = frame_cycles();
    sched_.schedule(frame_event_, s.frame_start + s.frame_cycles);
    check_frame_memory();
  } else {
    sched_.cancel(frame_event_);
  }
  // Comes last, so that whoever hears the signal finds the frame times and the event already set.
  signals_.set(run);
}

}  // namespace sim
