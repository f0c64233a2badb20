// LCD controller (window 0x01f00000). Wires in: MCLK and the LCD clock gate (CLKCON bit 6),
// and the frame memory, which it reads from memory by its own DMA. Wires out: the panel
// signals VD0..VD3, VCLK, VLINE, VM and VFRAME (leaving the chip on PD0..PD7), given here
// as "a frame has been sent" (the frames stream: its display mode and what its lines
// carried) and "the signals run" (the signals wire).
//
// The signals run while LCDCON1 ENVID is set and the LCD clock is on. VCLK is
// MCLK / (2 × CLKVAL); a line is HOZVAL + 1 VCLKs of pixel data plus the line pulse WLH
// and the delay WDLY (4, 8, 12 or 16 MCLK each) and LINEBLANK MCLKs of blanking; a frame is
// LINEVAL + 1 lines. LCDCON1 LINECNT counts the current line down from LINEVAL.
//
// The frame memory starts at LCDBANK:LCDBASEU (address bits 27..22 and 21..1) and ends
// before LCDBASEL within the same 4 MiB bank; each line is PAGEWIDTH half-words fetched
// then OFFSIZE half-words skipped. The lines take their pixels one after the other from
// that stream: in 4-bit mode (DISMODE 0 and 1) HOZVAL + 1 VCLKs carry 4 pixels each,
// in 8-bit single scan 8, so a size that disagrees with the memory layout shears the
// picture and a stream cut short at LCDBASEL sends 0 for the rest. Words are read
// little-endian with the first pixel in their top bits (bytes swapped when LCDSADDR2
// BSWP is set). MODESEL gives the pixel format: 16 greys (4 bits, the value sent as it
// is), 4 greys (2 bits through BLUELUT), monochrome (1 bit, 0 or 15) or 256 colours
// (8 bits R3 G3 B2, each component through its look-up table and sent as its own pixel).
//
// Not modelled: the frame-rate control that turns a grey level into a dither of on and off
// frames (the level itself is sent; DITHMODE and the DPx_y patterns are kept), the FIFO
// and its bus timing (a frame's memory is read at the frame's end, so a picture drawn
// during a frame shows at the next), dual-scan order, MMODE/MVAL, signal inversions and
// self-refresh.
#pragma once
#include <functional>
#include <span>
#include <vector>

#include "sim/core/device.h"
#include "sim/core/memory.h"
#include "sim/core/scheduler.h"
#include "sim/core/wire.h"

namespace sim {

namespace lcd {
enum DisplayMode : int { DualScan4 = 0, SingleScan4 = 1, SingleScan8 = 2 };
enum PixelMode : int { Mono = 0, Grey4 = 1, Grey16 = 2, Colour = 3 };
}  // namespace lcd

// One frame as the panel connector carries it: the display mode and the pixels (see
// LcdController::scan_if_changed), valid while the frame is handed on.
struct LcdFrame {
  int display_mode;
  std::function<bool(std::span<std::uint8_t> out, int width, int height)> scan_if_changed;
};

struct LcdControllerState {
  std::uint32_t reg[18];
  bool running;         // the panel signals are being sent
  Cycles frame_start;   // the cycle the current frame began
  Cycles frame_cycles;  // its length, fixed when it began
};

class LcdController : public DeviceWithState<LcdControllerState> {
 public:
  static constexpr std::uint32_t kBase = 0x01f00000;
  LcdController(Scheduler& sched, const Memory& memory, Diagnostics& diag);
  Input& clock_gate() { return clock_; }

  bool running() const { return s.running; }
  int display_mode() const;  // DISMODE
  int pixel_mode() const;    // MODESEL
  int pixels_per_line() const;
  int lines() const;
  // MCLK cycles of one line and one frame at the current settings.
  Cycles line_cycles() const;
  Cycles frame_cycles() const;

  // The frame's pixels as the VD lines carry them, levels 0..15: the first `width` of each
  // of the first `height` lines, row by row into `out` (width × height). Anything the
  // controller does not send (short lines, fewer lines) is 0.
  void scan(std::span<std::uint8_t> out, int width, int height) const;
  // The same, but when the registers and the frame memory are as they were at the last
  // call (with the same size), it does no work, leaves `out` as that call wrote it and
  // returns false: the frame carries the same picture.
  bool scan_if_changed(std::span<std::uint8_t> out, int width, int height) const;

  Stream<LcdFrame>& frames() { return frames_; }
  Wire& signals() { return signals_; }

 protected:
  std::uint32_t on_read(int index) override;
  void reset_state() override;
  void update() override;
  void after_restore() override;

 private:
  void frame_ended();
  void check_frame_memory();

  Scheduler& sched_;
  Input clock_;
  const Memory& memory_;
  Scheduler::EventId frame_event_;
  Stream<LcdFrame> frames_;
  Wire signals_;
  // What the last scan_if_changed read: the registers, the size and the frame memory.
  struct LastScan {
    bool valid = false;
    std::uint32_t reg[std::size(LcdControllerState{}.reg)];
    int width, height;
    std::uint32_t from;
    std::vector<std::uint8_t> memory;
  };
  mutable LastScan last_scan_;
};

}  // namespace sim
