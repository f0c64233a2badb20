// Which requests the board's server answers. It serves this machine's browser, so:
// - the Host a request names must be an IP address or "localhost" (with or without a
//   port): a page of some other site whose name was made to point here (DNS rebinding)
//   names its own host and is refused;
// - a WebSocket upgrade and an upload must come from a page of this very server: their
//   Origin must be "http://" and the Host they name (an upload without an Origin, from a
//   program rather than a page, is let through).
// Each check gives the reason for refusing, or nothing.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sim::web {

std::optional<std::string> refuse_host(std::string_view host);
std::optional<std::string> refuse_origin(std::string_view host, std::string_view origin, bool origin_required);

}  // namespace sim::web
