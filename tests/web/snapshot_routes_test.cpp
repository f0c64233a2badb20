// The board's snapshot over HTTP: GET /snapshot downloads what the board gives, POST
// /snapshot uploads a file to load, read as the page reads it; a file that is none is
// refused with the reader's line, one too large before a byte of it is read.
#include <gtest/gtest.h>

#include <string>

#include "sim/frontend/snapshot_file.h"
#include "tests/web/served.h"

namespace {

using namespace webtest;

// These two split an answer at its first blank line, which has to be there. The head keeps the
// four characters of that line and the body starts after them, so a blank line inside the body
// does no harm.
std::string head_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n\r\n") + 4); }
std::string body_of(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

// The Origin names the same host as the request, as the page's own upload would. The length is
// taken from the string's size, so a body with zero bytes in it is sent whole.
std::string post(const std::string& host, const std::string& name, const std::string& body) {
  return "POST /snapshot HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
         "\r\nContent-Type: application/octet-stream\r\nX-File-Name: " + name +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The handler in Served hands over whatever `snapshot` holds: a string is the reason there is no
// file and gives a 503, a Download gives the file under its name.
TEST(SnapshotRoutes, TheDownloadIsTheBoardsFileUnderItsNameOrWhyThereIsNone) {
  Served served;
  RawClient client(served.endpoint());
  const std::string get = "GET /snapshot HTTP/1.1\r\nHost: " + served.host() + "\r\n\r\n";
  ASSERT_TRUE(client.send(get));
  std::string answer = client.answer();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 ")) << answer;
  EXPECT_EQ(body_of(answer), "no snapshot: none taken");

  // As large as one of the board with its default media.
  std::string bytes(3'600'000, '\0');
  // The pattern repeats every 251 bytes, a prime, so it does not line up with buffers sized in
  // powers of two: a block lost, doubled or out of place would show in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  {
    // The server's handler takes this same mutex to copy `snapshot`, so the lock has to be
    // released before the next request is sent.
    const std::lock_guard lock(served.mutex);
    served.snapshot = WebServer::Download{"s3cev40-12.340s.snap", bytes};
  }
  ASSERT_TRUE(client.send(get));  // on the same connection
  answer = client.answer();
  // A failure prints only the head, not the megabytes of body behind it.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << head_of(answer);
  EXPECT_NE(head_of(answer).find("Content-Disposition: attachment; filename=\"s3cev40-12.340s.snap\"\r\n"),
            std::string::npos)
      << head_of(answer);
  EXPECT_NE(head_of(answer).find("Content-Type: application/octet-stream\r\n"), std::string::npos);
  EXPECT_EQ(body_of(answer), bytes);
}

TEST(SnapshotRoutes, AnUploadIsReadAsASnapshotAndWhatIsNoneIsRefusedWithTheReadersLine) {
  Served served;
  const sim::frontend::Snapshot snapshot{{"test", std::string(64, 'a'), "", sim::Picos{12'340'000'000'000}},
                                         {{"sdram", std::vector<std::uint8_t>(8u << 20, 0x5a)}}};
  const std::string file = sim::frontend::encode_snapshot(snapshot, "board.snap");
  std::string corrupt = file;
  // Flips one bit in the middle and leaves the size alone, so the file cannot be refused as
  // truncated and its contents have to be checked.
  corrupt[corrupt.size() / 2] ^= 1;
  struct Case {
    std::string name, body;
    const char* status;
    std::string says;
  };
  // The refusals name the file as the X-File-Name header gave it. The cut file lacks its last 100
  // bytes, and its line tells both the size received and the size expected.
  const Case cases[] = {
      {"board.snap", file, "200", "the board is back at the snapshot"},
      {"cut.snap", file.substr(0, file.size() - 100), "400",
       "refused a snapshot: cut.snap: truncated: " + std::to_string(file.size() - 100) + " of its " +
           std::to_string(file.size()) + " bytes"},
      {"flipped.snap", corrupt, "400", "refused a snapshot: flipped.snap: corrupt"},
      {"song.wav", "RIFF....WAVEfmt ", "400", "refused a snapshot: song.wav: not a snapshot file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A connection for each case, so that nothing left over from a refused upload reaches the
    // next.
    RawClient client(served.endpoint());
    ASSERT_TRUE(client.send(post(served.host(), c.name, c.body)));
    const std::string answer = client.answer();
    EXPECT_TRUE(answer.starts_with(std::string("HTTP/1.1 ") + c.status + " ")) << head_of(answer);
    // Only the start is compared, which leaves the reader free to add detail after it.
    EXPECT_TRUE(body_of(answer).starts_with(c.says)) << body_of(answer);
  }
  // Served records a name only after decode_snapshot has returned without throwing, so the three
  // refused files leave no trace.
  EXPECT_EQ(served.loaded, std::vector<std::string>{"board.snap"});
}

// The server has to answer from the headers alone. If it waited for the announced body, which
// never comes, the client's receive would run into kLimit and the status check would fail.
TEST(SnapshotRoutes, AnUploadTooLargeOrAnotherMethodIsRefusedByItsHeaders) {
  Served served;
  const std::string host = served.host();
  // The first length is the smallest one over the limit. The others have a small length and are
  // each refused for something else: the content type, the Origin of another site, the method.
  const struct {
    std::string head;
    const char* status;
  } cases[] = {
      {"POST /snapshot HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(WebServer::kMaxUpload + 1) + "\r\n",
       "413"},
      {"POST /snapshot HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n", "415"},
      {"POST /snapshot HTTP/1.1\r\nHost: " + host +
           "\r\nOrigin: http://example.com\r\nContent-Type: application/octet-stream\r\nContent-Length: 10\r\n",
       "403"},
      {"PUT /snapshot HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 10\r\n", "405"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    RawClient client(served.endpoint());
    // Each head ends after its last header, so this adds the blank line that completes it.
    ASSERT_TRUE(client.send(c.head + "\r\n"));  // and none of the body it announces
    const std::string answer = client.answer();
    EXPECT_TRUE(answer.starts_with(std::string("HTTP/1.1 ") + c.status + " ")) << answer;
  }
  EXPECT_TRUE(served.loaded.empty());
}

}  // namespace
