// s3cev40-sim: runs a firmware image on the simulated S3CEV40 board (its options: options.h).

#include <algorithm>
#include <cerrno>
#include <chrono>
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
#include "lib/input_file.h"
#include "sim/board/codec.h"
#include "sim/board/leds.h"
#include "sim/board/s3cev40.h"
#include "sim/board/seven_segment.h"
#include "sim/board/status.h"
#include "sim/chip/uart.h"
#include "sim/cli/debugger_inputs.h"
#include "sim/cli/debugger_notice.h"
#include "sim/cli/host_speaker.h"
#include "sim/cli/keyboard.h"
#include "sim/cli/options.h"
#include "sim/cli/panel_screen.h"
#include "sim/cli/terminal.h"
#include "sim/frontend/profile.h"
#include "sim/frontend/catching_handlers.h"
#include "sim/frontend/content_hash.h"
#include "sim/frontend/exception_trace.h"
#include "sim/frontend/failure_bundle.h"
#include "sim/frontend/input_journal.h"
#include "sim/frontend/coverage.h"
#include "sim/frontend/instruction_trace.h"
#include "sim/frontend/load_option.h"
#include "sim/frontend/media_option.h"
#include "sim/frontend/microphone.h"
#include "sim/frontend/output_paths.h"
#include "sim/frontend/panel_hooks.h"
#include "sim/frontend/panel_pictures.h"
#include "sim/frontend/ram_fill.h"
#include "sim/frontend/record_replay.h"
#include "sim/frontend/run_length.h"
#include "sim/frontend/screen_text.h"
#include "sim/frontend/snapshot_options.h"
#include "sim/frontend/script_runner.h"
#include "sim/frontend/status_writer.h"
#include "sim/frontend/text_watch.h"
#include "sim/frontend/trace_events.h"
#include "sim/frontend/trace_writer.h"
#include "sim/frontend/vcd_signals.h"
#include "sim/frontend/wav_writer.h"
#include "sim/gdb/server.h"
#include "sim/web/board_page.h"

namespace {

using sim::cli::Options;

constexpr int kFailed = 1, kBadInput = 2, kFault = 3;

// Bad input whose message names its own place (a script's file and line): it is
// printed as it is, without the program's name before it.
struct PlacedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
}

// The script; throws naming the file (and the line that does not parse, or whose PNG is
// no picture of the panel). A directory, a file that cannot be read whole and a script
// with no step are refused: each would run as an empty script that checked nothing.
sim::frontend::Script load_script(const std::string& path) {
  auto parsed = sim::frontend::parse_script(inputfile::read_text(path, sim::frontend::kMaxScriptBytes));
  if (const auto* e = std::get_if<sim::frontend::ScriptError>(&parsed))
    throw PlacedError(path + ":" + std::to_string(e->line) + ": " + e->message);
  auto& script = std::get<sim::frontend::Script>(parsed);
  if (script.steps.empty()) throw std::runtime_error(path + ": no step in the script");
  if (const auto e = sim::frontend::check_screen_files(script, directory_of(path)))
    throw PlacedError(path + ":" + std::to_string(e->line) + ": " + e->message);
  return std::move(script);
}

// Every file and directory the run writes, as the options name them.
std::vector<sim::frontend::OutputPath> output_paths(const Options& o) {
  std::vector<sim::frontend::OutputPath> paths;
  const std::string trace_insns = o.trace_insns.substr(0, o.trace_insns.rfind('@'));
  const std::pair<const char*, const std::string*> files[] = {{"--uart", &o.uart},
                                                              {"--trace", &o.trace},
                                                              {"--trace-exceptions", &o.trace_exceptions},
                                                              {"--trace-insns", &trace_insns},
                                                              {"--trace-events", &o.trace_events.path},
                                                              {"--profile", &o.profile},
                                                              {"--coverage", &o.coverage},
                                                              {"--status", &o.status},
                                                              {"--audio-out", &o.audio_out},
                                                              {"--iis-out", &o.iis_out},
                                                              {"--vcd", &o.vcd},
                                                              {"--screenshot", &o.screenshot}};
  for (const auto& [option, path] : files)
    if (!path->empty()) paths.push_back({option, *path});
  if (!o.record.empty()) paths.push_back({"--record", o.record});
  if (!o.frames.empty()) paths.push_back({"--frames", o.frames, true});
  for (const std::string& snapshot : o.snapshots)
    paths.push_back(
        {"--snapshot", std::get<sim::frontend::SnapshotAt>(sim::frontend::parse_snapshot_option(snapshot)).file});
  return paths;
}

