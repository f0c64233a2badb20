/*
 * Turns the bytes of an ELF file into memory segments and a symbol map, and answers name and
 * address lookups from that map. load_elf reads the file and hands it to parse_elf, which checks
 * the header, then copies the loadable segments, then gathers the symbols. A bad header or segment
 * ends the parse with an ElfError, while symbol entries that cannot be read are skipped, so an
 * image may come back with no symbols at all.
 */
#include "sim/core/elf_image.h"

#include <cstdio>

#include <gelf.h>
#include <libelf.h>

#include "lib/input_file.h"
#include "sim/core/memory.h"
#include "sim/core/diagnostics.h"

namespace sim {

// The value comes back as the file holds it, so a Thumb function's address still has bit 0 set.
std::optional<std::uint32_t> ElfImage::symbol(const std::string& name) const {
  auto it = symbols.find(name);
  if (it == symbols.end()) return std::nullopt;
  return it->second.value;
}

// Bit 0 of a function's value marks Thumb code and is not part of the address: value 0x0c100001
// with size 0x20 covers 0x0c100000 to 0x0c10001f. A symbol of size 0 matches nothing, and where
// functions overlap the first in name order wins.
const std::string* ElfImage::function_at(std::uint32_t address) const {
  for (const auto& [name, s] : symbols)
    if (s.function && address >= (s.value & ~1u) && address < (s.value & ~1u) + s.size) return &name;
  return nullptr;
}

std::string ElfImage::symbolize(std::uint32_t address) const {
  const std::string* name = function_at(address);
  if (!name) return "";
  const std::uint32_t offset = address - (symbols.at(*name).value & ~1u);
  return offset ? *name + '+' + std::to_string(offset) : *name;
}

std::string ElfImage::describe(std::uint32_t address) const {
  char at[16];
  std::snprintf(at, sizeof at, "0x%08x", address);
  const std::string name = symbolize(address);
  return name.empty() ? at : std::string(at) + " (" + name + ')';
}

namespace {
struct ElfFile {
  Elf* elf = nullptr;
  // Frees the descriptor on every way out of parse_elf, including a throw.
  ~ElfFile() {
    if (elf) elf_end(elf);
  }
};

// An image with its symbols and debugging information is a few megabytes; the board's
// RAM is 8 MB.
constexpr std::size_t kMaxFileBytes = 256u << 20;
}  // namespace

ElfImage load_elf(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = inputfile::read(path, kMaxFileBytes);
  } catch (const inputfile::Error& e) {
    // Rethrown as ElfError so that callers catch one type for both file and format problems.
    throw ElfError(e.what());
  }
  return parse_elf(bytes, path);
}

ElfImage parse_elf(const std::vector<std::uint8_t>& bytes, const std::string& path) {
  auto fail = [&](const std::string& why) { return ElfError(path + ": " + why); };
  // libelf requires this version handshake before its other calls.
  if (elf_version(EV_CURRENT) == EV_NONE) throw fail("libelf is unusable");
  // libelf reads the bytes in place and writes nothing to them.
  std::vector<std::uint8_t> raw_copy = bytes;
  // Declared after raw_copy so that it is destroyed first: the descriptor refers to those bytes
  // until elf_end.
  ElfFile f;
  f.elf = elf_memory(reinterpret_cast<char*>(raw_copy.data()), raw_copy.size());
  if (!f.elf || elf_kind(f.elf) != ELF_K_ELF) throw fail("not an ELF file");
  GElf_Ehdr eh;
  if (!gelf_getehdr(f.elf, &eh)) throw fail("unreadable ELF header");
  if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != EM_ARM)
    throw fail("not a 32-bit little-endian ARM ELF file");
  if (eh.e_type != ET_EXEC) throw fail("not an executable (it is an object or library)");

  ElfImage img;
  img.path = path;
  img.entry = static_cast<std::uint32_t>(eh.e_entry);

  size_t nph = 0;
  if (elf_getphdrnum(f.elf, &nph) != 0) throw fail("unreadable program headers");
  const std::uint64_t file_size = raw_copy.size();
  const char* raw = reinterpret_cast<const char*>(raw_copy.data());
  for (size_t i = 0; i < nph; ++i) {
    GElf_Phdr ph;
    if (!gelf_getphdr(f.elf, static_cast<int>(i), &ph)) throw fail("unreadable program header");
    if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
    const std::string segment = "segment " + std::to_string(i) + " at " +
                                hex32(static_cast<std::uint32_t>(ph.p_paddr)) + " (" + std::to_string(ph.p_memsz) +
                                " bytes)";
    // The offset is tested first so that the subtraction cannot wrap; a sum of offset and size
    // could overflow 64 bits and pass.
    if (ph.p_offset > file_size || ph.p_filesz > file_size - ph.p_offset)
      throw fail(segment + ": its " + std::to_string(ph.p_filesz) + " bytes at offset " + std::to_string(ph.p_offset) +
                 " lie past the end of the file (" + std::to_string(file_size) + " bytes)");
    if (ph.p_filesz > ph.p_memsz)
      throw fail(segment + ": more bytes in the file (" + std::to_string(ph.p_filesz) + ") than in memory");
    if (!MemoryMap::in_ram(ph.p_paddr, ph.p_memsz))
      throw fail(segment + " does not fit in the board's RAM (SDRAM " + hex32(MemoryMap::kSdramBase) + ".." +
                 hex32(MemoryMap::kSdramBase + MemoryMap::kSdramSize - 1) + ", SRAM " + hex32(MemoryMap::kSramBase) +
                 ".." + hex32(MemoryMap::kSramBase + MemoryMap::kSramSize - 1) + ")");
    ElfSegment seg;
    seg.address = static_cast<std::uint32_t>(ph.p_paddr);
    seg.bytes.assign(raw + ph.p_offset, raw + ph.p_offset + ph.p_filesz);
    // The file size is at most the memory size here, so this only grows the buffer: 0x100 bytes in
    // the file and 0x180 in memory leave 0x80 zeros at the end, as .bss needs.
    seg.bytes.resize(ph.p_memsz, 0);
    seg.writable = ph.p_flags & PF_W;
    seg.loaded = ph.p_filesz > 0;
    img.segments.push_back(std::move(seg));
  }
  if (img.segments.empty()) throw fail("no loadable segment");

  Elf_Scn* scn = nullptr;
  while ((scn = elf_nextscn(f.elf, scn))) {
    GElf_Shdr sh;
    if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    // An entry size of 0 would divide by zero, so such a table counts as empty.
    const size_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
    for (size_t i = 0; data && i < count; ++i) {
      GElf_Sym sym;
      if (!gelf_getsym(data, static_cast<int>(i), &sym)) continue;
      const int type = GELF_ST_TYPE(sym.st_info);
      if (type == STT_SECTION || type == STT_FILE) continue;
      const char* name = elf_strptr(f.elf, sh.sh_link, sym.st_name);
      if (!name || !*name || name[0] == '$') continue;  // mapping symbols $a, $d
      // try_emplace leaves an existing entry alone, so among locals of one name the first in the
      // table stays.
      auto [it, fresh] =
          img.symbols.try_emplace(name, ElfSymbol{static_cast<std::uint32_t>(sym.st_value),
                                                  static_cast<std::uint32_t>(sym.st_size), type == STT_FUNC});
      // A global definition wins over a local of the same name.
      if (!fresh && GELF_ST_BIND(sym.st_info) == STB_GLOBAL)
        it->second = {static_cast<std::uint32_t>(sym.st_value), static_cast<std::uint32_t>(sym.st_size),
                      type == STT_FUNC};
    }
  }
  return img;
}

}  // namespace sim
