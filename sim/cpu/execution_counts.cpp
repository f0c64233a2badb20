// Execution counts. A block of decoded code runs from the op it was entered at to the op
// it ended at: each block adds one to its first op's `entered` and its last op's `left`,
// so that an op's executions are the blocks entered at or before it in its chunk less
// those left before it. The sums are made when the chunk is reused and when the counts
// are taken; instructions run off decoded code count by address at once.
#include "sim/cpu/core_access.h"

namespace sim::cpu {

void Arm7tdmi::count_executions(bool on) {
  if (on == (counts_ != nullptr)) return;
  if (!on) {
    counts_.reset();
    return;
  }
  counts_ = std::make_unique<ExecutionCounts>();
  const std::size_t slots = kChunkPool * sizeof(Chunk) / sizeof(Op) + 2;
  counts_->entered.assign(slots, 0);
  counts_->left.assign(slots, 0);
}

void Arm7tdmi::count_block(const Op* first, const Op* last) {
  if (last < first) return;
  std::uint32_t n = static_cast<std::uint32_t>(last - first + 1);
  const std::uint64_t ended_at = s_.instructions + n;  // (a stop op took its one back already)
  const Op* final_op = last;
  if (last->fn == kStopOp) {  // the block stopped before it
    if (--n == 0) return;
    --final_op;
  }
  ExecutionCounts& c = *counts_;
  ++c.entered[op_slot(first)];
  ++c.left[op_slot(last)];
  c.recent[c.blocks++ % ExecutionCounts::kRecent] = {first,   last, final_op->pc, n, (final_op + 1)->pc - final_op->pc,
                                                     ended_at};
}

void Arm7tdmi::count_one(std::uint32_t pc) {
  ExecutionCounts& c = *counts_;
  ++c.totals[pc];
  c.recent[c.blocks++ % ExecutionCounts::kRecent] = {nullptr, nullptr, pc, 1, thumb() ? 2u : 4u, s_.instructions};
}

// The instruction was counted as the last block, alone (execute_checked runs one).
void Arm7tdmi::uncount_last() {
  ExecutionCounts& c = *counts_;
  if (!c.blocks) return;
  const ExecutionCounts::Block& b = c.recent[--c.blocks % ExecutionCounts::kRecent];
  if (!b.first) {
    --c.totals[b.last];
    return;
  }
  --c.entered[op_slot(b.first)];
  --c.left[op_slot(b.end)];
}

void Arm7tdmi::harvest_counts(Chunk& ch) {
  ExecutionCounts& c = *counts_;
  const unsigned n = kChunkBytes / (ch.thumb ? 2 : 4);
  std::uint64_t running = 0;
  for (unsigned i = 0; i <= n; ++i) {
    const std::size_t k = op_slot(&ch.ops[i]);
    running += c.entered[k];
    if (running && ch.ops[i].fn != kStopOp) c.totals[ch.ops[i].pc] += running;
    running -= c.left[k];
    c.entered[k] = c.left[k] = 0;
  }
}

void Arm7tdmi::take_execution_counts(std::unordered_map<std::uint32_t, std::uint64_t>& into) {
  if (!counts_) return;
  for (Chunk& ch : pool_) harvest_counts(ch);  // a dropped chunk keeps its ops until reused
  for (const auto& [address, count] : counts_->totals) into[address] += count;
  counts_->totals.clear();
}

bool Arm7tdmi::count_passes(std::uint64_t passes, std::uint64_t instructions) {
  ExecutionCounts& c = *counts_;
  // The pass is the last blocks counted, each ending where the next began, back to
  // `instructions` instructions.
  std::uint64_t left = instructions, at = s_.instructions, used = 0;
  for (; left; ++used) {
    if (used == ExecutionCounts::kRecent || used == c.blocks) return false;
    const ExecutionCounts::Block& b = c.recent[(c.blocks - 1 - used) % ExecutionCounts::kRecent];
    if (b.ended_at != at) return false;  // instructions counted without a block: a skip
    left -= std::min<std::uint64_t>(left, b.count);
    at -= b.count;
  }
  left = instructions;
  for (std::uint64_t i = 0; i < used; ++i) {
    const ExecutionCounts::Block& b = c.recent[(c.blocks - 1 - i) % ExecutionCounts::kRecent];
    const std::uint64_t take = std::min<std::uint64_t>(left, b.count);
    for (std::uint64_t k = 0; k < take; ++k) c.totals[b.last - static_cast<std::uint32_t>(k) * b.width] += passes;
    left -= take;
  }
  return true;
}

}  // namespace sim::cpu