// What `read` returns; what it throws names `option` first ("--mic x.wav: no such
// file"), except a script's line, which names its own place.
template <typename Read>
auto reading(const std::string& option, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const PlacedError&) {
    throw;
  } catch (const std::exception& e) {
    throw std::runtime_error(option + " " + e.what());
  }
}

// The one error path of a run: what went wrong, on standard error.
void complain(const char* what) { std::fprintf(stderr, "s3cev40-sim: %s\n", what); }

// Returns whether `step` went through; complains of what it threw.
template <typename Step>
bool attempt(Step&& step) {
  try {
    step();
    return true;
  } catch (const PlacedError& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (const std::exception& e) {
    complain(e.what());
  }
  return false;
}

// A run of the board as the options ask, in its steps: open() everything it reads and
// writes (and power the board on), run_board(), close_outputs() and write_status(),
// then exit_status().
class Run {
 public:
  explicit Run(const Options& o) : o_(o) {}

  void open();
  void run_board();
  // Whether every output was written (each one that was not is named on standard error).
  bool close_outputs();
  void write_status(bool final = true) const;
  int exit_status(bool outputs_written) const;
  // A script run that failed leaves its bundle (failure_bundle.h); one that passed, none.
  void leave_bundle();

 private:
  void open_inputs();
  void open_uart();
  void open_traces();
  void open_sound_and_frames();
  void open_page();
  std::optional<sim::History::Options> history_options() const;
  void open_debugger();
  void open_snapshots();
  void stop_at();
  bool fail_text_seen();
  void keep_outputs();

  const Options& o_;
  std::optional<sim::frontend::Script> script_;
  sim::Picos start_{};  // the instant the board starts at: power-on, or the --restore snapshot's
  sim::Picos end_ = sim::Picos::max();
  sim::Board board_;
  sim::frontend::InputJournal journal_{board_};
  std::optional<std::string> diverged_;  // why the --replay log could not be played on
  sim::ElfImage image_;
  sim::frontend::BoardSnapshots snapshots_{board_};
  bool snapshot_failed_ = false;
  std::FILE* uart_ = nullptr;
  std::string sent_;  // what UART0 sent, kept for the script and the text checks
  std::unique_ptr<sim::frontend::TraceWriter> trace_;
  std::unique_ptr<sim::frontend::ExceptionTrace> exception_trace_;
  std::unique_ptr<sim::frontend::InstructionTrace> instruction_trace_;
  std::unique_ptr<sim::frontend::TraceEvents> trace_events_;
  std::unique_ptr<sim::frontend::Profile> profile_;
  std::unique_ptr<sim::frontend::Coverage> coverage_;
  std::unique_ptr<sim::frontend::FramesWriter> frames_;
  std::string frames_error_;
  std::unique_ptr<sim::frontend::LoudspeakerWriter> loudspeaker_;
  std::unique_ptr<sim::frontend::IisStreamWriter> iis_stream_;
  std::unique_ptr<sim::frontend::BoardWaves> waves_;
  std::shared_ptr<sim::frontend::MicrophoneFile> microphone_;
  std::unique_ptr<sim::web::BoardPage> page_;
  std::unique_ptr<sim::gdb::Server> debugger_;
  bool fault_ends_run_ = false;
  std::optional<sim::cli::Terminal> terminal_;
  std::unique_ptr<sim::cli::PanelScreen> screen_;
  std::unique_ptr<sim::cli::HostSpeaker> speaker_;
  std::optional<sim::cli::Keyboard> keyboard_;
  std::optional<sim::frontend::ScriptRunner> runner_;
  std::vector<sim::frontend::TextWatch> fail_watches_;
  std::optional<std::string> failed_on_;
  std::chrono::steady_clock::time_point next_keep_{};
  std::unique_ptr<sim::frontend::FailureBundle> bundle_;
  std::optional<std::string> bundle_left_;
};

void Run::open() {
  sim::cli::write_as_debugger(journal_);
  open_inputs();
  open_uart();
  board_.set_skipping(!o_.no_skip);
  open_traces();
  open_sound_and_frames();
  open_page();
  board_.power_on();
  open_snapshots();
  if (!o_.vcd.empty())
    waves_ = std::make_unique<sim::frontend::BoardWaves>(
        board_, o_.vcd, sim::frontend::select_vcd_signals(o_.vcd_signals).signals, std::uint64_t{o_.vcd_max_mb} << 20,
        o_.vcd_from.empty() ? sim::Picos{0} : std::get<sim::Picos>(sim::frontend::parse_run_length(o_.vcd_from)));
  // From the instant the run starts at: power-on or the restored snapshot.
  if (!o_.profile.empty()) profile_ = std::make_unique<sim::frontend::Profile>(o_.profile, board_, image_);
  if (o_.profile_lines && !profile_)
    throw std::runtime_error("--profile-lines names the lines in the --profile FILE: give --profile too");
  if (o_.profile_lines) profile_->name_lines(o_.firmware);
  sim::frontend::InputLogHeader header = sim::frontend::run_header(o_.firmware, o_.media);
  if (!o_.restore.empty()) {
    header.snapshot_hash = sim::frontend::file_hash(o_.restore);
    header.start = start_;
  }
  diverged_ = sim::frontend::start_record_replay(journal_, o_.record, o_.replay, header);
  if (microphone_) journal_.microphone(o_.mic);
  if (script_ && !o_.no_bundle)
    bundle_ = std::make_unique<sim::frontend::FailureBundle>(
        board_, journal_, o_.bundle.empty() ? sim::frontend::bundle_directory(o_.script) : o_.bundle,
        sim::frontend::BundleOrigin{o_.firmware, o_.media}, header);
  if (!o_.stop_at.empty()) stop_at();
  open_debugger();
}

// --stop-at: the board runs to the instant, where the debugger finds it held.
void Run::stop_at() {
  const sim::Picos at = std::get<sim::Picos>(sim::frontend::parse_run_length(o_.stop_at));
  if (at < board_.picos())
    throw std::runtime_error("--stop-at " + o_.stop_at + ": the board starts later, at " +
                             std::to_string(board_.seconds()) + " s");
  board_.run_until_instant([] { return false; }, at);
}

// The board from --restore instead of power-on (--for counts from its instant), and the
// snapshots the run saves.
void Run::open_snapshots() {
  using namespace sim::frontend;
  snapshots_.set_origin(o_.firmware, o_.media);
  if (!o_.restore.empty()) {
    start_ = reading("--restore", [&] { return snapshots_.restore(board_, o_.restore); });
    if (!o_.run_for.empty()) end_ = start_ + std::get<sim::Picos>(parse_run_length(o_.run_for));
  }
  std::vector<SnapshotAt> planned;
  for (const std::string& text : o_.snapshots) planned.push_back(std::get<SnapshotAt>(parse_snapshot_option(text)));
  snapshots_.plan(std::move(planned));
}

// The files the run reads: the script, SDRAM's power-on content, then the image, the
// media and the loaded files over it, and the microphone's sound. Then the outputs'
// paths, checked against each other and against those files, and the run's length.
void Run::open_inputs() {
  using namespace sim;
  std::vector<frontend::InputPath> inputs{{"FIRMWARE.elf", o_.firmware}};
  if (!o_.script.empty()) {
    script_ = reading("--script", [&] { return load_script(o_.script); });
    inputs.push_back({"--script", o_.script});
  }
  frontend::fill_ram(board_, *frontend::parse_ram_fill(o_.ram_fill));
  image_ = reading("FIRMWARE.elf", [&] { return load_elf(o_.firmware); });
  board_.load(image_, frontend::catching_handlers(image_));
  frontend::Placed placed = reading("FIRMWARE.elf", [&] { return frontend::Placed(image_); });
  if (!o_.media.empty()) {
    const auto items = reading("--media", [&] { return frontend::place_media(board_, o_.media, placed); });
    inputs.push_back({"--media", frontend::manifest_path(o_.media)});
    for (const frontend::MediaItem& it : items) inputs.push_back({"--media", o_.media + "/" + it.file});
  }
  for (const std::string& arg : o_.loads) {
    const frontend::LoadItem item = reading("--load", [&] {
      frontend::LoadItem read = frontend::read_load_option(arg);
      placed.place(board_, read, "--load " + arg);
      return read;
    });
    inputs.push_back({"--load", item.path});
  }
  if (!o_.replay.empty()) inputs.push_back({"--replay", o_.replay});
  if (!o_.mic.empty()) {
    microphone_ = reading("--mic", [&] { return std::make_shared<frontend::MicrophoneFile>(o_.mic); });
    inputs.push_back({"--mic", o_.mic});
  }
  board_.check_stores(o_.check_stores);

  std::vector<frontend::OutputPath> outputs = output_paths(o_);
  if (script_)
    for (const auto& [line, shot] : frontend::screenshot_files(*script_, directory_of(o_.script)))
      outputs.push_back({o_.script + ":" + std::to_string(line) + ": screenshot", shot});
  if (script_)
    for (const frontend::Step& st : script_->steps)
      if (const auto* snapshot = std::get_if<frontend::step::Snapshot>(&st.action))
        outputs.push_back({o_.script + ":" + std::to_string(st.line) + ": snapshot",
                           frontend::script_path(directory_of(o_.script), snapshot->file)});
  if (const auto bad = frontend::check_output_paths(outputs, inputs)) throw std::runtime_error(*bad);
  if (!o_.run_for.empty()) end_ = std::get<Picos>(frontend::parse_run_length(o_.run_for));
}

void Run::open_uart() {
  uart_ = o_.web.empty() ? stdout : nullptr;  // with --web, UART0 is on the page
  if (!o_.uart.empty() && !(uart_ = std::fopen(o_.uart.c_str(), "wb"))) {
    const int error = errno;
    throw std::runtime_error(o_.uart + ": " + std::strerror(error));
  }
  if (!o_.uart.empty()) std::setvbuf(uart_, nullptr, _IOLBF, BUFSIZ);  // each line in the file as it ends
  const bool keep_sent = script_ || !o_.expect_texts.empty() || !o_.fail_texts.empty();
  board_.uart0().txd().on_value([this, keep_sent](const std::uint8_t& c) {
    if (uart_) std::fputc(c, uart_);
    if (uart_ == stdout) std::fflush(stdout);
    if (keep_sent) sent_ += static_cast<char>(c);
  });
}

void Run::open_traces() {
  using namespace sim;
  if (!o_.trace.empty()) {
    auto filter = frontend::TraceFilter::parse(o_.trace_filters, board_.bus().devices());
    if (const auto* e = std::get_if<std::string>(&filter)) throw std::runtime_error(*e);
    trace_ =
        std::make_unique<frontend::TraceWriter>(o_.trace, image_, std::get<frontend::TraceFilter>(std::move(filter)));
    board_.set_trace([this](const TraceRecord& r) { trace_->write(r); });
  } else if (!o_.trace_filters.empty()) {
    throw std::runtime_error("--trace-filter chooses what --trace FILE writes: give --trace too");
  }
  if (!o_.trace_exceptions.empty())
    exception_trace_ = std::make_unique<frontend::ExceptionTrace>(o_.trace_exceptions, board_.debugger(), image_);
  if (!o_.trace_insns.empty())
    instruction_trace_ = std::make_unique<frontend::InstructionTrace>(
        frontend::read_instruction_trace_option(o_.trace_insns, image_), board_.debugger(), image_);
  if (!o_.trace_events.path.empty())
    trace_events_ = std::make_unique<frontend::TraceEvents>(o_.trace_events, board_, image_);
  if (!o_.coverage.empty())
    coverage_ =
        reading("--coverage", [&] { return std::make_unique<frontend::Coverage>(board_.debugger(), o_.firmware); });
}

void Run::open_sound_and_frames() {
  using namespace sim;
  if (!o_.frames.empty()) frames_ = std::make_unique<frontend::FramesWriter>(o_.frames);
  if (!o_.audio_out.empty()) {
    loudspeaker_ = std::make_unique<frontend::LoudspeakerWriter>(o_.audio_out);
    board_.codec().speaker().on_value(
        [this](const Codec::Played& p) { loudspeaker_->frame(p.played, p.from.at, p.from.format.rate); });
  }
  if (!o_.iis_out.empty()) {
    iis_stream_ = std::make_unique<frontend::IisStreamWriter>(o_.iis_out);
    board_.iis().frames().on_value([this](const IisFrame& f) { iis_stream_->frame(f); });
  }
  if (frames_) {
    // Runs inside the emulation (a register write can blank the panel): nothing may be thrown through it.
    board_.lcd_panel().on_change([this] {
      if (!frames_error_.empty()) return;
      try {
        const LcdPanel& panel = board_.lcd_panel();
        frames_->write(board_.clock().seconds_at(panel.shown_at()), panel.picture());
      } catch (const std::exception& e) {
        frames_error_ = e.what();
      }
    });
  }
}

void Run::open_page() {
  if (o_.web.empty()) return;
  page_ = std::make_unique<sim::web::BoardPage>(
      board_, sim::web::PageOptions{o_.web_listen, std::stoi(o_.web), !o_.fast, !o_.web_no_wait, &journal_,
                                    sim::frontend::run_header(o_.firmware, o_.media), o_.restore, history_options()});
  std::printf("s3cev40-sim: the board's page is at %s (Ctrl-C quits)%s\n", page_->url().c_str(),
              o_.web_no_wait ? "" : "; the board waits at power-on until a page connects");
  std::fflush(stdout);
}

// --history, for GDB or the page: none for 0 seconds.
std::optional<sim::History::Options> Run::history_options() const {
  if (o_.history_seconds <= 0) return std::nullopt;
  return sim::History::Options{sim::Picos(static_cast<std::uint64_t>(o_.history_seconds * 1e12)),
                               std::size_t{o_.history_mb} << 20};
}

// A GDB server, when asked for: the board runs only as the debugger lets it.
void Run::open_debugger() {
  if (o_.gdb_port.empty() && o_.gdb_listen.empty() && !o_.gdb_wait) return;
  const std::string port = o_.gdb_port.empty() ? "1234" : o_.gdb_port;
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos || std::stoul(port) > 65535)
    throw std::runtime_error("--gdb=" + port + ": a port is a number from 0 to 65535 (0: any free one)");
  sim::gdb::Server::Options options{o_.gdb_listen.empty() ? "127.0.0.1" : o_.gdb_listen,
                                    static_cast<std::uint16_t>(std::stoul(port)), o_.gdb_wait};
  options.history = history_options();
  debugger_ = std::make_unique<sim::gdb::Server>(board_.debugger(), options);
  debugger_->target().route_inputs(sim::cli::journal_inputs(journal_));
  const auto notice = sim::cli::debugger_notice(o_.firmware, debugger_->address(), debugger_->port());
  const std::string held = o_.stop_at.empty() ? "power-on" : std::to_string(board_.seconds()) + " s (--stop-at)";
  std::fprintf(stderr, "s3cev40-sim: %s for a debugger on %s: %s\n",
               o_.gdb_wait ? ("holding the board at " + held + ", waiting").c_str() : "listening", notice.at.c_str(),
               notice.command.c_str());
  debugger_->target().set_snapshot_files(
      [this](bool save, const std::string& file) { return snapshots_.monitor(board_, save, file); });
}

