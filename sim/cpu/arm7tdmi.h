// The ARM7TDMI: an ARMv4T core, ARM and Thumb states, as the S3C44B0X has it. A
// library of its own: it knows nothing of the board, only of a bus that answers its
// accesses and times them.
//
// The bus. Memory that the core may reach directly (ROM, SDRAM, SRAM) is described
// page by page (1 MB pages) by CoreBus::describe: the host bytes behind it, whether
// stores may go there directly, and what one access costs there. Everything else
// (device registers, holes, stores to flash) goes through CoreBus::read and write,
// which also say what the access cost and whether anything answered. Every access
// says whether it is an instruction fetch, and whether it is sequential (S: the next
// address of a burst) or not (N), as the ARM7TDMI's nMREQ/SEQ pins do.
//
// Time. The core counts processor cycles into the counter it is given. Each
// instruction costs its N, S and I cycles as the ARM7TDMI's technical reference
// manual gives them: an S or N cycle costs what the bus says an access of that kind
// costs at that address (code cycles at the fetch's, two instructions ahead of the one
// executing; data cycles at the data's), an I cycle costs one. run() executes whole
// instructions until the counter reaches the deadline it is given, a stop is
// requested, or a watch stops it.
//
// Exceptions are taken at instruction boundaries, in the ARM7TDMI's priority order:
// a data abort as its instruction ends, then FIQ, then IRQ (each while its request
// input is high and the CPSR does not mask it). A fetch that nothing answers is a
// prefetch abort when the instruction would execute. Every encoding of ARMv5 and later,
// every coprocessor instruction (this chip has no coprocessor) and BKPT are undefined.
//
// Where the ARM7TDMI does something particular, the core does it too: an unaligned
// LDR (and SWP) reads the aligned word rotated right by 8 × (address & 3); STR, LDM,
// STM and SWP ignore the address's low two bits; LDRH at an odd address reads the
// aligned halfword rotated by 8 within the word, LDRSH at an odd address reads the odd
// byte sign-extended, STRH stores at the aligned halfword; a PC loaded by LDR, LDM or
// a data-processing instruction clears bits 1:0 and never changes state (only BX
// does); a stored PC is the instruction's address + 12; an aborted load or store leaves
// its base register as it was (the base-restored abort model).
//
// The core notes what a firmware developer should know (an unaligned access, an
// undefined instruction and what it is, a branch into Thumb) through on_note, once per
// address and kind.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/core/types.h"
#include "sim/cpu/exception_vectors.h"
#include "sim/cpu/waiting_loops.h"

