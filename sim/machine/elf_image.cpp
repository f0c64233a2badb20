#include "sim/machine/elf_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include <gelf.h>
#include <libelf.h>

#include "lib/input_file.h"
#include "sim/core/diagnostics.h"
#include "sim/machine/disjoint_spans.h"
#include "sim/core/memory.h"

namespace sim {

std::optional<std::uint32_t> ElfImage::symbol(const std::string& name) const {
  auto it = symbols.find(name);
  if (it == symbols.end()) return std::nullopt;
  return it->second.value;
}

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
  Elf* elf;
  ~ElfFile() {
    if (elf) elf_end(elf);
  }
};

// The segments must lie in the board's 8 MB of SDRAM and 8 KB of SRAM; with its symbols
// and debugging information an image is a few megabytes. A file much larger is none.
constexpr std::uint64_t kMaxFileBytes = 64u << 20;

constexpr std::size_t kHeaderBytes = 52, kProgramHeaderBytes = 32, kSectionHeaderBytes = 40;

std::uint32_t le(const std::uint8_t* b, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[i];
  return v;
}

// Checks what the ELF header says before libelf reads by it: the kind of file, and that
// its tables of program and section headers lie in the file. Returns the entry.
std::uint32_t check_header(const std::uint8_t* h, std::uint64_t file_size,
                           const std::function<ElfError(const std::string&)>& fail) {
  if (file_size < 4 || std::memcmp(h, ELFMAG, SELFMAG) != 0) throw fail("not an ELF file");
  if (file_size < kHeaderBytes) throw fail("the file ends inside its ELF header (truncated?)");
  if (h[EI_CLASS] != ELFCLASS32 || h[EI_DATA] != ELFDATA2LSB || le(h + 18, 2) != EM_ARM)
    throw fail("not a 32-bit little-endian ARM ELF file");
  if (le(h + 16, 2) != ET_EXEC) throw fail("not an executable (it is an object or library)");
  const std::uint64_t phoff = le(h + 28, 4), phentsize = le(h + 42, 2), phnum = le(h + 44, 2);
  const std::uint64_t shoff = le(h + 32, 4), shentsize = le(h + 46, 2), shnum = le(h + 48, 2);
  const auto past_end = [&](const char* what) {
    return fail(std::string("its ") + what + " lie past the end of the file (" + std::to_string(file_size) +
                " bytes; truncated?)");
  };
  if (phnum == 0) throw fail("no loadable segment");
  if (phentsize != kProgramHeaderBytes || phnum == PN_XNUM) throw fail("unreadable program headers");
  if (phoff > file_size || phnum * phentsize > file_size - phoff) throw past_end("program headers");
  if (shoff != 0) {
    // No image for this board has the 65280 sections that would need the extended count.
    if (shentsize != kSectionHeaderBytes || shnum == 0) throw fail("unreadable section headers");
    if (shoff > file_size || shnum * shentsize > file_size - shoff) throw past_end("section headers");
  }
  return le(h + 24, 4);
}

// Whether a section's bytes lie in the file, before libelf allocates them.
bool in_file(const GElf_Shdr& sh, std::uint64_t file_size) {
  return sh.sh_type == SHT_NOBITS || (sh.sh_offset <= file_size && sh.sh_size <= file_size - sh.sh_offset);
}

// Where an image's bytes come from: a file read at offsets, or bytes in memory.
struct Source {
  std::uint64_t size;
  std::function<Elf*()> open;  // libelf's descriptor over them
  std::function<void(std::uint64_t offset, std::uint8_t* out, std::size_t count)> read_at;
};

