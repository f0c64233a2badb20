// What a device model needs around it in a unit test: the clock, the event queue and
// the diagnostic stream (its reports collected), and emulated time driven one event at
// a time, so that a callback sees `now` at its event's own cycle.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/core/diagnostics.h"
#include "sim/core/scheduler.h"

namespace test {

class DeviceTest : public ::testing::Test {
 protected:
  DeviceTest() {
    diag.set_sink([this](const std::string& line) { reports.push_back(line); });
  }

  // Runs emulated time to cycle `t`, firing each event at its own cycle.
  void run_to(sim::Cycles t) {
    while (sched.next_deadline() <= t) {
      sched.advance_to(sched.next_deadline());
      sched.fire_due();
    }
    sched.advance_to(t);
  }
  void run_for(sim::Cycles n) { run_to(sched.now() + n); }

  bool reported(const std::string& words) const {
    for (const auto& r : reports)
      if (r.find(words) != std::string::npos) return true;
    return false;
  }

  sim::Clock clock{8'000'000};
  sim::Scheduler sched{clock};
  sim::Diagnostics diag;
  std::vector<std::string> reports;
};

}  // namespace test
