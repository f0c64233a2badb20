#include "sim/web/board_page.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "lib/grey_png.h"
#include "sim/board/codec.h"
#include "sim/board/keypad.h"
#include "sim/board/status.h"
#include "sim/chip/uart.h"
#include "sim/core/register_view.h"
#include "sim/frontend/content_hash.h"
#include "sim/frontend/panel_pictures.h"
#include "sim/frontend/wav_writer.h"
#include "sim/web/page_files.h"

namespace sim::web {

namespace {
using WallClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kScreenEvery = 20ms, kStatusEvery = 100ms, kPaceWindow = 1s;

// What the board answered, or nothing when it did not in time or its run is over.
template <class T>
std::optional<T> answer_of(std::future<T>& future) {
  if (future.wait_for(BoardPage::kBoardAnswers) != std::future_status::ready) return std::nullopt;
  try {
    return future.get();
  } catch (const std::future_error&) {  // the request was dropped: the page's run is over
    return std::nullopt;
  }
}

const std::string kNoAnswer = "the board did not take it: its run is over, or it did not answer in " +
                              std::to_string(BoardPage::kBoardAnswers.count()) + " s";
}  // namespace

BoardPage::BoardPage(Board& board, const PageOptions& options)
    : board_(board),
      own_journal_(options.journal ? nullptr : std::make_unique<frontend::InputJournal>(board)),
      journal_(options.journal ? *options.journal : *own_journal_),
      log_header_(options.log_header),
      origin_{options.log_header.image_hash, options.log_header.media_hash},
      restored_from_(options.restored_from),
      history_(options.history ? std::make_unique<History>(board.debugger(), *options.history) : nullptr),
      sdram_at_start_(board.memory().sdram().begin(), board.memory().sdram().end()),
      sram_at_start_(board.memory().sram().begin(), board.memory().sram().end()) {
  run_.realtime = options.realtime;
  waiting_ = options.wait_for_page;
  WebServer::Handlers handlers;
  handlers.message = [this](std::uint64_t page, std::string_view text) -> std::optional<std::string> {
    auto parsed = parse_page_message(text);
    if (auto* refusal = std::get_if<Refusal>(&parsed)) return refusal->reason;
    // The bus's devices are fixed once the board is built: this thread may look at them.
    if (const auto* w = std::get_if<WatchRegisters>(&std::get<PageCommand>(parsed));
        w && !w->device.empty() && !find_device(board_.bus(), w->device))
      return "a \"registers\" message names " + no_such_name("device", w->device, device_labels(board_.bus()), true);
    ask({page, std::get<PageCommand>(parsed)});
    return std::nullopt;
  };
  handlers.joined = [this](std::uint64_t page) { ask({page, PageJoined{}}); };
  handlers.left = [this](std::uint64_t page) { ask({page, PageLeft{}}); };
  handlers.screenshot_png = [this] {
    LcdPanel::Picture picture;
    {
      std::lock_guard lock(mutex_);
      picture = shown_;
    }
    return greypng::encode(frontend::panel_image(picture));
  };
  handlers.microphone = [this](const std::string& sent, const std::string& bytes) -> std::optional<std::string> {
    const std::string name = upload_name(sent);
    try {
      auto file = read_uploaded_sound(name, bytes);
      file->frames(frontend::WavWriter::kNominalRate);  // converted here, not in the middle of the board's run
      ask({0, NewMicrophone{std::move(file), name}});
      return std::nullopt;
    } catch (const std::runtime_error& e) {
      return e.what();
    }
  };
  handlers.snapshot = [this]() -> std::variant<WebServer::Download, std::string> {
    auto taken = std::make_shared<std::promise<frontend::Snapshot>>();
    auto future = taken->get_future();
    ask({0, SnapshotWanted{std::move(taken)}});
    const std::optional<frontend::Snapshot> snapshot = answer_of(future);
    if (!snapshot) return kNoAnswer;
    char name[48];
    std::snprintf(name, sizeof name, "s3cev40-%.3fs.snap",
                  static_cast<double>(snapshot->metadata.instant.count()) / kPicosPerSecondAsDouble);
    try {
      return WebServer::Download{name, frontend::encode_snapshot(*snapshot, name)};
    } catch (const frontend::SnapshotError& e) {
      return e.what();
    }
  };
  handlers.load_snapshot = [this](const std::string& sent, const std::string& bytes) -> std::optional<std::string> {
    const std::string name = upload_name(sent, "snapshot");
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    try {
      auto refused = std::make_shared<std::promise<std::optional<std::string>>>();
      auto future = refused->get_future();
      // Read here, not in the middle of the board's run; checked against the board there.
      ask({0, LoadSnapshot{std::make_shared<const frontend::Snapshot>(frontend::decode_snapshot(file, name)), name,
                           frontend::to_hex(frontend::sha256(file)), std::move(refused)}});
      return answer_of(future).value_or(kNoAnswer);
    } catch (const frontend::SnapshotError& e) {
      return e.what();
    }
  };
  server_ = std::make_unique<WebServer>(options.address, options.port, page_files(), std::move(handlers));

  board_.uart0().txd().on_value([this](const std::uint8_t& c) { uart_ += static_cast<char>(c); });
  board_.codec().speaker().on_value([this](const Codec::Played& p) {
    const StereoFrame& f = p.played;
    const Picos at = p.from.at;
    const double rate = p.from.format.rate;
    const double period = kPicosPerSecondAsDouble / rate;
    if (!audio_.empty() && (rate != audio_rate_ || static_cast<double>((at - audio_last_).count()) > 1.5 * period ||
                            audio_.size() >= kAudioChunk))
      flush_audio();
    if (audio_.empty()) {
      audio_rate_ = rate;
      audio_start_ = (static_cast<double>(at.count()) - period) / kPicosPerSecondAsDouble;
    }
    audio_.push_back(f);
    audio_last_ = at;
  });
  board_.lcd_panel().on_change([this] { screen_changed_ = true; });
}

BoardPage::~BoardPage() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    requests_.clear();  // a snapshot asked for and not taken is answered so
  }
  server_.reset();
  if (!temporary_log_.empty()) std::filesystem::remove(temporary_log_);
}