// Once a host second while the board runs, what the outputs hold so far goes to their
// files, and the status is written with "final": false: a run killed at any instant
// leaves each of them whole up to then.
void Run::keep_outputs() {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_keep_) return;
  next_keep_ = now + std::chrono::seconds(1);
  if (uart_) std::fflush(uart_);
  if (trace_) trace_->flush();
  if (exception_trace_) exception_trace_->flush();
  if (instruction_trace_) instruction_trace_->flush();
  if (trace_events_) trace_events_->flush();
  if (loudspeaker_) loudspeaker_->update_header();
  if (iis_stream_) iis_stream_->update_header();
  if (waves_) waves_->keep();
  try {
    write_status(false);
    if (coverage_) coverage_->write(o_.coverage);
  } catch (const std::exception&) {
    // the status and the tracefile written at the end say what is wrong
  }
}

bool Run::fail_text_seen() {
  for (sim::frontend::TextWatch& w : fail_watches_)
    if (w.find(sent_)) failed_on_ = w.text();
  return failed_on_.has_value();
}

void Run::run_board() {
  using namespace sim;
  // A fault ends the run where it happened (a debugger attached sees it instead).
  board_.on_fault([this](const Fault&) {
    if (!o_.keep_going && !(debugger_ && debugger_->attached())) fault_ends_run_ = true;
  });
  // In a terminal the board runs in real time, the panel is drawn at the top and typed
  // keys press the board's keys (or reach UART0); otherwise as fast as it can, with
  // standard input sent to UART0.
  const bool web = !o_.web.empty();
  const bool paced = !web && cli::Terminal::interactive() && !o_.fast;
  terminal_.emplace();
  const cli::PanelViewMode panel_mode = cli::panel_view_mode(o_.panel);
  if (paced && panel_mode != cli::PanelViewMode::Off) screen_ = std::make_unique<cli::PanelScreen>(panel_mode);
  // UART0's text and the notices go below the panel through the screen, which keeps them for a redraw.
  const auto notice = [this](const std::string& text) {
    if (screen_)
      screen_->write(text);
    else
      std::fputs(text.c_str(), stderr);
  };
  if (screen_ && uart_ == stdout) {
    uart_ = nullptr;
    board_.uart0().txd().on_value([this](const std::uint8_t& c) {
      if (screen_) screen_->write(std::string(1, static_cast<char>(c)));
    });
  }
  // In real time the loudspeaker is heard on the host's own sound output, where it has one.
  const cli::HostPlayer player = paced ? cli::find_host_player() : cli::HostPlayer{};
  std::string no_sound;
  if (paced) speaker_ = cli::HostSpeaker::open(frontend::WavWriter::kNominalRate, player, no_sound);
  if (speaker_)
    board_.codec().speaker().on_value([this](const Codec::Played& p) {
      if (speaker_) speaker_->play(p.played);
    });
  if (paced && !screen_) notice("s3cev40-sim: " + cli::sound_line(player, no_sound, o_.audio_out) + "\n");
  if (terminal_->typing() && !web) keyboard_.emplace(journal_, notice);
  if (paced && o_.run_for.empty() && !screen_)
    std::fprintf(stderr, "s3cev40-sim: running %s; UART0 below; Ctrl-C quits\n", o_.firmware.c_str());
  if (keyboard_) notice("s3cev40-sim: " + cli::key_map_help() + "\n");

  const LcdPanel& panel = board_.lcd_panel();
  const frontend::DisplayHooks display = frontend::panel_hooks(panel);
  if (script_)
    runner_.emplace(board_, std::move(*script_), o_.script, directory_of(o_.script), sent_, display, &journal_);
  if (runner_) runner_->on_snapshot([this](const std::string& file) { return snapshots_.save_now(file); });
  fail_watches_ = std::vector<frontend::TextWatch>(o_.fail_texts.begin(), o_.fail_texts.end());

  // The screen shows where the sound goes, the debugger, and while the board waits for one how to attach it.
  std::optional<cli::DebuggerNotice> gdb;
  if (debugger_) gdb = cli::debugger_notice(o_.firmware, debugger_->address(), debugger_->port());
  bool was_attached = false;
  const auto show = [&] {
    if (speaker_ && !speaker_->stopped().empty()) {
      no_sound = speaker_->stopped();
      speaker_.reset();
      if (!screen_) notice("s3cev40-sim: " + cli::sound_line(player, no_sound, o_.audio_out) + "\n");
    }
    if (!screen_) return;
    was_attached = was_attached || (debugger_ && debugger_->attached());
    const bool waiting = gdb && o_.gdb_wait && !debugger_->attached();
    std::vector<std::string> status = {cli::sound_line(player, no_sound, o_.audio_out)};
    if (gdb) status.push_back(gdb->status(debugger_->attached(), waiting));
    screen_->set_status(std::move(status));
    screen_->set_banner(waiting ? gdb->waiting_banner(was_attached) : std::vector<std::string>{});
    screen_->refresh(panel, {board_.seven_segment().latch(), board_.leds().left(), board_.leds().right(),
                             keyboard_ && keyboard_->typing() == cli::Typing::ToUart});
  };
  show();

  frontend::Pacer pacer(0);
  constexpr Picos kSlice = kSecond / 100;
  if (page_)
    page_->run(end_, [&] {
      keep_outputs();
      return cli::Terminal::quit_requested() || fail_text_seen() || fault_ends_run_;
    });
  bool held = false;
  while (!page_ && !diverged_ && !cli::Terminal::quit_requested() && !(runner_ && runner_->finished()) &&
         board_.picos() < end_) {
    keep_outputs();
    if (debugger_) {
      // While the debugger holds the board, time stands still: wait for what it sends.
      debugger_->service(debugger_->holds_board() ? 200 : 0);
      if (debugger_->kill_requested()) break;
      if (debugger_->holds_board()) {
        held = true;
        show();
        continue;
      }
      if (held) pacer = frontend::Pacer(board_.seconds());  // the wall clock went on while it was held
      held = false;
    }
    const std::string typed = terminal_->typed();
    if (keyboard_)
      keyboard_->typed(typed);
    else
      journal_.uart(typed);
    Picos until = std::min(board_.picos() + kSlice, end_);
    if (runner_) until = std::min(until, runner_->next_instant());
    if (keyboard_) until = std::min(until, keyboard_->next_instant());
    until = std::min(until, snapshots_.next_instant());
    if (bundle_) until = std::min(until, bundle_->next_instant());
    // What the checks look at changes only with UART0's text and the panel's picture: they
    // are made again only then, not after every event.
    std::size_t checked_sent = std::string::npos;
    std::uint64_t checked_changes = 0;
    bool checks_stop = false;
    const auto stop = [&] {
      if (sent_.size() != checked_sent || panel.changes() != checked_changes) {
        checked_sent = sent_.size();
        checked_changes = panel.changes();
        checks_stop = fail_text_seen() || (runner_ && runner_->ready());
      }
      return checks_stop || fault_ends_run_ || journal_.divergence();
    };
    if (debugger_)
      debugger_->run(until, stop);
    else
      board_.run_until_instant(stop, until);
    if (bundle_) bundle_->keep_due();
    if (!attempt([this] { snapshots_.save_due(); })) snapshot_failed_ = true;
    if (failed_on_ || fault_ends_run_ || snapshot_failed_ || journal_.divergence()) break;
    if (runner_) runner_->service();
    if (keyboard_) keyboard_->service();
    journal_.flush();
    show();
    if (paced) pacer.wait_for(board_.seconds());
  }
  screen_.reset();
  speaker_.reset();
}

