// The whole media device on a simulated board, for scenario tests and benchmarks: the
// real image with the default media content placed, powered on and run until the main
// menu is on screen and the keypad command handler is installed. That start is made
// once per process and restored from its snapshot for every board.
//
// What a person does and sees: keys and push buttons pressed for a while, the panel's
// picture once it has settled, UART0, the digit, the IIS stream and the loudspeaker,
// the microphone fed with a known signal; the application's flags by symbol.
#pragma once
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "sim/board/contacts.h"
#include "sim/board/lcd_panel.h"
#include "sim/board/push_buttons.h"
#include "sim/chip/iis.h"
#include "tests/support/firmware_board.h"

namespace test {

// The application's flags, in the order the firmware declares them.
inline constexpr const char* kFlagNames[] = {"flagFin",     "flagListar",       "flagPlay",       "flagImg",
                                             "flagStop",    "flagGrabar",       "flagReproducir", "primeraGrab",
                                             "flagTeclado", "flagMenuPrincipal"};

// A value on the IIS lines and the channel it went out in.
struct IisValue {
  std::int16_t value;
  bool right;
  bool operator==(const IisValue&) const = default;
};
void PrintTo(const IisValue& v, std::ostream* os);

// Emulated seconds as the picoseconds the board's contacts and clock count in.
inline sim::Picos to_picos(double seconds) {
  return sim::Picos(static_cast<std::uint64_t>(seconds * sim::kPicosPerSecondAsDouble + 0.5));
}

class DeviceBoard : public FirmwareBoard {
 public:
  // At the main menu (see above). uart() holds what UART0 sent from then on.
  DeviceBoard();
  // The media placed and the board powered on, nothing run yet.
  explicit DeviceBoard(AtPowerOn);

  // From power-on: runs until keypad_open has returned and the panel shows the menu.
  void start_to_menu();

  // Key `key` goes down now and up `hold` seconds later; runs until it is up and the
  // keypad handler (when one is installed) has finished with the press.
  void press_key(int key, double hold = 0.15, sim::Bounce bounce = {});
  // A push button goes down now and up `hold` seconds later; runs until it is up.
  void press_button(sim::Button button, double hold = 0.15);
  // Runs until the panel has shown the same picture for `quiet` seconds from now on;
  // throws std::runtime_error when it is still changing after `within` seconds. The
  // default outlasts the drivers' debounce delays, after which a screen goes on drawing.
  void settle(double quiet = 0.2, double within = 10);
  // Runs until the processor enters the firmware function `name`; throws
  // std::runtime_error when it has not after `within` seconds.
  void run_to_function(const std::string& name, double within);

  const sim::LcdPanel::Picture& screen() const { return lcd_panel().picture(); }
  // The emulated instant at which the picture the panel shows appeared.
  sim::Picos screen_since_picos();

  // The application's ten flags, by name.
  std::map<std::string, int> flags() const;
  int flag(const std::string& name) const { return read8(symbol(name)); }

  // From now on the board keeps every frame the IIS interface clocks.
  void capture_iis() { capturing_ = true; }
  const std::vector<sim::IisFrame>& iis_frames() const { return iis_frames_; }
  // The values the captured frames carried, in the order they went out (within a frame
  // the left one first), each with the channel it went out in.
  std::vector<IisValue> iis_values() const;

 private:
  void observe_iis();
  void place_default_media();
  bool capturing_ = false;
  std::vector<sim::IisFrame> iis_frames_;
};

// Adds 1 to `counter` each time the processor enters the firmware function.
inline void count_calls(DeviceBoard& board, const std::string& function, int& counter) {
  board.cpu().add_watch(board.symbol(function), [&counter] {
    ++counter;
    return false;
  });
}

}  // namespace test
