// The simulator's text inputs: the script, the media manifest, a --load argument.
#include <string>

#include "fuzz/board_for_fuzzing.h"
#include "fuzz/targets.h"
#include "sim/cli/load_option.h"
#include "sim/cli/media_option.h"
#include "sim/cli/script.h"

namespace fuzz {

namespace {
std::string text(Input data) { return {reinterpret_cast<const char*>(data.data()), data.size()}; }
}  // namespace

void script(Input data) {
  const auto parsed = sim::cli::parse_script(text(data));
  if (const auto* s = std::get_if<sim::cli::Script>(&parsed))
    for (const sim::cli::Step& st : s->steps) (void)sim::cli::format_duration(st.picos);
}

void manifest(Input data) {
  try {
    (void)sim::cli::parse_manifest(text(data), "manifest.txt");
  } catch (const sim::cli::MediaError&) {
  }
}

void load_option(Input data) {
  const std::string all = text(data);
  const std::size_t newline = all.find('\n');
  try {
    sim::cli::LoadItem item = sim::cli::parse_load_option(all.substr(0, newline));
    if (newline != std::string::npos)
      item.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(newline) + 1, data.end());
    sim::Board& board = board_for_fuzzing();
    sim::cli::Placed(board.image()).place(board, item, "--load");
  } catch (const sim::cli::LoadError&) {
  }
}

}  // namespace fuzz
