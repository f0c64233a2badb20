// Which requests the board's server answers: hosts, origins, and the names uploads go by.
#include "sim/web/microphone_upload.h"
#include "sim/web/request_checks.h"

#include <gtest/gtest.h>

namespace {

using namespace sim::web;

// An empty result means the host is accepted. A refusal carries a `malformed` flag that tells a
// well-formed host that is not the page's (false) from text that is no host and port (true).
TEST(RequestChecks, OnlyAddressesAndLocalhostAreHostsOfThePageAndWhatIsNoHostIsABadRequest) {
  // The port may be left out, letter case does not matter, and an IPv6 address stands in brackets.
  // Ports 1 and 65535 are the ends of the range.
  for (const char* host : {"127.0.0.1:8040", "127.0.0.1", "localhost:8040", "LocalHost", "[::1]:8040", "[::1]",
                           "192.168.1.20:80", "localhost:1", "127.0.0.1:65535"})
    EXPECT_EQ(refuse_host(host), std::nullopt) << host;
  // A name that a site could point at this machine.
  for (const char* host : {"example.com:8040", "127.0.0.1.example.com", "localhost.example:8040", "1.2.3:80"}) {
    const auto refused = refuse_host(host);
    // ASSERT leaves the test here, since the next line would otherwise dereference an empty
    // optional.
    ASSERT_NE(refused, std::nullopt) << host;
    EXPECT_FALSE(refused->malformed) << host;
  }
  // What is no host and port at all.
  for (const char* host :
       {"", ":8040", "127.0.0.1:80a", "127.0.0.1:", "[::1", "[::1]8040", "[example]:1", "127.0.0.1:99999",
        "127.0.0.1:0", "[::1]:0", "localhost:65536", "local host", "a/b:80", "127.0.0.1:80:80", "::1"}) {
    const auto refused = refuse_host(host);
    ASSERT_NE(refused, std::nullopt) << host;
    EXPECT_TRUE(refused->malformed) << host;
  }
}

TEST(RequestChecks, UpgradesAndUploadsComeFromThePageItself) {
  EXPECT_EQ(refuse_origin("127.0.0.1:8040", "http://127.0.0.1:8040", true), std::nullopt);
  EXPECT_EQ(refuse_origin("localhost:8040", "http://LOCALHOST:8040", true), std::nullopt);
  // The last argument says whether an Origin is required: the same empty one passes here and is
  // refused on the next line.
  EXPECT_EQ(refuse_origin("127.0.0.1:8040", "", false), std::nullopt);
  EXPECT_EQ(refuse_origin("127.0.0.1:8040", "", true), "the request comes from no page (it has no Origin)");
  // Both names reach the same machine, but the origin has to name the host as the request does, so
  // they count as two sites.
  EXPECT_EQ(refuse_origin("127.0.0.1:8040", "http://localhost:8040", true),
            "the request comes from a page of another site (http://localhost:8040)");
  // Even where an Origin is not required, one that is given has to match in scheme, host and port.
  for (const char* origin : {"https://127.0.0.1:8040", "http://127.0.0.1:8041", "http://127.0.0.1", "null"})
    EXPECT_NE(refuse_origin("127.0.0.1:8040", origin, false), std::nullopt) << origin;
}

TEST(RequestChecks, AnUploadGoesByTheLastPartOfItsNameInSafeCharacters) {
  struct Case {
    std::string sent, name;
  };
  // Both kinds of slash end a directory part. Replacement goes byte by byte, so ñ, two bytes in
  // UTF-8, becomes two underscores. A name with nothing usable left becomes "sound", and the cut
  // at 64 characters can take the extension with it.
  const Case cases[] = {
      {"voice.wav", "voice.wav"},
      {"my song (1).wav", "my_song__1_.wav"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\me\\take-2.flac", "take-2.flac"},
      {"..", "sound"},
      {"", "sound"},
      {"ñ.wav", "__.wav"},
      {std::string(100, 'a') + ".wav", std::string(64, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(upload_name(c.sent), c.name) << c.sent;
}

}  // namespace
