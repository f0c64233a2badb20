#include "sim/board/keypad.h"

#include "sim/chip/gpio.h"

namespace sim {

namespace {
// One byte per row; the offset's one low bit among bits 1..4 selects the row.
constexpr Register kRegisters[] = {
    {"KEYPAD_ROW0", 0xfd, 0xff, Access::ReadOnly, 0xff, 1},
    {"KEYPAD_ROW1", 0xfb, 0xff, Access::ReadOnly, 0xff, 1},
    {"KEYPAD_ROW2", 0xf7, 0xff, Access::ReadOnly, 0xff, 1},
    {"KEYPAD_ROW3", 0xef, 0xff, Access::ReadOnly, 0xff, 1},
};
constexpr int kChipSelect = 2;  // PB8's function field for nGCS3
constexpr int kKeyDownPin = 1;  // PG1
}  // namespace

Keypad::Keypad(Scheduler& sched, Gpio& gpio, Diagnostics& diag)
    : DeviceWithState("keypad", kBase, 0x100, kRegisters, diag), sched_(sched), gpio_(gpio) {
  contacts_ = sched.add("keypad contacts", [this] { contacts_due(); });
}

void Keypad::set(int key, bool down, std::uint64_t at_picos, Bounce bounce) {
  if (key < 0 || key >= kKeys) return;
  const std::uint64_t now = sched_.clock().picos_at(sched_.now());
  if (!s.keys.add(key, down, at_picos > now ? at_picos : now, bounce))
    diag().report("keypad:queue", "keypad: too many key changes waiting; one was dropped");
  if (s.keys.apply_due(now)) update();
  schedule();
}

void Keypad::press(int key, std::uint64_t at_picos, std::uint64_t length_picos, Bounce bounce) {
  set(key, true, at_picos, bounce);
  set(key, false, at_picos + length_picos, bounce);
}

void Keypad::contacts_due() {
  if (s.keys.apply_due(sched_.clock().picos_at(sched_.event_time()))) update();
  schedule();
}

void Keypad::schedule() {
  const std::uint64_t next = s.keys.next_at();
  if (next == s.keys.kNone)
    sched_.cancel(contacts_);
  else
    sched_.schedule_at_picos(contacts_, next);
}

std::uint32_t Keypad::on_read(int index) {
  if (gpio_.function(Port::B, 8) == kChipSelect) return s.reg[index];
  diag().report("keypad:no-cs", "keypad port read while PB8 is not nGCS3: bank 3 is not selected, the bus reads 0xff");
  return 0xff;
}

void Keypad::update() {
  for (int row = 0; row < 4; ++row) {
    const std::uint32_t keys = (s.keys.closed >> (4 * row)) & 0xf;
    std::uint32_t columns = 0xf;
    for (int column = 0; column < 4; ++column)
      if ((keys >> column) & 1) columns &= ~(0x8u >> column);
    s.reg[row] = 0xf0 | columns;
  }
  if (s.keys.closed)
    gpio_.drive(Port::G, kKeyDownPin, false);
  else
    gpio_.release(Port::G, kKeyDownPin);
}

void Keypad::reset_state() { sched_.cancel(contacts_); }

}  // namespace sim
