// A first-in first-out queue of at most N values in a fixed array: a FIFO of a device,
// a queue of input waiting for a line. Plain data, so that it lives in a device's state
// and a snapshot copies it whole; a value-initialised ring is empty.
#pragma once
#include <cstdint>

namespace sim {

template <class T, int N>
struct Ring {
  static_assert(N > 0 && N <= 0xffff, "the head and the count are 16 bits");
  T data[N];
  std::uint16_t head, count;

  bool empty() const { return count == 0; }
  bool full() const { return count == N; }
  const T& front() const { return data[head]; }
  void push(T v) { data[(head + count++) % N] = v; }
  T pop() {
    const T v = data[head];
    head = static_cast<std::uint16_t>((head + 1) % N);
    --count;
    return v;
  }
};

}  // namespace sim
