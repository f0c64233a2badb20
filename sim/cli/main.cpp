// s3cev40-sim: runs a firmware image on the simulated S3CEV40 board.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "lib/command_line.h"
#include "sim/cli/exception_trace.h"
#include "sim/cli/host_speaker.h"
#include "sim/cli/instruction_trace.h"
#include "sim/cli/keyboard.h"
#include "sim/cli/load_option.h"
#include "sim/cli/media_option.h"
#include "sim/cli/output_paths.h"
#include "sim/cli/panel_hooks.h"
#include "sim/cli/panel_pictures.h"
#include "sim/cli/panel_screen.h"
#include "sim/cli/ram_fill.h"
#include "sim/cli/run_length.h"
#include "sim/cli/screen_text.h"
#include "sim/cli/script_runner.h"
#include "sim/cli/microphone.h"
#include "sim/cli/status_writer.h"
#include "sim/cli/terminal.h"
#include "sim/cli/text_watch.h"
#include "sim/cli/trace_writer.h"
#include "sim/cli/wav_writer.h"
#include "sim/board/s3cev40.h"
#include "sim/gdb/server.h"
#include "sim/web/board_page.h"

namespace {

struct Options {
  std::string firmware;
  std::string run_for;  // --for, checked: parse_run_length; empty: until the user quits (interactive) or for ever
  std::string uart, trace, status, script;
  std::vector<std::string> trace_filters;
  std::string trace_exceptions, trace_insns;
  std::string gdb_port;  // "": no GDB server
  std::string gdb_listen;
  bool gdb_wait = false;
  bool keep_going = false;
  std::vector<std::string> expect_texts, fail_texts;
  std::string audio_out, iis_out, mic;
  bool fast = false;
  bool no_skip = false;
  std::string screenshot, frames;
  std::vector<std::string> loads;
  std::string media;
  std::string panel = "auto", ram_fill = "zero";
  std::string web;  // --web: the board's page on this port ("" without --web)
  std::string web_listen = "127.0.0.1";
};

constexpr int kFailed = 1, kBadInput = 2, kFault = 3;

// The script, or nothing after a message naming the file (and the line that does not parse).
std::optional<sim::cli::Script> load_script(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "s3cev40-sim: %s: %s\n", path.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  std::stringstream text;
  text << f.rdbuf();
  auto parsed = sim::cli::parse_script(text.str());
  if (const auto* e = std::get_if<sim::cli::ScriptError>(&parsed)) {
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), e->line, e->message.c_str());
    return std::nullopt;
  }
  return std::get<sim::cli::Script>(std::move(parsed));
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
}

// Every file and directory the run writes, as the options name them.
std::vector<sim::cli::OutputPath> output_paths(const Options& o) {
  std::vector<sim::cli::OutputPath> paths;
  const std::pair<const char*, const std::string*> files[] = {
      {"--uart", &o.uart}, {"--trace", &o.trace}, {"--status", &o.status}, {"--audio-out", &o.audio_out},
      {"--iis-out", &o.iis_out}, {"--screenshot", &o.screenshot}};
  for (const auto& [option, path] : files)
    if (!path->empty()) paths.push_back({option, *path});
  if (!o.frames.empty()) paths.push_back({"--frames", o.frames, true});
  return paths;
}

