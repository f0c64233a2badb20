// Decoded code: the chunks of ops the core runs blocks from, where they are kept, and
// when they are dropped.
#include <algorithm>

#include "sim/cpu/core_access.h"

namespace sim::cpu {

const Arm7tdmi::Op* Arm7tdmi::find_op(std::uint32_t pc) {
  const std::uint32_t index = pc >> 20;
  if (index != code_page_index_) {
    code_page_ = &page(pc);
    if (page_watched(index)) code_page_ = &unwatched_[index];  // fetches stay direct
    code_page_index_ = index;
  }
  const bool t = thumb();
  const std::uint32_t off = pc & 0xfffff;
  const unsigned shift = t ? 1 : 2;
  if (const CodePage* cp = code_pages_[index].get())
    if (const Chunk* ch = cp->chunks[t][off / kChunkBytes]) return &ch->ops[(off % kChunkBytes) >> shift];
  if (!code_page_->host || off + (t ? 2 : 4) > code_page_->size) return nullptr;
  const Chunk* ch = decode_chunk(pc & ~(kChunkBytes - 1), t);
  return &ch->ops[(off % kChunkBytes) >> shift];
}

Arm7tdmi::Chunk* Arm7tdmi::decode_chunk(std::uint32_t base, bool t) {
  if (pool_.empty()) {
    pool_.resize(kChunkPool);
    for (Chunk& c : pool_) free_chunks_.push_back(&c);
  }
  if (free_chunks_.empty()) {  // the oldest chunk makes room
    Chunk& victim = pool_[pool_clock_++ % kChunkPool];
    if (victim.live) drop_chunk(&victim);
  }
  Chunk* ch = free_chunks_.back();
  free_chunks_.pop_back();
  if (counts_) [[unlikely]]
    harvest_counts(*ch);  // of the code it held
  ch->base = base;
  ch->thumb = t;
  ch->live = true;
  auto& cp = code_pages_[base >> 20];
  if (!cp) cp = std::make_unique<CodePage>();
  const std::uint32_t slot = (base & 0xfffff) / kChunkBytes;
  cp->chunks[t][slot] = ch;
  // A store into the next chunk may overwrite instructions this one's last have fetched.
  ++cp->marks[slot];
  if (slot + 1 < std::size(cp->marks)) ++cp->marks[slot + 1];

  const Page& p = *code_page_;
  const unsigned w = t ? 2 : 4, n = kChunkBytes / w;
  for (unsigned i = 0; i < n; ++i) decode_op(ch->ops[i], base + i * w, p, t);
  Op& end = ch->ops[n];
  end = Op{};
  end.fn = kStopOp;
  end.pc = base + kChunkBytes;
  end.chains = true;  // into the next chunk
  // The most each op's block can cost from there on: its fixed cycles, and data
  // accesses priced at the dearest there is when the block runs.
  for (unsigned i = n; i-- > 0;) {
    Op& op = ch->ops[i];
    const bool heavy = op.accesses != 0;  // as the decoder marked it
    std::uint32_t fixed = op.code_s + op.code_n + op.refill + (heavy ? 8u : 6u);
    std::uint32_t accesses = heavy ? 16 : 1;
    if (op.fn == kStopOp) fixed = accesses = 0;
    if (!ends_block(op.fn)) {
      fixed += ch->ops[i + 1].fixed;
      accesses += ch->ops[i + 1].accesses;
    }
    op.fixed = fixed;
    op.accesses = static_cast<std::uint16_t>(std::min<std::uint32_t>(accesses, 0xffff));
    op.most = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(fixed + std::uint64_t{accesses} * max_access_cost_, 0xffffffffu));
  }
  return ch;
}

void Arm7tdmi::drop_chunk(Chunk* ch) {
  CodePage& cp = *code_pages_[ch->base >> 20];
  const std::uint32_t slot = (ch->base & 0xfffff) / kChunkBytes;
  cp.chunks[ch->thumb][slot] = nullptr;
  --cp.marks[slot];
  if (slot + 1 < std::size(cp.marks)) --cp.marks[slot + 1];
  ch->live = false;
  ++code_generation_;
  free_chunks_.push_back(ch);
}

void Arm7tdmi::drop_all_code() {
  for (Chunk& ch : pool_)
    if (ch.live) drop_chunk(&ch);
}

bool Arm7tdmi::drop_code_at(std::uint32_t address) {
  CodePage* cp = code_pages_[address >> 20].get();
  if (!cp) return false;
  const std::uint32_t slot = (address & 0xfffff) / kChunkBytes;
  bool dropped = false;
  for (Chunk* ch : {cp->chunks[0][slot], cp->chunks[1][slot]}) {
    if (!ch) continue;
    drop_chunk(ch);
    dropped = true;
  }
  return dropped;
}

