/*
 * Turns the keys' contact bits into what the board sees: one byte per row, the key-down line and a
 * stream of the keys held. A change enters through set(), at once or later through the contact
 * timer, and both ways end in update(), which derives everything from s.closed. A read then picks
 * a stored byte, gated by the chip select.
 */
#include "sim/board/keypad.h"

namespace sim {

namespace {
// One byte per row; the offset's one low bit among bits 1..4 selects the row.
// Bits 3..0: the row's columns, 0 for a key down (column 0 on bit 3); bits 7..4 read 1.
SIM_FIELDS(kRow, (COLUMNS, 0, 4, 0xf), (HIGH, 4, 4, 0xf));
SIM_REGISTERS(kKeypadRegisters,
    (KEYPAD_ROW0, 0xfd, kRow, Access::ReadOnly, Reads::Steady, 1),
    (KEYPAD_ROW1, 0xfb, kRow, Access::ReadOnly, Reads::Steady, 1),
    (KEYPAD_ROW2, 0xf7, kRow, Access::ReadOnly, Reads::Steady, 1),
    (KEYPAD_ROW3, 0xef, kRow, Access::ReadOnly, Reads::Steady, 1));
constexpr int kRowRegister[4] = {KEYPAD_ROW0, KEYPAD_ROW1, KEYPAD_ROW2, KEYPAD_ROW3};
}  // namespace

Keypad::Keypad(Scheduler& sched, Diagnostics& diag)
    : DeviceWithState("keypad", kBase, 0x100, kKeypadRegisters, diag), timer_(sched, "keypad contacts", [this] {
        if (timer_.due(s.closed)) update();
      }) {}

void Keypad::set(int key, bool down, Picos at, Bounce bounce) {
  if (key < 0 || key >= kKeys) return;
  // True when the contacts changed at once; later changes reach update() through the timer's
  // callback.
  if (timer_.set(s.closed, key, down, at, bounce)) update();
}

void Keypad::press(int key, Picos at, Picos length, Bounce bounce) {
  set(key, true, at, bounce);
  set(key, false, at + length, bounce);
}

std::uint32_t Keypad::on_read(int index) { return chip_select_.level() ? s.reg[index] : 0xff; }

void Keypad::after_read(int index) {
  if (chip_select_.level() && scans_.connected()) scans_.send({index, static_cast<std::uint8_t>(s.reg[index])});
  if (!chip_select_.level())
    diag().report("keypad:no-cs",
                  "keypad port read while PB8 is not nGCS3: bank 3 is not selected, the bus reads 0xff");
}

void Keypad::update() {
  for (int row = 0; row < 4; ++row) {
    // Key 5 alone down: closed is 0x20, row 1 gets keys 2, column 1 clears 0x8 >> 1, so columns is
    // 0xb and the byte 0xfb.
    const std::uint32_t keys = (s.closed >> (4 * row)) & 0xf;
    std::uint32_t columns = 0xf;
    for (int column = 0; column < 4; ++column)
      if ((keys >> column) & 1) columns &= ~(0x8u >> column);
    s.reg[kRowRegister[row]] = KEYPAD_ROW0.HIGH.place(0xf) | KEYPAD_ROW0.COLUMNS.place(columns);
  }
  key_down_.set(s.closed != 0);
  contacts_.send(keys_down());
}

// The changes still to come live in timer_, not in s.
void Keypad::reset_state() { timer_.cancel(); }

}  // namespace sim