namespace sim::cpu {

using sim::Cycles;  // the counter the core advances and the deadline it runs to

enum class Mode : std::uint32_t {
  User = 0x10,
  Fiq = 0x11,
  Irq = 0x12,
  Supervisor = 0x13,
  Abort = 0x17,
  Undefined = 0x1b,
  System = 0x1f
};
const char* mode_name(Mode m);  // "supervisor", ...

inline constexpr std::uint32_t kCpsrN = 1u << 31, kCpsrZ = 1u << 30, kCpsrC = 1u << 29, kCpsrV = 1u << 28;
inline constexpr std::uint32_t kCpsrI = 1u << 7, kCpsrF = 1u << 6, kCpsrT = 1u << 5;
// The bits of a program status register that exist on the ARM7TDMI.
inline constexpr std::uint32_t kPsrBits = 0xf00000ffu;

struct Access {
  bool fetch;       // an instruction fetch (else data)
  bool sequential;  // S cycle (else N)
};

// One 1 MB page of the address space, as the core may reach it directly.
struct Page {
  std::uint8_t* host = nullptr;  // null: every access goes through CoreBus::read/write
  std::uint32_t size = 0;        // bytes of host memory from the page's start
  bool writable = false;         // stores may go to the host bytes directly
  // Of a writable page, the words whose stores go through CoreBus::write all the same:
  // bit (offset >> 2) % 64 of guarded[offset >> 8] (null: none).
  const std::uint64_t* guarded = nullptr;
  bool guards(std::uint32_t offset) const { return guarded && (guarded[offset >> 8] >> ((offset >> 2) & 63) & 1); }
  // Cycles of one access: [sequential][0 byte, 1 halfword, 2 word].
  std::uint32_t cost[2][3] = {{1, 1, 1}, {1, 1, 1}};
  // A sequential access at a multiple of (row_mask + 1) bytes opens a new memory row
  // or page and costs as a non-sequential one (0: no such boundary).
  std::uint32_t row_mask = 0;
  std::uint32_t seq_cost(std::uint32_t address, unsigned width_index) const {
    return cost[(address & row_mask) != 0 || row_mask == 0][width_index];
  }
};

class CoreBus {
 public:
  virtual ~CoreBus() = default;
  // The page at `index` (address >> 20). Asked again after Arm7tdmi::forget_pages().
  virtual Page describe(std::uint32_t index) = 0;
  // An access the core cannot make directly; `width` in bytes (1, 2, 4), the address
  // aligned to it. Adds the access's cost to `cycles`; returns false when nothing
  // answers (the core then takes an abort). `now` is the cycle the access starts at.
  virtual bool read(std::uint32_t address, unsigned width, Access kind, Cycles now, std::uint32_t& value,
                    Cycles& cycles) = 0;
  virtual bool write(std::uint32_t address, unsigned width, Access kind, Cycles now, std::uint32_t value,
                     Cycles& cycles) = 0;
  // Whether a read at `address` has no side effect and reads a value that changes only
  // at the embedder's events (a status register, a port's pins): a loop that only
  // polls such values may be skipped up to the next event. Asked of slow-path reads.
  virtual bool stable(std::uint32_t /*address*/, unsigned /*width*/) { return false; }
  // What a read at `address` would give now, with none of its effects; false when the
  // bus cannot tell.
  virtual bool peek(std::uint32_t /*address*/, unsigned /*width*/, std::uint32_t& /*value*/) { return false; }
  // Whether anything but this core (a DMA channel, a debugger, a loader) wrote memory
  // since the last time the core asked; asked as each run begins.
  virtual bool written_from_outside() { return true; }
};

// What the core noticed about the program it runs.
struct Note {
  enum Kind { UnalignedLoad, UnalignedStore, UnalignedHalfword, Undefined, ThumbEntry } kind;
  std::uint32_t pc;       // the instruction's address
  std::uint32_t insn;     // its encoding
  std::uint32_t address;  // the data address (unaligned accesses), the target (Thumb entry)
  std::string text;       // what it is, in a sentence
};

// What an undefined encoding is ("CLZ: an ARMv5 instruction, undefined on the
// ARM7TDMI"), or "" for one that is defined on ARMv4T.
std::string describe_undefined_arm(std::uint32_t insn);
std::string describe_undefined_thumb(std::uint16_t insn);

class Arm7tdmi {
 public:
  // `now` is the cycle counter the core advances; run() stops when it reaches
  // `deadline` (both may be changed by the bus during an access).
  Arm7tdmi(CoreBus& bus, Cycles& now, const Cycles& deadline);
  Arm7tdmi(const Arm7tdmi&) = delete;
  Arm7tdmi& operator=(const Arm7tdmi&) = delete;

  // Executes instructions until the deadline, a stop request or a watch that stops.
  void run();
  // Executes one instruction (or takes one pending exception), deadline or not. The
  // watches at the PC run first, as in run(): one that stops ends the step before the
  // instruction.
  void step();
  void request_stop() {
    stop_requested_ = true;
    attention_ = true;
  }
  void set_interrupt_lines(bool irq, bool fiq);
  // An IRQ or FIQ request the CPSR lets in: the next run() or step() takes it first.
  bool interrupt_pending() const {
    return (s_.fiq_line && !(s_.cpsr & kCpsrF)) || (s_.irq_line && !(s_.cpsr & kCpsrI));
  }
  // Takes an exception now. `return_address` is the address of the instruction to go
  // back to (IRQ, FIQ), the faulting one (aborts, undefined) or the one after an SWI.
  void enter(Exception e, std::uint32_t return_address);
  void reset();  // supervisor mode, IRQ and FIQ masked, ARM state, PC at 0

