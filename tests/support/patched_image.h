// A copy of an ELF image with some words of its code replaced, for runs of the real
// firmware that must go wrong at a known place (a fault at main, in lcd_init, ...).
#pragma once
#include <elf.h>

#include <cstring>
#include <fstream>
#include <span>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

// Writes `to`: `from` with `words` at the loaded address `address`.
inline void write_patched_image(const std::string& from, const std::string& to, std::uint32_t address,
                                std::span<const std::uint32_t> words) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  Elf32_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    std::memcpy(&ph, bytes.data() + eh.e_phoff + i * eh.e_phentsize, sizeof ph);
    if (ph.p_type != PT_LOAD || address < ph.p_vaddr || address + 4 * words.size() > ph.p_vaddr + ph.p_filesz) continue;
    std::memcpy(bytes.data() + ph.p_offset + (address - ph.p_vaddr), words.data(), 4 * words.size());
    std::ofstream(to, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return;
  }
  throw std::runtime_error(from + " loads nothing at the address to patch");
}

}  // namespace test
