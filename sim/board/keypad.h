// The board's 4×4 keypad. Wires: an 8-bit read port at KEYPAD_ADDR (0x06000000) in
// external bank 3, answering only while PB8 is nGCS3 (otherwise a read is reported and
// the floating bus reads 0xff); the key-down line to PG1, pulled low while any key's
// contact is closed and let go otherwise (the board's pull-up holds it high), whose edges
// the port turns into EINT1.
//
// A byte read at offset 0xfd, 0xfb, 0xf7 or 0xef (address bit 1, 2, 3 or 4 low) drives
// row 0, 1, 2 or 3 and returns its four columns on data bits 3..0, 0 for a key down,
// column 0 on bit 3; bits 7..4 read 1. Key k is row k / 4, column k % 4. Keys are
// pressed now or at a later instant, with or without contact bounce.
//
// Not modelled: reads at any other offset (several rows at once; reported as accesses
// to nothing), the ghost keys of a matrix with three keys down at the corners of a
// rectangle. The board's reset lets go of every key and forgets the presses asked for.
#pragma once
#include "sim/board/contacts.h"
#include "sim/core/device.h"
#include "sim/core/scheduler.h"
#include "sim/core/wire.h"

namespace sim {

// A read of one row while the keypad is selected: the row driven, the byte it returned.
struct KeypadScan {
  int row;
  std::uint8_t value;
};

struct KeypadState {
  std::uint32_t reg[4];  // each row's byte as the keys are now
  std::uint32_t closed;  // bit k: key k's contact
};

class Keypad : public DeviceWithState<KeypadState> {
 public:
  static constexpr std::uint32_t kBase = 0x06000000;
  static constexpr int kKeys = 16;

  Keypad(Scheduler& sched, Diagnostics& diag);
  // High while the keypad's chip select (PB8 as nGCS3) reaches it.
  Input& chip_select() { return chip_select_; }
  // High while a key's contact pulls PG1 low.
  Wire& key_down() { return key_down_; }

  // Key `key` (0..15) goes down or up at the emulated instant `at` (now, if that
  // has passed), bouncing as asked.
  void set(int key, bool down, Picos at, Bounce bounce = {});
  // A press: down at `at`, up `length` later.
  void press(int key, Picos at, Picos length, Bounce bounce = {});
  std::uint16_t keys_down() const { return static_cast<std::uint16_t>(s.closed); }
  // Every row read while the keypad is selected, at the read's instant.
  Stream<KeypadScan>& scans() { return scans_; }
  // keys_down() each time the keypad settles (after every change of a contact, and more).
  Stream<std::uint16_t>& contacts() { return contacts_; }

 protected:
  std::uint32_t on_read(int index) override;
  void save_more(std::vector<std::uint8_t>& out) const override { timer_.save(out); }
  void restore_more(std::span<const std::uint8_t> bytes) override { timer_.restore(bytes); }
  void after_read(int index) override;
  void reset_state() override;
  void update() override;

 private:
  Input chip_select_;
  Wire key_down_;
  Stream<KeypadScan> scans_;
  Stream<std::uint16_t> contacts_;
  ContactTimer timer_;
};

}  // namespace sim