  // Registers of the current mode; r15 is the address of the next instruction.
  std::uint32_t reg(int n) const { return n == 15 ? s_.pc : s_.r[n]; }
  void set_reg(int n, std::uint32_t v);
  std::uint32_t pc() const { return s_.pc; }
  void set_pc(std::uint32_t pc);
  std::uint32_t cpsr() const { return s_.cpsr; }
  // Writes the whole CPSR, switching register banks when the mode changes.
  void set_cpsr(std::uint32_t v);
  std::uint32_t spsr() const;
  void set_spsr(std::uint32_t v);
  Mode mode() const { return static_cast<Mode>(s_.cpsr & 0x1f); }
  bool thumb() const { return s_.cpsr & kCpsrT; }
  // Any mode's registers, whatever the current mode: r0..r14 as that mode sees them.
  std::uint32_t banked(Mode m, int n) const;
  void set_banked(Mode m, int n, std::uint32_t v);
  std::uint32_t spsr_of(Mode m) const;
  void set_spsr_of(Mode m, std::uint32_t v);

  std::uint64_t instructions() const { return s_.instructions; }
  // run() stops once the instruction count reaches `count` (before any exception it
  // would take next), and no waiting loop is carried past it; ~0 for none. While one is
  // set, run() takes the slower loop.
  void set_instruction_limit(std::uint64_t count) { limit_ = count; }
  // The address of the instruction executing now (during a bus access), or last executed.
  std::uint32_t current_instruction() const { return insn_pc_; }

  // A watch runs before the instruction at `address` executes; returning true stops
  // the core there. Resuming runs the instruction without running its watches again.
  using Watch = std::function<bool()>;
  using WatchId = std::uint32_t;
  WatchId add_watch(std::uint32_t address, Watch watch);
  void remove_watch(WatchId id);  // an id no watch has is ignored
  void clear_watches();
  // Stops once before the instruction at `address` executes.
  void break_at(std::uint32_t address);
  bool at_break() const { return break_hit_; }

  // A data watch stops the core before an instruction whose load or store touches
  // [address, address + length): Write for stores, Read for loads, Access for both,
  // as a debugger's watchpoint does on the ARM7TDMI. The instruction is undone when its
  // access reaches the watch (the access itself is not made; the registers and the
  // cycle count are as before it), so the PC is the accessing instruction's. Resuming
  // runs that instruction once without the watches. Stores of the same instruction made
  // before the watched one (an STM) stand and are made again when it runs.
  // Instruction fetches never trigger one. While a page holds watched bytes, the
  // core's data accesses there take a slower path (its fetches stay direct), so a
  // program runs at full speed where nothing is watched; while any data watch is set,
  // run() takes a slower loop.
  enum class DataWatch { Write = 1, Read = 2, Access = 3 };
  struct DataWatchHit {
    std::uint32_t address;  // the first watched byte the access touched
    DataWatch kind;         // the watch's kind
    bool write;             // the access was a store
  };
  WatchId add_data_watch(std::uint32_t address, std::uint32_t length, DataWatch kind);
  void remove_data_watch(WatchId id);
  // The data watch that ended the last run() or step(), if one did, until cleared.
  const std::optional<DataWatchHit>& data_watch_hit() const { return data_hit_; }
  void clear_data_watch_hit() { data_hit_.reset(); }
  bool watching_data() const { return !data_watches_.empty(); }

  // The pages' descriptions changed (memory map, timing registers): ask again.
  void forget_pages();
  // Memory changed behind the core's back (a loader, a debugger, DMA, a snapshot
  // restored): code decoded from those bytes is dropped, to be decoded anew when it runs.
  void code_written(std::uint32_t address, std::uint32_t size);

  void on_note(std::function<void(const Note&)> f) { note_ = std::move(f); }

