// A value change dump (VCD) of one-bit signals, timescale 1 ps. Signals are declared in
// scopes, then their changes are handed in at emulated instants in any order: a change
// may lie in the past (a UART character known once its stop bit ends) or in the future
// (the IIS bits of a frame being clocked). The writer keeps them sorted and writes
// those before a horizon the caller gives: the earliest instant a change may still
// come for. A change that comes later than that anyway is written at the last instant
// already written (and counted). The file stops growing at a cap of bytes: the changes
// after it are dropped and capped() says from which instant.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/types.h"

namespace sim::frontend {

class VcdWriter {
 public:
  // Throws naming the file when it cannot be written.
  VcdWriter(const std::string& path, std::uint64_t max_bytes);
  ~VcdWriter();
  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;

  // Before start(): a signal in `scope` (one level of $scope); returns its number.
  int add(const std::string& scope, const std::string& name);
  // Every signal's level at `at`. The dump begins there, or at `from` when that is
  // later: the changes before it only give the levels the dump begins with.
  void start(Picos at, const std::vector<bool>& levels, Picos from = Picos{0});

  void change(int signal, Picos at, bool level);
  // Writes every change before `horizon`.
  void write_before(Picos horizon);
  // Hands what is written to the file.
  void flush();
  // Writes every change left, and the instant `end` the dump ends at.
  void finish(Picos end);

  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t late() const { return late_; }
  std::size_t pending() const { return queue_.size(); }
  std::optional<Picos> capped() const { return capped_; }

 private:
  struct Change {
    std::uint64_t at, seq;
    std::uint32_t signal;
    bool level;
  };
  void put(std::string_view text);
  void put_time(std::uint64_t at);
  void drain();
  void write_group(const Change* from, const Change* to);
  void write_before(std::uint64_t horizon);
  void header();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::uint64_t max_bytes_, bytes_ = 0, seq_ = 0, late_ = 0;
  std::uint64_t written_at_ = 0;                // the last instant written
  std::uint64_t time_put_ = ~std::uint64_t{0};  // the last instant the file names
  bool started_ = false, headed_ = false;
  std::uint64_t from_ = 0;
  std::optional<Picos> capped_;
  struct Signal {
    std::string scope, name, code;
  };
  std::vector<Signal> signals_;
  std::vector<std::int8_t> level_;  // as written (-1: not yet)
  std::vector<std::int8_t> group_;  // the level each signal takes at the instant being written
  std::vector<std::uint32_t> touched_;
  std::vector<Change> queue_;  // the changes not yet written: the first sorted_ in order
  std::size_t sorted_ = 0;
  std::string line_, out_;
};

}  // namespace sim::frontend