// The journal records to --record's file, or else to a temporary file of the page's.
void BoardPage::start_log(const frontend::InputLogHeader& header) {
  log_ended_.clear();
  if (journal_.recording()) {
    log_path_ = journal_.recording_to();
    return;
  }
  if (temporary_log_.empty()) {
    std::string name = (std::filesystem::temp_directory_path() / "s3cev40-page-XXXXXX.log").string();
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
      log_ended_ = "no temporary file for it";
      return;
    }
    ::close(fd);
    temporary_log_ = name;
  }
  log_path_ = temporary_log_;
  try {
    journal_.record(log_path_, header);
  } catch (const std::exception& e) {
    log_ended_ = e.what();
  }
}

void BoardPage::end_log(const std::string& why) {
  if (!log_ended_.empty()) return;
  journal_.stop_recording();
  log_ended_ = why;
  server_->publish(WebServer::Channel::Notice, input_log_ended_message(why), false);
}

void BoardPage::send_log() {
  journal_.flush();
  std::string text;
  if (!log_path_.empty()) {
    std::ifstream in(log_path_, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  server_->publish(WebServer::Channel::Notice, input_log_message(text, log_ended_.empty()), false);
}

void BoardPage::ask(Request r) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    requests_.push_back(std::move(r));
  }
  asked_.notify_one();
}

std::deque<BoardPage::Request> BoardPage::take(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // There is no loop around the wait: a spurious wakeup just returns an empty queue, and run()
  // comes round again.
  if (requests_.empty() && wait.count() > 0) asked_.wait_for(lock, wait);
  return std::exchange(requests_, {});
}

