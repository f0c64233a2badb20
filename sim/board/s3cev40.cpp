#include "sim/board/s3cev40.h"

#include <stdexcept>

#include "sim/board/hardware.h"
#include "sim/board/status.h"

namespace sim {

Board::Board() : hw_(std::make_unique<Hardware>()), runner_(*hw_), debugger_(*hw_, runner_) {}

Board::~Board() = default;

void Board::load(const ElfImage& image, const CatchingHandlers& handlers) {
  hw_->load(image);
  debugger_.catch_at(handlers);
}

void Board::load_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  if (!hw_->memory().is_ram(address, static_cast<std::uint32_t>(bytes.size())))
    throw std::out_of_range(std::to_string(bytes.size()) + " bytes at " + hex32(address) + " do not fit in SDRAM");
  write_bytes(address, bytes);
}

const ElfImage& Board::image() const { return *hw_->image(); }

std::uint32_t Board::symbol(const std::string& name) const {
  const std::optional<ElfImage>& image = hw_->image();
  if (!image) throw std::out_of_range("no image loaded");
  const auto v = image->symbol(name);
  if (!v) throw std::out_of_range(image->path + " has no symbol " + name);
  return *v;
}

void Board::power_on() { hw_->power_on(); }
void Board::press_reset() { hw_->press_reset(); }

std::uint8_t Board::read8(std::uint32_t a) const { return hw_->read8(a); }
std::uint16_t Board::read16(std::uint32_t a) const { return hw_->read16(a); }
std::uint32_t Board::read32(std::uint32_t a) const { return hw_->read32(a); }
std::string Board::read_string(std::uint32_t a, std::size_t max) const {
  std::string s;
  for (std::size_t i = 0; i < max; ++i) {
    const char c = static_cast<char>(read8(a + static_cast<std::uint32_t>(i)));
    if (!c) break;
    s += c;
  }
  return s;
}
void Board::write8(std::uint32_t a, std::uint8_t v) { write_bytes(a, {&v, 1}); }
void Board::write32(std::uint32_t a, std::uint32_t v) { hw_->write32(a, v); }
void Board::write_bytes(std::uint32_t a, std::span<const std::uint8_t> bytes) { hw_->write_bytes(a, bytes); }

void Board::protect(std::uint32_t address, std::uint32_t size, std::string what) {
  hw_->protect(address, size, std::move(what));
}
void Board::check_stores(bool on) { hw_->check_stores(on); }
const StoreCheck& Board::store_check() const { return hw_->store_check(); }

const std::optional<Fault>& Board::fault() const { return hw_->faults().first(); }
void Board::on_fault(std::function<void(const Fault&)> f) { hw_->faults().on_fault(std::move(f)); }

void Board::set_trace(std::function<void(const TraceRecord&)> sink) { hw_->set_trace(std::move(sink)); }
void Board::set_skipping(bool on) { hw_->set_skipping(on); }
void Board::set_microphone(std::function<StereoFrame(std::uint64_t, double)> m) {
  hw_->parts().codec.set_microphone(std::move(m));
}

BoardStatus Board::status() const { return board_status(*hw_); }
double Board::seconds() const { return hw_->seconds(); }
Picos Board::picos() const { return hw_->picos(); }
Cycles Board::now() const { return hw_->scheduler().now(); }

Cpu& Board::cpu() { return hw_->cpu(); }
Bus& Board::bus() { return hw_->bus(); }
Memory& Board::memory() { return hw_->memory(); }
Scheduler& Board::scheduler() { return hw_->scheduler(); }
Clock& Board::clock() { return hw_->clock(); }
Diagnostics& Board::diagnostics() { return hw_->diagnostics(); }
#define SIM_PART_ACCESSOR(Type, name, arguments, where) \
  Type& Board::name() { return hw_->parts().name; }     \
  const Type& Board::name() const { return hw_->parts().name; }
SIM_S3CEV40_PARTS(SIM_PART_ACCESSOR)
#undef SIM_PART_ACCESSOR

}  // namespace sim
