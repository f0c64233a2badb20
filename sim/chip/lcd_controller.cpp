#include "sim/chip/lcd_controller.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {
enum { LCDCON1, LCDCON2, LCDSADDR1, LCDSADDR2, LCDSADDR3, REDLUT, GREENLUT, BLUELUT, DP1_2, DP4_7,
       DP3_5, DP2_3, DP5_7, DP3_4, DP4_5, DP6_7, LCDCON3, DITHMODE };
constexpr Register kRegisters[] = {
    {"LCDCON1", 0x00, 0, Access::ReadWrite, 0xffffffff},  // LINECNT, bits 31..22, reads the live line
    {"LCDCON2", 0x04, 0, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},
    {"LCDSADDR1", 0x08, 0, Access::ReadWrite, 0x1fffffff, 4, Reads::Steady},
    {"LCDSADDR2", 0x0c, 0, Access::ReadWrite, 0x3fffffff, 4, Reads::Steady},
    {"LCDSADDR3", 0x10, 0, Access::ReadWrite, 0x000fffff, 4, Reads::Steady},
    {"REDLUT", 0x14, 0, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},
    {"GREENLUT", 0x18, 0, Access::ReadWrite, 0xffffffff, 4, Reads::Steady},
    {"BLUELUT", 0x1c, 0, Access::ReadWrite, 0x0000ffff, 4, Reads::Steady},
    {"DP1_2", 0x20, 0xa5a5, Access::ReadWrite, 0x0000ffff, 4, Reads::Steady},
    {"DP4_7", 0x24, 0xba5da65, Access::ReadWrite, 0x0fffffff, 4, Reads::Steady},
    {"DP3_5", 0x28, 0xa5a5f, Access::ReadWrite, 0x000fffff, 4, Reads::Steady},
    {"DP2_3", 0x2c, 0xd6b, Access::ReadWrite, 0x00000fff, 4, Reads::Steady},
    {"DP5_7", 0x30, 0xeb7b5ed, Access::ReadWrite, 0x0fffffff, 4, Reads::Steady},
    {"DP3_4", 0x34, 0x7dbe, Access::ReadWrite, 0x0000ffff, 4, Reads::Steady},
    {"DP4_5", 0x38, 0x7ebdf, Access::ReadWrite, 0x000fffff, 4, Reads::Steady},
    {"DP6_7", 0x3c, 0x7fdfbfe, Access::ReadWrite, 0x0fffffff, 4, Reads::Steady},
    {"LCDCON3", 0x40, 0, Access::ReadWrite, 0x00000001, 4, Reads::Steady},
    {"DITHMODE", 0x44, 0, Access::ReadWrite, 0x0007ffff, 4, Reads::Steady},
};
constexpr std::uint32_t kEnvid = 1u << 0;
constexpr std::uint32_t kLcdcon1Writable = 0x003fffff;
constexpr std::uint32_t kByteSwap = 1u << 29;  // LCDSADDR2 BSWP

std::uint32_t field(std::uint32_t v, int lo, int bits) { return (v >> lo) & ((1u << bits) - 1); }

// The pixel values the DMA feeds to the VD lines, in order: PAGEWIDTH half-words of
// each line, OFFSIZE skipped, until LCDBASEL; then zeros.
class PixelStream {
 public:
  PixelStream(const std::uint32_t* reg, const Memory& memory) : memory_(memory) {
    bank_ = field(reg[LCDSADDR1], 21, 6) << 22;
    counter_ = field(reg[LCDSADDR1], 0, 21);
    end_ = field(reg[LCDSADDR2], 0, 21);
    swap_ = reg[LCDSADDR2] & kByteSwap;
    page_ = field(reg[LCDSADDR3], 0, 9);
    skip_ = field(reg[LCDSADDR3], 9, 11);
    mode_ = static_cast<int>(field(reg[LCDSADDR1], 27, 2));
    red_ = reg[REDLUT];
    green_ = reg[GREENLUT];
    blue_ = reg[BLUELUT];
  }

