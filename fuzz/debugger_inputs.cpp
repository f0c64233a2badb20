// What a debugger sends the GDB server (--gdb): a byte stream cut into packets, each
// handled by the protocol session against the board itself, which runs a little when a
// packet resumes it. Every input starts from the same halted board.
#include <memory>
#include <string_view>

#include "fuzz/board_for_fuzzing.h"
#include "fuzz/targets.h"
#include "sim/gdb/board_target.h"
#include "sim/gdb/rsp.h"
#include "sim/gdb/session.h"

namespace fuzz {

void gdb_packets(Input data) {
  constexpr sim::Picos kRun{200'000'000};  // 200 us of emulated time for each resume
  sim::Board& board = board_for_fuzzing();
  static const std::shared_ptr<const sim::Board::Snapshot> start = [&board] {
    board.power_on();
    return board.snapshot();
  }();
  board.restore(*start);
  sim::gdb::BoardTarget target(board);
  target.halt(sim::gdb::kSigTrap);  // as the server does when a debugger attaches
  sim::gdb::Session session(target);
  sim::gdb::PacketReader reader(sim::gdb::kMaxPacket);
  for (const sim::gdb::Incoming& in :
       reader.feed(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
    if (in.kind == sim::gdb::Incoming::Interrupt && target.resumed())
      (void)session.stop_reply(target.halt(sim::gdb::kSigInt));
    if (in.kind != sim::gdb::Incoming::Packet) continue;
    for (const std::string& payload : session.handle(in.payload).payloads) (void)sim::gdb::frame(payload);
    if (target.resumed()) {
      if (const auto stop = target.run(board.picos() + kRun, [] { return false; }))
        (void)session.stop_reply(*stop);
      else
        (void)session.stop_reply(target.halt(sim::gdb::kSigInt));
    }
  }
}

}  // namespace fuzz
