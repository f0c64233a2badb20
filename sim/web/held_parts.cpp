/*
 * Pages only change their own bit masks here; settle() compares those masks with what the board
 * has down and returns the differences, so hold() and leave() reach the board at the next
 * settle().
 */
#include "sim/web/held_parts.h"

#include <algorithm>

namespace sim::web {

void HeldParts::hold(std::uint64_t page, int part, bool down) {
  std::uint32_t& mine = held_[page];
  mine = down ? mine | (1u << part) : mine & ~(1u << part);
  if (!mine) held_.erase(page);
}

void HeldParts::leave(std::uint64_t page) { held_.erase(page); }

bool HeldParts::held(int part) const {
  return std::any_of(held_.begin(), held_.end(), [&](const auto& h) { return (h.second >> part) & 1; });
}

std::vector<HeldParts::Change> HeldParts::settle(Picos now) {
  std::vector<Change> changes;
  for (int part = 0; part < kParts; ++part) {
    const bool was_down = (down_ >> part) & 1;
    // Let go of early, a part stays down for the rest of its 60 ms: down at 100 ms and released at
    // 105, it goes up at the first settle() from 160 on.
    const bool down = held(part) || (was_down && now < down_at_[part] + kMinimumPress);
    if (down == was_down) continue;
    down_ ^= 1u << part;
    if (down) down_at_[part] = now;
    changes.push_back({part, down});
  }
  return changes;
}

Picos HeldParts::next_release() const {
  Picos next = Picos::max();
  for (int part = 0; part < kParts; ++part)
    if ((down_ >> part) & 1 && !held(part)) next = std::min(next, down_at_[part] + kMinimumPress);
  return next;
}

void HeldParts::clear() {
  held_.clear();
  down_ = 0;
}

}  // namespace sim::web
