// The firmware's call stack, followed from the core's calls, PC loads, waits and
// exceptions (Arm7tdmi::FlowObserver, on_exception), with the cycles and instructions
// spent in each stack: a tree of frames, one node per distinct stack.
//
// A call (BL, Thumb's BL pair) pushes the callee's frame with its return address. A PC
// loaded from a register or memory that goes to a return address on the stack returns
// there, popping every frame above it (one frame, or several: a longjmp); one that goes
// to a function's first instruction is an indirect call when the link register holds
// the address after it (MOV lr, pc; BX rN), else a tail call that replaces the top
// frame; any other is a jump inside the function. A tail call by a plain B is seen at
// the next call or return, made from another function than the top frame's: the top
// frame becomes that function, and the cycles since the last call or return go to it.
// An exception pushes a frame of its own above the code it interrupted; its return pops
// back to the frame below it. A reset starts the stack anew. A waiting loop's passes
// charged at once go to a frame "waiting in" the loop's function above the stack, and
// the time the chip stands in IDLE mode to a frame "[idle]" there.
// Beyond kMaxDepth frames deeper calls are not followed: their time goes to a frame
// "[deeper]" until a return reaches a frame below it (an exception that never returns,
// a fault handler that jumps back into the program, keeps the stack within the bound).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "sim/cpu/arm7tdmi.h"

namespace sim::frontend {

class CallStack {
 public:
  static constexpr std::size_t kMaxDepth = 256;
  enum class Kind : std::uint8_t { Root, Function, Exception, Waiting, Deeper, Idle };
  struct Frame {
    Kind kind;
    std::uint32_t address;  // the function's first instruction (or the callee's address, outside every
                            // function); the exception's number; the waiting loop's function
  };
  struct Node {
    std::uint32_t parent;  // node 0 is the root, the empty stack
    Frame frame;
    Cycles cycles;               // spent with this stack, not in a deeper one
    std::uint64_t instructions;  // likewise
  };
  // The first instruction of the function holding an address, if one does.
  using Functions = std::function<std::optional<std::uint32_t>(std::uint32_t address)>;

  // The stack as it is now: the function the core is in (at `pc`) alone.
  CallStack(Functions functions, std::uint32_t pc, Cycles now, std::uint64_t instructions);

  void flow(const cpu::Arm7tdmi::Flow& f);
  void waited(const cpu::Arm7tdmi::Wait& w);
  void exception(cpu::Exception e, std::uint32_t at, Cycles now, std::uint64_t instructions);
  // The chip's IDLE mode begins (the processor's clock stops) or ends: a frame of its own
  // above the stack that entered it.
  void idle(bool on, std::uint32_t at, Cycles now, std::uint64_t instructions);
  // The time since the last event to the stack as it is, counted at the instruction at `at`
  // (the call, the return, the waiting loop's branch, the one an exception came at).
  void charge(Cycles now, std::uint64_t instructions, std::uint32_t at);

  // From now on each stack's time is also kept by the address it was counted at, which
  // tells the line the top frame was at (the time since the last event all counts there).
  void keep_addresses() { keep_addresses_ = true; }
  struct At {
    std::uint32_t node, address;
    Cycles cycles;
  };
  const std::vector<At>& by_address() const { return by_address_; }

  const std::vector<Node>& nodes() const { return nodes_; }
  std::size_t depth() const { return stack_.size(); }
  // The node of each level of the stack as it is now: 0 the root, depth() - 1 the top.
  std::uint32_t node_at(std::size_t level) const { return stack_[level].node; }
  const Frame& top() const { return nodes_[stack_.back().node].frame; }
  Cycles cycles() const { return cycles_; }  // everything charged
  std::uint64_t instructions() const { return instructions_; }

 private:
  static constexpr std::uint32_t kNoReturn = 1;  // no instruction's address
  struct Entry {
    std::uint32_t node;
    std::uint32_t return_to;
  };
  std::uint32_t child(std::uint32_t parent, Frame f);
  void push(Frame f, std::uint32_t return_to);
  void replace_top(Frame f);
  Frame function_frame(std::uint32_t address) const;
  void follow_from(std::uint32_t from);
  bool unwind_to(std::uint32_t to);
  void restart(std::uint32_t pc);

  Functions functions_;
  std::vector<Node> nodes_;
  std::unordered_map<std::uint64_t, std::uint32_t> children_;
  std::vector<Entry> stack_;
  bool keep_addresses_ = false;
  std::vector<At> by_address_;
  std::unordered_map<std::uint64_t, std::uint32_t> address_index_;
  Cycles last_cycles_, cycles_;
  std::uint64_t last_instructions_, instructions_ = 0;
};

}  // namespace sim::frontend
