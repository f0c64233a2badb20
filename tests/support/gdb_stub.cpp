#include "tests/support/gdb_stub.h"

namespace test {

GdbStub::GdbStub(sim::Debugger& board)
    : server_(board, {"127.0.0.1", 0, false}), thread_([this] {
        while (!done_) server_.service(20);  // the wait only bounds how soon the thread sees done_
      }) {}

GdbStub::~GdbStub() {
  done_ = true;
  thread_.join();
}

}  // namespace test