  std::uint8_t next() {
    if (pos_ == count_) fetch();
    return pos_ < count_ ? pending_[pos_++] : 0;
  }

 private:
  void fetch() {
    pos_ = count_ = 0;
    if (counter_ >= end_) return;
    std::uint32_t word = memory_.read32(bank_ | ((counter_ << 1) & 0x3ffffc));
    if (swap_) word = __builtin_bswap32(word);
    const std::uint32_t half = counter_ & 1 ? word & 0xffff : word >> 16;
    switch (mode_) {
      case lcd::Mono:
        for (int b = 15; b >= 0; --b) emit((half >> b) & 1 ? 15 : 0);
        break;
      case lcd::Grey4:
        for (int b = 14; b >= 0; b -= 2) emit(field(blue_, 4 * static_cast<int>(field(half, b, 2)), 4));
        break;
      case lcd::Grey16:
        for (int b = 12; b >= 0; b -= 4) emit(field(half, b, 4));
        break;
      case lcd::Colour:
        for (int b = 8; b >= 0; b -= 8) {
          const std::uint32_t p = field(half, b, 8);
          emit(field(red_, 4 * static_cast<int>(field(p, 5, 3)), 4));
          emit(field(green_, 4 * static_cast<int>(field(p, 2, 3)), 4));
          emit(field(blue_, 4 * static_cast<int>(field(p, 0, 2)), 4));
        }
        break;
    }
    ++counter_;
    if (page_ && ++in_line_ == page_) {
      in_line_ = 0;
      counter_ += skip_;
    }
  }
  void emit(std::uint32_t level) { pending_[count_++] = static_cast<std::uint8_t>(level); }

  const Memory& memory_;
  std::uint32_t bank_, counter_, end_, page_, skip_, in_line_ = 0;
  std::uint32_t red_, green_, blue_;
  bool swap_;
  int mode_;
  std::uint8_t pending_[16];
  int pos_ = 0, count_ = 0;
};
}  // namespace

LcdController::LcdController(Scheduler& sched, Wire& clock, const Memory& memory, Diagnostics& diag)
    : DeviceWithState("lcd_controller", kBase, 0x48, kRegisters, diag),
      sched_(sched),
      clock_(clock),
      memory_(memory) {
  clock.on_change([this](bool) { update(); });
  frame_event_ = sched.add("lcd frame end", [this] { frame_ended(); });
}

int LcdController::display_mode() const { return static_cast<int>(field(s.reg[LCDCON1], 5, 2)); }
int LcdController::pixel_mode() const { return static_cast<int>(field(s.reg[LCDSADDR1], 27, 2)); }
int LcdController::lines() const { return static_cast<int>(field(s.reg[LCDCON2], 0, 10)) + 1; }

int LcdController::pixels_per_line() const {
  const int vclks = static_cast<int>(field(s.reg[LCDCON2], 10, 11)) + 1;
  return vclks * (display_mode() == lcd::SingleScan8 ? 8 : 4);
}

Cycles LcdController::line_cycles() const {
  const std::uint32_t con1 = s.reg[LCDCON1], con2 = s.reg[LCDCON2];
  const Cycles clkval = std::max<std::uint32_t>(field(con1, 12, 10), 1);
  const Cycles wlh = 4 * (field(con1, 10, 2) + 1), wdly = 4 * (field(con1, 8, 2) + 1);
  return (field(con2, 10, 11) + 1) * 2 * clkval + wlh + wdly + field(con2, 21, 11);
}

Cycles LcdController::frame_cycles() const { return line_cycles() * static_cast<Cycles>(lines()); }

void LcdController::scan(std::span<std::uint8_t> out, int width, int height) const {
  std::fill(out.begin(), out.end(), 0);
  PixelStream stream(s.reg, memory_);
  const int per_line = pixels_per_line(), n = std::min(lines(), height);
  for (int y = 0; y < n; ++y) {
    std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < per_line; ++x) {
      const std::uint8_t v = stream.next();
      if (x < width) row[x] = v;
    }
  }
}