  // Each exception as the core takes it, once it is in the exception's mode: `at` is
  // the instruction it came at (the faulting one, the SWI, or for IRQ and FIQ the one
  // that would have run next). Costs nothing on the instruction path.
  using ExceptionObserver = std::function<void(Exception e, std::uint32_t at)>;
  void on_exception(ExceptionObserver f) { exception_observer_ = std::move(f); }
  // Each instruction before it executes (its address, encoding and state), and each
  // return from an exception (an instruction that wrote the PC and restored the CPSR
  // from the SPSR: `<op>S pc, ...` or LDM with ^ and the PC), with the mode it left and
  // the address it returned to. An instruction observer makes run() take a slower loop
  // that calls it (null puts the fast loop back); the return observer is called from the
  // fast loop, as the returning instruction ends its block (and from step()).
  using InstructionObserver = std::function<void(std::uint32_t pc, std::uint32_t insn, bool thumb)>;
  using ReturnObserver = std::function<void(std::uint32_t pc, Mode from, std::uint32_t to)>;
  // While an instruction observer is attached no waiting loop is skipped: it sees every
  // pass.
  void on_instruction(InstructionObserver f) {
    instruction_observer_ = std::move(f);
    update_skipping();
  }
  void on_exception_return(ReturnObserver f) { return_observer_ = std::move(f); }
  // Calls, returns and waits, for a profiler that follows the call stack. Keeps the fast
  // loop: the core tests for it only at the instructions that end a block.
  struct Flow {
    enum Kind {
      Call,             // a branch with link: BL, Thumb's BL pair
      Jump,             // the PC loaded from a register or memory: BX, MOV pc, LDR pc, LDM with the PC
      ExceptionReturn,  // a Jump that restored the CPSR from the SPSR
      Reset,            // reset() (the counts as they were before it: after it the instruction count is 0)
    } kind;
    std::uint32_t from;          // the instruction's address
    std::uint32_t to;            // where it goes on
    std::uint32_t link;          // the link register after it (a call's return address, bit 0 set in Thumb)
    bool thumb;                  // the state the instruction ran in
    Cycles now;                  // the cycle counter once it ran
    std::uint64_t instructions;  // the instruction count, with it
  };
  // A waiting loop's passes charged at once: `cycles` and `instructions` of them, the
  // loop's branch at `at`, the counters once charged.
  struct Wait {
    std::uint32_t at;
    Cycles cycles;
    std::uint64_t instructions;
    Cycles now;
    std::uint64_t instructions_now;
  };
  class FlowObserver {
   public:
    virtual ~FlowObserver() = default;
    virtual void flow(const Flow& f) = 0;
    virtual void waited(const Wait& w) = 0;
  };
  // Several may follow at once (a profile and a timeline), each told in the order added.
  void observe_flow(FlowObserver* o);
  void stop_observing_flow(FlowObserver* o);  // one not following is ignored
  // Waiting loops. A backward branch closing a pass that changed nothing (no store, every
  // register and flag as it was, only stable reads) repeats that pass until the next
  // event: the core charges the whole passes before the deadline at once. A counted
  // delay (one exit, a counter in a register or a memory word stepped by one, compared
  // with a constant) is run to its end, or to the deadline, in closed form. Nothing
  // observable differs from running the passes: registers, memory, flags, cycles and
  // instruction count come out the same. Never inside a loop that holds a watch or a
  // break point, nor one that reads a page holding a data watch; never in step().
  void set_skipping(bool on) {
    skipping_wanted_ = on;
    loops_.forget();
    update_skipping();
  }
  bool skipping() const { return skipping_wanted_; }
  std::uint64_t skipped_instructions() const { return skipped_; }
  // Where an IRQ enters: its vector, or the address an interrupt controller in
  // vectored mode sends the core to (it answers the fetch there with a branch,
  // which costs the core that branch's cycles).
  void set_irq_vector(std::function<std::uint32_t()> f) { irq_vector_ = std::move(f); }

  // Execution counts, for coverage. While on, each instruction executed adds one to the
  // count of its address (one whose condition fails executes too), the passes of a
  // skipped waiting loop included. Decoded code counts where its blocks begin and end and
  // sums up when the chunk is reused or the counts are taken; off, that costs a test of
  // a pointer per block. Off drops the counts not taken.
  void count_executions(bool on);
  bool counting_executions() const { return counts_ != nullptr; }
  // Adds the counts so far into `into` (address -> executions) and starts again from 0.
  void take_execution_counts(std::unordered_map<std::uint32_t, std::uint64_t>& into);

  // The whole register file, copied whole by snapshots.
  struct State {
    std::uint32_t r[16];  // current mode's r0..r14; r[15]: PC as an instruction reads it
    std::uint32_t pc;     // the address of the next instruction
    std::uint32_t cpsr;
    std::uint32_t fiq_high[5];   // r8..r12 of FIQ mode, while another mode runs
    std::uint32_t user_high[5];  // r8..r12 of every other mode, while FIQ mode runs
    std::uint32_t sp_lr[6][2];   // r13, r14 of each bank, while another bank runs
    std::uint32_t spsr[6];       // of each bank (user/system has none: index 0 unused)
    std::uint64_t instructions;
    bool irq_line, fiq_line;
  };
  State save() const;
  void restore(const State& s);

