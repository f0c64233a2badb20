/*
 * Decides from the Host and Origin headers whether a request may be answered. Both checks work on
 * the text alone and look up no names. refuse_origin compares the Origin with whatever Host it is
 * given, so it means something only after refuse_host has accepted that Host.
 */
#include "sim/web/request_checks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace sim::web {

namespace {
bool ip_address(const std::string& name, int family) {
  unsigned char bytes[16];
  return inet_pton(family, name.c_str(), bytes) == 1;
}

bool port(std::string_view digits) {
  // An empty port, as in "localhost:", fails. Only the form is checked, so 99999 passes.
  return !digits.empty() && digits.size() <= 5 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::optional<std::string> refuse_host(std::string_view host) {
  const std::string why = "the request names the host \"" + std::string(host.substr(0, 64)) +
                          "\"; open the page by this machine's address or localhost";
  if (host.empty()) return "the request names no host";
  std::string name;
  // IPv6 addresses stand in brackets, as in "[::1]:8080", because their own colons would be taken
  // for the port's.
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return why;
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !port(rest.substr(1)))) return why;
    if (!ip_address(std::string(host.substr(1, close - 1)), AF_INET6)) return why;
    return std::nullopt;
  }
  const std::size_t colon = host.find(':');
  // A bare "::1" fails here: what follows its first colon is ":1", which is no port.
  if (colon != std::string_view::npos && !port(host.substr(colon + 1))) return why;
  name = host.substr(0, colon);
  if (same_text(name, "localhost") || ip_address(name, AF_INET)) return std::nullopt;
  return why;
}

std::optional<std::string> refuse_origin(std::string_view host, std::string_view origin, bool origin_required) {
  if (origin.empty()) {
    if (origin_required) return std::string("the request comes from no page (it has no Origin)");
    return std::nullopt;
  }
  if (same_text(origin, "http://" + std::string(host))) return std::nullopt;
  return "the request comes from a page of another site (" + std::string(origin.substr(0, 64)) + ")";
}

}  // namespace sim::web
