/*
 * Writes the first event of each (client, kind) pair to the sink and counts its repeats until the
 * window is closed. note() opens windows and closes those that are due, done() closes the ones of
 * a single client, and the destructor closes what remains, each through write_count(). note() and
 * done() hold mutex_ while they call the sink, so a sink must not call back into the log.
 */
#include "lib/server_log.h"

#include <cstdio>

namespace serverlog {

ServerLog::ServerLog(std::string prefix, Sink sink, Clock clock)
    : prefix_(std::move(prefix)), sink_(std::move(sink)), clock_(std::move(clock)) {
  if (!sink_) sink_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

ServerLog::~ServerLog() {
  const auto now = clock_();
  for (auto& [key, f] : followed_) write_count(key, f, now);
}

void ServerLog::write(const std::string& client, const std::string& text) {
  sink_(prefix_ + " " + client + ": " + text);
}

// Restarts the window at `now` even when there was no repeat to tell; a span under one second is
// told as 1 s.
void ServerLog::write_count(const std::pair<std::string, std::string>& key, Followed& f,
                            std::chrono::steady_clock::time_point now) {
  if (f.more > 0) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - f.since).count();
    write(key.first, std::to_string(f.more) + " more like this (" + key.second + ") in the last " +
                         std::to_string(seconds < 1 ? 1 : seconds) + " s");
  }
  f.more = 0;
  f.since = now;
}

void ServerLog::note(const std::string& client, const std::string& kind, const std::string& line) {
  const std::lock_guard lock(mutex_);
  const auto now = clock_();
  const auto key = std::make_pair(client, kind);
  auto it = followed_.find(key);
  if (it == followed_.end()) {
    if (followed_.size() >= kMaxFollowed) {
      // Too many clients and kinds at once: the oldest window is closed to make room.
      auto oldest = followed_.begin();
      for (auto i = followed_.begin(); i != followed_.end(); ++i)
        if (i->second.since < oldest->second.since) oldest = i;
      write_count(oldest->first, oldest->second, now);
      followed_.erase(oldest);
    }
    followed_.emplace(key, Followed{now, 0});
    write(client, line);
    return;
  }
  ++it->second.more;
  // The late repeat is itself counted: repeats 4 s and 12 s after the first line give "2 more" in
  // the last 12 s.
  if (now - it->second.since >= kWindow) write_count(key, it->second, now);
}

void ServerLog::done(const std::string& client) {
  const std::lock_guard lock(mutex_);
  const auto now = clock_();
  // The map's order keeps the kinds of one client together, so the walk can end at the first other
  // client.
  for (auto it = followed_.lower_bound({client, ""}); it != followed_.end() && it->first.first == client;) {
    write_count(it->first, it->second, now);
    it = followed_.erase(it);
  }
}

}  // namespace serverlog