bool LcdController::scan_if_changed(std::span<std::uint8_t> out, int width, int height) const {
  // The bytes the pixel stream can read: from LCDBASEU up to LCDBASEL in the bank, when they
  // lie in one memory (else no shortcut: the frame is scanned every time).
  const std::uint32_t bank = field(s.reg[LCDSADDR1], 21, 6) << 22;
  const std::uint32_t from = bank | ((field(s.reg[LCDSADDR1], 0, 21) << 1) & 0x3ffffc);
  const std::uint32_t to = (bank | (((field(s.reg[LCDSADDR2], 0, 21) - 1) << 1) & 0x3ffffc)) + 4;  // its last word
  const std::uint8_t* bytes = to > from ? memory_.host(from, to - from) : nullptr;
  LastScan& last = last_scan_;
  if (bytes && last.valid && last.width == width && last.height == height && last.from == from &&
      last.memory.size() == to - from && std::equal(std::begin(s.reg), std::end(s.reg), last.reg) &&
      std::memcmp(bytes, last.memory.data(), last.memory.size()) == 0)
    return false;
  scan(out, width, height);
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
  s.frame_start = sched_.event_time();
  s.frame_cycles = frame_cycles();
  sched_.schedule(frame_event_, s.frame_start + s.frame_cycles);
  if (frames_.connected())
    frames_.send({display_mode(), [this](std::span<std::uint8_t> out, int width, int height) {
                    return scan_if_changed(out, width, height);
                  }});
}

// What a developer bringing up the display wants to hear about once.
void LcdController::check_frame_memory() {
  if (field(s.reg[LCDCON1], 12, 10) < 2)
    diag().report("lcd:clkval", "LCDCON1 CLKVAL " + std::to_string(field(s.reg[LCDCON1], 12, 10)) +
                                    " is below 2, too fast a VCLK for the panel");
  const std::uint32_t upper = field(s.reg[LCDSADDR1], 0, 21), lower = field(s.reg[LCDSADDR2], 0, 21);
  const std::uint32_t line = field(s.reg[LCDSADDR3], 0, 9) + field(s.reg[LCDSADDR3], 9, 11);
  const std::uint32_t expected = upper + line * static_cast<std::uint32_t>(lines());
  if (lower != (expected & 0x1fffff))
    diag().report("lcd:lcdbasel", "LCDSADDR2 LCDBASEL " + hex32(lower) + " is not the end of a frame of " +
                                      std::to_string(lines()) + " lines of " + std::to_string(line) +
                                      " half-words from LCDBASEU " + hex32(upper) + " (" + hex32(expected) + ")");
}

std::uint32_t LcdController::on_read(int index) {
  if (index != LCDCON1) return s.reg[index];
  std::uint32_t linecnt = 0;
  if (s.running) {
    const Cycles per_line = std::max<Cycles>(s.frame_cycles / static_cast<Cycles>(lines()), 1);
    const Cycles line = (sched_.now() - s.frame_start) / per_line;
    const Cycles last = static_cast<Cycles>(lines() - 1);
    linecnt = static_cast<std::uint32_t>(line >= last ? 0 : last - line);
  }
  return (s.reg[LCDCON1] & kLcdcon1Writable) | linecnt << 22;
}

void LcdController::on_write(int index, std::uint32_t) {
  if (index == LCDCON1) s.reg[LCDCON1] &= kLcdcon1Writable;  // LINECNT cannot be written
}

void LcdController::reset_state() {
  sched_.cancel(frame_event_);
  signals_.hold(false);
}

void LcdController::after_restore() {
  last_scan_.valid = false;
  signals_.hold(s.running);
}

void LcdController::update() {
  const bool run = (s.reg[LCDCON1] & kEnvid) && clock_.level();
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
  signals_.set(run);
}

}  // namespace sim
