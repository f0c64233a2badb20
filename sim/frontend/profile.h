// --profile FILE: where the firmware's emulated cycles went, by call stack (CallStack),
// written at the end of the run in the collapsed-stack format that flamegraph.pl and
// speedscope read: one line per stack, the frames from the outermost, then its cycles.
//
//   main;reproducirMusica;iis_playwav 1843200
//   main;reproducirMusica;iis_playwav;waiting in iis_playwav 4411392
//   main;reproducirMusica;iis_playwav;[IRQ];isr_keypad 8310
//
// Frames are named by the image's function symbols (an address outside every function
// by itself, 0x0c001234); an exception's frame is its name in brackets. The lines'
// cycles add up to the board's cycles from the profile's start to its end. The summary
// (Profile::summary) says which functions took most, the share spent waiting and the
// polled audio loop's headroom (docs/profiling.md).
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/s3cev40.h"
#include "sim/frontend/call_stack.h"
#include "sim/frontend/line_table.h"
#include "sim/machine/elf_image.h"

namespace sim::frontend {

// The function symbols of an image, looked up by address.
class FunctionTable {
 public:
  explicit FunctionTable(const ElfImage& image);
  std::optional<std::uint32_t> start_of(std::uint32_t address) const;  // the function holding it
  // A function's name, demangled without its parameters ("draw_text"), or its address.
  std::string name(std::uint32_t start) const;

 private:
  struct Function {
    std::uint32_t start, end;
    std::string name;
  };
  std::vector<Function> functions_;  // by start
};

// A frame's name: its function's, "[IRQ]" for an exception, "waiting in F", "[idle]",
// "[deeper]".
std::string frame_name(const CallStack::Frame& f, const FunctionTable& functions);

class Profile : cpu::Arm7tdmi::FlowObserver {
 public:
  // Cycles of one IIS frame as the firmware sets the interface up: MCLK / 4096, 15 625
  // frames a second at 64 MHz.
  static constexpr unsigned kIisFrameCycles = 4096;
  // Opens `path` (throws std::runtime_error naming it) and follows the board's CPU and
  // its IDLE mode from now.
  Profile(const std::string& path, Board& board, const ElfImage& image);
  ~Profile() override;
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  // --profile-lines: the top frame of each stack named with its source line as well,
  // "iis_playwav (iis.cpp:74)", from the image's line table (throws naming the file).
  // Called before the board runs. The line is the one where the time was counted: the
  // call, the return, the waiting loop's branch, the instruction an exception came at.
  void name_lines(const std::string& image_path);
  // The function whose headroom the summary gives: the firmware's polled audio loop.
  void set_audio_loop(std::string name) { audio_loop_ = std::move(name); }

  // Charges the time up to now, writes the file (throws naming it) and stops following.
  void finish();
  // A few lines for the end of the run.
  std::string summary() const;
  // The collapsed stacks, each line "frame;frame;frame cycles", sorted.
  std::string collapsed() const;

  const CallStack& stack() const { return *stack_; }

 private:
  void flow(const cpu::Arm7tdmi::Flow& f) override;
  void waited(const cpu::Arm7tdmi::Wait& w) override;
  std::string line_at(std::uint32_t address) const;  // " (file:line)", or ""

  std::string path_;
  std::FILE* f_;
  Debugger& board_;
  FunctionTable functions_;
  std::unique_ptr<CallStack> stack_;
  std::shared_ptr<Profile*> self_;  // what the board's exception listener reaches: null once finished
  std::unique_ptr<LineTable> lines_;
  std::string audio_loop_ = "iis_playwav";
  bool following_ = true;
};

}  // namespace sim::frontend
