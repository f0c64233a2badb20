// The names of an image's symbols as its C++ source wrote them.
#pragma once
#include <string>

namespace sim::frontend {

// "_ZL9draw_textjjhPKcj" as "draw_text(unsigned int, unsigned int, ...)"; a C name as it
// is (a C name may read as a mangled type: "f", float).
std::string demangled(const std::string& symbol);
// The same without its parameters: "draw_text".
std::string demangled_name(const std::string& symbol);

}  // namespace sim::frontend