// Every header is checked before libelf reads by it, and before any segment is read.
ElfImage read_image(const Source& source, const std::string& path) {
  const auto fail = [&](const std::string& why) { return ElfError(path + ": " + why); };
  if (elf_version(EV_CURRENT) == EV_NONE) throw fail("libelf is unusable");
  const std::uint64_t file_size = source.size;
  std::uint8_t header[kHeaderBytes] = {};
  source.read_at(0, header, static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kHeaderBytes)));
  ElfImage img;
  img.path = path;
  img.entry = check_header(header, file_size, fail);
  ElfFile f{source.open()};
  Elf* const elf = f.elf;
  if (!elf || elf_kind(elf) != ELF_K_ELF) throw fail("not an ELF file");

  size_t nph = 0;
  if (elf_getphdrnum(elf, &nph) != 0) throw fail("unreadable program headers");
  std::vector<GElf_Phdr> loads;
  DisjointSpans spans;  // where the segments go: the loader places each at its physical address
  for (size_t i = 0; i < nph; ++i) {
    GElf_Phdr ph;
    if (!gelf_getphdr(elf, static_cast<int>(i), &ph)) throw fail("unreadable program header");
    if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
    const std::string segment = "segment " + std::to_string(i) + " at " +
                                hex32(static_cast<std::uint32_t>(ph.p_paddr)) + " (" + std::to_string(ph.p_memsz) +
                                " bytes)";
    if (ph.p_offset > file_size || ph.p_filesz > file_size - ph.p_offset)
      throw fail(segment + ": its " + std::to_string(ph.p_filesz) + " bytes at offset " + std::to_string(ph.p_offset) +
                 " lie past the end of the file (" + std::to_string(file_size) + " bytes)");
    if (ph.p_filesz > ph.p_memsz)
      throw fail(segment + ": more bytes in the file (" + std::to_string(ph.p_filesz) + ") than in memory");
    if (!MemoryMap::in_ram(ph.p_paddr, ph.p_memsz))
      throw fail(segment + " does not fit in the board's RAM (SDRAM " + hex32(MemoryMap::kSdramBase) + ".." +
                 hex32(MemoryMap::kSdramBase + MemoryMap::kSdramSize - 1) + ", SRAM " + hex32(MemoryMap::kSramBase) +
                 ".." + hex32(MemoryMap::kSramBase + MemoryMap::kSramSize - 1) + ")");
    std::string named = std::to_string(i) + " (" + span_text(ph.p_paddr, ph.p_memsz) + ")";
    if (const std::string* other = spans.add(ph.p_paddr, ph.p_memsz, named))
      throw fail("its segments " + *other + " and " + named + " overlap");
    loads.push_back(ph);
  }
  if (loads.empty()) throw fail("no loadable segment");

  for (const GElf_Phdr& ph : loads) {
    ElfSegment seg;
    seg.address = static_cast<std::uint32_t>(ph.p_paddr);
    seg.bytes.resize(ph.p_memsz, 0);
    source.read_at(ph.p_offset, seg.bytes.data(), ph.p_filesz);
    seg.writable = ph.p_flags & PF_W;
    seg.loaded = ph.p_filesz > 0;
    img.segments.push_back(std::move(seg));
  }

  Elf_Scn* scn = nullptr;
  while ((scn = elf_nextscn(elf, scn))) {
    GElf_Shdr sh, strings;
    if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB || !in_file(sh, file_size)) continue;
    Elf_Scn* names = elf_getscn(elf, sh.sh_link);
    if (!names || !gelf_getshdr(names, &strings) || !in_file(strings, file_size)) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    const size_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
    for (size_t i = 0; data && i < count; ++i) {
      GElf_Sym sym;
      if (!gelf_getsym(data, static_cast<int>(i), &sym)) continue;
      const int type = GELF_ST_TYPE(sym.st_info);
      if (type == STT_SECTION || type == STT_FILE) continue;
      const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
      if (!name || !*name || name[0] == '$') continue;  // mapping symbols $a, $d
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

ElfImage parse_bytes(std::vector<std::uint8_t> bytes, const std::string& path) {
  return read_image({bytes.size(),
                     [&] {
                       // libelf reads the bytes in place and writes nothing to them.
                       return elf_memory(reinterpret_cast<char*>(bytes.data()), bytes.size());
                     },
                     [&](std::uint64_t offset, std::uint8_t* out, std::size_t count) {
                       if (count) std::memcpy(out, bytes.data() + offset, count);
                     }},
                    path);
}

}  // namespace

// A regular file is read by its headers, through libelf's reading on demand: the ELF
// header, the program headers, then the segments and the symbols. A pipe is read whole.
ElfImage load_elf(const std::string& path) {
  try {
    const inputfile::File file(path);
    if (!file.size()) return parse_bytes(file.read_all(kMaxFileBytes), path);
    if (*file.size() > kMaxFileBytes)
      throw ElfError(path + ": " + std::to_string(*file.size()) + " bytes, more than the " +
                     std::to_string(kMaxFileBytes) +
                     " an image for this board can be (its segments lie in the board's 8 MB of SDRAM and 8 KB of "
                     "SRAM)");
    return read_image(
        {*file.size(), [&] { return elf_begin(file.descriptor(), ELF_C_READ, nullptr); },
         [&](std::uint64_t offset, std::uint8_t* out, std::size_t count) { file.read_at(offset, out, count); }},
        path);
  } catch (const inputfile::Error& e) {
    throw ElfError(e.what());
  }
}

ElfImage parse_elf(const std::vector<std::uint8_t>& bytes, const std::string& path) { return parse_bytes(bytes, path); }

}  // namespace sim
