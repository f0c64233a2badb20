#include "tests/soak/soak.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "sim/board/keypad.h"
#include "sim/board/rom_monitor.h"
#include "sim/board/status.h"

namespace soak {

namespace {

using test::to_picos;

std::string ms(double seconds) { return std::to_string(static_cast<long>(seconds * 1000 + 0.5)) + "ms"; }

// Every flag holds 0 or 1 but the selection, an item number 0 to 15; three flags are
// never written after the start.
std::optional<std::string> illegal_flag(const std::map<std::string, int>& flags) {
  for (const auto& [name, value] : flags) {
    const int most = name == "flagTeclado"                                                  ? 15
                     : name == "flagPlay" || name == "flagStop" || name == "flagReproducir" ? 0
                                                                                            : 1;
    if (value < 0 || value > most) return name + " = " + std::to_string(value);
  }
  return std::nullopt;
}

// Everything the firmware may store into: the image's writable segments (its data, the
// frame buffer, the zero-initialised data, the recorder's buffer), then the ROM
// monitor's stacks and its vector table at the top of SDRAM. The rest of SDRAM and the
// internal SRAM are protected, beside the code, the read-only data and the media the
// board protects itself.
void protect_all_but_data_and_stacks(sim::Board& board) {
  using sim::MemoryMap;
  const std::uint64_t sdram_end = MemoryMap::kSdramBase + MemoryMap::kSdramSize;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> writable;
  for (const sim::ElfSegment& seg : board.image().segments)
    if (seg.writable) writable.emplace_back(seg.address, seg.address + seg.bytes.size());
  writable.emplace_back(sim::monitor::kStacksBegin, sdram_end);
  std::sort(writable.begin(), writable.end());
  writable.emplace_back(sdram_end, sdram_end);  // the gap after the last, if any
  std::uint64_t from = MemoryMap::kSdramBase;
  for (const auto& [begin, end] : writable) {
    if (begin > from)
      board.protect(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(begin - from),
                    "SDRAM outside the image's data, its buffers and the stacks");
    from = std::max(from, end);
  }
  board.protect(MemoryMap::kSramBase, MemoryMap::kSramSize, "the internal SRAM");
}

}  // namespace

Soak::Soak(std::uint64_t seed) : rng_(seed), seed_(seed) {
  {
    test::DeviceBoard at_power_on{test::DeviceBoard::AtPowerOn{}};
    power_on_ = at_power_on.snapshot();
  }
  menu_hash_ = board_.status().frame_hash;
  protect_all_but_data_and_stacks(board_);
  board_.check_stores(true);
  test::count_calls(board_, "iis_playwav", figures_.tracks_played);
  test::count_calls(board_, "iis_recwav", figures_.recordings);
  test::count_calls(board_, "visorDeImagenes", figures_.galleries);
  test::count_calls(board_, "grabarMusica", figures_.recorders);

  checks_ = {
      {"no catching handler ran",
       [](test::DeviceBoard& b, bool) -> std::optional<std::string> {
         const sim::BoardStatus s = b.status();
         if (s.catching_handler) return "the CPU entered " + *s.catching_handler;
         if (s.monitor_report) return *s.monitor_report;
         if (b.uart().find("ERROR FATAL") != std::string::npos) return "UART0 sent \"ERROR FATAL\"";
         return std::nullopt;
       }},
      {"the main menu came back",
       [this](test::DeviceBoard& b, bool off) -> std::optional<std::string> {
         if (off) return std::nullopt;  // checked on the way home: the display went dark
         if (b.status().frame_hash != menu_hash_) return "the panel does not show the main menu";
         return std::nullopt;
       }},
      {"the flags hold legal values", [](test::DeviceBoard& b, bool) { return illegal_flag(b.flags()); }},
      {"no store left the image's data, its buffers, the stacks and the frame buffer",
       [](test::DeviceBoard& b, bool) { return b.store_check().first(); }},
  };
}

Soak::Press Soak::random_press() {
  Press p{};
  p.key = pick(4) != 0;
  p.number = p.key ? pick(16) : pick(2);
  const int length = pick(20);
  // A touch too short for the keypad's 30 ms scan delay now and then: the handler's failure line.
  p.hold = length == 0   ? between(0.005, 0.025)
           : length < 15 ? between(0.04, 0.25)
           : length < 19 ? between(0.3, 1.2)
                         : between(1.5, 4);
  p.after = pick(10) == 0 ? between(2, 5) : between(0, 0.3);  // now and then long enough for a screen to go on
  if (pick(4) == 0) p.bounce = {2 + pick(7), to_picos(between(0.002, 0.015))};
  return p;
}

void Soak::press(const Press& p) {
  if (p.after > 0) board_.run_for_seconds(p.after);
  const sim::Picos now = board_.picos(), hold = to_picos(p.hold);
  std::string line =
      "at " + std::to_string(board_.seconds()) + "s press " +
      (p.key ? "key " + std::to_string(p.number) : std::string(p.number ? "button right" : "button left")) + " for " +
      ms(p.hold);
  if (p.bounce.transitions)
    line += " bounce " + std::to_string(p.bounce.transitions) + " over " + ms(p.bounce.span.seconds());
  steps_.push_back(line);
  ++figures_.events;
  // Now and then a second contact goes down while the first is held.
  const bool overlap = pick(12) == 0;
  journal_press(p.key, p.number, now, hold, p.bounce);
  sim::Picos up = now + hold + p.bounce.span;
  if (overlap) {
    const Press o = random_press();
    const sim::Picos at = now + hold / 2, o_hold = to_picos(o.hold);
    steps_.push_back("  and, held meanwhile, " + std::string(o.key ? "key " + std::to_string(o.number) : "a button"));
    ++figures_.events;
    journal_press(o.key, o.number, at, o_hold, o.bounce);
    up = std::max(up, at + o_hold + o.bounce.span);
  }
  // Until every contact is up and the keypad handler, which holds the processor from a
  // key's press to 100 ms after its release, has finished.
  const bool done = board_.run_until(
      [&] {
        return board_.picos() >= up && !board_.keypad().keys_down() && !board_.push_buttons().down(sim::Button::Left) &&
               !board_.push_buttons().down(sim::Button::Right) && board_.cpu().mode() != sim::Mode::Irq;
      },
      (up - now).seconds() + 2);
  if (!done) throw std::runtime_error("the keypad handler did not finish with the press");
}

void Soak::journal_press(bool key, int number, sim::Picos at, sim::Picos hold, sim::Bounce bounce) {
  using Kind = sim::frontend::logged::Contact::Kind;
  journal_.contact(key ? Kind::Key : Kind::Button, number, true, at, bounce);
  journal_.contact(key ? Kind::Key : Kind::Button, number, false, at + hold, bounce);
}

void Soak::power_cycle() {
  journal_.stop_recording();
  figures_.emulated_seconds += board_.seconds() - since_;
  board_.restore(*power_on_);
  board_.take_uart();
  since_ = board_.seconds();
  ++figures_.power_cycles;
  // Presses during the logo, which the device ignores: its handler is not yet installed.
  for (int i = pick(3); i > 0; --i) {
    Press p = random_press();
    p.after = between(0, 1);
    press(p);
  }
}

std::string Soak::where_it_is() {
  std::string out = "the processor in ";
  const std::string* function = board_.image().function_at(board_.cpu().pc());
  out += function ? *function : sim::hex32(board_.cpu().pc());
  out += ", the digit showing \"" + board_.status().segments_show + "\"; the flags";
  for (const auto& [name, value] : board_.flags()) out += " " + name + "=" + std::to_string(value);
  return out;
}

// Key 15 taken while the menu loop draws the track list leaves the list (flagListar
// 0, the menu asked for), but the player it calls next waits for the press after
// that one, as it waits for the next press whenever it is entered: the list stays on
// the panel until one more key.
bool Soak::player_waits_for_a_list_left() {
  const std::string* function = board_.image().function_at(board_.cpu().pc());
  return function && *function == "reproducirMusica" && !board_.flag("flagListar") && board_.flag("flagMenuPrincipal");
}

std::optional<std::string> Soak::way_home(bool& powered_off) {
  powered_off = false;
  for (int attempt = 0; attempt < 60; ++attempt) {
    const std::map<std::string, int> f = board_.flags();
    if (f.at("flagFin")) {
      // "Apagando..." for 4 s, then the display goes dark for good.
      if (!board_.run_until([&] { return !board_.status().display_on; }, 6))
        return "the display did not go dark after power-off (" + where_it_is() + ")";
      powered_off = true;
      return std::nullopt;
    }
    board_.settle(0.3, 20);
    const bool menu_idle = !f.at("flagListar") && !f.at("flagImg") && !f.at("flagGrabar") && !f.at("flagMenuPrincipal");
    if (menu_idle && board_.status().frame_hash == menu_hash_) return std::nullopt;
    if (f.at("flagGrabar") && board_.status().segments_show == "8")
      board_.run_for_seconds(1);  // recording: it ends by itself
    else if (f.at("flagGrabar") || f.at("flagImg"))
      press_button(0);  // the left button leaves the recorder and the gallery
    else if (f.at("flagListar"))
      press_key(15);  // leaves the list; a track playing plays to its end first
    else if (player_waits_for_a_list_left()) {
      press_key(15);
      ++figures_.list_left_while_drawn;
    } else
      board_.run_for_seconds(1);  // a track or the redraw of the menu going on
  }
  return "the main menu did not come back (" + where_it_is() + ")";
}

std::optional<std::string> Soak::episode() {
  steps_.clear();
  const std::uint64_t number = figures_.episodes++;
  const auto report = [&](const std::string& what) {
    std::string r = "soak: seed " + std::to_string(seed_) + ", episode " + std::to_string(number) + ": " + what +
                    " (at " + std::to_string(board_.seconds()) + " s since power-on); its presses:\n";
    for (const std::string& s : steps_) r += "  " + s + "\n";
    return r;
  };
  try {
    // To one screen, in turn, then a few random presses there.
    const Screen screen = static_cast<Screen>(number % 5);
    switch (screen) {
      case Screen::Menu: break;
      case Screen::Track:
        press_key(0);
        press({true, pick(10), 0.3, between(0.05, 0.2), {}});  // a track
        break;
      case Screen::Gallery:
        press_key(8);
        for (int i = pick(4); i > 0; --i) press({false, 1, between(0.3, 1), 0.15, {}});
        break;
      case Screen::Recorder:
        press_key(4);
        if (pick(3)) press({false, 1, 0.5, 0.15, {}});  // records
        break;
      case Screen::PowerOff: press_key(12); break;
    }
    for (int i = 1 + pick(12); i > 0; --i) press(random_press());
    // Home, and after a power-off home again from the next power-on.
    for (bool off = false, cycled = false;;) {
      if (const auto lost = way_home(off)) return report((cycled ? "after power-on: " : "") + *lost);
      for (const Check& c : checks_)
        if (const auto failed = c.failed(board_, off)) return report(std::string(c.name) + ": " + *failed);
      const std::string uart = board_.take_uart();
      for (std::size_t at = uart.find("KEYPAD FAILURE"); at != std::string::npos;
           at = uart.find("KEYPAD FAILURE", at + 1))
        ++figures_.keypad_failures;
      if (!off) break;
      power_cycle();
      cycled = true;
    }
  } catch (const std::runtime_error& e) {
    return report(e.what());
  }
  return std::nullopt;
}

}  // namespace soak