 private:
  friend struct ArmExec;
  friend struct ThumbExec;
  friend class WaitingLoops;

  // Bank index of a mode: 0 user/system, 1 FIQ, 2 IRQ, 3 SVC, 4 ABT, 5 UND.
  static int bank_of(std::uint32_t mode);
  void switch_bank(std::uint32_t from, std::uint32_t to);
  void write_cpsr(std::uint32_t v);  // the mode's banks follow; T and the rest as given

  bool take_pending_exception();
  void execute_one();
  void execute_arm(std::uint32_t insn);
  void execute_arm_body(std::uint32_t insn);  // its condition passed
  void condition_failed(std::uint32_t insn);

  // Decoded code. Code in the memories the core fetches from directly is decoded once
  // per 256-byte chunk, the first time it runs there, in the state it runs in: one Op
  // per instruction, with its handler, its operands and its constant code cycles. A
  // block is a straight run of ops from where the PC enters a chunk to the first that
  // branches, writes the PC or the CPSR, takes an exception, makes a slow-path access,
  // or the chunk's end. A fixed pool of chunks holds them (the oldest is reused when it
  // runs out); a store into a chunk's bytes, by the core or from outside
  // (code_written), drops it.
  struct Op;
  using OpFn = const Op* (*)(Arm7tdmi&, const Op&);  // the next op of the block, or null
  struct Op {
    OpFn fn;
    std::uint32_t pc;
    std::uint32_t insn;   // the ARM encoding (in Thumb state: the halfword's ARM translation)
    std::uint32_t value;  // an immediate, an offset, a target, a literal's address
    std::uint8_t rd, rn, rm, aux;
    std::uint8_t cond;
    std::uint8_t code_s, code_n;            // a sequential and a non-sequential code cycle here
    std::uint16_t accesses;                 // the block's data accesses from here on, at most
    std::uint16_t half;                     // the Thumb halfword
    std::uint16_t refill;                   // a constant branch target's pipeline refill
    std::uint32_t fixed;                    // the block's other cycles from here on, at most
    std::uint32_t most;                     // the block's cycles from here on, at most, accesses priced dearest
    mutable WaitingLoops::Verdict verdict;  // a backward branch's
    bool chains;                            // the block ends here in the same state: its successor is kept
    mutable std::uint32_t link_generation;  // `link` holds while no chunk has been dropped since
    mutable const Op* link;                 // the block that ran next the last time
  };
  static constexpr std::uint32_t kChunkBytes = 256;
  struct Chunk {
    std::uint32_t base = 0;
    bool thumb = false, live = false;
    Op ops[kChunkBytes / 2 + 1];  // one per instruction, then the chunk's end
  };
  struct CodePage {
    Chunk* chunks[2][(1u << 20) / kChunkBytes] = {};    // [thumb][chunk]
    std::uint8_t marks[(1u << 20) / kChunkBytes] = {};  // live chunks (either state) at each
  };
  static constexpr unsigned kChunkPool = 512;
  std::vector<Chunk> pool_;
  std::vector<Chunk*> free_chunks_;
  unsigned pool_clock_ = 0;
  std::unique_ptr<CodePage> code_pages_[4096];
  std::uint32_t code_generation_ = 1;  // counts the chunks dropped
  const Op* block_entry_ = nullptr;    // where the instructions of the block running are counted from
  bool leave_block_ = false;           // the block ends after this instruction
  // Something the run loop must look at before the next block: a stop requested, the
  // interrupt lines moved, the CPSR's control bits changed, the pipeline holds
  // overwritten code, one instruction at a time.
  bool stepping_ = false;  // ops return after one instruction (next_op_: the next), else run on
  const Op* next_op_ = nullptr;
  const Op* last_ = nullptr;  // the op a block ended at
  // Set (true) by any of those; run_blocks adds kNearDeadline while it runs the blocks
  // near the deadline one instruction at a time, so that no block chains into the next
  // meanwhile, and takes it away after: one test in the chaining for both.
  std::uint8_t attention_ = 0;
  static constexpr std::uint8_t kNearDeadline = 2;
  bool needs_run_loop() const { return attention_ & ~kNearDeadline; }
  std::uint32_t max_access_cost_ = 1;  // the dearest direct data access any page has

