// The function and offset of each code address ("main+16", "-" outside every function),
// looked up in the image once per address, for the traces that name one on every line.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "sim/machine/elf_image.h"

namespace sim::frontend {

class SymbolNames {
 public:
  explicit SymbolNames(const ElfImage& image) : image_(image) {}
  const std::string& at(std::uint32_t address) {
    const auto it = cache_.find(address);
    if (it != cache_.end()) return it->second;
    std::string name = image_.symbolize(address);
    return cache_.emplace(address, name.empty() ? std::string(1, '-') : std::move(name)).first->second;
  }

 private:
  const ElfImage& image_;
  std::unordered_map<std::uint32_t, std::string> cache_;
};

}  // namespace sim::frontend
