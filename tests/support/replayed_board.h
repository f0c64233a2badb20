// The check of a recorded run: a board from the same start (DeviceBoard: at the main
// menu) replays the input log up to the instant the recorded board is at, and is then
// the same in every part that shows.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "sim/board/status.h"
#include "sim/cli/debugger_inputs.h"
#include "sim/frontend/input_journal.h"
#include "tests/support/device_board.h"

namespace test {

// `uart`: whether what UART0 sent is compared too (the recorded board still holds all of it).
inline void expect_replayed_the_same(DeviceBoard& made, const std::string& log, bool uart = true) {
  DeviceBoard replayed;
  sim::frontend::InputJournal journal(replayed);
  sim::cli::write_as_debugger(journal);
  journal.replay(sim::frontend::read_input_log(log), log);
  replayed.run_until_instant([] { return false; }, made.picos());
  std::filesystem::remove(log);
  ASSERT_FALSE(journal.divergence()) << *journal.divergence();
  EXPECT_TRUE(journal.replayed_all());
  EXPECT_EQ(replayed.picos(), made.picos());
  if (uart) {
    EXPECT_EQ(replayed.uart(), made.uart());
  }
  EXPECT_EQ(replayed.status().instructions, made.status().instructions);
  EXPECT_TRUE(
      std::equal(replayed.memory().sdram().begin(), replayed.memory().sdram().end(), made.memory().sdram().begin()));
  EXPECT_EQ(replayed.screen(), made.screen());
}

// A log file of this process's own, named after `name`.
inline std::string temporary_log(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".log")).string();
}

// A header for a log made and replayed in one test.
inline const sim::frontend::InputLogHeader kTestLogHeader{std::string(64, '0'), "", "", sim::Picos{}};

}  // namespace test
