// What the board's reset line and its snapshots reach: every device on the bus, and the
// board's parts that have no registers of their own (the push buttons). Each puts itself
// back to its power-on state, and hands out and takes back its whole state as bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace sim {

class Stateful {
 public:
  virtual ~Stateful() = default;
  virtual void reset() = 0;
  virtual std::vector<std::uint8_t> save() const = 0;
  // Restoring re-derives every output line from the restored state.
  virtual void restore(std::span<const std::uint8_t> bytes) = 0;
};

// A trivially copyable state struct as bytes. A part that carries a list beside it (the
// changes its contacts were asked to make later) appends the list's bytes.
template <class S>
std::vector<std::uint8_t> state_bytes(const S& s) {
  static_assert(std::is_trivially_copyable_v<S>, "a state is copied whole");
  std::vector<std::uint8_t> out(sizeof(S));
  std::memcpy(out.data(), &s, sizeof(S));
  return out;
}
// And back: the state from the first bytes (too few, from another build, are ignored);
// returns the bytes after it, for the list.
template <class S>
std::span<const std::uint8_t> state_from_leading_bytes(S& s, std::span<const std::uint8_t> bytes) {
  if (bytes.size() < sizeof(S)) return {};
  std::memcpy(&s, bytes.data(), sizeof(S));
  return bytes.subspan(sizeof(S));
}

// A part with no registers whose whole state is the trivially copyable struct S.
template <class S>
class PartWithState : public Stateful {
  static_assert(std::is_trivially_copyable_v<S>, "a part's state is copied whole");

 public:
  void reset() override {
    s = S{};
    reset_state();
    update();
  }
  std::vector<std::uint8_t> save() const override {
    std::vector<std::uint8_t> out = state_bytes(s);
    save_more(out);
    return out;
  }
  void restore(std::span<const std::uint8_t> bytes) override {
    restore_more(state_from_leading_bytes(s, bytes));
    update();
  }

 protected:
  // What the part carries beyond the struct, saved after it.
  virtual void save_more(std::vector<std::uint8_t>& /*out*/) const {}
  virtual void restore_more(std::span<const std::uint8_t> /*bytes*/) {}
  virtual void reset_state() {}
  // Derives every output line from the state.
  virtual void update() {}
  S s{};
};

}  // namespace sim
