// The store check (--check-stores): the stretches of memory the running firmware must
// never write (its code and read-only data, the media content placed for it) and a
// report of every store the processor or BDMA0 makes into one. The store still
// happens, as on the board, where all of it is plain SDRAM; the check only tells:
// each store on the diagnostic stream, with the address, the width, what lies there
// and who stored, and a count with the first report kept for the end of a run.
//
// Protected stretches are known from the start; the check costs nothing until it is
// switched on. The processor then makes the stores to the words that hold a protected
// byte through the board's bus, where they are looked at; every other store goes to
// memory directly.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/diagnostics.h"

namespace sim {

class StoreCheck {
 public:
  explicit StoreCheck(Diagnostics& diag) : diag_(diag) {}

  // [address, address + size) must not be written; `what` names it in reports
  // ("media item caratula1.bmp").
  void protect(std::uint32_t address, std::uint32_t size, std::string what);
  void set_on(bool on) { on_ = on; }
  bool on() const { return on_; }
  // Names code addresses in reports ("0x0c1000a4 (main+20)").
  void set_namer(std::function<std::string(std::uint32_t)> namer) { namer_ = std::move(namer); }

  // Whether [begin, end) holds a protected byte (and the check is on).
  bool guards(std::uint64_t begin, std::uint64_t end) const;
  // The words of the 1 MB page at `page` (address >> 20) that hold a protected byte, one
  // bit each: bit (offset >> 2) % 64 of word offset >> 8; null when none does or the check
  // is off. Valid as long as the check.
  const std::uint64_t* guarded_words(std::uint32_t page) const {
    if (!on_) return nullptr;
    const auto it = words_.find(page);
    return it == words_.end() ? nullptr : it->second.data();
  }
  // A store of `width` bytes at `address` by the instruction at `pc`, or by a DMA
  // channel (`channel`): reported when it reaches a protected byte.
  void cpu_store(std::uint32_t address, unsigned width, std::uint32_t pc) {
    if (guards(address, std::uint64_t{address} + width)) report(address, width, "the instruction at " + name(pc));
  }
  void dma_store(std::uint32_t address, unsigned width, const char* channel) {
    if (guards(address, std::uint64_t{address} + width)) report(address, width, channel);
  }

  std::uint64_t stray_stores() const { return count_; }
  // The report of the first stray store.
  const std::optional<std::string>& first() const { return first_; }

 private:
  struct Stretch {
    std::uint64_t begin, end;
    std::string what;
  };
  void report(std::uint32_t address, unsigned width, const std::string& by);
  std::string name(std::uint32_t address) const { return namer_ ? namer_(address) : hex32(address); }

  Diagnostics& diag_;
  std::function<std::string(std::uint32_t)> namer_;
  std::vector<Stretch> stretches_;  // as protected, possibly overlapping one another
  // The same merged into disjoint stretches in address order, for the lookup.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> merged_;
  // Per 1 MB page that holds a protected byte, a bit per word (guarded_words).
  std::map<std::uint32_t, std::vector<std::uint64_t>> words_;
  bool on_ = false;
  std::uint64_t count_ = 0;
  std::optional<std::string> first_;
};

}  // namespace sim
