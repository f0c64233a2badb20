/*
 * Moves data between memory and the chip's peripheral registers one unit at a time, paced by the
 * IIS request wires. A write of BDICNT0 with its enable bit set makes start() copy the initial
 * registers into the current ones; from then on a register write or a change of the clock gate or
 * a request runs service(), which moves units while requested() holds. The initial addresses and
 * count stay as written, so that a reload can begin from them again. A spent count goes through
 * count_ran_out(), a failed or cancelled transfer straight to stop().
 */
#include "sim/chip/bdma.h"

#include <utility>

#include <cstring>

namespace sim {

namespace {
SIM_FIELDS(kBdcon,
    (COMMAND, 0, 2, 0, Access::Action),
    (QDS, 2, 2),
    (STATUS, 4, 2, 0, Access::ReadOnly));
SIM_FIELDS(kBdisrc, (ADDRESS, 0, 28), (STEP, 28, 2), (UNIT, 30, 2));
SIM_FIELDS(kBdides, (ADDRESS, 0, 28), (STEP, 28, 2), (DIRECTION, 30, 2));
SIM_FIELDS(kBdicnt,
    (COUNT, 0, 20),          (ENABLE, 20),           (AUTO_RELOAD, 21),
    (INTERRUPT_MODE, 22, 2), (TRANSFER_MODE, 26, 2), (REQUEST_SOURCE, 30, 2));
SIM_REGISTERS(kBdmaRegisters,
    (BDCON0, 0x00, kBdcon, Access::ReadWrite, Reads::Steady),
    (BDISRC0, 0x04, kBdisrc, Access::ReadWrite, Reads::Steady),
    (BDIDES0, 0x08, kBdides, Access::ReadWrite, Reads::Steady),
    (BDICNT0, 0x0c, kBdicnt, Access::ReadWrite, Reads::Steady),
    (BDCSRC0, 0x10, Number{28}, Access::ReadOnly, Reads::Steady),
    (BDCDES0, 0x14, Number{28}, Access::ReadOnly, Reads::Steady),
    (BDCCNT0, 0x18, Number{20}, Access::ReadOnly, Reads::Steady));
// The source's and the destination's words place their fields alike.
static_assert(BDISRC0.ADDRESS.mask() == BDIDES0.ADDRESS.mask() && BDISRC0.STEP.mask() == BDIDES0.STEP.mask() &&
              BDISRC0.UNIT.mask() == BDIDES0.DIRECTION.mask());
// BDCON0
constexpr std::uint32_t kCancel = 3, kStatusRunning = 1, kStatusTerminal = 2;

// None and Fixed leave the address alone. The result is cut to 28 bits, so 0x0ffffffe plus a
// 2-byte unit wraps to 0.
std::uint32_t stepped(std::uint32_t address, bdma::Step step, unsigned unit) {
  if (step == bdma::Step::Increment) address += unit;
  if (step == bdma::Step::Decrement) address -= unit;
  return BDISRC0.ADDRESS.get(address);
}
}  // namespace

// Bits 31..30 fill both unit_bytes and direction, so a caller must take the unit from the source
// word and the direction from the destination word. As a source word, 0x5c001000 gives 2-byte
// units, Increment and address 0x0c001000.
bdma::Address bdma::decode_address(std::uint32_t word) {
  static constexpr unsigned kUnits[4] = {1, 2, 4, 0};
  return {kUnits[BDISRC0.UNIT.get(word)], static_cast<Direction>(BDIDES0.DIRECTION.get(word)),
          static_cast<Step>(BDISRC0.STEP.get(word)), BDISRC0.ADDRESS.get(word)};
}

bdma::Count bdma::decode_count(std::uint32_t word) {
  const int interrupt_mode = static_cast<int>(BDICNT0.INTERRUPT_MODE.get(word));
  return {static_cast<int>(BDICNT0.REQUEST_SOURCE.get(word)),
          static_cast<int>(BDICNT0.TRANSFER_MODE.get(word)),
          interrupt_mode == 3,
          interrupt_mode,
          BDICNT0.AUTO_RELOAD.get(word) != 0,
          BDICNT0.ENABLE.get(word) != 0,
          BDICNT0.COUNT.get(word)};
}

Bdma::Bdma(Memory& memory, Diagnostics& diag)
    : DeviceWithState("bdma0", kBase, 0x1c, kBdmaRegisters, diag),
      memory_(memory),
      clock_(false, [this](bool) { service(); }),
      tx_request_(false, [this](bool) { service(); }),
      rx_request_(false, [this](bool) { service(); }) {}

void Bdma::start() {
  const bdma::Count count = bdma::decode_count(s.reg[BDICNT0]);
  const bdma::Address src = bdma::decode_address(s.reg[BDISRC0]), dst = bdma::decode_address(s.reg[BDIDES0]);
  s.reg[BDCSRC0] = src.address;
  s.reg[BDCDES0] = dst.address;
  s.reg[BDCCNT0] = count.bytes;
  // A restart closes the running transfer first, so that listeners get a false between two trues.
  if (s.running) transfers_.send(false);
  s.running = true;
  s.terminal = false;
  transfers_.send(true);
  if (count.request_source != bdma::kRequestIis)
    diag().report("bdma0:source", "BDMA0 started with request source " + std::to_string(count.request_source) +
                                      ", which is not modelled: only the IIS (01) requests transfers");
  if (dst.direction != bdma::Direction::MemoryToPeripheral && dst.direction != bdma::Direction::PeripheralToMemory)
    diag().report("bdma0:direction", "BDMA0 started with a transfer direction that is not modelled (BDIDES0 " +
                                         hex32(s.reg[BDIDES0]) + "); it moves nothing");
  // A unit of 0 has to leave here, before the remainder below divides by it. The false that stop()
  // sends matches the true sent above.
  if (!src.unit_bytes) {
    diag().report("bdma0:unit", "BDMA0 started with the unused transfer unit 11; it moves nothing");
    stop(false);
    return;
  }
  if (count.bytes % src.unit_bytes)
    diag().report("bdma0:count", "BDMA0 count " + std::to_string(count.bytes) + " is not a whole number of " +
                                     std::to_string(src.unit_bytes) + "-byte units; the last part unit is not moved");
  if (!count.bytes) {
    diag().report("bdma0:zero", "BDMA0 started with a count of 0: it ends at once and moves nothing");
    count_ran_out();
  }
}

void Bdma::stop(bool terminal) {
  if (s.running) transfers_.send(false);
  s.running = false;
  s.terminal = terminal;
  put(BDICNT0.ENABLE, 0);
}

// A closed clock gate or a lowered request only pauses the channel, and the current registers keep
// their place. With a source or direction that is not modelled the channel stays running but is
// never served.
bool Bdma::requested() const {
  if (!s.running || !clock_.level()) return false;
  if (bdma::decode_count(s.reg[BDICNT0]).request_source != bdma::kRequestIis) return false;
  switch (bdma::decode_address(s.reg[BDIDES0]).direction) {
    case bdma::Direction::MemoryToPeripheral: return tx_request_.level();
    case bdma::Direction::PeripheralToMemory: return rx_request_.level();
    default: return false;
  }
}

// Moving a unit can change the request wires, whose callbacks call service() again. The flag turns
// those nested calls away, and the loop picks up the new levels when it asks requested() before
// the next unit.
void Bdma::service() {
  if (in_service_) return;
  in_service_ = true;
  while (requested() && move_one()) {
  }
  in_service_ = false;
}

bool Bdma::move_one() {
  const bdma::Address src = bdma::decode_address(s.reg[BDISRC0]), dst = bdma::decode_address(s.reg[BDIDES0]);
  const unsigned unit = src.unit_bytes;
  // A count of 10 with 4-byte units moves two units and ends here with 2 bytes left.
  if (s.reg[BDCCNT0] < unit) {  // the part unit a count leaves over
    count_ran_out();
    return s.running;
  }
  const bool from_memory = dst.direction == bdma::Direction::MemoryToPeripheral;
  std::uint32_t v = 0;
  // A failed read skips the write. Either failure stops the channel without terminal count, and
  // the current registers still name the failed unit because they step only after both sides
  // succeed.
  if (!read_unit(s.reg[BDCSRC0], unit, from_memory, v) || !write_unit(s.reg[BDCDES0], unit, !from_memory, v)) {
    stop(false);
    return false;
  }
  s.reg[BDCSRC0] = stepped(s.reg[BDCSRC0], src.step, unit);
  s.reg[BDCDES0] = stepped(s.reg[BDCDES0], dst.step, unit);
  s.reg[BDCCNT0] -= unit;
  if (!s.reg[BDCCNT0]) count_ran_out();
  return true;
}

bool Bdma::read_unit(std::uint32_t address, unsigned bytes, bool memory, std::uint32_t& value) {
  if (address % bytes) {
    diag().report("bdma0:align", "BDMA0 source " + hex32(address) + " is not aligned to its unit; the transfer stops");
    return false;
  }
  if (!memory) {
    value = port_.read ? port_.read(address, bytes) : 0;
    return true;
  }
  const std::uint8_t* p = std::as_const(memory_).host(address, bytes);
  if (!p) {
    diag().report("bdma0:src", "BDMA0 source " + hex32(address) + " is not memory; the transfer stops");
    return false;
  }
  // Clears the upper bytes, which the copy leaves untouched for 1- and 2-byte units.
  value = 0;
  std::memcpy(&value, p, bytes);  // little-endian, as the board's memory
  return true;
}

bool Bdma::write_unit(std::uint32_t address, unsigned bytes, bool memory, std::uint32_t value) {
  if (address % bytes) {
    diag().report("bdma0:align",
                  "BDMA0 destination " + hex32(address) + " is not aligned to its unit; the transfer stops");
    return false;
  }
  if (!memory) {
    if (port_.write) port_.write(address, value, bytes);
    return true;
  }
  if (!memory_.is_ram(address, bytes)) {
    diag().report("bdma0:dst", "BDMA0 destination " + hex32(address) + " is not RAM; the transfer stops");
    return false;
  }
  if (memory_store_) memory_store_(address, bytes);
  std::memcpy(memory_.host(address, bytes), &value, bytes);
  return true;
}

void Bdma::count_ran_out() {
  const bdma::Count count = bdma::decode_count(s.reg[BDICNT0]);
  if (count.interrupt_at_end) interrupt_.fire();
  // A count of 0 must not reload, as it would run out again at once. The false and true sent below
  // mark the end of one round and the start of the next.
  if (count.reload && count.bytes) {
    s.reg[BDCSRC0] = bdma::decode_address(s.reg[BDISRC0]).address;
    s.reg[BDCDES0] = bdma::decode_address(s.reg[BDIDES0]).address;
    s.reg[BDCCNT0] = count.bytes;
    transfers_.send(false);
    transfers_.send(true);
  } else {
    stop(true);
  }
}

std::uint32_t Bdma::on_read(int index) {
  // The status comes from the two flags at each read: 0x10 while running, 0x20 after terminal
  // count, 0 after a cancel or a failure.
  if (index == BDCON0)
    return s.reg[BDCON0] | BDCON0.STATUS.place(s.running ? kStatusRunning : s.terminal ? kStatusTerminal : 0);
  return s.reg[index];
}

void Bdma::on_write(int index, std::uint32_t) {
  if (index == BDCON0) {
    if (get(BDCON0.COMMAND) == kCancel && s.running) stop(false);
  }
  if (index == BDICNT0) {
    if (get(BDICNT0.ENABLE))
      start();
    else if (s.running)
      stop(false);
  }
  // The request may already be up when the channel starts, with no wire change to come, so the
  // write itself has to look for work.
  service();
}

}  // namespace sim