bool Run::close_outputs() {
  page_.reset();
  journal_.finish();
  if (uart_ && uart_ != stdout) std::fclose(uart_);
  bool written = true;
  if (!frames_error_.empty()) {
    complain(frames_error_.c_str());
    written = false;
  }
  if (!o_.screenshot.empty() &&
      !attempt([this] { sim::frontend::write_panel_png(o_.screenshot, board_.lcd_panel().picture()); }))
    written = false;
  loudspeaker_.reset();
  iis_stream_.reset();
  if (waves_ && !attempt([this] { waves_->finish(); })) written = false;
  if (waves_ && waves_->capped())
    std::fprintf(stderr,
                 "s3cev40-sim: --vcd %s: the file reached its cap of %u MB at %.6f s of emulated time; the changes "
                 "after that instant are not in it (--vcd-max-mb raises the cap)\n",
                 o_.vcd.c_str(), o_.vcd_max_mb, waves_->capped()->seconds());
  waves_.reset();
  if (trace_events_) {
    trace_events_->finish();
    if (const auto& cut = trace_events_->cut_short()) complain(cut->c_str());
  }
  if (profile_ && !attempt([this] {
        profile_->finish();
        std::fputs(profile_->summary().c_str(), stdout);
      }))
    written = false;
  if (coverage_ && !attempt([this] { coverage_->write(o_.coverage); })) written = false;
  return written;
}