  static const OpFn kStopOp;  // an op the block stops before, executing nothing
  static bool ends_block(OpFn fn);
  const Op* find_op(std::uint32_t pc);  // null: not in memory the core fetches from directly
  Chunk* decode_chunk(std::uint32_t base, bool thumb_state);
  void decode_op(Op& op, std::uint32_t address, const Page& p, bool thumb_state);
  void drop_chunk(Chunk* c);
  bool drop_code_at(std::uint32_t address);  // the chunks (either state) holding `address`; any?
  void drop_all_code();
  void run_blocks(const Op* entry);  // from `entry`, block after block, while nothing needs the run loop
  // What the pipeline holds while a store of the core has overwritten instructions it
  // had fetched already: the next instruction's address and the two words fetched from
  // there, as they were.
  struct Prefetched {
    bool active = false;
    bool thumb = false;
    std::uint32_t at = 0;
    std::uint32_t words[2] = {};
  } prefetched_;
  void execute_prefetched();
  bool code_marked(std::uint32_t address) const {
    const CodePage* cp = code_pages_[address >> 20].get();
    return cp && cp->marks[(address & 0xfffff) / kChunkBytes];
  }
  // A store by the core into decoded code (before its bytes change).
  void code_stored(std::uint32_t address, unsigned width);
  // Counts the block's instructions up to and including `op`.
  void count_to(const Op& op) {
    if (counts_) [[unlikely]]
      count_block(block_entry_, &op);
    s_.instructions += static_cast<std::uint64_t>(&op - block_entry_ + 1);
    block_entry_ = &op + 1;
  }
  // Execution counts (execution_counts.cpp): per op where blocks were entered and left,
  // the instructions run off decoded code by address, the last blocks for the passes of
  // a skipped loop.
  struct ExecutionCounts {
    std::vector<std::uint64_t> entered, left;                 // per op of the pool, by op_slot
    std::unordered_map<std::uint32_t, std::uint64_t> totals;  // by address
    struct Block {
      const Op *first, *end;   // its ops as counted (null: one instruction off decoded code)
      std::uint32_t last;      // the address of its last instruction
      std::uint32_t count;     // of its instructions
      std::uint32_t width;     // of one (2 Thumb, 4 ARM)
      std::uint64_t ended_at;  // the instruction count after it
    };
    static constexpr std::size_t kRecent = 1024;
    Block recent[kRecent];
    std::uint64_t blocks = 0;  // counted so far; recent[blocks % kRecent] is the next
  };
  std::unique_ptr<ExecutionCounts> counts_;
  std::size_t op_slot(const Op* op) const {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(op) - reinterpret_cast<const char*>(pool_.data())) /
           sizeof(Op);
  }
  void count_block(const Op* first, const Op* last);  // [first, last] ran once
  void count_one(std::uint32_t pc);                   // an instruction off decoded code
  void uncount_last();                                // the instruction a data watch undid
  void harvest_counts(Chunk& ch);                     // the chunk's ops' counts into the totals
  // A skip of `passes` passes of the last `instructions` instructions: counts them, or
  // false when the blocks kept do not hold that pass (the loop is then not skipped).
  bool count_passes(std::uint64_t passes, std::uint64_t instructions);
  bool passes_counted(std::uint64_t passes, std::uint64_t instructions) {
    return !counts_ || count_passes(passes, instructions);
  }
  friend struct OpExec;
  void execute_thumb(std::uint16_t insn);
  bool run_watches();
  void undefined(std::uint32_t insn, bool thumb_insn);
  void note(Note::Kind kind, std::uint32_t insn, std::uint32_t address, std::string text);
  friend void note_unaligned(Arm7tdmi&, Note::Kind, std::uint32_t, std::uint32_t, const char*, const char*);

