// s3cev40-sim: runs a firmware image on the simulated S3CEV40 board.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "sim/cli/load_option.h"
#include "sim/cli/panel_pictures.h"
#include "sim/cli/panel_screen.h"
#include "sim/cli/status_writer.h"
#include "sim/cli/terminal.h"
#include "sim/cli/trace_writer.h"
#include "sim/core/board.h"

namespace {

struct Options {
  std::string firmware;
  double seconds = 0;  // 0: until the user quits (interactive) or for ever
  std::string uart, trace, status;
  bool fast = false;
  std::string screenshot, frames;
  std::vector<std::string> loads;
  sim::cli::PanelViewMode panel = sim::cli::PanelViewMode::Auto;
};

constexpr int kBadInput = 2;

int run(const Options& o) {
  using namespace sim;
  Board board;
  ElfImage image;
  try {
    image = load_elf(o.firmware);
    board.load(image);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
    return kBadInput;
  }
  for (const std::string& arg : o.loads) {
    try {
      cli::place(board, cli::read_load_option(arg));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
      return kBadInput;
    }
  }

  std::FILE* uart = stdout;
  if (!o.uart.empty() && !(uart = std::fopen(o.uart.c_str(), "wb"))) {
    std::perror(("s3cev40-sim: " + o.uart).c_str());
    return kBadInput;
  }
  board.on_uart([uart](std::uint8_t c) {
    std::fputc(c, uart);
    if (uart == stdout) std::fflush(stdout);
  });
  std::unique_ptr<cli::TraceWriter> trace;
  try {
    if (!o.trace.empty()) {
      trace = std::make_unique<cli::TraceWriter>(o.trace);
      board.set_trace([&trace](const TraceRecord& r) { trace->write(r); });
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
    return kBadInput;
  }

  // The screenshot's file is made now, so that a path that cannot be written fails at once.
  if (!o.screenshot.empty() && !std::ofstream(o.screenshot)) {
    std::perror(("s3cev40-sim: " + o.screenshot).c_str());
    return kBadInput;
  }
  std::unique_ptr<cli::FramesWriter> frames;
  std::string frames_error;
  try {
    if (!o.frames.empty()) frames = std::make_unique<cli::FramesWriter>(o.frames);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
    return kBadInput;
  }
  if (frames) {
    // Runs inside the emulation (a register write can blank the panel): nothing may be thrown through it.
    board.lcd_panel().on_change([&] {
      if (!frames_error.empty()) return;
      try {
        const LcdPanel& panel = board.lcd_panel();
        frames->write(board.clock().seconds_at(panel.shown_at()), panel.picture());
      } catch (const std::exception& e) {
        frames_error = e.what();
      }
    });
  }

  board.power_on();
  // In a terminal the board runs in real time and typed keys reach UART0; otherwise
  // as fast as it can, with whatever arrives on standard input sent to UART0.
  const bool paced = cli::Terminal::interactive() && !o.fast;
  cli::Terminal terminal;
  std::unique_ptr<cli::PanelScreen> screen;
  if (paced && o.panel != cli::PanelViewMode::Off)
    screen = std::make_unique<cli::PanelScreen>(o.panel);
  else if (paced && o.seconds <= 0)
    std::fprintf(stderr, "s3cev40-sim: running %s; UART0 below; Ctrl-C quits\n", o.firmware.c_str());
  cli::Pacer pacer(0);
  constexpr double kSlice = 0.01;
  const double end = o.seconds > 0 ? o.seconds : std::numeric_limits<double>::infinity();
  while (!cli::Terminal::quit_requested() && board.seconds() < end) {
    for (char c : terminal.typed()) board.uart0().receive(static_cast<std::uint8_t>(c));
    board.run_for_seconds(std::min(kSlice, end - board.seconds()));
    if (screen) screen->refresh(board.lcd_panel());
    if (paced) pacer.wait_for(board.seconds());
  }
  screen.reset();

  if (uart != stdout) std::fclose(uart);
  int result = 0;
  if (!frames_error.empty()) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", frames_error.c_str());
    result = kBadInput;
  }
  if (!o.screenshot.empty()) {
    try {
      cli::write_panel_png(o.screenshot, board.lcd_panel().picture());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
      result = kBadInput;
    }
  }
  if (!o.status.empty()) {
    try {
      cli::write_status(o.status, board.status());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
      return kBadInput;
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"Runs a firmware image on the simulated Embest S3CEV40 board (S3C44B0X)."};
  app.add_option("FIRMWARE.elf", o.firmware, "the firmware image, an ARM ELF file")->required()->type_name("FILE");
  app.add_option("--for", o.seconds, "stop after SECONDS of emulated time (default: until Ctrl-C)")
      ->check(CLI::PositiveNumber)
      ->type_name("SECONDS");
  app.add_option("--uart", o.uart, "write UART0's output to FILE (default: standard output)")->type_name("FILE");
  app.add_option("--trace", o.trace, "write every device register access to FILE, a tab-separated line each")
      ->type_name("FILE");
  app.add_option("--status", o.status, "write the board's state at exit to FILE as JSON")->type_name("FILE");
  app.add_flag("--fast", o.fast, "in a terminal too, run as fast as the host can instead of in real time");
  app.add_option("--screenshot", o.screenshot, "write what the LCD panel shows at exit to FILE, a 320x240 grey PNG")
      ->type_name("FILE.png");
  app.add_option("--frames", o.frames,
                 "write a PNG into DIR each time the panel's picture changes, named by its emulated time")
      ->type_name("DIR");
  app.add_option("--load", o.loads, "place FILE in SDRAM at ADDRESS before the image starts (repeatable)")
      ->type_name("FILE@ADDRESS")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  const std::map<std::string, sim::cli::PanelViewMode> panel_modes = {
      {"auto", sim::cli::PanelViewMode::Auto}, {"compact", sim::cli::PanelViewMode::Compact},
      {"full", sim::cli::PanelViewMode::Full}, {"off", sim::cli::PanelViewMode::Off}};
  app.add_option("--panel", o.panel,
                 "the LCD panel in an interactive terminal: auto (full size when it fits), compact, full or off")
      ->transform(CLI::CheckedTransformer(panel_modes, CLI::ignore_case).description(""))
      ->type_name("MODE");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "s3cev40-sim: %s (see --help)\n", e.what());
    return kBadInput;
  }
  return run(o);
}