void BoardPage::run(Picos end, const std::function<bool()>& stop) {
  if (!restored_from_.empty() && !start_) {  // the board is at the snapshot now
    start_ = board_.snapshot();
    log_header_.snapshot_hash = frontend::file_hash(restored_from_);
    log_header_.start = board_.picos();
    start_log_ = log_header_;
  }
  start_log(log_header_);
  pacer_.emplace(board_.seconds());
  while (!stop() && board_.picos() < end) {
    for (const Request& r : take(running() ? 0ms : kStatusEvery)) carry_out(r);
    if (running()) {
      if (board_.run_until_instant(stop, std::min({board_.picos() + kSlice, end, parts_.next_release()}))) break;
      settle_parts();
      if (history_) history_->tick();
    }
    publish();
    if (running() && run_.realtime) pacer_->wait_for(board_.seconds());
  }
  publish();
}

void BoardPage::carry_out(const Request& r) {
  if (const auto* c = std::get_if<PageCommand>(&r.what)) {
    command(r.page, *c);
  } else if (std::holds_alternative<PageJoined>(r.what)) {
    if (waiting_) {  // the wall clock went on while the board waited
      pacer_.emplace(board_.seconds());
      pace_.clear();
    }
    waiting_ = false;
  } else if (std::holds_alternative<PageLeft>(r.what)) {
    parts_.leave(r.page);
    settle_parts();
    watching_.erase(r.page);
  } else if (const auto* wanted = std::get_if<SnapshotWanted>(&r.what)) {
    wanted->taken->set_value(frontend::board_snapshot(board_, origin_));
  } else if (const auto* l = std::get_if<LoadSnapshot>(&r.what)) {
    load(*l);
  } else {
    const auto& m = std::get<NewMicrophone>(r.what);
    end_log("a sound for the microphone, which the log does not hold");
    microphone_ = std::make_shared<RepeatingMicrophone>(m.file);
    board_.set_microphone([mic = microphone_](std::uint64_t n, double rate) { return mic->at(n, rate); });
    run_.microphone = m.name;
    server_->publish(WebServer::Channel::Microphone, microphone_message(m.name), false);
  }
}

void BoardPage::command(std::uint64_t page, const PageCommand& c) {
  struct Visitor {
    BoardPage& p;
    std::uint64_t page;
    void operator()(const KeyChange& k) { p.parts_.hold(page, k.key, k.down); }
    void operator()(const ButtonChange& b) {
      p.parts_.hold(page, b.button == Button::Left ? HeldParts::kLeftButton : HeldParts::kRightButton, b.down);
    }
    void operator()(const UartInput& u) {
      if (p.journal_.uart(u.bytes))
        p.remember("uart", [&board = p.board_, bytes = u.bytes] {
          for (char b : bytes) board.uart0().receive(static_cast<std::uint8_t>(b));
        });
    }
    void operator()(const Rewind& r) { p.rewind(r); }
    void operator()(const InputLogWanted&) { p.send_log(); }
    void operator()(const Pause&) { p.run_.paused = true; }
    void operator()(const Resume&) {
      if (p.run_.paused) p.pacer_.emplace(p.board_.seconds());
      p.run_.paused = false;
    }
    void operator()(const Reset&) { p.reset(); }
    void operator()(const WatchRegisters& w) {
      if (w.device.empty()) {
        p.watching_.erase(page);
        return;
      }
      const Device* d = find_device(p.board_.bus(), w.device);
      p.watching_[page] = d;
      p.registers_sent_.erase(d);  // sent at once, to this page too
    }
    void operator()(const SetSpeed& s) {
      p.run_.realtime = s.realtime;
      p.pacer_.emplace(p.board_.seconds());
      p.pace_.clear();  // the factor from now on, not mixed with the other speed's
    }
  };
  std::visit(Visitor{*this, page}, c);
  settle_parts();
  if (!log_path_.empty() && log_ended_.empty() && std::filesystem::file_size(log_path_) > kMaxPageLog)
    end_log("it holds " + std::to_string(kMaxPageLog) + " bytes, as many as the page records");
  visible_.reset();  // every command is answered with a status
}

