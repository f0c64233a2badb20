/*
 * Keeps protected memory in several forms that protect() updates together: the stretches as given
 * name what a report hit, the merged spans let guards() decide by byte, and the word bits tell the
 * core's pages which stores to send here.
 */
#include "sim/machine/store_check.h"

#include <algorithm>

namespace sim {

void StoreCheck::protect(std::uint32_t address, std::uint32_t size, std::string what) {
  if (!size) return;
  stretches_.push_back({address, std::uint64_t{address} + size, std::move(what)});
  merged_.clear();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  for (const Stretch& s : stretches_) spans.emplace_back(s.begin, s.end);
  std::sort(spans.begin(), spans.end());
  // Sorted by beginning, a span can only join the last merged one. Touching spans join too:
  // 0x100..0x200 and 0x200..0x300 become 0x100..0x300.
  for (const auto& s : spans)
    if (!merged_.empty() && s.first <= merged_.back().second)
      merged_.back().second = std::max(merged_.back().second, s.second);
    else
      merged_.push_back(s);
  // Partly covered words are marked whole: 4 bytes at 0x0c100002 mark the words at 0x0c100000 and
  // 0x0c100004.
  for (std::uint64_t word = address >> 2; word <= (std::uint64_t{address} + size - 1) >> 2; ++word) {
    std::vector<std::uint64_t>& bits = words_[static_cast<std::uint32_t>(word >> 18)];
    // Sized once per page, so pointers from guarded_words() survive later calls.
    if (bits.empty()) bits.resize((1u << 18) / 64);
    bits[(word >> 6) & ((1u << 12) - 1)] |= std::uint64_t{1} << (word & 63);
  }
}

bool StoreCheck::guards(std::uint64_t begin, std::uint64_t end) const {
  if (!on_) return false;
  // The first merged stretch that ends past `begin`: the only one that can meet [begin, end).
  const auto it = std::upper_bound(merged_.begin(), merged_.end(), begin,
                                   [](std::uint64_t a, const auto& s) { return a < s.second; });
  return it != merged_.end() && it->first < end;
}

void StoreCheck::report(std::uint32_t address, unsigned width, const std::string& by) {
  std::string into;
  for (const Stretch& s : stretches_)
    if (s.begin < std::uint64_t{address} + width && address < s.end) into += (into.empty() ? "" : " and ") + s.what;
  const std::string message =
      "stray store: " + std::to_string(8 * width) + " bits at " + name(address) + ", in " + into + ", by " + by;
  ++count_;
  if (!first_) first_ = message;
  diag_.report("stray store into " + into, message);
}

}  // namespace sim
