// Which requests the board's server answers. It serves this machine's browser, so:
// - a request names its host once, as a host and an optional port of 1 to 65535 (anything
//   else is no request: 400);
// - the Host it names must be an IP address or "localhost": a page of some other site
//   whose name was made to point here (DNS rebinding) names its own host and is refused
//   (403);
// - a WebSocket upgrade and an upload must come from a page of this very server: their
//   Origin must be "http://" and the Host they name (an upload without an Origin, from a
//   program rather than a page, is let through).
// Each check gives the reason for refusing, or nothing.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sim::web {

struct HostRefusal {
  bool malformed;  // no host and port at all (400), rather than another host (403)
  std::string why;
};

std::optional<HostRefusal> refuse_host(std::string_view host);
std::optional<std::string> refuse_origin(std::string_view host, std::string_view origin, bool origin_required);

}  // namespace sim::web
