/*
 * Decides from the text of the Host and Origin headers alone whether a request is answered; no
 * name is looked up. refuse_host() splits a host into name and port, and tells text that is
 * malformed from a well-formed name that is not accepted. refuse_origin() then compares the Origin
 * with that same host text.
 */
#include "sim/web/request_checks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace sim::web {

namespace {
bool ip_address(const std::string& name, int family) {
  // Sixteen bytes hold an IPv6 address, the larger of the two families; only whether it parses is
  // used.
  unsigned char bytes[16];
  return inet_pton(family, name.c_str(), bytes) == 1;
}

// A port as a URL writes it: 1 to 65535 in decimal.
bool port(std::string_view digits) {
  // At most five digits reach std::stoi, so it can neither throw nor overflow: the largest, 99999,
  // fails the range instead.
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const int n = std::stoi(std::string(digits));
  return n >= 1 && n <= 65535;
}

// The characters of a host name as a URL may write it.
bool name_characters(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
  });
}

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::optional<HostRefusal> refuse_host(std::string_view host) {
  const std::string named = "the request names the host \"" + std::string(host.substr(0, 64)) + "\"";
  const HostRefusal malformed{true, named + ", which is no host and port (of 1 to 65535)"};
  if (host.empty()) return HostRefusal{true, "the request names no host"};
  std::string_view name, rest;
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    // In "[::1]:8080" the bracket closes at 4, which leaves "::1" to check and ":8080" as the
    // rest.
    if (close == std::string_view::npos || !ip_address(std::string(host.substr(1, close - 1)), AF_INET6))
      return malformed;
    rest = host.substr(close + 1);
  } else {
    const std::size_t colon = host.find(':');
    // An IPv6 address without brackets, such as "::1", has an empty name here and is malformed.
    name = host.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
    if (!name_characters(name)) return malformed;
  }
  // A colon with no digits after it is malformed too, as port() takes no empty text.
  if (!rest.empty() && (rest.front() != ':' || !port(rest.substr(1)))) return malformed;
  if (host.front() == '[' || same_text(name, "localhost") || ip_address(std::string(name), AF_INET))
    return std::nullopt;
  return HostRefusal{false, named + "; open the page by this machine's address or localhost"};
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