  // Memory. Each returns false on an abort (the bus answered nothing).
  const Page& page(std::uint32_t address) {
    Page& p = pages_[address >> 20];
    if (!described_[address >> 20]) describe_page(address >> 20);
    return p;
  }
  void describe_page(std::uint32_t index);
  bool fetch_slow(std::uint32_t address, unsigned width, std::uint32_t& v);
  bool load(std::uint32_t address, unsigned width, bool seq, std::uint32_t& v);
  bool store(std::uint32_t address, unsigned width, bool seq, std::uint32_t v);
  // The value in the low word, 1 above it if anything answered.
  std::uint64_t load_slow(std::uint32_t address, unsigned width, bool seq);
  bool store_slow(std::uint32_t address, unsigned width, bool seq, std::uint32_t v);
  // Around an access through the bus: the counter handed to the embedder and back.
  struct BusAccess {
    Cycles now, deadline;
    std::uint32_t generation;
  };
  BusAccess begin_bus_access();
  void end_bus_access(const BusAccess& before, Cycles cost);
  // The ARM7TDMI's loads and stores as both states make them (one N data cycle each),
  // with its handling of unaligned addresses and the notes about it.
  bool load_word(std::uint32_t insn, std::uint32_t address, std::uint32_t& v);
  bool load_half(std::uint32_t insn, std::uint32_t address, std::uint32_t& v);
  bool load_signed_half(std::uint32_t insn, std::uint32_t address, std::uint32_t& v);
  bool load_signed_byte(std::uint32_t address, std::uint32_t& v);
  bool store_word(std::uint32_t insn, std::uint32_t address, std::uint32_t v);
  bool store_half(std::uint32_t insn, std::uint32_t address, std::uint32_t v);
  // The cost of a code cycle at the current instruction (fetch of this state's width).
  void code_cycle(bool seq);
  void code_cycle_at(std::uint32_t address, bool seq);
  void internal_cycles(unsigned n) { now_ += Cycles{n}; }
  // A branch: the pipeline refills from `target` (one N and one S code cycle there).
  void branch_to(std::uint32_t target);

  bool cond_passes(std::uint32_t cond) const;
  // A branch to itself that just took `pass` cycles changes nothing until the next event:
  // the passes up to the deadline are charged at once, cycles and instructions alike.
  // The first pass ends the run instead, so that whoever runs the core sees the program
  // reach its wait before time jumps.
  void spin_to_deadline(Cycles pass);
  bool loop_is_watched(std::uint32_t first, std::uint32_t last) const;
  std::uint32_t store_read32(std::uint32_t address);
  WaitingLoops loops_;
  bool skipping_wanted_ = true;  // as set_skipping() says
  bool skipping_ = true;         // what the branches look at: wanted and nothing sees every pass
  void update_skipping() { skipping_ = skipping_wanted_ && !instruction_observer_; }
  std::uint64_t skipped_ = 0;
  std::uint64_t limit_ = ~std::uint64_t{0};
  // Of `passes` whole passes of `instructions` each, how many end at or before the limit.
  std::uint64_t passes_within_limit(std::uint64_t passes, std::uint64_t instructions) const {
    if (instructions == 0 || limit_ == ~std::uint64_t{0}) return passes;
    return s_.instructions >= limit_ ? 0 : std::min(passes, (limit_ - s_.instructions) / instructions);
  }
  std::uint32_t spin_armed_ = 1;  // the branch whose next pass jumps (1: none)

