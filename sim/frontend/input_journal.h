// The one way in for the inputs that reach the board from outside: keys and buttons,
// UART0's receiver, the microphone, the reset button, a debugger's writes to memory and
// registers. Every front end makes its inputs through a journal, which makes them on the
// board and, while recording (--record), appends each to an input log (input_log.h) with
// its emulated instant. A journal can also play a log back (--replay): each input is made
// again at its instant from the board's own event queue, so that a run without other
// inputs gives the same outputs byte for byte.
//
// A contact change asked for ahead (a press's release) is written once its instant has
// come, so the log stays in the order of the instants; a change without bounce to the
// state the contact is in already (a second press of a key held down) changes nothing and
// is not written; replayed, it is asked for as far
// ahead as the log allows (right after the input before it), which makes it land, and
// bounce, exactly where it did. While a log plays, inputs from anywhere else are not made:
// the log is the run's only input.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/contacts.h"
#include "sim/board/s3cev40.h"
#include "sim/frontend/input_log.h"

namespace sim::frontend {

class MicrophoneFile;

class InputJournal {
 public:
  explicit InputJournal(Board& board);
  ~InputJournal();
  InputJournal(const InputJournal&) = delete;
  InputJournal& operator=(const InputJournal&) = delete;

  // From now on every input made is also appended to the log at `path`, which is
  // created with `header` (throws InputLogError).
  void record(const std::string& path, const InputLogHeader& header);
  Board& board() { return board_; }
  bool recording() const { return writer_ != nullptr; }
  const std::string& recording_to() const { return record_path_; }
  // Recording, no contact is down in the log and none is asked for ahead: a log begun
  // now, at a snapshot of the board, plays on from it alone.
  bool at_rest() const { return writer_ && waiting_.empty() && logged_down_ == 0; }
  // Recording to `path` a log that holds its header alone, nothing waits to be written
  // and no reset came since: recording it again from the same header now would leave the
  // same file and the same journal.
  bool holds_header_alone(const std::string& path) const;
  // Plays `log` back from the board's present instant on (the board at the log's start:
  // after power-on). The log's header has been checked by the caller.
  void replay(InputLog log, std::string file);
  bool replaying() const { return replay_ != nullptr; }
  // "FILE:LINE: INPUT: why it cannot be made" for the first input of the log that could
  // not be made; the replay stops there.
  const std::optional<std::string>& divergence() const { return divergence_; }
  // Whether every input of the log has been made; how many are still to come.
  bool replayed_all() const { return inputs_left() == 0; }
  std::size_t inputs_left() const;

  // The inputs. While a log plays they are not made and each returns false. A contact
  // goes at `at`, or now if that has passed.
  bool contact(logged::Contact::Kind kind, int number, bool down, Picos at, Bounce bounce = {});
  bool uart(std::string_view bytes);
  bool reset();
  // A debugger's write; false, nothing written, where it cannot be made.
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes);
  // How a debugger's write is made (false where it cannot be); without one, in SDRAM
  // and SRAM only.
  using MemoryWriter = std::function<bool(std::uint32_t address, std::span<const std::uint8_t> bytes)>;
  void write_memory_with(MemoryWriter writer) { memory_writer_ = std::move(writer); }
  // GDB's register numbers: 0..15 and 25, the CPSR; false for any other.
  bool set_register(int number, std::uint32_t value);
  // The microphone plays the file at `path` from the ADC's first frame.
  bool microphone(const std::string& path);

  // Writes to the log the contact changes whose instant has come. Whoever runs the
  // board calls it now and then; finish() writes every one still waiting.
  void flush();
  void finish();
  // finish(), and no more recording.
  void stop_recording();

 private:
  struct Replay;
  std::optional<std::string> apply(const LoggedInput& input, Picos at);
  void log(Picos at, const LoggedInput& input);
  void write_contact(Picos at, const logged::Contact& c);
  bool live(const LoggedInput& input, Picos at);
  void fire();
  void ask_ahead();
  void schedule_next();

  Board& board_;
  std::unique_ptr<InputLogWriter> writer_;
  std::string record_path_;
  // Contact changes asked for ahead, not yet written: in the order of their instants,
  // among equals in the order asked.
  std::vector<std::pair<Picos, logged::Contact>> waiting_;
  std::uint32_t logged_down_ = 0;  // the contacts the log written so far has closed
  int logged_resets_ = 0;          // the watchdog's resets when the last contact was written
  std::unique_ptr<Replay> replay_;
  std::optional<std::string> divergence_;
  std::shared_ptr<MicrophoneFile> microphone_;
  MemoryWriter memory_writer_;
};

}  // namespace sim::frontend
