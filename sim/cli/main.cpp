// s3cev40-sim: runs a firmware image on the simulated S3CEV40 board.
#include <CLI/CLI.hpp>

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

#include "sim/cli/host_speaker.h"
#include "sim/cli/keyboard.h"
#include "sim/cli/load_option.h"
#include "sim/cli/media_option.h"
#include "sim/cli/panel_pictures.h"
#include "sim/cli/panel_screen.h"
#include "sim/cli/script_runner.h"
#include "sim/cli/microphone.h"
#include "sim/cli/status_writer.h"
#include "sim/cli/terminal.h"
#include "sim/cli/text_watch.h"
#include "sim/cli/trace_writer.h"
#include "sim/cli/wav_writer.h"
#include "sim/core/board.h"
#include "sim/web/board_page.h"

namespace {

struct Options {
  std::string firmware;
  double seconds = 0;  // 0: until the user quits (interactive) or for ever
  std::string uart, trace, status, script;
  std::vector<std::string> expect_texts, fail_texts;
  std::string audio_out, iis_out, mic;
  bool fast = false;
  bool no_skip = false;
  std::string screenshot, frames;
  std::vector<std::string> loads;
  std::string media;
  sim::cli::PanelViewMode panel = sim::cli::PanelViewMode::Auto;
  std::string web;  // --web: the board's page on this port ("" without --web)
  std::string web_listen = "127.0.0.1";
};

constexpr int kFailed = 1, kBadInput = 2;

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

int run(const Options& o) {
  using namespace sim;
  std::optional<cli::Script> script;
  if (!o.script.empty() && !(script = load_script(o.script))) return kBadInput;

  Board board;
  ElfImage image;
  // The image, then the media and the loaded files over the SDRAM it leaves free.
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
  // In a terminal the board runs in real time, the panel is drawn at the top and typed
  // keys press the board's keys (or reach UART0); otherwise as fast as it can, with
  // standard input sent to UART0.
  const bool paced = !web && cli::Terminal::interactive() && !o.fast;
  cli::Terminal terminal;
  std::unique_ptr<cli::PanelScreen> screen;
  if (paced && o.panel != cli::PanelViewMode::Off) screen = std::make_unique<cli::PanelScreen>(o.panel);
  // In real time the loudspeaker is heard on the host's own sound output, where it has one.
  std::unique_ptr<cli::HostSpeaker> speaker = paced ? cli::HostSpeaker::open(cli::WavWriter::kNominalRate) : nullptr;
  if (speaker)
    board.on_audio([&speaker](const StereoFrame& f, std::uint64_t, double) {
      if (speaker) speaker->play(f);
    });
  std::optional<cli::Keyboard> keyboard;
  if (terminal.typing() && !web) keyboard.emplace(board, stderr);
  if (paced && o.seconds <= 0 && !screen)
    std::fprintf(stderr, "s3cev40-sim: running %s; UART0 below; Ctrl-C quits\n", o.firmware.c_str());
  if (keyboard) std::fprintf(stderr, "s3cev40-sim: %s\n", cli::key_map_help().c_str());

  const LcdPanel& panel = board.lcd_panel();
  const cli::DisplayHooks display{
      [&] { return panel.on(); },
      [&](const std::string& png) { return cli::compare_panel_png(png, panel.picture()); },
      [&](const std::string& png) -> std::optional<std::string> {
        try {
          cli::write_panel_png(png, panel.picture());
          return std::nullopt;
        } catch (const std::exception& e) {
          return e.what();
        }
      }};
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
  const std::uint64_t end = o.seconds > 0 ? static_cast<std::uint64_t>(o.seconds * 1e12)
                                          : std::numeric_limits<std::uint64_t>::max();
  if (page) page->run(end, [&] { return cli::Terminal::quit_requested() || fail_text_seen(); });
  while (!page && !cli::Terminal::quit_requested() && !(runner && runner->finished()) && board.picos() < end) {
    const std::string typed = terminal.typed();
    if (keyboard)
      keyboard->typed(typed);
    else
      for (char c : typed) board.uart0().receive(static_cast<std::uint8_t>(c));
    std::uint64_t until = std::min(board.picos() + kSlice, end);
    if (runner) until = std::min(until, runner->next_instant());
    if (keyboard) until = std::min(until, keyboard->next_instant());
    board.run_until_instant([&] { return fail_text_seen() || (runner && runner->ready()); }, until);
    if (failed_on) break;
    if (runner) runner->service();
    if (keyboard) keyboard->service();
    if (screen)
      screen->refresh(panel, {board.seven_segment().latch(), board.leds().left(), board.leds().right()});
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
      cli::write_status(o.status, board.status());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
      return kBadInput;
    }
  }

  int status = 0;
  if (failed_on) {
    std::fprintf(stderr, "s3cev40-sim: UART0 sent \"%s\" (--fail-text) at %.6f s\n", failed_on->c_str(),
                 board.seconds());
    status = kFailed;
  }
  if (runner && runner->failure()) {
    std::fprintf(stderr, "%s\n", runner->failure()->c_str());
    status = kFailed;
  } else if (runner && !runner->finished()) {
    std::fprintf(stderr, "%s: the run ended at %.6f s, before this step\n", runner->where_next().c_str(),
                 board.seconds());
    status = kFailed;
  }
  for (const std::string& text : o.expect_texts)
    if (sent.find(text) == std::string::npos) {
      std::fprintf(stderr, "s3cev40-sim: UART0 never sent \"%s\" (--expect-text) in %.6f s\n", text.c_str(),
                   board.seconds());
      status = kFailed;
    }
  return outputs_failed ? kBadInput : status;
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
                 "write a PNG into DIR each time the panel's picture changes, named by its emulated time")
      ->type_name("DIR");
  app.add_option("--media", o.media,
                 "place the media content DIR/manifest.txt lists (pictures, tracks) in SDRAM before the image starts")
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
  auto* web = app.add_flag("--web{8040}", o.web,
                           "serve the board as a page in a browser, on PORT (default 8040; 0: any free port)")
                  ->check(CLI::Range(0, 65535))
                  ->type_name("[=PORT]")
                  ->excludes("--script")
                  ->excludes("--panel");
  app.add_option("--web-listen", o.web_listen, "with --web, listen on ADDRESS (default 127.0.0.1: this machine only)")
      ->type_name("ADDRESS")
      ->needs(web);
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
