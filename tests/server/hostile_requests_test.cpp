// Requests meant to stop or swell the server, sent raw to the real
// executable, plain and over TLS: each is refused (4xx) or its connection
// closed, the process lives on and its memory stays bounded.
#include <cstdio>
#include <fstream>

#include "tests/server/child_process.h"
#include "tests/server/fixture.h"
#include "tests/server/raw_client.h"

namespace server_test {
namespace {

// A kilobyte-sized field of the process's /proc status ("VmHWM", "VmRSS").
long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The colon keeps a field from matching a longer name that begins with it. stol skips the
    // padding and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// The chunks go out untouched: the caller writes the sizes, the closing zero chunk and the
// trailers, and ends each extra header with CRLF.
std::string Chunked(const std::string& path, const std::string& chunks, const std::string& extra_headers = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + extra_headers + "Transfer-Encoding: chunked\r\n\r\n" + chunks;
}

// One chunk holding all of `body`.
std::string OneChunk(const std::string& body) {
  char size[32];
  // Chunk sizes are hexadecimal: the 200012 bytes of the nesting body below are announced as
  // 30d4c.
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  return size + body + "\r\n0\r\n\r\n";
}

std::string Post(const std::string& path, const std::string& headers, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

struct Case {
  const char* name;
  std::string request;
};

std::vector<Case> Cases(const std::string& token) {
  // Host must stay first: the chunked case cuts it off with substr(9), the length of "Host: x" and
  // its CRLF, because Chunked adds a Host of its own.
  const std::string auth = "Host: x\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\n";
  // The brackets balance, so this is well-formed JSON and only its depth of 100000 gives a reason
  // to refuse it.
  const std::string bomb = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"b\":1}";
  std::string many_extensions;
  // Each line stays under 64 KiB, but the 64 of them carry 3840000 bytes of extension for 64 bytes
  // of data, so a limit on single lines alone would not stop them.
  for (int i = 0; i < 64; ++i) many_extensions += "1;e=" + std::string(60000, 'x') + "\r\na\r\n";
  std::string many_trailers;
  for (int i = 0; i < 64; ++i) many_trailers += "X-T" + std::to_string(i) + ": " + std::string(60000, 't') + "\r\n";
  // In "coding and length" the two framings disagree on the end of the request: Content-Length
  // says 3 bytes, the chunked body takes 5. "gzip coding" has a request line behind its head that
  // must not be taken for a second request.
  return {
      {"trailer field of 65534 bytes",
       Chunked("/healthz", "1\r\na\r\n0\r\nX-T: " + std::string(65534, 't') + "\r\n\r\n")},
      {"trailer field of 1 MiB", Chunked("/healthz", "1\r\na\r\n0\r\nX-T: " + std::string(1 << 20, 't') + "\r\n\r\n")},
      {"many trailer fields", Chunked("/healthz", "1\r\na\r\n0\r\n" + many_trailers + "\r\n")},
      {"chunk extension of 4 MiB", Chunked("/healthz", "1;e=" + std::string(4 << 20, 'x') + "\r\na\r\n0\r\n\r\n")},
      {"many chunk extensions", Chunked("/healthz", many_extensions + "0\r\n\r\n")},
      {"nesting bomb at set-progress", Post("/player/set-progress", auth, bomb)},
      {"nesting bomb at achievement/set", Post("/pictoraQuest/achievement/set", auth, bomb)},
      {"nesting bomb at session/add", Post("/pictoraQuest/session/add", auth, bomb)},
      {"chunked nesting bomb", Chunked("/player/set-progress", OneChunk(bomb), auth.substr(9))},
      {"gzip coding",
       "POST /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\nGET /healthz HTTP/1.1\r\n\r\n"},
      {"identity coding", "POST /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n\r\n"},
      {"xchunked coding", "POST /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n"},
      {"quoted chunked", "POST /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: \"chunked\"\r\n\r\n"},
      {"chunked then gzip", "POST /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n"},
      {"two codings fields",
       "POST /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n"},
      {"coding and length",
       "POST /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"no host", "GET /healthz HTTP/1.1\r\n\r\n"},
      {"two hosts", "GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n"},
  };
}

class HostileRequests : public ::testing::TestWithParam<bool> {};

TEST_P(HostileRequests, AreRefusedOrClosedAndTheServerLivesWithBoundedMemory) {
  const bool tls = GetParam();
  TempDir tmp;
  // The request deadline of half a second falls well inside the 5 seconds the sockets below wait,
  // so a request left incomplete is ended by the server and not by the test.
  std::vector<std::string> args = {"--listen",        "127.0.0.1:0",       "--data-dir", tmp.path() + "/data",
                                   "--no-access-log", "--request-timeout", "0.5"};
  if (tls) {
    WriteThrowawayCertificate(tmp.path() + "/cert.pem", tmp.path() + "/key.pem");
    args.insert(args.end(), {"--tls-cert", tmp.path() + "/cert.pem", "--tls-key", tmp.path() + "/key.pem"});
  }
  // Declared after tmp, so it is destroyed before the folder holding its data and log is removed.
  Child child(args, tmp.path() + "/stderr.log");
  const int port = child.port();
  ASSERT_GT(port, 0);
  auto healthy = [&] {
    Socket s(port, tls);
    s.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    return StatusOf(s.receive(std::chrono::seconds(5), "\"ok\"}")) == 200;
  };
  // A real login, made over raw sockets so that one code path serves plain and TLS, keeps the
  // nesting cases from being refused merely for a missing token.
  std::string token;
  {
    Socket s(port, tls);
    s.send(Post("/identity/anonymous", "Host: x\r\n", ""));
    const std::string answer = s.receive(std::chrono::seconds(5), "}");
    const auto id = json::parse(answer.substr(answer.find("\r\n\r\n") + 4))["idToken"].get<std::string>();
    Socket t(port, tls);
    t.send(Post("/auth/token", "Host: x\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                "clientId=pictora-desktop&udid=hostile&idToken=" + id));
    const std::string answer2 = t.receive(std::chrono::seconds(5), "}");
    token = json::parse(answer2.substr(answer2.find("\r\n\r\n") + 4))["accessToken"].get<std::string>();
  }
  ASSERT_TRUE(healthy());
  // Taken after the login and a health check, so their memory is in the baseline. The final check
  // sets it against VmHWM, the peak, which still shows memory freed since; 64 << 10 kB is 64 MiB.
  const long before_kb = StatusKb(child.pid(), "VmRSS");
  for (const auto& c : Cases(token)) {
    SCOPED_TRACE(c.name);
    Socket s(port, tls);
    s.send(c.request);
    const std::string answer = s.receive(std::chrono::seconds(5));
    const int status = StatusOf(answer);
    // Silence counts only if the connection was closed; a 5xx, or no answer on an open connection,
    // fails.
    EXPECT_TRUE((status >= 400 && status < 500) || (answer.empty() && s.closed())) << answer.substr(0, 200);
    EXPECT_EQ(answer.find("200 OK"), std::string::npos) << "a second request was read from the body";
    // Fatal, unlike the checks around it: once the process is gone the remaining cases could show
    // nothing.
    ASSERT_TRUE(child.alive());
    EXPECT_TRUE(healthy());
  }
  // One connection at a time holds its head, one unparsed line and its body.
  EXPECT_LT(StatusKb(child.pid(), "VmHWM") - before_kb, 64 << 10);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, HostileRequests, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

}  // namespace
}  // namespace server_test
