// --web: the board run for a page in a browser. The board runs on the caller's thread,
// in slices of emulated time, paced to the wall clock or as fast as it can; between
// slices it carries out what the pages asked (keys, buttons, UART0 input, pause,
// resume, reset, speed, a sound file for the microphone) and publishes what changed:
// the panel's picture, UART0's text, the loudspeaker's frames, the status line.
//
// The board waits at power-on, emulated time standing at 0, until the first page has
// connected, so that it sees the board from the start (unless told not to wait).
//
// Every page may press keys and buttons (see HeldParts: a part is down while any page
// holds it, a tap for 60 ms of emulated time at least), and a page that goes away lets
// go of what it held. A reset starts the board again where the run started: from
// power-on with SDRAM as the run began (the image, the media and the loaded files in
// place), emulated time going on counting; or, for a board restored from a snapshot
// (--restore, or one loaded on the page), back at that snapshot, its instant and all.
//
// A page may save the board as a snapshot file (sim/frontend/board_snapshot.h) at the
// present instant, and load one, which the board takes between two slices of its run;
// one that is not of this image and media, or not a whole snapshot, is refused with the
// reader's line and the board goes on untouched.
//
// With a history (--history), the board keeps checkpoints as it runs and a page may take
// it back in time, a second or to an instant the history reaches (sim/board/history.h);
// the inputs the pages made are made again on the way, and from there it is a new run.
//
// A page may watch the registers of one device (see registers_message): they are sent when
// it asks, then whenever they change, at most every kRegistersEvery of the wall clock while
// the board runs; while it is paused, as they change (a reset, a snapshot loaded).
//
// What the pages do is made through an input journal (sim/frontend/input_journal.h) and
// recorded as an input log: to --record's file, or else to a temporary file of its own;
// a page may ask for the log as it is so far (the download). The recording ends at a
// reset (the board starts again from power-on: no input a log holds), at a sound chosen
// for the microphone (which the log cannot hold yet), and once the log holds
// kMaxPageLog bytes. A snapshot loaded starts a new log, in the page's own file, at that
// snapshot (its hash and instant in the header), and so does a reset back to it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sim/frontend/board_snapshot.h"
#include "sim/frontend/input_journal.h"
#include "sim/frontend/pacer.h"
#include "sim/board/history.h"
#include "sim/board/s3cev40.h"
#include "sim/web/board_messages.h"
#include "sim/web/held_parts.h"
#include "sim/web/microphone_upload.h"
#include "sim/web/page_messages.h"
#include "sim/web/web_server.h"

