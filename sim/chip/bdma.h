// Bridge DMA channel 0 (window 0x01f80000; channel 1's registers from 0x20 on are not
// modelled). Wires in: the IIS transmit and receive DMA requests, the BDMA clock gate
// (CLKCON bit 7). Wires out: the BDMA0 interrupt (a pulse when a count that asks for
// it runs out); memory through Memory (each store told to an observer), the chip's
// registers through the peripheral port the board gives it (the bus).
//
// BDISRC0 and BDIDES0 hold the unit (source bits 31..30: byte, half-word, word), the
// transfer direction (destination bits 31..30: memory to peripheral, peripheral to
// memory), each side's address step (bits 29..28: increment, decrement, fixed) and a
// 28-bit address. BDICNT0 holds the request source (bits 31..30; 01 the IIS), the
// transfer mode (27..26, stored), the interrupt mode (23..22; 11 a pulse when the
// count runs out), auto-reload (21), enable (20) and the count in bytes (19..0).
// A write of BDICNT0 with the enable bit set starts the channel from the initial
// values; BDCSRC0, BDCDES0 and BDCCNT0 then read where it is. While the request of
// its direction is up (the IIS transmit request for memory to peripheral, the receive
// request for peripheral to memory) it moves one unit after another. When the count
// runs out it pulses BDMA0 if asked, and then either starts again from the initial
// values (auto-reload) or stops with its enable bit cleared and BDCON0's status
// (bits 5..4) at 10, terminal count. BDCON0 command 11 cancels a transfer.
//
// A count of 0 runs out at once, moving nothing (and is not reloaded). Not modelled:
// the bus cycles a transfer takes (the processor is not slowed), request sources other
// than the IIS, peripheral-to-peripheral transfers. Each store into memory is told
// (on_memory_store), so the store check sees it and the processor drops code it had
// decoded there.
#pragma once
#include <functional>

#include "sim/core/device.h"
#include "sim/core/memory.h"
#include "sim/core/wire.h"

namespace sim {

namespace bdma {
enum class Step { None, Increment, Decrement, Fixed };
enum class Direction { None, MemoryToPeripheral, PeripheralToMemory, PeripheralToPeripheral };
inline constexpr int kRequestIis = 1;

// BDISRC0 / BDIDES0.
struct Address {
  unsigned unit_bytes;  // from the source word: 1, 2 or 4 (0: the unused code 11)
  Direction direction;  // from the destination word
  Step step;
  std::uint32_t address;
};
// BDICNT0.
struct Count {
  int request_source;  // 01: the IIS
  int transfer_mode;
  bool interrupt_at_end;  // interrupt mode 11
  int interrupt_mode;
  bool reload;
  bool enable;
  std::uint32_t bytes;
};
Address decode_address(std::uint32_t word);
Count decode_count(std::uint32_t word);
}  // namespace bdma

struct BdmaState {
  std::uint32_t reg[7];
  bool running;
  bool terminal;  // the last transfer reached its terminal count
};

class Bdma : public DeviceWithState<BdmaState> {
 public:
  static constexpr std::uint32_t kBase = 0x01f80000;

  // The chip's registers as the channel reaches them: read or write `width` bytes.
  struct PeripheralPort {
    std::function<std::uint32_t(std::uint32_t address, unsigned width)> read;
    std::function<void(std::uint32_t address, std::uint32_t value, unsigned width)> write;
  };

  Bdma(Memory& memory, Diagnostics& diag);
  Input& clock_gate() { return clock_; }

  void set_peripheral_port(PeripheralPort port) { port_ = std::move(port); }
  // Told of every unit the channel stores into memory, before it is stored.
  void on_memory_store(std::function<void(std::uint32_t address, unsigned width)> f) { memory_store_ = std::move(f); }
  // The IIS DMA requests: transmit for memory to peripheral, receive for the other way.
  Input& iis_tx_request() { return tx_request_; }
  Input& iis_rx_request() { return rx_request_; }
  Pulse& interrupt() { return interrupt_; }  // the BDMA0 request
  bool running() const { return s.running; }
  // True as a count starts (BDICNT0's enable, or an auto-reload), false as it runs out or
  // the channel stops.
  Stream<bool>& transfers() { return transfers_; }

 protected:
  std::uint32_t on_read(int index) override;
  void on_write(int index, std::uint32_t before) override;

 private:
  void start();
  void stop(bool terminal);
  bool requested() const;
  void service();
  bool move_one();
  bool read_unit(std::uint32_t address, unsigned bytes, bool memory, std::uint32_t& value);
  bool write_unit(std::uint32_t address, unsigned bytes, bool memory, std::uint32_t value);
  void count_ran_out();

  Memory& memory_;
  Input clock_, tx_request_, rx_request_;
  Pulse interrupt_;
  Stream<bool> transfers_;
  PeripheralPort port_;
  std::function<void(std::uint32_t, unsigned)> memory_store_;
  bool in_service_ = false;  // a transfer's own request changes come back while it runs
};

}  // namespace sim
