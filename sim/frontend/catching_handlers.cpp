/*
 * Collects handler functions from an image's symbols by name, keyed by entry address.
 */
#include "sim/frontend/catching_handlers.h"

namespace sim::frontend {

CatchingHandlers catching_handlers(const ElfImage& image) {
  constexpr std::string_view kPrefix = "isr_", kSuffix = "_dummy";
  CatchingHandlers handlers;
  // The length test stops prefix and suffix sharing an underscore: "isr_dummy" has 9 characters,
  // not 10.
  for (const auto& [name, sym] : image.symbols)
    if (sym.function && name.size() >= kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
        name.ends_with(kSuffix))
      handlers.emplace(sym.value & ~1u, name);
  return handlers;
}

}  // namespace sim::frontend
