// The loopback HTTP API through the real server on a loopback port: the route table, the
// request guard and the server's handling of broken, oversized and slow requests.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <cstdlib>

#include "hub/engine_control.h"
#include "hub/http_server.h"
#include "hub/platform.h"
#include "test_support.h"

namespace brisolan {
namespace {

// Any 64-character value works. No engine file is ever written into the fixture's folder, so every
// /start for enginePath_ ends in mismatch_message("") and never launches anything, while /ping
// answers with this text.
const std::string kDigest(64, 'a');

class HttpFixture : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a port, and readTimeout bounds how long a slow connection is kept.
  // listen returns true on failure and fills diagnostic. Four threads run the io_context so one
  // stalled connection cannot hold up the others.
  void SetUp() override {
    enginePath_ = (dir_.path() / platform::engine_file_name()).string();
    engine_ = std::make_unique<EngineControl>(kDigest, enginePath_, std::make_shared<LogBuffer>());
    ServerOptions options;
    options.port = 0;
    options.readTimeout = std::chrono::milliseconds(1500);
    server_ = std::make_unique<HttpServer>(io_, *engine_, options);
    std::string diagnostic;
    ASSERT_FALSE(server_->listen(diagnostic)) << diagnostic;
    server_->start();
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  // Stopping io_ first makes each run() return so the threads can be joined. The server is
  // destroyed only once no handler can still be running.
  void TearDown() override {
    io_.stop();
    for (auto& t : threads_) t.join();
    server_.reset();
  }
  unsigned short port() const { return server_->port(); }

  test::TempDir dir_;
  std::string enginePath_;
  boost::asio::io_context io_;
  std::unique_ptr<EngineControl> engine_;
  std::unique_ptr<HttpServer> server_;
  std::vector<std::thread> threads_;
};

// One request and its expected answer. An empty contentType means no header is sent; an empty
// replyType means none is expected back.
struct RouteCase {
  std::string name;
  std::string method;
  std::string target;
  std::optional<std::string> contentType;
  std::string body;  // "$ENGINE" stands for the engine path (JSON-escaped)
  int status;
  std::string replyBody;  // "$DIGEST", "$MISMATCH", "$REFUSAL" are filled in
  std::optional<std::string> replyType;
};

class RouteTable : public HttpFixture, public ::testing::WithParamInterface<RouteCase> {};

// Escapes only backslash and double quote, which is enough for the file paths placed into JSON
// here; a path a\b becomes a\\b.
std::string json_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Replaces every occurrence of key. The search restarts from the beginning after each replacement,
// so value must not itself contain key.
std::string fill(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// Sends one table row, then a second request on the same connection to show the answer left it
// open and in step.
TEST_P(RouteTable, AnswersAsTheTableSays) {
  const RouteCase& c = GetParam();
  test::Client client(port());
  std::vector<std::pair<std::string, std::string>> headers;
  if (c.contentType) headers.emplace_back("Content-Type", *c.contentType);
  const std::string body = fill(c.body, "$ENGINE", json_escape(enginePath_));
  const auto reply = client.request(c.method, c.target, body, headers);
  // Expected texts are taken from EngineControl itself, so the table does not repeat the messages.
  std::string expected = fill(c.replyBody, "$DIGEST", kDigest);
  expected = fill(expected, "$MISMATCH", engine_->mismatch_message(""));
  expected = fill(expected, "$REFUSAL", engine_->path_refusal("/elsewhere/Tessaric"));
  EXPECT_EQ(reply.status, c.status);
  EXPECT_EQ(reply.body, expected);
  EXPECT_EQ(reply.contentType, c.replyType);
  EXPECT_FALSE(reply.closed);
  // The connection stays usable after every answer.
  EXPECT_EQ(client.request("GET", "/ping").body, kDigest);
}

// Content type of every reply except /logs, which carries no charset parameter.
const std::string kText = "text/plain; charset=utf-8";
const std::string kStart = R"({"path":"$ENGINE","arg":"7890"})";
const std::string k405 = "HTTP method not allowed";
const std::string k415 = "The request's content-type is not supported";

// /ping matches its own segment, anything below it, or a query, but not /pingx, other letter case,
// a double slash or a percent-escape; unknown paths get 405, not 404. /start takes JSON in any
// case, with parameters or no type; other types get 415. The body may be an object or a
// two-element array, and extra keys are ignored. Errors give line and column: {"path":"x"} is 12
// characters, so the missing arg is reported at column 12.
INSTANTIATE_TEST_SUITE_P(
    Table, RouteTable,
    ::testing::Values(
        RouteCase{"ping", "GET", "/ping", {}, "", 200, "$DIGEST", kText},
        RouteCase{"pingSlash", "GET", "/ping/", {}, "", 200, "$DIGEST", kText},
        RouteCase{"pingDeeper", "GET", "/ping/anything", {}, "", 200, "$DIGEST", kText},
        RouteCase{"pingQuery", "GET", "/ping?x=1", {}, "", 200, "$DIGEST", kText},
        RouteCase{"postPing", "POST", "/ping", {}, "", 405, k405, kText},
        RouteCase{"root", "GET", "/", {}, "", 405, k405, kText},
        RouteCase{"pingx", "GET", "/pingx", {}, "", 405, k405, kText},
        RouteCase{"upperCase", "GET", "/PING", {}, "", 405, k405, kText},
        RouteCase{"doubleSlash", "GET", "//ping", {}, "", 405, k405, kText},
        RouteCase{"escaped", "GET", "/%70ing", {}, "", 405, k405, kText},
        RouteCase{"unknownPath", "POST", "/nothing", {}, "", 405, k405, kText},
        RouteCase{"deleteStop", "DELETE", "/stop", {}, "", 405, k405, kText},
        RouteCase{"optionsLogs", "OPTIONS", "/logs", {}, "", 405, k405, kText},
        RouteCase{"getStart", "GET", "/start", {}, "", 405, k405, kText},
        RouteCase{"startTextPlain", "POST", "/start", "text/plain", kStart, 415, k415, kText},
        RouteCase{"startAnyType", "POST", "/start", "*/*", kStart, 415, k415, kText},
        RouteCase{"startJsonCharset", "POST", "/start", "application/json; charset=utf-8", kStart, 200,
                  "$MISMATCH", kText},
        RouteCase{"startJsonCapitals", "POST", "/start", "Application/JSON", kStart, 200, "$MISMATCH", kText},
        RouteCase{"startNoType", "POST", "/start", {}, kStart, 200, "$MISMATCH", kText},
        RouteCase{"startDeeperPath", "POST", "/start/x?y", "application/json", kStart, 200, "$MISMATCH",
                  kText},
        RouteCase{"startArray", "POST", "/start", "application/json", R"(["$ENGINE","7890"])", 200,
                  "$MISMATCH", kText},
        RouteCase{"startExtraKey", "POST", "/start", "application/json",
                  R"({"x":[1,2],"path":"$ENGINE","arg":"1"})", 200, "$MISMATCH", kText},
        RouteCase{"startElsewhere", "POST", "/start", "application/json",
                  R"({"path":"/elsewhere/Tessaric","arg":"1"})", 200, "$REFUSAL", kText},
        RouteCase{"startEmptyBody", "POST", "/start", "application/json", "", 400,
                  "Request body deserialize error: EOF while parsing a value at line 1 column 0", kText},
        RouteCase{"startMissingArg", "POST", "/start", "application/json", R"({"path":"x"})", 400,
                  "Request body deserialize error: missing field `arg` at line 1 column 12", kText},
        RouteCase{"startDuplicate",
                  "POST",
                  "/start",
                  {},
                  R"({"path":"a","path":"b","arg":"c"})",
                  400,
                  "Request body deserialize error: duplicate field `path` at line 1 column 18",
                  kText},
        RouteCase{"startShortArray",
                  "POST",
                  "/start",
                  {},
                  R"(["a"])",
                  400,
                  "Request body deserialize error: invalid length 1, expected struct StartParams with 2 "
                  "elements at line 1 column 5",
                  kText},
        RouteCase{"startNumber",
                  "POST",
                  "/start",
                  {},
                  "5",
                  400,
                  "Request body deserialize error: invalid type: integer `5`, expected struct StartParams at "
                  "line 1 column 1",
                  kText},
        RouteCase{"stop", "POST", "/stop", {}, "", 200, "", kText},
        RouteCase{"stopWithBody", "POST", "/stop", "text/plain", "anything", 200, "", kText},
        RouteCase{"logsEmpty", "GET", "/logs", {}, "", 200, "", "text/plain"}),
    [](const auto& info) { return info.param.name; });

// HEAD is refused like any other method. Content-Length 23 is the length of k405, but no body
// bytes follow, so the next reply on the connection starts cleanly.
TEST_F(HttpFixture, HeadIsNotGet) {
  test::Client client(port());
  client.send_raw("HEAD /ping HTTP/1.1\r\nHost: " + client.host() + "\r\n\r\n");
  auto reply = client.read_reply(true);
  EXPECT_EQ(reply.status, 405);
  EXPECT_EQ(reply.headers.at("Content-Length"), "23");
  // No body follows the head: the next reply on the connection is read cleanly.
  reply = client.request("GET", "/ping");
  EXPECT_EQ(reply.body, kDigest);
}

// withHost false sends no Host header at all, which differs from sending an empty one.
struct GuardCase {
  std::string name;
  std::string extraHeaders;  // raw header lines
  bool withHost;
  std::string host;  // "$PORT" is filled in
  int status;
};

class GuardTable : public HttpFixture, public ::testing::WithParamInterface<GuardCase> {};

// Every 403 must still carry a non-empty text body.
TEST_P(GuardTable, RefusesBrowserAndRebindingRequests) {
  const auto& c = GetParam();
  test::Client client(port());
  std::string head = "GET /ping HTTP/1.1\r\n";
  if (c.withHost) head += "Host: " + fill(c.host, "$PORT", std::to_string(port())) + "\r\n";
  head += c.extraHeaders + "\r\n";
  client.send_raw(head);
  const auto reply = client.read_reply();
  EXPECT_EQ(reply.status, c.status);
  if (c.status == 403) {
    EXPECT_EQ(reply.contentType, kText);
    EXPECT_FALSE(reply.body.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuardTable,
    ::testing::Values(GuardCase{"loopbackHost", "", true, "127.0.0.1:$PORT", 200},
                      GuardCase{"localhostHost", "", true, "LocalHost:$PORT", 200},
                      GuardCase{"origin", "Origin: http://127.0.0.1:$PORT\r\n", true, "127.0.0.1:$PORT", 403},
                      GuardCase{"nullOrigin", "Origin: null\r\n", true, "127.0.0.1:$PORT", 403},
                      GuardCase{"foreignHost", "", true, "evil.example:$PORT", 403},
                      GuardCase{"hostWithoutPort", "", true, "127.0.0.1", 403},
                      GuardCase{"otherPort", "", true, "127.0.0.1:1", 403},
                      GuardCase{"noHost", "", false, "", 403}),
    [](const auto& info) { return info.param.name; });

// Over HTTP/1.1 the connection stays open, and each reply has one Date header and Content-Length
// 64, the digest's length. HTTP/1.0 closes after the reply unless the request asks for keep-alive.
TEST_F(HttpFixture, KeepAliveAndHttp10) {
  test::Client client(port());
  for (int i = 0; i < 3; ++i) {
    const auto reply = client.request("GET", "/ping");
    EXPECT_EQ(reply.body, kDigest);
    EXPECT_FALSE(reply.closed);
    EXPECT_EQ(reply.headers.count("Date"), 1u);
    EXPECT_EQ(reply.headers.at("Content-Length"), "64");
  }
  test::Client old(port());
  old.send_raw("GET /ping HTTP/1.0\r\nHost: " + old.host() + "\r\n\r\n");
  const auto reply = old.read_reply();
  EXPECT_EQ(reply.body, kDigest);
  EXPECT_TRUE(reply.closed);
  EXPECT_TRUE(old.wait_closed());
  test::Client kept(port());
  kept.send_raw("GET /ping HTTP/1.0\r\nHost: " + kept.host() + "\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_FALSE(kept.read_reply().closed);
  kept.send_raw("GET /logs HTTP/1.0\r\nHost: " + kept.host() + "\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(kept.read_reply().status, 200);
}

// emptyBody false leaves the body unchecked, as for the 413 rows.
struct BrokenCase {
  std::string name;
  std::string raw;  // "$HOST" is filled in
  int status;
  bool emptyBody;
};

class BrokenHeads : public HttpFixture, public ::testing::WithParamInterface<BrokenCase> {};

// Each broken request gets its status and then the server closes that connection. A fresh
// connection must still be served afterwards.
TEST_P(BrokenHeads, AnswerAndCloseThenKeepServing) {
  const auto& c = GetParam();
  {
    test::Client client(port());
    client.send_raw(fill(c.raw, "$HOST", client.host()));
    const auto reply = client.read_reply();
    EXPECT_EQ(reply.status, c.status);
    if (c.emptyBody) {
      EXPECT_EQ(reply.body, "");
    }
    EXPECT_TRUE(client.wait_closed());
  }
  test::Client next(port());
  EXPECT_EQ(next.request("GET", "/ping").body, kDigest);
}

// Two target lengths, 20000 and 10000 bytes, for the rows named after the head limit and the URI
// limit; both must give 414.
const std::string kLongTarget = "/ping?" + std::string(20000, 'x');
const std::string kMidTarget = "/ping?" + std::string(10000, 'x');

// The chunk size 11170 is hex for 70000, the same length as the declared Content-Length row, so
// both ways of sending a body meet the same limit.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenHeads,
    ::testing::Values(
        BrokenCase{"garbage", "GARBAGE\r\n\r\n", 400, true},
        BrokenCase{"badVersion", "GET /ping HTTP/9\r\nHost: $HOST\r\n\r\n", 400, true},
        BrokenCase{"badHeaderLine", "GET /ping HTTP/1.1\r\nHost $HOST\r\n\r\n", 400, true},
        BrokenCase{"badLength", "POST /stop HTTP/1.1\r\nHost: $HOST\r\nContent-Length: x\r\n\r\n", 400, true},
        BrokenCase{"uriBeyondHeadLimit", "GET " + kLongTarget + " HTTP/1.1\r\nHost: $HOST\r\n\r\n", 414,
                   true},
        BrokenCase{"uriBeyondUriLimit", "GET " + kMidTarget + " HTTP/1.1\r\nHost: $HOST\r\n\r\n", 414, true},
        BrokenCase{"headTooLarge",
                   "GET /ping HTTP/1.1\r\nHost: $HOST\r\nX-Big: " + std::string(20000, 'y') + "\r\n\r\n", 431,
                   true},
        BrokenCase{"declaredBodyTooLarge",
                   "POST /start HTTP/1.1\r\nHost: $HOST\r\nContent-Length: 70000\r\n\r\n", 413, false},
        BrokenCase{"chunkedBodyTooLarge",
                   "POST /start HTTP/1.1\r\nHost: $HOST\r\nTransfer-Encoding: chunked\r\n\r\n11170\r\n" +
                       std::string(70000, ' ') + "\r\n0\r\n\r\n",
                   413, false}),
    [](const auto& info) { return info.param.name; });

// The body is 40 bytes and goes out as two chunks: the first of body.size() - 5 = 35 bytes,
// written in hex as 23, then a last chunk of 5.
TEST_F(HttpFixture, ChunkedBodyAndContinue) {
  test::Client client(port());
  const std::string body = R"({"path":"/elsewhere/Tessaric","arg":"1"})";
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size() - 5);
  client.send_raw("POST /start HTTP/1.1\r\nHost: " + client.host() +
                  "\r\nTransfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body.substr(0, body.size() - 5) +
                  "\r\n5\r\n" + body.substr(body.size() - 5) + "\r\n0\r\n\r\n");
  auto reply = client.read_reply();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, engine_->path_refusal("/elsewhere/Tessaric"));

  // 100-continue: the interim answer comes before the body is sent.
  client.send_raw("POST /start HTTP/1.1\r\nHost: " + client.host() +
                  "\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  // Status 100 arrives before any body has been sent.
  reply = client.read_reply();
  EXPECT_EQ(reply.status, 100);
  client.send_raw(body);
  reply = client.read_reply();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, engine_->path_refusal("/elsewhere/Tessaric"));

  // A rejected type gets no interim answer; the unsent body would be taken for the next
  // request, so the connection ends after the reply.
  client.send_raw("POST /start HTTP/1.1\r\nHost: " + client.host() +
                  "\r\nExpect: 100-continue\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n");
  reply = client.read_reply();
  EXPECT_EQ(reply.status, 415);
  EXPECT_TRUE(client.wait_closed());
}

// Content-Length promises 40 bytes, but only 4 arrive before the send side closes. The reply is
// 400 with the read-error prefix followed by some detail.
TEST_F(HttpFixture, BodyCutShortIsAReadError) {
  test::Client client(port());
  client.send_raw("POST /start HTTP/1.1\r\nHost: " + client.host() + "\r\nContent-Length: 40\r\n\r\n{\"pa");
  client.shutdown_send();
  const auto reply = client.read_reply();
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body.rfind("Request body read error: ", 0), 0u) << reply.body;
  EXPECT_GT(reply.body.size(), std::string("Request body read error: ").size());
  EXPECT_EQ(reply.contentType, kText);
}

// The partial head leaves slow without a complete request while other is answered in the meantime.
// Both slow and an idle connection that sends nothing are expected to be closed within
// wait_closed's wait, which the fixture's 1500 ms readTimeout allows.
TEST_F(HttpFixture, SlowClientIsDroppedWhileOthersAreServed) {
  test::Client slow(port());
  slow.send_raw("GET /pi");
  test::Client other(port());
  EXPECT_EQ(other.request("GET", "/ping").body, kDigest);
  EXPECT_TRUE(slow.wait_closed());
  test::Client idle(port());
  EXPECT_TRUE(idle.wait_closed());
}

#ifdef BRISOLAN_HAVE_NGHTTP2
// Client connection preface that opens HTTP/2 with prior knowledge.
constexpr const char* kHttp2PrefaceText = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// HTTP/2 with prior knowledge, spoken by a real client (curl) over loopback.
struct Http2Case {
  std::string name;
  std::string curlArgs;  // "$PORT" is filled in
  std::string status;
  std::string body;  // "$DIGEST" is filled in; "*" accepts any body
  std::string contentType;
};

class Http2Table : public HttpFixture, public ::testing::WithParamInterface<Http2Case> {};

// Skipped when curl is missing. curl writes the body to bodyFile and prints version, status and
// content type, for example "2 200 text/plain; charset=utf-8". $BIG names a 70000-byte file used
// by the 413 row.
TEST_P(Http2Table, AnswersLikeHttp1) {
  if (std::system("curl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "curl is not installed";
  const auto& c = GetParam();
  const auto bodyFile = dir_.path() / "body";
  const auto bigFile = dir_.path() / "big";
  std::ofstream(bigFile, std::ios::binary) << std::string(70000, ' ');
  std::string command = "curl -s --http2-prior-knowledge -o '" + bodyFile.string() +
                        "' -w '%{http_version} %{http_code} %{content_type}' " +
                        fill(fill(c.curlArgs, "$PORT", std::to_string(port())), "$BIG", bigFile.string());
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  // The -w format ends without a line break, so the text is compared exactly as read.
  const std::size_t n = std::fread(line, 1, sizeof line - 1, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(line, n), "2 " + c.status + " " + c.contentType);
  if (c.body != "*") {
    EXPECT_EQ(test::read_file(bodyFile), fill(c.body, "$DIGEST", kDigest));
  }
}

// The same routes and guard as over HTTP/1.1; rows with "*" check only status and type.
INSTANTIATE_TEST_SUITE_P(
    Table, Http2Table,
    ::testing::Values(
        Http2Case{"ping", "http://127.0.0.1:$PORT/ping?x=1", "200", "$DIGEST", kText},
        Http2Case{"postPing", "-X POST http://127.0.0.1:$PORT/ping", "405", k405, kText},
        Http2Case{"startTextPlain", "-H 'Content-Type: text/plain' -d x http://127.0.0.1:$PORT/start", "415",
                  k415, kText},
        Http2Case{"startMissingArg",
                  "-H 'Content-Type: application/json' -d '{\"path\":\"x\"}' http://127.0.0.1:$PORT/start",
                  "400", "Request body deserialize error: missing field `arg` at line 1 column 12", kText},
        Http2Case{"startTooLarge",
                  "-H 'Content-Type: application/json' --data-binary @$BIG http://127.0.0.1:$PORT/start",
                  "413", "*", kText},
        Http2Case{"stop", "-X POST http://127.0.0.1:$PORT/stop", "200", "", kText},
        Http2Case{"logs", "http://127.0.0.1:$PORT/logs", "200", "", "text/plain"},
        Http2Case{"origin", "-H 'Origin: http://example.test' http://127.0.0.1:$PORT/ping", "403", "*",
                  kText},
        Http2Case{"foreignHost", "-H 'Host: example.test' http://127.0.0.1:$PORT/ping", "403", "*", kText}),
    [](const auto& info) { return info.param.name; });

// A valid preface followed by bytes that form no valid frame must close only that connection; a
// new connection is still served.
TEST_F(HttpFixture, Http2ProtocolErrorEndsOnlyThatConnection) {
  test::Client client(port());
  client.send_raw(std::string(kHttp2PrefaceText) + std::string(64, '\xff'));
  EXPECT_TRUE(client.wait_closed());
  test::Client next(port());
  EXPECT_EQ(next.request("GET", "/ping").body, kDigest);
}
#endif

}  // namespace
}  // namespace brisolan
