// The diagnostic stream: what the board noticed that a developer should know (an
// access to an address nothing answers at, a write to a read-only register, a
// watchdog reset). Each kind of report is given a key; a key seen more than
// kRepeatLimit times is summarised once instead of flooding the stream.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "sim/core/types.h"

namespace sim {

class Diagnostics {
 public:
  static constexpr int kRepeatLimit = 8;
  using Sink = std::function<void(const std::string& line)>;

  // Lines go to standard error until a sink is set.
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  void set_time_source(std::function<double()> seconds) { seconds_ = std::move(seconds); }

  // Reports `message` under `key`; repeats of a key past the limit are dropped.
  void report(const std::string& key, const std::string& message);
  void report(const std::string& message) { report(message, message); }
  int count() const { return total_; }

 private:
  Sink sink_;
  std::function<double()> seconds_;
  std::map<std::string, int> seen_;
  int total_ = 0;
};

std::string hex32(std::uint32_t v);  // "0x%08x"

}  // namespace sim
