// What the board's page and the browser send the server (--web): a page's WebSocket
// message, and an HTTP request read as the server reads it, with the checks it makes of
// the host, the origin and an upload's name.
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>
#include <string_view>

#include "fuzz/targets.h"
#include "sim/web/microphone_upload.h"
#include "sim/web/page_messages.h"
#include "sim/web/request_checks.h"
#include "sim/web/web_server.h"

namespace fuzz {

namespace {
std::string_view view(boost::beast::string_view s) { return {s.data(), s.size()}; }
}  // namespace

void page_message(Input data) {
  // The server takes no message longer than this; the fuzzer may make them longer.
  (void)sim::web::parse_page_message(text(data).substr(0, sim::web::WebServer::kMaxMessage));
}

void web_request(Input data) {
  namespace http = boost::beast::http;
  http::request_parser<http::string_body> parser;
  parser.body_limit(sim::web::WebServer::kMaxUpload);
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(data.data(), data.size()), ec);
  if (!ec && !parser.is_done()) parser.put_eof(ec);
  if (ec || !parser.is_header_done()) return;
  const http::request<http::string_body>& request = parser.get();
  const std::string_view host = view(request[http::field::host]);
  (void)sim::web::refuse_host(host);
  (void)sim::web::refuse_origin(host, view(request[http::field::origin]), true);
  (void)sim::web::upload_name(view(request["X-File-Name"]));
}

}  // namespace fuzz
