/*
 * Turns the processor's control-flow events into a tree of call stacks with the time spent in
 * each. Each event handler first charges what has passed since the last event to the node on top,
 * then changes stack_, so time lands on the stack that was active while it passed. Entries of
 * stack_ are indices into nodes_, which only grows, and children_ finds the node again when a
 * stack comes back. Events must come in time order, because charge() subtracts the previous
 * counts.
 */
#include "sim/frontend/call_stack.h"

namespace sim::frontend {

CallStack::CallStack(Functions functions, std::uint32_t pc, Cycles now, std::uint64_t instructions)
    : functions_(std::move(functions)), last_cycles_(now), last_instructions_(instructions) {
  nodes_.push_back({0, {Kind::Root, 0}, Cycles{}, 0});
  restart(pc);
}

void CallStack::restart(std::uint32_t pc) {
  stack_.clear();
  stack_.push_back({0, kNoReturn});
  push(function_frame(pc), kNoReturn);
}

std::uint32_t CallStack::child(std::uint32_t parent, Frame f) {
  // The kind takes bits 32 to 34 and the parent the bits above, so at most eight kinds fit: parent
  // 2, Function (1) and address 0x100 give 0x1100000100.
  const std::uint64_t key =
      (std::uint64_t{parent} << 35) | (std::uint64_t{static_cast<std::uint8_t>(f.kind)} << 32) | f.address;
  const auto [it, fresh] = children_.try_emplace(key, static_cast<std::uint32_t>(nodes_.size()));
  if (fresh) nodes_.push_back({parent, f, Cycles{}, 0});
  return it->second;
}

void CallStack::charge(Cycles now, std::uint64_t instructions, std::uint32_t at) {
  const std::uint32_t node = stack_.back().node;
  if (keep_addresses_ && now != last_cycles_) {
    const auto [it, fresh] =
        address_index_.try_emplace((std::uint64_t{node} << 32) | at, static_cast<std::uint32_t>(by_address_.size()));
    if (fresh) by_address_.push_back({node, at, Cycles{}});
    by_address_[it->second].cycles += now - last_cycles_;
  }
  Node& n = nodes_[node];
  n.cycles += now - last_cycles_;
  n.instructions += instructions - last_instructions_;
  cycles_ += now - last_cycles_;
  instructions_ += instructions - last_instructions_;
  last_cycles_ = now;
  last_instructions_ = instructions;
}

CallStack::Frame CallStack::function_frame(std::uint32_t address) const {
  return {Kind::Function, functions_(address).value_or(address)};
}

void CallStack::push(Frame f, std::uint32_t return_to) {
  if (top().kind == Kind::Deeper) return;
  // With the root, 257 entries are 256 frames; the next push becomes the Deeper frame.
  if (stack_.size() > kMaxDepth) f = {Kind::Deeper, 0}, return_to = kNoReturn;  // (the root entry is no frame)
  stack_.push_back({child(stack_.back().node, f), return_to});
}

void CallStack::replace_top(Frame f) {
  if (top().kind != Kind::Function) return push(f, kNoReturn);
  Entry& e = stack_.back();
  // Only the node changes: return_to stays, so the return of a tail-called function still pops to
  // the original caller.
  e.node = child(nodes_[e.node].parent, f);
}

// A call or return made from outside the top frame's function: a tail call by B went there.
void CallStack::follow_from(std::uint32_t from) {
  if (top().kind != Kind::Function) return;
  const auto fn = functions_(from);
  if (fn && *fn != top().address) replace_top({Kind::Function, *fn});
}

bool CallStack::unwind_to(std::uint32_t to) {
  // Stored return addresses have bit 0 clear and kNoReturn is odd, so it never matches. The
  // matching entry goes too: with f (return_to 0x104) above main, a jump to 0x105 leaves main on
  // top.
  to &= ~1u;
  for (std::size_t i = stack_.size(); i-- > 1;) {
    if (stack_[i].return_to != to) continue;
    stack_.resize(i);
    return true;
  }
  return false;
}

void CallStack::flow(const cpu::Arm7tdmi::Flow& f) {
  using Flow = cpu::Arm7tdmi::Flow;
  charge(f.now, f.instructions, f.from);
  switch (f.kind) {
    case Flow::Reset:
      last_instructions_ = 0;  // the count starts again
      restart(0);
      return;
    case Flow::Call:
      follow_from(f.from);
      push(function_frame(f.to), f.link & ~1u);
      return;
    case Flow::ExceptionReturn:
      for (std::size_t i = stack_.size(); i-- > 1;) {
        if (nodes_[stack_[i].node].frame.kind != Kind::Exception) continue;
        stack_.resize(i);
        return;
      }
      [[fallthrough]];  // no exception on the stack (taken before the profile began): a jump
    case Flow::Jump: {
      if (unwind_to(f.to)) return;
      follow_from(f.from);
      const auto fn = functions_(f.to);
      if (!fn || *fn != f.to) return;  // inside a function
      // A Thumb BX at 0x200 with 0x203 in the link register is a call, as 0x202 is 0x200 + 2.
      if ((f.link & ~1u) == f.from + (f.thumb ? 2 : 4))
        push({Kind::Function, f.to}, f.link & ~1u);
      else
        replace_top({Kind::Function, f.to});
      return;
    }
  }
}

void CallStack::waited(const cpu::Arm7tdmi::Wait& w) {
  // The wait is reported at its end: with now 1000 and cycles 300, the time up to 700 goes to the
  // present top, the last 300 to the waiting frame.
  charge(w.now - w.cycles, w.instructions_now - w.instructions, w.at);
  const Frame f{Kind::Waiting, functions_(w.at).value_or(w.at)};
  const std::size_t depth = stack_.size();
  push(f, kNoReturn);
  charge(w.now, w.instructions_now, w.at);
  // Cut back to the old depth rather than popped, because push adds nothing above a Deeper frame.
  stack_.resize(depth);
}

void CallStack::idle(bool on, std::uint32_t at, Cycles now, std::uint64_t instructions) {
  charge(now, instructions, at);
  if (on)
    push({Kind::Idle, 0}, kNoReturn);
  else if (top().kind == Kind::Idle)
    stack_.pop_back();
}

void CallStack::exception(cpu::Exception e, std::uint32_t at, Cycles now, std::uint64_t instructions) {
  charge(now, instructions, at);
  push({Kind::Exception, static_cast<std::uint32_t>(e)}, kNoReturn);
}

}  // namespace sim::frontend
