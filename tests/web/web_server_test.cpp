// The board's server listening on an address or a name: the page is served, and its
// WebSocket taken, under each host a browser then names.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/web/served.h"

namespace {

using namespace webtest;

TEST(WebServer, ListensOnAnAddressOrANameAndTakesTheHostsABrowserNames) {
  struct Case {
    const char* listen;
    const char* url_host;  // the address the printed url names
    std::vector<std::string> hosts;
  };
  const Case cases[] = {
      {"localhost", "127.0.0.1", {"localhost", "127.0.0.1"}},
      {"LocalHost", "127.0.0.1", {"localhost"}},
      {"127.0.0.1", "127.0.0.1", {"127.0.0.1", "localhost"}},
      {"::1", "[::1]", {"[::1]", "localhost"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listen);
    Served served(c.listen);
    EXPECT_EQ(served.server.url(), std::string("http://") + c.url_host + ":" + served.port() + "/");
    for (const std::string& host : c.hosts) {
      const std::string named = host + ":" + served.port();
      EXPECT_EQ(get(served.endpoint(), named), (std::pair<int, std::string>{200, "<p>board"})) << named;
      EXPECT_EQ(first_message(served.endpoint(), named), R"({"type":"hello"})") << named;
    }
    EXPECT_TRUE(served.until([&] { return served.joined == static_cast<int>(c.hosts.size()); }));
  }
}

TEST(WebServer, ANameThatIsNoAddressOfThisMachineIsRefusedWithTheOption) {
  try {
    WebServer server("nosuch.invalid", 0, kFiles, {});
    ADD_FAILURE() << "listened on " << server.url();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("--web-listen nosuch.invalid: neither an IP address nor a name", 0), 0u)
        << e.what();
  }
}

}  // namespace
