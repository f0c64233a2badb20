// The page's own files (sim/web/page/), built into the simulator so that the page needs
// nothing but the simulator: index.html, board.css, board.js.
#pragma once
#include <span>

#include "sim/web/web_server.h"

namespace sim::web {

std::span<const PageFile> page_files();

}  // namespace sim::web