int run(const Options& o) {
  using namespace sim;
  std::optional<cli::Script> script;
  if (!o.script.empty() && !(script = load_script(o.script))) return kBadInput;
  std::vector<cli::OutputPath> outputs = output_paths(o);
  if (script)
    for (const auto& [line, shot] : cli::screenshot_files(*script, directory_of(o.script)))
      outputs.push_back({o.script + ":" + std::to_string(line) + ": screenshot", shot});
  if (const auto bad = cli::check_output_paths(outputs)) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", bad->c_str());
    return kBadInput;
  }
  const std::uint64_t end = o.run_for.empty() ? std::numeric_limits<std::uint64_t>::max()
                                              : std::get<std::uint64_t>(cli::parse_run_length(o.run_for));

  Board board;
  ElfImage image;
  // SDRAM's power-on content, then the image, the media and the loaded files over it.
  cli::fill_ram(board, *cli::parse_ram_fill(o.ram_fill));
  try {
    image = load_elf(o.firmware);
    board.load(image);
    if (!o.media.empty()) cli::place_media(board, o.media);
    for (const std::string& arg : o.loads) cli::place(board, cli::read_load_option(arg));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
    return kBadInput;
  }

  const bool web = !o.web.empty();
  std::FILE* uart = web ? nullptr : stdout;  // with --web, UART0 is on the page
  if (!o.uart.empty() && !(uart = std::fopen(o.uart.c_str(), "wb"))) {
    std::perror(("s3cev40-sim: " + o.uart).c_str());
    return kBadInput;
  }
  // What UART0 sent, kept for the script and the text checks.
  std::string sent;
  const bool keep_sent = script || !o.expect_texts.empty() || !o.fail_texts.empty();
  board.on_uart([uart, &sent, keep_sent](std::uint8_t c) {
    if (uart) std::fputc(c, uart);
    if (uart == stdout) std::fflush(stdout);
    if (keep_sent) sent += static_cast<char>(c);
  });
  board.set_skipping(!o.no_skip);
  std::unique_ptr<cli::TraceWriter> trace;
  std::unique_ptr<cli::ExceptionTrace> exception_trace;
  std::unique_ptr<cli::InstructionTrace> instruction_trace;
  try {
    if (!o.trace.empty()) {
      auto filter = cli::TraceFilter::parse(o.trace_filters, board.bus().devices());
      if (const auto* e = std::get_if<std::string>(&filter)) throw std::runtime_error(*e);
      trace = std::make_unique<cli::TraceWriter>(o.trace, image, std::get<cli::TraceFilter>(std::move(filter)));
      board.set_trace([&trace](const TraceRecord& r) { trace->write(r); });
    } else if (!o.trace_filters.empty()) {
      throw std::runtime_error("--trace-filter chooses what --trace FILE writes: give --trace too");
    }
    if (!o.trace_exceptions.empty()) exception_trace = std::make_unique<cli::ExceptionTrace>(o.trace_exceptions, board);
    if (!o.trace_insns.empty())
      instruction_trace =
          std::make_unique<cli::InstructionTrace>(cli::read_instruction_trace_option(o.trace_insns, image), board);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
    return kBadInput;
  }

  std::unique_ptr<cli::FramesWriter> frames;
  std::string frames_error;
  std::unique_ptr<cli::LoudspeakerWriter> loudspeaker;
  std::unique_ptr<cli::IisStreamWriter> iis_stream;
  std::shared_ptr<cli::MicrophoneFile> microphone;
  try {
    if (!o.frames.empty()) frames = std::make_unique<cli::FramesWriter>(o.frames);
    if (!o.audio_out.empty()) {
      loudspeaker = std::make_unique<cli::LoudspeakerWriter>(o.audio_out);
      board.on_audio([&loudspeaker](const StereoFrame& f, std::uint64_t picos, double rate) {
        loudspeaker->frame(f, picos, rate);
      });
    }
    if (!o.iis_out.empty()) {
      iis_stream = std::make_unique<cli::IisStreamWriter>(o.iis_out);
      board.on_iis_frame([&iis_stream](const IisFrame& f) { iis_stream->frame(f); });
    }
    if (!o.mic.empty()) {
      microphone = std::make_shared<cli::MicrophoneFile>(o.mic);
      board.set_microphone([microphone](std::uint64_t n, double rate) { return microphone->at(n, rate); });
    }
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

  std::unique_ptr<web::BoardPage> page;
  if (web) {
    try {
      page = std::make_unique<web::BoardPage>(board, web::PageOptions{o.web_listen, std::stoi(o.web), !o.fast});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
      return kBadInput;
    }
    std::printf("s3cev40-sim: the board's page is at %s (Ctrl-C quits)\n", page->url().c_str());
    std::fflush(stdout);
  }

  board.power_on();
  // A GDB server, when asked for: the board runs only as the debugger lets it.
  std::unique_ptr<gdb::Server> debugger;
  if (!o.gdb_port.empty() || !o.gdb_listen.empty() || o.gdb_wait) {
    try {
      const std::string port = o.gdb_port.empty() ? "1234" : o.gdb_port;
      if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos || std::stoul(port) > 65535)
        throw std::runtime_error("--gdb=" + port + ": a port is a number from 0 to 65535 (0: any free one)");
      debugger = std::make_unique<gdb::Server>(
          board, gdb::Server::Options{o.gdb_listen.empty() ? "127.0.0.1" : o.gdb_listen,
                                      static_cast<std::uint16_t>(std::stoul(port)), o.gdb_wait});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
      return kBadInput;
    }
    const std::string at = debugger->address() + ":" + std::to_string(debugger->port());
    std::fprintf(stderr, "s3cev40-sim: %s for a debugger on %s: gdb-multiarch %s -ex 'target remote %s'\n",
                 o.gdb_wait ? "holding the board at power-on, waiting" : "listening", at.c_str(), o.firmware.c_str(),
                 at.c_str());
  }
  // A fault ends the run where it happened (a debugger attached sees it instead).
  bool fault_ends_run = false;
  board.on_fault([&](const Fault&) {
    if (!o.keep_going && !(debugger && debugger->attached())) fault_ends_run = true;
  });
  // In a terminal the board runs in real time, the panel is drawn at the top and typed
  // keys press the board's keys (or reach UART0); otherwise as fast as it can, with
  // standard input sent to UART0.
  const bool paced = !web && cli::Terminal::interactive() && !o.fast;
  cli::Terminal terminal;
  std::unique_ptr<cli::PanelScreen> screen;
  const cli::PanelViewMode panel_mode = cli::panel_view_mode(o.panel);
  if (paced && panel_mode != cli::PanelViewMode::Off) screen = std::make_unique<cli::PanelScreen>(panel_mode);
  // In real time the loudspeaker is heard on the host's own sound output, where it has one.
  std::unique_ptr<cli::HostSpeaker> speaker = paced ? cli::HostSpeaker::open(cli::WavWriter::kNominalRate) : nullptr;
  if (speaker)
    board.on_audio([&speaker](const StereoFrame& f, std::uint64_t, double) {
      if (speaker) speaker->play(f);
    });
  std::optional<cli::Keyboard> keyboard;
  if (terminal.typing() && !web) keyboard.emplace(board, stderr);
  if (paced && o.run_for.empty() && !screen)
    std::fprintf(stderr, "s3cev40-sim: running %s; UART0 below; Ctrl-C quits\n", o.firmware.c_str());
  if (keyboard) std::fprintf(stderr, "s3cev40-sim: %s\n", cli::key_map_help().c_str());

  const LcdPanel& panel = board.lcd_panel();
  const cli::DisplayHooks display = cli::panel_hooks(panel);
  std::optional<cli::ScriptRunner> runner;
  if (script) runner.emplace(board, std::move(*script), o.script, directory_of(o.script), sent, display);
  std::vector<cli::TextWatch> fail_watches(o.fail_texts.begin(), o.fail_texts.end());
  std::optional<std::string> failed_on;
  auto fail_text_seen = [&] {
    for (cli::TextWatch& w : fail_watches)
      if (w.find(sent)) failed_on = w.text();
    return failed_on.has_value();
  };

  cli::Pacer pacer(0);
  constexpr std::uint64_t kSlice = cli::kPicosPerSecond / 100;
  if (page) page->run(end, [&] { return cli::Terminal::quit_requested() || fail_text_seen() || fault_ends_run; });
  bool held = false;
  while (!page && !cli::Terminal::quit_requested() && !(runner && runner->finished()) && board.picos() < end) {
    if (debugger) {
      // While the debugger holds the board, time stands still: wait for what it sends.
      debugger->service(debugger->holds_board() ? 200 : 0);
      if (debugger->kill_requested()) break;
      if (debugger->holds_board()) {
        held = true;
        continue;
      }
      if (held) pacer = cli::Pacer(board.seconds());  // the wall clock went on while it was held
      held = false;
    }
    const std::string typed = terminal.typed();
    if (keyboard)
      keyboard->typed(typed);
    else
      for (char c : typed) board.uart0().receive(static_cast<std::uint8_t>(c));
    std::uint64_t until = std::min(board.picos() + kSlice, end);
    if (runner) until = std::min(until, runner->next_instant());
    if (keyboard) until = std::min(until, keyboard->next_instant());
    const auto stop = [&] { return fail_text_seen() || (runner && runner->ready()) || fault_ends_run; };
    if (debugger && debugger->attached())
      debugger->run(until, stop);
    else
      board.run_until_instant(stop, until);
    if (failed_on || fault_ends_run) break;
    if (runner) runner->service();
    if (keyboard) keyboard->service();
    if (screen)
      screen->refresh(panel, {board.seven_segment().latch(), board.leds().left(), board.leds().right(),
                              keyboard && keyboard->typing() == cli::Typing::ToUart});
    if (paced) pacer.wait_for(board.seconds());
  }
  screen.reset();
  speaker.reset();

  page.reset();
  if (uart && uart != stdout) std::fclose(uart);
  bool outputs_failed = false;
  if (!frames_error.empty()) {
    std::fprintf(stderr, "s3cev40-sim: %s\n", frames_error.c_str());
    outputs_failed = true;
  }
  if (!o.screenshot.empty()) {
    try {
      cli::write_panel_png(o.screenshot, panel.picture());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
      outputs_failed = true;
    }
  }
  loudspeaker.reset();
  iis_stream.reset();
  if (!o.status.empty()) {
    try {
      cli::write_status(o.status, board.status(), cli::screen_text(panel.picture()));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
      return kBadInput;
    }
  }

  int status = 0;
  const std::optional<Fault>& fault = board.fault();
  if (fault)
    std::fprintf(stderr, "s3cev40-sim: firmware fault at %.6f s: %s%s\n", static_cast<double>(fault->picos) / 1e12,
                 fault->report.c_str(), o.keep_going ? " (the run went on: --keep-going)" : "");
  if (failed_on) {
    std::fprintf(stderr, "s3cev40-sim: UART0 sent \"%s\" (--fail-text) at %.6f s\n", failed_on->c_str(),
                 board.seconds());
    status = kFailed;
  }
  if (runner && runner->failure()) {
    std::fprintf(stderr, "%s\n", runner->failure()->c_str());
    status = kFailed;
  } else if (runner && !runner->finished() && !fault_ends_run) {
    std::fprintf(stderr, "%s: the run ended at %.6f s, before this step\n", runner->where_next().c_str(),
                 board.seconds());
    status = kFailed;
  } else if (runner) {
    std::fprintf(stderr, "%s\n", runner->summary().c_str());
  }
  for (const std::string& text : o.expect_texts)
    if (sent.find(text) == std::string::npos) {
      std::fprintf(stderr, "s3cev40-sim: UART0 never sent \"%s\" (--expect-text) in %.6f s\n", text.c_str(),
                   board.seconds());
      status = kFailed;
    }
  if (outputs_failed) status = kBadInput;
  else if (fault && !o.keep_going) status = kFault;
  if (debugger) debugger->finish(status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"Runs a firmware image on the simulated Embest S3CEV40 board (S3C44B0X)."};
  app.add_option("FIRMWARE.elf", o.firmware, "the firmware image, an ARM ELF file")->required()->type_name("FILE");
  app.add_option("--for", o.run_for, "stop after SECONDS of emulated time (default: until Ctrl-C)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            const auto length = sim::cli::parse_run_length(text);
            return std::holds_alternative<std::string>(length) ? std::get<std::string>(length) : "";
          },
          ""))
      ->type_name("SECONDS");
  app.add_option("--uart", o.uart, "write UART0's output to FILE (default: standard output)")->type_name("FILE");
  app.add_option("--trace", o.trace, "write every device register access to FILE, a tab-separated line each")
      ->type_name("FILE");
  app.add_option("--trace-filter", o.trace_filters,
                 "keep (+NAME) or drop (-NAME) registers or whole devices in the --trace file, comma-separated, "
                 "from nothing when the first term keeps, from everything when it drops (--trace-filter=-UFSTAT0, "
                 "--trace-filter=+IIS,+BDMA); a register's own term beats its device's")
      ->type_name("TERMS")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--trace-exceptions", o.trace_exceptions,
                 "write every exception taken and every return from one to FILE (kind, PC, function, mode, "
                 "return address)")
      ->type_name("FILE");
  app.add_option("--trace-insns", o.trace_insns,
                 "write each instruction executed to FILE (address, function+offset, encoding), only those in "
                 "START-END or in SYMBOL when given")
      ->type_name("FILE[@START-END|@SYMBOL]");
  app.add_flag("--gdb{1234}", o.gdb_port,
               "listen for GDB's remote protocol on PORT (default 1234), on 127.0.0.1 unless --gdb-listen; "
               "connect with: gdb-multiarch FIRMWARE.elf -ex 'target remote :PORT'")
      ->type_name("[=PORT]");
  app.add_option("--gdb-listen", o.gdb_listen, "the address the GDB server listens on (default 127.0.0.1)")
      ->type_name("ADDRESS");
  app.add_flag("--gdb-wait", o.gdb_wait,
               "hold the board at power-on, and whenever no debugger is attached, until one attaches");
  app.add_flag("--keep-going", o.keep_going,
               "run on after a firmware fault instead of ending the run there with exit status 3");
  app.add_option("--status", o.status, "write the board's state at exit to FILE as JSON")->type_name("FILE");
  app.add_option("--audio-out", o.audio_out,
                 "write what the loudspeaker plays to FILE.wav: the codec's output, 16-bit stereo at the frame rate")
      ->type_name("FILE.wav");
  app.add_option("--iis-out", o.iis_out, "write the values the IIS interface sent to FILE.wav, bit for bit")
      ->type_name("FILE.wav");
  app.add_option("--mic", o.mic, "feed FILE.wav (any rate and channels) to the codec's microphone input")
      ->type_name("FILE.wav");
  app.add_flag("--fast", o.fast, "in a terminal too, run as fast as the host can instead of in real time");
  app.add_flag("--no-skip", o.no_skip,
               "run every pass of the firmware's waiting loops instead of carrying them to the next "
               "event at once (the run is the same, only slower)");
  app.add_option("--script", o.script, "carry out the timed steps of FILE: presses, UART0 input, waits, "
                                       "expectations (see the README)")
      ->type_name("FILE");
  app.add_option("--expect-text", o.expect_texts, "exit 1 unless UART0 sends TEXT during the run (repeatable)")
      ->type_name("TEXT");
  app.add_option("--fail-text", o.fail_texts, "stop with exit 1 as soon as UART0 sends TEXT (repeatable)")
      ->type_name("TEXT");
  app.add_option("--screenshot", o.screenshot, "write what the LCD panel shows at exit to FILE, a 320x240 grey PNG")
      ->type_name("FILE.png");
  app.add_option("--frames", o.frames,
                 "write a PNG into DIR (which must exist) each time the panel's picture changes, named by its "
                 "emulated time")
      ->type_name("DIR");
  app.add_option("--media", o.media,
                 "place the media content DIR/manifest.txt lists (pictures, tracks) in SDRAM before the image starts")
      ->type_name("DIR");
  app.add_option("--load", o.loads, "place FILE in SDRAM at ADDRESS before the image starts (repeatable)")
      ->type_name("FILE@ADDRESS")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--ram-fill", o.ram_fill,
                 "what SDRAM holds at power-on outside the image, the media and --load files: zero (default), "
                 "random (the same bytes every run) or a byte such as 0xa5")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return sim::cli::parse_ram_fill(text) ? ""
                                                  : "'" + text + "' is not a fill: zero, random or a byte such as 0xa5";
          },
          ""))
      ->type_name("FILL");
  app.add_option("--panel", o.panel,
                 "the LCD panel in an interactive terminal: auto (every pixel where the terminal is large enough, "
                 "else the text on it), text, compact, full or off")
      ->check(command_line::one_of("panel mode", sim::cli::panel_view_mode_names()))
      ->type_name("MODE");
  auto* web = app.add_flag("--web{8040}", o.web,
                           "serve the board as a page in a browser, on PORT (default 8040; 0: any free port)")
                  ->check(CLI::Validator(
                      [](std::string& text) -> std::string {
                        const bool digits = !text.empty() && text.size() <= 5 &&
                                            text.find_first_not_of("0123456789") == std::string::npos;
                        return digits && std::stoi(text) <= 65535 ? "" : "'" + text + "' is not a port: 0 to 65535";
                      },
                      ""))
                  ->type_name("[=PORT]")
                  ->excludes("--script")
                  ->excludes("--panel")
                  ->excludes("--gdb")
                  ->excludes("--gdb-listen")
                  ->excludes("--gdb-wait");
  app.add_option("--web-listen", o.web_listen, "with --web, listen on ADDRESS (default 127.0.0.1: this machine only)")
      ->type_name("ADDRESS")
      ->needs(web);
  app.footer(
      "Exit status: 0 the run ended as asked; 1 an expectation failed (--expect-text, --fail-text, a script's "
      "check or wait); 2 bad input (an option, the image, a media item, a script line) or an output that could not "
      "be written; 3 the firmware faulted: a data or prefetch abort, an undefined instruction, an access where no "
      "device answers, a catching handler entered or an exception that reached the ROM monitor (the run ends there "
      "with a line naming the fault, the PC and its function, unless --keep-going).");
  if (const auto exit_status = command_line::parse(app, argc, argv, "s3cev40-sim")) return *exit_status;
  return run(o);
}