void BoardPage::settle_parts() {
  using Kind = frontend::logged::Contact::Kind;
  for (const HeldParts::Change& c : parts_.settle(board_.picos())) {
    const Picos at = board_.picos();
    const bool down = c.down;
    if (c.part < HeldParts::kLeftButton) {
      if (journal_.contact(Kind::Key, c.part, down, at))
        remember("key", [&board = board_, key = c.part, down, at] { board.keypad().set(key, down, at, {}); });
    } else {
      const Button b = c.part == HeldParts::kLeftButton ? Button::Left : Button::Right;
      if (journal_.contact(Kind::Button, b == Button::Left ? 0 : 1, down, at))
        remember("button", [&board = board_, b, down, at] { board.push_buttons().set(b, down, at, {}); });
    }
  }
}

// An input a page made, made again where the history takes the board past this point.
void BoardPage::remember(std::string what, std::function<void()> again) {
  if (history_) history_->remember(std::move(what), std::move(again));
}

// Back in the history, as far as it reaches: a new run from there, which the input log
// (whose inputs are of the run left) cannot hold.
void BoardPage::rewind(const Rewind& r) {
  if (!history_ || history_->empty()) {
    server_->publish(WebServer::Channel::Notice,
                     refused_message("the board keeps no history to go back in (s3cev40-sim --history SECONDS)"),
                     false);
    return;
  }
  const Picos now = board_.picos(), from = history_->begin().at;
  const auto picos = [](double seconds) { return Picos(std::llround(seconds * kPicosPerSecondAsDouble)); };
  const Picos to =
      std::clamp(r.back ? (picos(r.seconds) < now ? now - picos(r.seconds) : Picos{0}) : picos(r.seconds), from, now);
  end_log("the board went back in its history, a new run from there");
  flush_audio();
  history_->go_to_instant(to);
  restarted();
  server_->publish(WebServer::Channel::Notice, rewound_message(board_.seconds()), false);
}

void BoardPage::reset() {
  flush_audio();
  if (start_) {
    end_log("a reset, back to the snapshot the board started from; a new log starts there");
    board_.restore(*start_);
    log_from_start();
    restarted();
  } else {
    end_log("a reset, which starts the board again from power-on");
    board_.write_bytes(MemoryMap::kSdramBase, sdram_at_start_);
    board_.write_bytes(MemoryMap::kSramBase, sram_at_start_);
    board_.power_on();  // lets go of every key and button
    parts_.clear();
    if (microphone_) microphone_->restart();
  }
  if (history_) history_->forget_all();
  server_->publish(WebServer::Channel::Notice, reset_message(), false);
}

// A new log at the snapshot the board is back at, when its hash is known. The log cannot
// hold a sound the page chose for the microphone: with one, none starts.
void BoardPage::log_from_start() {
  if (start_log_ && !microphone_) start_log(*start_log_);
}

// A snapshot from a page: refused whole (the board untouched), or the board is back at
// it, and a reset takes it back there again.
void BoardPage::load(const LoadSnapshot& l) {
  if (journal_.replaying()) {
    l.refused->set_value(l.name + ": not loaded: the board plays an input log (--replay), the run's only input");
    return;
  }
  flush_audio();
  try {
    frontend::restore_board(board_, *l.snapshot, origin_, l.name);
  } catch (const std::exception& e) {  // SnapshotError: nothing restored
    l.refused->set_value(e.what());
    return;
  }
  origin_.media_hash = l.snapshot->metadata.media_hash;
  start_ = board_.snapshot();
  start_log_ = frontend::InputLogHeader{origin_.image_hash, origin_.media_hash, l.hash, l.snapshot->metadata.instant};
  end_log("a snapshot loaded; a new log starts there");
  log_from_start();
  restarted();
  if (history_) history_->forget_all();
  l.refused->set_value(std::nullopt);
  server_->publish(WebServer::Channel::Notice, snapshot_loaded_message(l.name, board_.seconds()), false);
}

// The board is back at an earlier state: its panel is drawn again, the wall clock paces it
// from here, and what the pages held is let go of (the board's contacts are the snapshot's).
void BoardPage::restarted() {
  parts_.clear();
  audio_.clear();
  screen_changed_ = true;
  pacer_.emplace(board_.seconds());
  pace_.clear();
  visible_.reset();
}

