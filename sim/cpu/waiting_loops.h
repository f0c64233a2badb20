// The waiting-loop skipper beside the core: called at taken backward branches, it
// compares each pass of a loop with the one before and carries waiting loops on at once
// (waiting_loops.cpp says how). It looks at the core's registers and memory through the
// core; the core tells it of the stores and slow-path reads a pass makes, and records
// stores only while a loop is under watch. Internal to sim/cpu.
#pragma once
#include <cstdint>
#include <iterator>
#include <optional>

#include "sim/core/types.h"

namespace sim::cpu {

class Arm7tdmi;

class WaitingLoops {
 public:
  // A store by the core: kept while a loop is under watch (a pass compares its stores).
  void store(std::uint32_t address, std::uint32_t value, unsigned width) {
    if (watching_) log_[stores_++ & 7] = {address, value, width};
  }
  // A read the core made through the bus (`stable`: of a value that changes only at
  // events): kept while a loop is under watch, to be read again after an event.
  void slow_read(std::uint32_t address, unsigned width, std::uint32_t value, bool stable) {
    if (watching_) reads_log_[slow_reads_ & 7] = {address, value, width};
    ++slow_reads_;
    if (!stable) ++unstable_reads_;
  }
  void unstable_read() { ++unstable_reads_; }
  // Something from outside may have changed anything: no pass spans it.
  void interrupt_pass() { ++epoch_; }
  // A run of the core begins.
  void run_begins() { ++runs_; }
  void forget() {
    loop_ = {};
    watching_ = false;
  }
  // What the skipper concluded about one backward branch, kept in the branch's decoded
  // entry: a loop found not to wait is left alone for `passes` arrivals, longer each
  // time it is found so again, so that code that never waits pays next to nothing.
  struct Verdict {
    std::uint16_t passes = 0, rounds = 0;
  };
  // After a taken backward branch at `branch` to `target`.
  void on_back_branch(Arm7tdmi& core, std::uint32_t branch, std::uint32_t target, Verdict& verdict);
  // The verdict of a branch that has no decoded entry (code fetched through the bus).
  Verdict& verdict_of(std::uint32_t branch) {
    Backoff& b = backoff_[(branch >> 2) % std::size(backoff_)];
    if (b.branch != branch) b = {branch, {}};
    return b.verdict;
  }

 private:
  struct StoreRecord {
    std::uint32_t address, value;
    unsigned width;
  };
  // What closes a counted loop: the register whose value is compared, and with what.
  struct Exit {
    unsigned reg;           // holds the compared operand (or the result of SUBS) at the branch
    std::uint32_t bias;     // the compared operand = reg + bias
    bool against_register;  // compared with a register (else with `constant`)
    unsigned other;
    std::uint32_t constant;
  };
  enum class Counted { Skipped, NotNow, Never };
  Counted skip_counted(Arm7tdmi& core, std::uint64_t passes_before_deadline);

  // The last pass of the loop under watch, as seen at its backward branch.
  struct LoopPass {
    std::uint32_t branch = 1, target = 0;
    int passes = 0;             // consecutive passes that stepped alike, up to 3
    std::uint64_t epoch, runs;  // of the last arrival
    std::uint64_t slow_reads_at;
    std::uint32_t r[15], cpsr;  // the registers at the last arrival
    std::uint32_t delta[15];    // their change over the last pass
    Cycles at;                  // the cycle of the last arrival
    Cycles cycles;              // of the last pass
    std::uint64_t instructions_at, instructions;
    std::uint64_t stores_at, unstable_at;
    StoreRecord stores[4];  // the last pass's stores
    int store_count;
    std::uint32_t store_delta[4];  // their values' change over the last pass
    bool quiet;                    // the last pass changed nothing
    // Its body as a counted delay: read at the code generation `body_generation` (0: not
    // yet), whether it is one, and what closes it.
    std::uint32_t body_generation;
    bool counted_body;
    Exit exit;
  } loop_{};
  // The last pass found to change nothing of a few loops, for when the program comes back
  // to one after an event: the registers it reads or writes (`uses`, by number) and the
  // flags as it found and left them, the reads it made through the bus in order, its cost.
  // A loop made only of loads, computations and compares (no branch but its own, no store,
  // each load through the bus) depends on nothing else: `self_contained`.
  struct QuietPass {
    std::uint32_t branch = 1, target = 0;
    std::uint32_t generation;  // of the decoded code it was seen in
    std::uint16_t body_uses;   // the registers the body's instructions name
    int body_loads;            // its loads (-1: not a body of those instructions)
    std::uint16_t uses;        // of the pass: the body's when self-contained, else all
    bool self_contained;
    std::uint32_t r[15], cpsr;
    int read_count;
    StoreRecord reads[4];
    Cycles cycles;
    std::uint64_t instructions;
  } quiet_[8] = {};
  // (hashed, so that loops a few words apart keep a pass each)
  QuietPass& quiet_of(std::uint32_t branch) { return quiet_[(branch >> 2) * 0x9e3779b1u >> 29]; }
  void keep_quiet(Arm7tdmi& core, std::uint32_t branch, std::uint32_t target, Cycles cycles,
                  std::uint64_t instructions);
  bool waits_on_after_event(Arm7tdmi& core, std::uint32_t branch, std::uint32_t target);
  static std::optional<std::uint16_t> self_contained_uses(Arm7tdmi& core, std::uint32_t target, std::uint32_t branch,
                                                          int& loads);
  bool watching_ = false;  // loop_ holds a loop: stores are logged
  struct Backoff {
    std::uint32_t branch = 1;
    Verdict verdict;
  } backoff_[64] = {};
  std::uint64_t stores_ = 0, slow_reads_ = 0, unstable_reads_ = 0;
  // Counts what breaks a run of passes: an exception, a watch, a register or memory
  // changed from outside, a restore. runs_ counts the calls of run().
  std::uint64_t epoch_ = 0, runs_ = 0;
  StoreRecord log_[8] = {}, reads_log_[8] = {};
};

}  // namespace sim::cpu