  CoreBus& bus_;
  Cycles& clock_;  // the embedder's counter, in step with now_ outside run() and step()
  const Cycles& deadline_ref_;
  Cycles now_, deadline_;  // the working copies while the core runs
  void sync_in() {
    now_ = clock_;
    deadline_ = deadline_ref_;
  }
  void sync_out() { clock_ = now_; }
  std::function<void(const Note&)> note_;
  std::function<std::uint32_t()> irq_vector_;
  ExceptionObserver exception_observer_;
  InstructionObserver instruction_observer_;
  ReturnObserver return_observer_;
  FlowObserver* flow_ = nullptr;  // the one observer, or flow_fan_out_ for several: the hot test is for null
  struct FlowFanOut : FlowObserver {
    std::vector<FlowObserver*> observers;
    void flow(const Flow& f) override {
      for (FlowObserver* o : observers) o->flow(f);
    }
    void waited(const Wait& w) override {
      for (FlowObserver* o : observers) o->waited(w);
    }
  } flow_fan_out_;
  // A flow at the instruction executing (insn_pc_, in the state `in_thumb`), its
  // instructions counted.
  [[gnu::noinline]] void report_flow(Flow::Kind kind, std::uint32_t to, bool in_thumb) {
    flow_->flow({kind, insn_pc_, to, s_.r[14], in_thumb, now_, s_.instructions});
  }
  // After an instruction wrote the PC from a register or memory (its target in next_pc_),
  // having run in mode `from` and state `in_thumb`: to the flow observer, and to the
  // return observer when it restored the CPSR.
  void pc_loaded(bool exception_return, Mode from, bool in_thumb) {
    if (flow_) report_flow(exception_return ? Flow::ExceptionReturn : Flow::Jump, next_pc_, in_thumb);
    if (exception_return && return_observer_ && !data_hit_) report_return(from);
  }
  [[gnu::noinline]] void report_return(Mode from);
  void report_wait(std::uint32_t at, Cycles cycles, std::uint64_t instructions) {
    if (flow_) [[unlikely]]
      flow_->waited({at, cycles, instructions, now_, s_.instructions});
  }
  bool watch_stops();      // the watches at the PC ran and one stops the core
  void run_observed();     // run() with the instruction and return observers, or data watches
  void execute_checked();  // one instruction, undone when it reaches a data watch
  std::uint32_t peek_code(std::uint32_t pc, bool thumb_state);  // the encoding, or 0 off host memory
  std::set<std::pair<int, std::uint32_t>> noted_;

  State s_{};

  // The instruction being executed.
  std::uint32_t insn_pc_ = 0;
  std::uint16_t thumb_insn_ = 0;  // the Thumb encoding, while its ARM translation runs
  std::uint32_t next_pc_ = 0;
  bool aborted_ = false;  // a data access of this instruction aborted
  std::uint32_t abort_address_ = 0;
  bool stop_requested_ = false;
  bool in_run_ = false;  // within run() or step(): now_ is the counter

  Page pages_[4096];
  bool described_[4096] = {};
  const Page* code_page_ = nullptr;  // the page the PC was last fetched from
  std::uint32_t code_page_index_ = 0xffffffff;

  struct WatchEntry {
    std::uint32_t address;
    WatchId id;
    Watch watch;
  };
  std::vector<WatchEntry> watches_;  // sorted by address
  WatchId next_watch_id_ = 1;
  // A filter of the watched addresses: bit (address >> 1) & 0xffff is set for each.
  std::uint64_t watch_filter_[1024] = {};
  bool may_be_watched(std::uint32_t pc) const {
    const std::uint32_t b = (pc >> 1) & 0xffff;
    return (watch_filter_[b >> 6] >> (b & 63)) & 1;
  }
  // Data watches: the pages that hold watched bytes are described to the data path
  // without host memory; their real descriptions are kept for fetches and the slow path.
  struct DataWatchEntry {
    std::uint32_t address, length;
    DataWatch kind;
    WatchId id;
  };
  std::vector<DataWatchEntry> data_watches_;
  std::vector<std::uint16_t> watched_pages_;  // per page: data watches on it (empty: none ever)
  std::vector<Page> unwatched_;               // per watched page: its description as the bus gave it
  std::optional<DataWatchHit> data_hit_;
  bool resuming_at_data_watch_ = false;  // the core stopped before an access a data watch saw
  bool data_checks_off_ = false;         // this instruction runs without the data watches
  bool watching_reads_ = false;          // a data watch of loads is set
  bool page_watched(std::uint32_t index) const { return !data_watches_.empty() && watched_pages_[index]; }
  void hide_watched_page(std::uint32_t index);
  // The slow path of a data access: notes a watch it hits, and makes the access itself
  // when it falls in a watched page's host memory (returns false: the bus must answer).
  bool watched_load(std::uint32_t address, unsigned width, bool seq, std::uint32_t& v);
  bool watched_store(std::uint32_t address, unsigned width, bool seq, std::uint32_t v);
  void check_data_watches(std::uint32_t address, unsigned width, bool write);

  std::uint32_t break_at_ = 0xffffffff;
  bool break_hit_ = false;
  bool resuming_at_watch_ = false;  // the core stopped at a watch at the PC
};

}  // namespace sim::cpu