namespace sim::web {

struct PageOptions {
  std::string address = "127.0.0.1";
  int port = 8040;
  bool realtime = true;
  bool wait_for_page = true;                  // the board held at power-on until the first page connects
  frontend::InputJournal* journal = nullptr;  // the inputs go through it (none: one of the page's own)
  frontend::InputLogHeader log_header;        // of the log the page records when the journal does not yet
  std::string restored_from;                  // the snapshot file the board was restored from ("" none)
  std::optional<History::Options> history;    // checkpoints to go back in (none: no going back)
};

class BoardPage {
 public:
  static constexpr Picos kSlice{10'000'000'000ULL};        // 10 ms of emulated time
  static constexpr std::size_t kAudioChunk = 2048;         // frames in one message at most
  static constexpr std::uintmax_t kMaxPageLog = 1u << 20;  // bytes of input log the page records at most
  // How long a request for a snapshot, or to load one, waits for the board to take it.
  static constexpr std::chrono::seconds kBoardAnswers{10};
  static constexpr std::chrono::milliseconds kRegistersEvery{250};

  // Starts listening (throws std::runtime_error naming the address when it cannot) and
  // watching the board, whose image and media are in place.
  BoardPage(Board& board, const PageOptions& options);
  ~BoardPage();

  std::string url() const { return server_->url(); }
  // Runs the board until `stop` holds (asked between slices, also while paused or waiting
  // for the first page) or the emulated instant `end`.
  void run(Picos end, const std::function<bool()>& stop);

 private:
  struct PageJoined {};
  struct PageLeft {};
  struct NewMicrophone {
    std::shared_ptr<frontend::MicrophoneFile> file;
    std::string name;
  };
  struct SnapshotWanted {
    std::shared_ptr<std::promise<frontend::Snapshot>> taken;
  };
  struct LoadSnapshot {
    std::shared_ptr<const frontend::Snapshot> snapshot;
    std::string name, hash;  // the file's, as the page named it, and its SHA-256
    std::shared_ptr<std::promise<std::optional<std::string>>> refused;
  };
  struct Request {
    std::uint64_t page;
    std::variant<PageCommand, PageJoined, PageLeft, NewMicrophone, SnapshotWanted, LoadSnapshot> what;
  };
  // What the status line shows besides the time: a change is published at once.
  struct Visible {
    std::uint8_t segments;
    bool left_led, right_led;
    std::uint16_t keys;
    bool left_button, right_button, display_on;
    unsigned volume;
    bool mute, paused, realtime;
    std::string microphone;
    std::optional<std::string> catching_handler;
    bool operator==(const Visible&) const = default;
  };

  void ask(Request r);
  std::deque<Request> take(std::chrono::milliseconds wait);
  void carry_out(const Request& r);
  void command(std::uint64_t page, const PageCommand& c);
  void settle_parts();
  bool running() const { return !waiting_ && !run_.paused; }
  void reset();
  void load(const LoadSnapshot& l);
  void restarted();
  void log_from_start();
  void rewind(const Rewind& r);
  void remember(std::string what, std::function<void()> again);
  void start_log(const frontend::InputLogHeader& header);
  void end_log(const std::string& why);
  void send_log();
  void flush_audio();
  void publish();
  void publish_registers(std::chrono::steady_clock::time_point now);
  double factor(std::chrono::steady_clock::time_point now);

  Board& board_;
  std::unique_ptr<frontend::InputJournal> own_journal_;
  frontend::InputJournal& journal_;
  frontend::InputLogHeader log_header_;
  frontend::BoardOrigin origin_;  // what a snapshot saved on the page is of
  // Where a reset takes the board: a snapshot it was restored from; none, power-on.
  std::shared_ptr<const Runner::Snapshot> start_;
  std::optional<frontend::InputLogHeader> start_log_;  // of a log at that snapshot, when its hash is known
  std::string log_path_;                               // the log being recorded
  std::string temporary_log_;                          // the page's own file, removed at the end
  std::string log_ended_;                              // why the recording ended ("" while it goes on)
  std::string restored_from_;
  std::unique_ptr<History> history_;
  std::unique_ptr<WebServer> server_;
  std::vector<std::uint8_t> sdram_at_start_, sram_at_start_;

  std::mutex mutex_;  // guards requests_ and shown_, which the server's thread reaches
  std::condition_variable asked_;
  std::deque<Request> requests_;
  bool closed_ = false;  // no more requests: the page's run is over
  LcdPanel::Picture shown_{};

  RunState run_;
  std::optional<frontend::Pacer> pacer_;
  bool waiting_ = true;  // for the first page, at power-on
  HeldParts parts_;
  std::shared_ptr<RepeatingMicrophone> microphone_;

  std::string uart_;
  std::vector<StereoFrame> audio_;
  double audio_rate_ = 0, audio_start_ = 0;
  Picos audio_last_;
  std::chrono::steady_clock::time_point audio_sent_until_;  // wall time the sound sent so far lasts to
  bool screen_changed_ = true;
  std::optional<Visible> visible_;
  std::chrono::steady_clock::time_point last_screen_, last_status_, last_registers_;
  std::map<std::uint64_t, const Device*> watching_;      // by page: the device whose registers it sees
  std::map<const Device*, std::string> registers_sent_;  // each watched device's registers as last sent
  std::deque<std::pair<std::chrono::steady_clock::time_point, double>> pace_;  // (wall, emulated) lately
};

}  // namespace sim::web
