/*
 * Drives the log with a clock moved by hand and a sink that collects its lines, so the times and
 * counts in the text are exact. Notes are gathered by client and kind: the first is written at
 * once, later ones are counted. A count comes out when its window ends, the client is done, the
 * log closes or too many clients are followed. Two tests compare the whole list of lines, which
 * also checks their order and that there are no others.
 */
#include "lib/server_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct LogFixture {
  std::vector<std::string> lines;
  // Declared before log, like lines, so that both outlive it: the log still writes its counts
  // through these callbacks while it is destroyed.
  std::chrono::steady_clock::time_point now{};
  serverlog::ServerLog log{"page at", [this](const std::string& l) { lines.push_back(l); }, [this] { return now; }};
};

TEST(ServerLog, AFloodIsItsFirstLineThenACountEachWindowPerClientAndKind) {
  LogFixture f;
  // Number 0 is written at once. Numbers 1 to 10000 are counted up to the 10 s mark, and 10001 to
  // 11999, which is 1999 notes, wait for done() at 12 s.
  for (int i = 0; i < 12'000; ++i) {
    f.log.note("127.0.0.1:5000", "refused a message", "refused a message: number " + std::to_string(i));
    f.now += 1ms;  // 12 s in all
  }
  f.log.note("127.0.0.1:6000", "refused a message", "refused a message: another client");
  f.log.note("127.0.0.1:5000", "fell behind", "fell too far behind");
  f.log.done("127.0.0.1:5000");
  f.log.done("127.0.0.1:5000");  // nothing more to say of it
  EXPECT_EQ(f.lines, (std::vector<std::string>{
                         "page at 127.0.0.1:5000: refused a message: number 0",
                         "page at 127.0.0.1:5000: 10000 more like this (refused a message) in the last 10 s",
                         "page at 127.0.0.1:6000: refused a message: another client",
                         "page at 127.0.0.1:5000: fell too far behind",
                         "page at 127.0.0.1:5000: 1999 more like this (refused a message) in the last 2 s",
                     }));
}

TEST(ServerLog, WhatIsCountedIsWrittenWhenTheClientIsDoneOrTheLogCloses) {
  std::vector<std::string> lines;
  // This clock never moves, yet the counts are expected to say "the last 1 s": a span of zero is
  // written as one second.
  std::chrono::steady_clock::time_point now{};
  {
    serverlog::ServerLog log{"page at", [&](const std::string& l) { lines.push_back(l); }, [&] { return now; }};
    for (int i = 0; i < 3; ++i) log.note("a", "refused", "refused " + std::to_string(i));
    for (int i = 0; i < 5; ++i) log.note("b", "refused", "refused " + std::to_string(i));
    log.done("a");
    log.note("a", "refused", "refused again");  // a new client at the same address: its first line
    // Marks the end of the block, so the count for b after it can only come from the log's
    // destructor.
    lines.push_back("--");
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "page at a: refused 0",
                       "page at b: refused 0",
                       "page at a: 2 more like this (refused) in the last 1 s",
                       "page at a: refused again",
                       "--",
                       "page at b: 4 more like this (refused) in the last 1 s",
                   }));
}

TEST(ServerLog, PastTheClientsItFollowsTheOldestIsClosedWithItsCount) {
  LogFixture f;
  f.log.note("first", "refused", "refused");
  f.log.note("first", "refused", "refused");
  // With "first" these are one client more than the log follows, so the last one pushes it out.
  // That makes kMaxFollowed + 1 first lines and one count, written just before the newcomer's line
  // and so second from the end.
  for (std::size_t i = 0; i < serverlog::ServerLog::kMaxFollowed; ++i) {
    f.now += 1ms;
    f.log.note("client " + std::to_string(i), "refused", "refused");
  }
  ASSERT_EQ(f.lines.size(), serverlog::ServerLog::kMaxFollowed + 2);
  EXPECT_EQ(f.lines[f.lines.size() - 2], "page at first: 1 more like this (refused) in the last 1 s");
}

}  // namespace
