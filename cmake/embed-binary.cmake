# Turns the file INPUT into a C++ source OUTPUT defining sim::rom_monitor_image.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR bytes "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include <cstdint>\n#include <span>\nnamespace sim {\nstatic const std::uint8_t kImage[${bytes}] = {${body}};\nstd::span<const std::uint8_t> rom_monitor_image() { return kImage; }\n}\n")