void Arm7tdmi::code_written(std::uint32_t address, std::uint32_t size) {
  if (!size) return;
  const std::uint64_t end = std::uint64_t{address} + size;
  for (std::uint64_t a = address & ~(kChunkBytes - 1); a < end; a += kChunkBytes) {
    if (!code_pages_[a >> 20]) {  // nothing decoded in this page: on to the next
      a = ((a >> 20) + 1) << 20;
      a -= kChunkBytes;
      continue;
    }
    if (code_marked(static_cast<std::uint32_t>(a))) drop_code_at(static_cast<std::uint32_t>(a));
  }
  leave_block_ = in_run_;
}

// The ARM7TDMI's pipeline (its technical reference manual, the instruction pipeline and
// the instruction cycle timings: each instruction's first cycle fetches the instruction
// two ahead) holds the next two instructions when an instruction's data cycles begin: a
// store into them does not change what runs; the one after them is fetched later and
// sees it. So an instruction at P storing into P + 4 or P + 8 (P + 2 or P + 4 in Thumb
// state) leaves the words fetched from there as they were until they have run.
void Arm7tdmi::code_stored(std::uint32_t address, unsigned width) {
  const bool t = thumb();
  const std::uint32_t w = t ? 2 : 4, first = insn_pc_ + w;
  if (!prefetched_.active && address + width > first && address < first + 2 * w) {
    prefetched_ = {true, t, first, {peek_code(first, t), peek_code(first + w, t)}};
    leave_block_ = true;
    attention_ = true;
  }
  if (drop_code_at(address)) leave_block_ = true;
}

// The instruction at prefetched_.at as the pipeline fetched it, the one after moving up
// and the next fetched as this one begins (before its stores).
void Arm7tdmi::execute_prefetched() {
  const bool t = prefetched_.thumb;
  const std::uint32_t w = t ? 2 : 4;
  insn_pc_ = s_.pc;
  const std::uint32_t insn = prefetched_.words[0];
  prefetched_.words[0] = prefetched_.words[1];
  prefetched_.words[1] = peek_code(insn_pc_ + 2 * w, t);
  prefetched_.at = insn_pc_ + w;
  aborted_ = false;
  const std::uint32_t page_index = insn_pc_ >> 20;
  if (page_index != code_page_index_) {
    code_page_ = &page(insn_pc_);
    if (page_watched(page_index)) code_page_ = &unwatched_[page_index];
    code_page_index_ = page_index;
  }
  s_.r[15] = insn_pc_ + 2 * w;
  next_pc_ = insn_pc_ + w;
  ++s_.instructions;
  if (counts_) [[unlikely]]
    count_one(insn_pc_);
  if (t)
    execute_thumb(static_cast<std::uint16_t>(insn));
  else
    execute_arm(insn);
  leave_block_ = false;
  if (aborted_) {
    prefetched_.active = false;
    enter(Exception::DataAbort, insn_pc_);
    branch_to(s_.pc);
    return;
  }
  s_.pc = next_pc_;
  // A branch refills the pipeline; once what it holds is what memory holds, the decoded
  // code takes over again.
  if (s_.pc != prefetched_.at || thumb() != t ||
      (prefetched_.words[0] == peek_code(prefetched_.at, t) &&
       prefetched_.words[1] == peek_code(prefetched_.at + w, t)))
    prefetched_.active = false;
}

void Arm7tdmi::run_blocks(const Op* entry) {
  const Op* last = entry;
  for (;;) {
    block_entry_ = entry;
    if (now_ + Cycles{entry->most} < deadline_) {
      // No instruction of the block can reach the deadline before the last one: its ops
      // run one into the next.
      entry->fn(*this, *entry);
      last = last_;
    } else {
      // One instruction at a time, to stop at the first that reaches the deadline.
      stepping_ = true;
      attention_ |= kNearDeadline;
      for (const Op* op = entry;;) {
        next_op_ = nullptr;
        op->fn(*this, *op);
        last = last_;
        op = next_op_;
        if (!op) break;
        if (now_ >= deadline_) break;
      }
      stepping_ = false;
      attention_ &= ~kNearDeadline;
    }
    if (counts_) [[unlikely]]
      count_block(block_entry_, last);
    s_.instructions += static_cast<std::uint64_t>(last - block_entry_ + 1);
    // The stop, deadline and interrupt tests, as the run loop makes them between blocks
    // (the interrupt lines and the CPSR's masks change only where attention_ is set).
    if (stop_requested_ || attention_ || now_ >= deadline_) break;
    // A block kept as the successor lies in the same page: the code page stays.
    if (last->chains && last->link_generation == code_generation_ && last->link->pc == s_.pc) {
      entry = last->link;
      continue;
    }
    const Op* found = find_op(s_.pc);
    if (!found || found->fn == kStopOp) break;
    if (last->chains && (found->pc >> 20) == (last->pc >> 20)) {
      last->link = found;
      last->link_generation = code_generation_;
    }
    entry = found;
  }
  leave_block_ = false;
  if (last->fn != kStopOp)
    insn_pc_ = last->pc;
  else if (last != entry)
    insn_pc_ = (last - 1)->pc;
}

}  // namespace sim::cpu
