// The log of a server (the board's page, the GDB server) on standard error, bounded
// however a client behaves: the first line of each kind of event from each client is
// written as it is; the ones like it that follow are counted, and the count is written
// once a window (when the next one comes after the window, or when the client is done):
//
//   s3cev40-sim: page at 127.0.0.1:51234: refused a message: not JSON
//   s3cev40-sim: page at 127.0.0.1:51234: 10532 more like this (refused a message) in the last 10 s
//
// Safe to call from any thread.
#pragma once
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace serverlog {

class ServerLog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Sink = std::function<void(const std::string& line)>;
  static constexpr std::chrono::seconds kWindow{10};
  // Kinds of event followed at once, over all clients; past that, the rarest are merged.
  static constexpr std::size_t kMaxFollowed = 1024;

  // Lines go to `sink` (standard error by default) as "PREFIX CLIENT: TEXT".
  explicit ServerLog(std::string prefix, Sink sink = {}, Clock clock = {});
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  // An event of `kind` from `client`, told by `line`.
  void note(const std::string& client, const std::string& kind, const std::string& line);
  // The client has gone: what was counted of it is written now, and it is forgotten.
  void done(const std::string& client);

 private:
  struct Followed {
    std::chrono::steady_clock::time_point since;  // the start of the present window
    long long more = 0;                           // events like the first since then
  };
  void write(const std::string& client, const std::string& text);
  void write_count(const std::pair<std::string, std::string>& key, Followed& f,
                   std::chrono::steady_clock::time_point now);

  std::string prefix_;
  Sink sink_;
  Clock clock_;
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Followed> followed_;  // by (client, kind)
};

// After an accept that failed (no descriptor left, say) a server waits before it tries
// again, instead of spinning on a listening socket that stays ready: kFirst, then twice
// as long each time, up to kLast. A connection accepted starts it over.
class AcceptBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{100}, kLast{1000};

  // An accept failed: how long to wait before the next.
  std::chrono::milliseconds failed() {
    delay_ = delay_.count() ? std::min(2 * delay_, kLast) : kFirst;
    return delay_;
  }
  // An accept went through; returns whether it ended a run of failures.
  bool succeeded() { return std::exchange(delay_, std::chrono::milliseconds{0}).count() != 0; }

 private:
  std::chrono::milliseconds delay_{0};
};

}  // namespace serverlog
