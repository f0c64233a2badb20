// What a debugger sends the GDB server (--gdb): a byte stream cut into packets, each
// handled by the protocol session against the board itself, which runs a little when a
// packet resumes it. Every input starts from the same board, halted at power-on, as if
// it were the first: the board and its target are built once, and the board's power-on
// snapshot is restored before an input whenever the one before it may have changed
// anything (it wrote memory or a register, set a point, resumed the board or gave a
// monitor command). One that only read left the board as it was: reads never change it.
#include <memory>
#include <string_view>

#include "fuzz/board_for_fuzzing.h"
#include "fuzz/targets.h"
#include "sim/gdb/board_target.h"
#include "sim/gdb/rsp.h"
#include "sim/gdb/session.h"

namespace fuzz {

namespace {

// The board's target as the session sees it, noting each call that may change the board.
class Noting : public sim::gdb::Target {
 public:
  explicit Noting(sim::gdb::BoardTarget& target) : t_(target) {}
  bool changed() const { return changed_; }

  std::uint32_t reg(int n) const override { return t_.reg(n); }
  void set_reg(int n, std::uint32_t v) override { changes().set_reg(n, v); }
  std::size_t read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    return t_.read_memory(address, out);
  }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) override {
    return changes().write_memory(address, bytes);
  }
  bool set_breakpoint(std::uint32_t address, bool hardware, bool on) override {
    return changes().set_breakpoint(address, hardware, on);
  }
  bool set_watchpoint(std::uint32_t address, std::uint32_t length, sim::gdb::WatchKind kind, bool on) override {
    return changes().set_watchpoint(address, length, kind, on);
  }
  void resume(const sim::gdb::Resume& how) override { changes().resume(how); }
  sim::gdb::Stop stopped() const override { return t_.stopped(); }
  std::string monitor(std::string_view command) override { return changes().monitor(command); }

 private:
  sim::gdb::BoardTarget& changes() {
    changed_ = true;
    return t_;
  }
  sim::gdb::BoardTarget& t_;
  bool changed_ = false;
};

struct Debugged {
  std::unique_ptr<sim::Board> board = new_board_for_fuzzing();
  std::shared_ptr<const sim::Board::Snapshot> power_on = [this] {
    board->power_on();
    return board->snapshot();
  }();
  sim::gdb::BoardTarget target{board->debugger()};
  bool changed = false;  // since the power-on snapshot was restored
};

}  // namespace

void gdb_packets(Input data) {
  constexpr sim::Picos kRun{200'000'000};  // 200 us of emulated time for each resume
  static Debugged& d = *new Debugged;
  if (d.changed) {
    d.target.clear_points();
    d.board->restore(*d.power_on);
  }
  d.changed = true;                   // until this input is through: one that throws leaves the board to be restored
  d.target.halt(sim::gdb::kSigTrap);  // as the server does when a debugger attaches
  Noting target(d.target);
  sim::gdb::Session session(target);
  sim::gdb::PacketReader reader(sim::gdb::kMaxPacket);
  for (const sim::gdb::Incoming& in : reader.feed(text(data))) {
    if (in.kind == sim::gdb::Incoming::Interrupt && d.target.resumed())
      (void)session.stop_reply(d.target.halt(sim::gdb::kSigInt));
    if (in.kind != sim::gdb::Incoming::Packet) continue;
    for (const std::string& payload : session.handle(in.payload).payloads) (void)sim::gdb::frame(payload);
    if (d.target.resumed()) {
      if (const auto stop = d.target.run(d.board->picos() + kRun, [] { return false; }))
        (void)session.stop_reply(*stop);
      else
        (void)session.stop_reply(d.target.halt(sim::gdb::kSigInt));
    }
  }
  d.changed = target.changed();
}

}  // namespace fuzz
