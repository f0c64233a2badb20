/*
 * Takes checkpoints of the running board and returns to a past moment by restoring one and running
 * forward from it. Checkpoints and inputs draw their numbers from one counter, order_, which tells
 * a replay whether an input made at a checkpoint's own point came before or after it. Checkpoints
 * are added at the back, trimmed from the front and forgotten from the back, so the list stays in
 * the order of the run. Unchanged pages are shared between checkpoints and freed with the last one
 * that holds them.
 */
#include "sim/board/history.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sim/board/debugger.h"
#include "sim/core/memory.h"

namespace sim {

namespace {

// This order fixes the page indexes in a checkpoint; restore() has to walk the memories in the
// same order.
std::array<std::span<const std::uint8_t>, 3> memories(const Memory& m) { return {m.sdram(), m.sram(), m.rom()}; }

}  // namespace

// A page's bytes, shared by the checkpoints it did not change in; it counts itself in
// the history's total while it lives.
struct History::Page {
  // The body needs this->total, because the parameter of the same name has been moved from and is
  // null.
  Page(std::span<const std::uint8_t> from, std::shared_ptr<std::size_t> total)
      : bytes(from.begin(), from.end()), total(std::move(total)) {
    *this->total += bytes.size();
  }
  ~Page() { *total -= bytes.size(); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  std::vector<std::uint8_t> bytes;
  // Shared, not borrowed: History's live_pages_ is declared after checkpoints_ and so destroyed
  // before it, while the pages still subtract their size.
  std::shared_ptr<std::size_t> total;
};

void SessionInputs::forget_after(const Runner::Point& p) {
  // Inputs made at p itself stay, since the board at p already has their effect.
  std::erase_if(inputs_, [&p](const Input& in) { return p < in.at; });
}

History::History(Debugger& board, const Options& options)
    : board_(board), options_(options), live_pages_(std::make_shared<std::size_t>(0)) {}

History::~History() = default;

void History::tick() {
  if (checkpoints_.empty()) return checkpoint();
  const Picos since = board_.picos() - checkpoints_.back().at.at;
  if (since < options_.interval) return;
  // With a share of 0.025 the factor is 1 / 0.025 - 1 = 39: a checkpoint that cost 2 ms holds off
  // the next for 78 ms of host time, and 2 of 80 ms is 2.5 %. A share of zero skips the test and
  // with it the division.
  if (options_.host_share > 0 && since < options_.longest &&
      std::chrono::steady_clock::now() - last_taken_ < last_cost_ * (1 / options_.host_share - 1))
    return;
  checkpoint();
}

void History::checkpoint() {
  const auto start = std::chrono::steady_clock::now();
  Runner& runner = board_.runner();
  Checkpoint c{runner.point(), order_++, runner.snapshot(false), {}, 0};
  c.state_bytes = Runner::bytes(*c.state);
  // Points into checkpoints_, so it is good only until the push_back below, which may move the
  // elements.
  const Checkpoint* last = checkpoints_.empty() ? nullptr : &checkpoints_.back();
  std::size_t index = 0;
  for (std::span<const std::uint8_t> m : memories(std::as_const(board_.memory()))) {
    for (std::size_t at = 0; at < m.size(); at += kPageBytes, ++index) {
      const std::span<const std::uint8_t> now = m.subspan(at, std::min(kPageBytes, m.size() - at));
      if (last && std::memcmp(last->pages[index]->bytes.data(), now.data(), now.size()) == 0)
        c.pages.push_back(last->pages[index]);
      else
        c.pages.push_back(std::make_shared<const Page>(now, live_pages_));
    }
  }
  state_bytes_ += c.state_bytes;
  checkpoints_.push_back(std::move(c));
  trim();
  // Taken after trim(), so the cost includes the trimming and tick() measures its wait from the
  // end of the work.
  last_taken_ = std::chrono::steady_clock::now();
  last_cost_ = last_taken_ - start;
}

// The oldest go while the next one still reaches back far enough, or while too much is held.
void History::trim() {
  const Picos now = board_.picos();
  // With a reach of 60 s and now at 100 s, the oldest goes once the second lies at 40 s or
  // earlier, so the full reach stays covered. The last checkpoint is kept even above the memory
  // limit. Dropping one frees only the pages no other checkpoint shares, so several may have to
  // go.
  while (checkpoints_.size() > 1 &&
         (bytes() > options_.memory_bytes || checkpoints_[1].at.at + options_.reach <= now)) {
    state_bytes_ -= checkpoints_.front().state_bytes;
    checkpoints_.erase(checkpoints_.begin());
  }
}

std::size_t History::bytes() const { return *live_pages_ + state_bytes_; }

void History::input(std::string what, std::function<void()> apply) {
  // Applied first: if it throws, nothing is remembered.
  apply();
  remember(std::move(what), std::move(apply));
}

void History::remember(std::string what, std::function<void()> apply) {
  inputs_.add({board_.runner().point(), order_++, std::move(what), std::move(apply)});
}

History::Point History::begin() const {
  return checkpoints_.empty() ? board_.runner().point() : checkpoints_.front().at;
}

History::Point History::checkpoint_point(std::size_t i) const { return checkpoints_.at(i).at; }

std::optional<std::size_t> History::checkpoint_before(const Point& p) const {
  for (std::size_t i = checkpoints_.size(); i-- > 0;)
    if (!(p < checkpoints_[i].at)) return i;
  return std::nullopt;
}

void History::restore(const Checkpoint& c) {
  Memory& memory = board_.memory();
  std::size_t index = 0;
  for (std::span<std::uint8_t> m : {memory.sdram(), memory.sram(), memory.rom()})
    for (std::size_t at = 0; at < m.size(); at += kPageBytes, ++index) {
      // A memory's last page may be shorter than kPageBytes, so the stored size decides how much
      // is copied.
      const std::vector<std::uint8_t>& bytes = c.pages[index]->bytes;
      std::memcpy(m.data() + at, bytes.data(), bytes.size());
    }
  board_.runner().restore(*c.state);
}

bool History::replay(std::size_t i, const Point& end, const std::function<void()>& each_stop) {
  const Checkpoint& c = checkpoints_.at(i);
  if (end < c.at) return false;
  restore(c);
  Runner& runner = board_.runner();
  for (const SessionInputs::Input& in : inputs_.all()) {
    if (in.order < c.order) continue;  // the checkpoint holds what it did
    // An input made exactly at the end is still applied, so the board arrives with its effect in
    // place.
    if (end < in.at) break;
    if (!runner.run_to_point(in.at, each_stop)) return false;
    in.apply();
  }
  return runner.run_to_point(end, each_stop);
}

bool History::go_to(const Point& p, const std::function<void()>& each_stop) {
  const auto i = checkpoint_before(p);
  // When the replay fails, no checkpoint or input is forgotten.
  if (!i || !replay(*i, p, each_stop)) return false;
  forget_after(p);
  return true;
}

bool History::go_to_instant(Picos t) {
  if (checkpoints_.empty()) return false;
  // Stays 0 when t lies before the first checkpoint, which puts the board at the history's
  // beginning.
  std::size_t i = 0;
  while (i + 1 < checkpoints_.size() && checkpoints_[i + 1].at.at <= t) ++i;
  const Checkpoint& c = checkpoints_[i];
  restore(c);
  Runner& runner = board_.runner();
  for (const SessionInputs::Input& in : inputs_.all()) {
    if (in.order < c.order) continue;
    if (in.at.at > t) break;
    if (!runner.run_to_point(in.at)) return false;
    in.apply();
  }
  // The condition is never true, so it does not end the run before t. The board may halt slightly
  // past t, so what follows is forgotten from the point actually reached.
  if (t > board_.picos()) runner.run_until_instant([] { return false; }, t);
  forget_after(runner.point());
  return true;
}

void History::forget_after(const Point& p) {
  while (!checkpoints_.empty() && p < checkpoints_.back().at) {
    state_bytes_ -= checkpoints_.back().state_bytes;
    checkpoints_.pop_back();
  }
  inputs_.forget_after(p);
}

void History::forget_all() {
  // With the list empty, the next tick() takes a checkpoint at once, whatever the interval.
  checkpoints_.clear();
  state_bytes_ = 0;
  inputs_ = SessionInputs{};
}

std::string History::describe() const {
  const double now = board_.picos().seconds(), from = begin().at.seconds();
  char text[300];
  std::snprintf(text, sizeof text,
                "history: from %.6f s to %.6f s emulated (%.6f s back), %zu checkpoints (at least %.3f s apart), "
                "%.1f MB held (at most %.0f MB, reaching back at most %.0f s)",
                from, now, now - from, checkpoints_.size(), options_.interval.seconds(), bytes() / 1048576.0,
                options_.memory_bytes / 1048576.0, options_.reach.seconds());
  return text;
}

}  // namespace sim
