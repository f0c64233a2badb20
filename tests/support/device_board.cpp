#include "tests/support/device_board.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "sim/board/contacts.h"
#include "sim/board/keypad.h"
#include "sim/board/lcd_panel.h"
#include "sim/board/push_buttons.h"
#include "sim/chip/iis.h"
#include "sim/frontend/media_option.h"

namespace test {

namespace {
std::string at(const DeviceBoard& b) { return " (at " + std::to_string(b.seconds()) + " emulated s)"; }
}  // namespace

DeviceBoard::DeviceBoard(AtPowerOn) : FirmwareBoard(AtPowerOn{}) {
  observe_iis();
  place_default_media();
}

DeviceBoard::DeviceBoard() : FirmwareBoard(AtPowerOn{}) {
  observe_iis();
  static std::shared_ptr<const Snapshot> at_menu;
  if (!at_menu) {
    place_default_media();
    start_to_menu();
    at_menu = snapshot();
  } else {
    restore(*at_menu);
  }
  take_uart();
}

void DeviceBoard::observe_iis() {
  iis().frames().on_value([this](const sim::IisFrame& f) {
    if (capturing_) iis_frames_.push_back(f);
  });
}

void DeviceBoard::place_default_media() { sim::frontend::place_media(*this, MEDIA_DIR); }

void DeviceBoard::start_to_menu() {
  // main draws the menu, then installs the handler: once keypad_open has returned, the
  // menu loop runs and the next frame the panel shows is the whole menu.
  if (!run_to(symbol("keypad_open"), 10)) throw std::runtime_error("the device never called keypad_open" + at(*this));
  const std::uint32_t back = cpu().reg(14);
  if (!run_to(back, 1)) throw std::runtime_error("keypad_open did not return" + at(*this));
  settle();
}

void DeviceBoard::press_key(int key, double hold, sim::Bounce bounce) {
  const sim::Picos up = picos() + to_picos(hold);
  keypad().press(key, picos(), to_picos(hold), bounce);
  // The handler keeps the processor in IRQ mode from the key going down until after its
  // release delay; it has finished once the key is up and the processor has left it.
  const bool done =
      run_until([&] { return picos() >= up && !keypad().keys_down() && cpu().mode() != sim::Mode::Irq; }, hold + 2);
  if (!done) throw std::runtime_error("the keypad handler did not finish with key " + std::to_string(key) + at(*this));
}

void DeviceBoard::press_button(sim::Button button, double hold) {
  const sim::Picos up = picos() + to_picos(hold);
  push_buttons().press(button, picos(), to_picos(hold));
  run_until_instant([] { return false; }, up);
}

sim::Picos DeviceBoard::screen_since_picos() {
  // A picture unchanged since power-on appeared before the PLL was set: at 0.
  const sim::Cycles shown = lcd_panel().shown_at();
  return shown < clock().save().epoch_cycle ? sim::Picos() : clock().picos_at(shown);
}

void DeviceBoard::settle(double quiet, double within) {
  const sim::Picos q = to_picos(quiet), from = picos();
  if (!run_until([&] { return picos() >= std::max(from, screen_since_picos()) + q; }, within))
    throw std::runtime_error("the panel kept changing for " + std::to_string(within) + " s" + at(*this));
}

void DeviceBoard::run_to_function(const std::string& name, double within) {
  if (!run_to(symbol(name), within))
    throw std::runtime_error("the firmware did not enter " + name + " within " + std::to_string(within) + " s" +
                             at(*this));
}

std::map<std::string, int> DeviceBoard::flags() const {
  std::map<std::string, int> out;
  for (const char* f : kFlagNames) out[f] = flag(f);
  return out;
}

std::vector<IisValue> DeviceBoard::iis_values() const {
  std::vector<IisValue> out;
  for (const sim::IisFrame& f : iis_frames_) {
    if (f.data[0]) out.push_back({f.sent.left, false});
    if (f.data[1]) out.push_back({f.sent.right, true});
  }
  return out;
}

void PrintTo(const IisValue& v, std::ostream* os) { *os << (v.right ? "R:" : "L:") << v.value; }

}  // namespace test
