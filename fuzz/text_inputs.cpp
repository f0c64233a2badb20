// The simulator's text inputs: the script, the media manifest, a --load argument.
#include <string>

#include "fuzz/board_for_fuzzing.h"
#include "fuzz/targets.h"
#include "sim/frontend/load_option.h"
#include "sim/frontend/media_option.h"
#include "sim/frontend/script.h"

namespace fuzz {

void script(Input data) {
  const auto parsed = sim::frontend::parse_script(text(data));
  // A refused script comes back as another alternative of the variant, not as an exception, and
  // ends here.
  if (const auto* s = std::get_if<sim::frontend::Script>(&parsed))
    for (const sim::frontend::Step& st : s->steps) (void)sim::frontend::format_duration(st.picos);
}

void manifest(Input data) {
  try {
    (void)sim::frontend::parse_manifest(std::string(text(data)), "manifest.txt");
  } catch (const sim::frontend::MediaError&) {
  }
}

void load_option(Input data) {
  const std::string all(text(data));
  const std::size_t newline = all.find('\n');
  try {
    // Without a newline, find gives npos and substr takes the whole input as the argument.
    sim::frontend::LoadItem item = sim::frontend::parse_load_option(all.substr(0, newline));
    // For "a\nxyz" newline is 1, so the file's bytes start at offset 2; a newline at the very end
    // gives an empty file.
    if (newline != std::string::npos)
      item.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(newline) + 1, data.end());
    sim::Board& board = board_for_fuzzing();
    // Placed is made anew for each input, though the board under it is shared with earlier ones.
    sim::frontend::Placed(board.image()).place(board, item, "--load");
  } catch (const sim::frontend::LoadError&) {
  }
}

}  // namespace fuzz
