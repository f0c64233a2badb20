// The lines devices meet through. A device owns the lines it drives (its outputs) and
// is handed the lines it reads (its inputs); the board's netlist connects an output to
// whatever listens to it. No device holds another device.
//
// Wire: a level. One driver sets it; each change of the level (never a drive to the
// level it already holds) reaches every listener, in the order they were connected.
// The level lives here alone: whoever needs it reads it from the wire.
// Pulse: an edge, an event that holds nothing (a timer reaching zero, a reset request).
// Stream<T>: values handed on one by one (a character, a frame of sound), and every
// drive of a level that its listener must hear even when unchanged.
// Input: a device's end of a wire it reads. The device says what it does when the level
// changes; the netlist connects the input to the wire once. Unconnected, an input reads
// the level it was built with, as a pin the board leaves open would.
#pragma once
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sim {

class Wire {
 public:
  using Listener = std::function<void(bool level)>;
  Wire() = default;
  explicit Wire(bool level) : level_(level) {}
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  bool level() const { return level_; }
  void set(bool level) {
    if (level == level_) return;
    level_ = level;
    notify();
  }
  // Takes the level without telling anyone; returns whether it changed. For a driver
  // that settles several wires before any listener looks (then notify() each changed
  // one), and for its reset and restore, where every listener derives its own state.
  bool hold(bool level) {
    const bool changed = level != level_;
    level_ = level;
    return changed;
  }
  void notify() const {
    for (const Listener& l : listeners_) l(level_);
  }
  void on_change(Listener f) { listeners_.push_back(std::move(f)); }

 private:
  bool level_ = false;
  std::vector<Listener> listeners_;
};

class Input {
 public:
  Input() = default;
  explicit Input(bool open_level, Wire::Listener on_change = {})
      : open_level_(open_level), on_change_(std::move(on_change)) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  void connect(Wire& wire) {
    if (wire_) throw std::logic_error("an input connected to a second wire");
    wire_ = &wire;
    if (on_change_) wire.on_change(on_change_);
  }
  bool level() const { return wire_ ? wire_->level() : open_level_; }
  bool connected() const { return wire_ != nullptr; }

 private:
  const Wire* wire_ = nullptr;
  bool open_level_ = false;
  Wire::Listener on_change_;
};

class Pulse {
 public:
  Pulse() = default;
  Pulse(const Pulse&) = delete;
  Pulse& operator=(const Pulse&) = delete;

  void fire() const {
    for (const auto& l : listeners_) l();
  }
  void on_pulse(std::function<void()> f) { listeners_.push_back(std::move(f)); }
  bool connected() const { return !listeners_.empty(); }

 private:
  std::vector<std::function<void()>> listeners_;
};

template <class T>
class Stream {
 public:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void send(const T& value) const {
    for (const auto& l : listeners_) l(value);
  }
  void on_value(std::function<void(const T&)> f) { listeners_.push_back(std::move(f)); }
  bool connected() const { return !listeners_.empty(); }

 private:
  std::vector<std::function<void(const T&)>> listeners_;
};

}  // namespace sim