// Running faster than real time, the board makes sound faster than a page can play it (a
// page plays sound only in real time): the page is sent a piece of it once the sound sent
// before has lasted, no more, so that its levels still move and nothing queues behind sound.
void BoardPage::flush_audio() {
  if (audio_.empty()) return;
  const auto now = WallClock::now();
  if (run_.realtime || now >= audio_sent_until_) {
    server_->publish(WebServer::Channel::Audio, audio_message(audio_rate_, audio_start_, audio_), true);
    const std::chrono::duration<double> lasts(static_cast<double>(audio_.size()) / audio_rate_);
    // Sound that is still playing is extended from its end, otherwise the time counts from now. A
    // chunk of 2048 frames at 44,100 a second adds about 46 ms.
    audio_sent_until_ = std::max(now, audio_sent_until_) + std::chrono::duration_cast<WallClock::duration>(lasts);
  }
  // Cleared whether sent or not: frames that come too early in fast running are dropped, not kept
  // for later.
  audio_.clear();
}

void BoardPage::publish_registers(WallClock::time_point now) {
  if (watching_.empty()) return;
  bool asked = false;  // a device a page asked for and was not sent yet
  for (const auto& [page, d] : watching_) asked = asked || !registers_sent_.count(d);
  if (running() && !asked && now - last_registers_ < kRegistersEvery) return;
  last_registers_ = now;
  std::map<const Device*, std::string> sent;
  for (const auto& [page, d] : watching_) {
    if (sent.count(d)) continue;
    std::string message = registers_message(board_.bus(), *d);
    const auto before = registers_sent_.find(d);
    if (before == registers_sent_.end() || before->second != message)
      server_->publish(WebServer::Channel::Notice, message, false);
    sent[d] = std::move(message);
  }
  registers_sent_ = std::move(sent);
}

double BoardPage::factor(WallClock::time_point now) {
  if (run_.paused) {
    pace_.clear();
    return 0;
  }
  // The front is dropped only while the sample after it is also older than the window, so the
  // measured span stays at a second or slightly more once enough samples exist.
  pace_.emplace_back(now, board_.seconds());
  while (pace_.size() > 2 && now - pace_[1].first > kPaceWindow) pace_.pop_front();
  const double wall = std::chrono::duration<double>(now - pace_.front().first).count();
  // Half an emulated second over one wall-clock second gives 0.5. With a single sample no wall
  // time has passed, and the last factor is kept.
  return wall > 0 ? (pace_.back().second - pace_.front().second) / wall : run_.factor;
}

void BoardPage::publish() {
  const auto now = WallClock::now();
  if (!uart_.empty()) server_->publish(WebServer::Channel::Uart, uart_message(std::exchange(uart_, {})), true);
  flush_audio();
  const LcdPanel& panel = board_.lcd_panel();
  if (screen_changed_ && (run_.paused || now - last_screen_ >= kScreenEvery)) {
    {
      std::lock_guard lock(mutex_);
      shown_ = panel.picture();
    }
    server_->publish(WebServer::Channel::Screen, screen_message(panel.picture(), panel.on()), true);
    screen_changed_ = false;
    last_screen_ = now;
  }
  publish_registers(now);
  const BoardStatus st = board_.status();
  const Visible visible{st.segments,     st.left_led,     st.right_led,       st.keys_down,  st.left_button,
                        st.right_button, st.display_on,   st.codec.volume,    st.codec.mute, run_.paused,
                        run_.realtime,   run_.microphone, st.catching_handler};
  run_.history_from.reset();
  if (history_ && !history_->empty())
    run_.history_from = static_cast<double>(history_->begin().at.count()) / kPicosPerSecondAsDouble;
  if (visible_ == visible && now - last_status_ < kStatusEvery) return;
  run_.factor = factor(now);
  server_->publish(WebServer::Channel::Status, status_message(st, run_), false);
  visible_ = visible;
  last_status_ = now;
}

}  // namespace sim::web
