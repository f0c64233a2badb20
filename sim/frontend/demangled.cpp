/*
 * Demangles C++ symbols with the C++ runtime's ABI function and hands back the symbol itself when
 * that fails.
 */
#include "sim/frontend/demangled.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace sim::frontend {

std::string demangled(const std::string& symbol) {
  if (!symbol.starts_with("_Z")) return symbol;
  int status = 0;
  // The buffer comes from malloc, hence free as its deleter.
  const std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                        &std::free);
  return status == 0 && out ? std::string(out.get()) : symbol;
}

std::string demangled_name(const std::string& symbol) {
  const std::string name = demangled(symbol);
  if (name == symbol || name.empty() || name.back() != ')') return name;
  int depth = 0;
  // Scanned from the end to match the last parenthesis: "f(void (*)(int))" is cut at index 1,
  // giving "f".
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == ')') ++depth;
    if (name[i] == '(' && --depth == 0) return i ? name.substr(0, i) : name;
  }
  return name;
}

}  // namespace sim::frontend
