// The parsers of outside input, each as one function of a file's bytes, the way the
// programs meet them: a script, a manifest, a --load argument and its file, a PNG, a
// device picture (BMP), a sound file, an ELF image, a message of the board's page, an
// HTTP request to its server, the bytes a debugger sends the GDB server, a snapshot
// file, an input log. Input that is refused must end in the parser's own error;
// anything else (a crash, a sanitizer's finding, an exception of another kind, an
// allocation past the fuzzer's limit) is a defect.
//
// libFuzzer runs each (fuzz/libfuzzer_main.cpp, `make fuzz`); the suite runs every
// file of fuzz/corpus/NAME and fuzz/regressions/NAME through them (tests/fuzz).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fuzz {

using Input = std::span<const std::uint8_t>;

// The input's bytes as characters, for the parsers of text.
inline std::string_view text(Input data) { return {reinterpret_cast<const char*>(data.data()), data.size()}; }

void script(Input data);
void manifest(Input data);
void load_option(Input data);  // the argument on the first line, the file's bytes after it
void png(Input data);
void bmp(Input data);
void sound(Input data);
void elf(Input data);
void page_message(Input data);
void web_request(Input data);
void gdb_packets(Input data);
void snapshot_file(Input data);
void input_log(Input data);

struct Target {
  const char* name;  // also the directory of its corpus and regressions
  void (*run)(Input);
};
inline constexpr Target kTargets[] = {
    {"script", script},
    {"manifest", manifest},
    {"load_option", load_option},
    {"png", png},
    {"bmp", bmp},
    {"sound", sound},
    {"elf", elf},
    {"page_message", page_message},
    {"web_request", web_request},
    {"gdb_packets", gdb_packets},
    {"snapshot_file", snapshot_file},
    {"input_log", input_log},
};

}  // namespace fuzz