void Run::write_status(bool final) const {
  if (!o_.status.empty())
    sim::frontend::write_status(o_.status, board_.status(), sim::frontend::screen_text(board_.lcd_panel().picture()),
                                final, bundle_left_);
}

void Run::leave_bundle() {
  if (!bundle_) return;
  sim::frontend::Failure failure;
  failure.script = o_.script;
  if (runner_ && runner_->failure()) {
    failure.line = *runner_->failure();
    if (const auto& step = runner_->failed_step()) std::tie(failure.step_line, failure.step_text) = *step;
  } else if (failed_on_) {
    failure.line = "UART0 sent \"" + *failed_on_ + "\" (--fail-text)";
  } else if (fault_ends_run_ && board_.fault()) {
    failure.line = "firmware fault: " + board_.fault()->report;
  } else if (runner_ && !runner_->finished()) {
    failure.line = runner_->where_next() + ": the run ended before this step";
  } else {
    bundle_->discard_stale();
  }
  // The failure's line stays the run's one line on standard error: the status names the bundle.
  if (!failure.line.empty()) attempt([&] { bundle_left_ = bundle_->leave(failure); });
  bundle_.reset();
}

// The fault, the checks that failed and the script's outcome on standard error; the
// status tells the worst of them (and the debugger, when one is attached).
int Run::exit_status(bool outputs_written) const {
  using namespace sim;
  int status = 0;
  const std::optional<Fault>& fault = board_.fault();
  if (fault)
    std::fprintf(stderr, "s3cev40-sim: firmware fault at %.6f s: %s%s\n", fault->picos.seconds(), fault->report.c_str(),
                 o_.keep_going ? " (the run went on: --keep-going)" : "");
  if (const auto& diverged = diverged_ ? diverged_ : journal_.divergence()) {
    std::fprintf(stderr, "s3cev40-sim: --replay %s\n", diverged->c_str());
    status = kFailed;
  }
  if (const std::size_t left = journal_.inputs_left(); left && !diverged_ && !journal_.divergence())
    std::fprintf(stderr, "s3cev40-sim: --replay %s: the run ended at %.6f s, %zu of the log's inputs not made\n",
                 o_.replay.c_str(), board_.seconds(), left);
  if (failed_on_) {
    std::fprintf(stderr, "s3cev40-sim: UART0 sent \"%s\" (--fail-text) at %.6f s\n", failed_on_->c_str(),
                 board_.seconds());
    status = kFailed;
  }
  if (runner_)
    for (const std::string& warning : runner_->warnings()) std::fprintf(stderr, "%s\n", warning.c_str());
  if (runner_ && runner_->failure()) {
    std::fprintf(stderr, "%s\n", runner_->failure()->c_str());
    status = kFailed;
  } else if (runner_ && !runner_->finished() && !fault_ends_run_) {
    std::fprintf(stderr, "%s: the run ended at %.6f s, before this step\n", runner_->where_next().c_str(),
                 board_.seconds());
    status = kFailed;
  } else if (runner_) {
    std::fprintf(stderr, "%s\n", runner_->summary().c_str());
  }
  if (const std::uint64_t stray = board_.store_check().stray_stores()) {
    std::fprintf(stderr, "s3cev40-sim: %llu stray store%s (--check-stores), the first: %s\n",
                 static_cast<unsigned long long>(stray), stray == 1 ? "" : "s", board_.store_check().first()->c_str());
    status = kFailed;
  }
  for (const std::string& text : o_.expect_texts)
    if (sent_.find(text) == std::string::npos) {
      std::fprintf(stderr, "s3cev40-sim: UART0 never sent \"%s\" (--expect-text) in %.6f s\n", text.c_str(),
                   board_.seconds());
      status = kFailed;
    }
  if (!outputs_written || snapshot_failed_)
    status = kBadInput;
  else if (fault && !o_.keep_going)
    status = kFault;
  if (debugger_) debugger_->finish(status);
  return status;
}

int run(const Options& o) {
  Run run(o);
  if (!attempt([&] { run.open(); })) return kBadInput;
  run.run_board();
  run.leave_bundle();
  const bool written = run.close_outputs();
  if (!attempt([&] { run.write_status(); })) return kBadInput;
  return run.exit_status(written);
}

}  // namespace

int main(int argc, char** argv) {
  sim::cli::Options o;
  CLI::App app{"Runs a firmware image on the simulated Embest S3CEV40 board (S3C44B0X)."};
  sim::cli::add_options(app, o);
  if (sim::frontend::wants_vcd_signals_help(argc, argv)) {
    std::fputs(sim::frontend::vcd_signals_help().c_str(), stdout);
    return 0;
  }
  if (const auto exit_status = command_line::parse(app, argc, argv, "s3cev40-sim")) return *exit_status;
  if (!o.stop_at.empty()) o.gdb_wait = true;
  return run(o);
}
