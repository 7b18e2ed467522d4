/*
 * Runs HttpClient against servers on the loopback interface and checks how transfers end. Send
 * hands back a shared transfer, and Step, called repeatedly as a frame loop would, moves it
 * forward until IsDone; Pump wraps that loop with a time limit. ScriptedServer gives well-formed
 * answers, while RawServer sends fixed bytes to play a peer that breaks off. Results fall into two
 * kinds: an HTTP error keeps its status code, whereas a network error has code 0 and an error
 * text. Requests that are refused come back from Send already finished.
 */
#include "platform/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

// A cpp-httplib server on a free loopback port, run in a thread.
class ScriptedServer {
 public:
  // Registers the routes, binds the port and starts the accept loop in a thread. The constructor
  // returns once the loop runs or ten seconds have passed.
  ScriptedServer() {
    server_.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      std::string body = "content-type=" + request.get_header_value("Content-Type") + "\n";
      // The parameters sit in a multimap ordered by name, so the echoed lines are alphabetical
      // whatever order the client sent them in.
      for (const auto& [name, value] : request.params) body += name + "=" + value + "\n";
      response.set_header("X-Echo-Client", request.get_header_value("X-Client"));
      response.set_header("X-Order", "first");
      response.set_content(body, "text/plain");
    });
    server_.Get("/headers", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(request.get_header_value("Authorization"), "text/plain");
    });
    server_.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      response.status = std::stoi(request.matches[1]);
      response.set_content("status " + std::string(request.matches[1]), "text/plain");
    });
    server_.Get("/large", [](const httplib::Request&, httplib::Response& response) {
      std::string body(30 * 1024, '\0');
      for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
      response.set_content(body, "application/octet-stream");
    });
    // Holds the request until the destructor releases it, with a limit of ten seconds. The
    // predicate covers a release that came before the wait as well as spurious wake-ups.
    server_.Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, 10s, [this] { return release_; });
      response.set_content("late", "text/plain");
    });
    // Binding happens before the thread starts, so the port number is known and written before
    // another thread exists.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  }
  // The order matters: a handler waiting in /hang is released first, since the server's shutdown
  // waits for running handlers; then the accept loop is stopped, and only then can the thread be
  // joined.
  ~ScriptedServer() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  // Guarded by mutex_, and set once, by the destructor.
  bool release_ = false;
};

// Steps the client like frames do until the transfer is done.
bool Pump(HttpClient& client, const std::shared_ptr<HttpTransfer>& transfer, std::chrono::milliseconds limit = 5s) {
  // The limit turns a transfer that hangs into a false result, which the callers assert on,
  // instead of a test run that never ends.
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!transfer->IsDone() && std::chrono::steady_clock::now() < deadline) {
    client.Step();
    std::this_thread::sleep_for(1ms);
  }
  return transfer->IsDone();
}

// A raw server socket that answers one request with fixed bytes and closes.
class RawServer {
 public:
  // The port in the address is left at 0, so the kernel picks a free one, which getsockname then
  // reads back. The socket already listens before the thread starts, so a client may connect
  // before accept is reached.
  explicit RawServer(std::string reply) : reply_(std::move(reply)) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 1);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      int client = ::accept(socket_, nullptr, nullptr);
      // The accept fails when the destructor shuts the socket down before a client came; the
      // thread then has nothing to answer.
      if (client < 0) return;
      char buffer[4096];
      std::string request;
      // A request may arrive in several pieces, so reading goes on until the blank line that ends
      // the headers. Closing with unread input could also reset the connection and lose the reply.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      ssize_t sent = ::write(client, reply_.data(), reply_.size());
      (void)sent;
      ::close(client);
    });
  }
  // The shutdown wakes a thread still blocked in accept; without it the join could wait forever
  // for a client.
  ~RawServer() {
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::string reply_;
  int socket_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(FormBody, EncodesUtf8AndReservedCharacters) {
  // Form encoding turns a space into "+", so a real plus must become %2B. Other characters are
  // escaped byte by byte in UTF-8: "é" is two bytes and gives %C3%A9. The tilde is escaped too,
  // unlike in ordinary URL encoding.
  EXPECT_EQ(FormEncode("a b&c=d/é~+"), "a+b%26c%3Dd%2F%C3%A9%7E%2B");
  EXPECT_EQ(FormEncode("Ok-._*09"), "Ok-._*09");
  EXPECT_EQ(FormBody({{"name", "Олена"}, {"sum", "1+2=3"}, {"empty", ""}}),
            "name=%D0%9E%D0%BB%D0%B5%D0%BD%D0%B0&sum=1%2B2%3D3&empty=");
}

TEST(HttpClient, FormPostWithHeadersBothWays) {
  ScriptedServer server;
  HttpClient client;
  auto request = HttpRequest::PostForm(server.Url("/echo"),
                                       {{"name", "Олена & Co"}, {"sum", "1+2=3"}, {"smile", "🙂 ok"}, {"empty", ""}});
  request.SetHeader("X-Client", "pictora");
  auto transfer = client.Send(request);
  ASSERT_TRUE(Pump(client, transfer));
  EXPECT_FALSE(transfer->IsNetworkError()) << transfer->Error();
  EXPECT_FALSE(transfer->IsHttpError());
  EXPECT_EQ(transfer->ResponseCode(), 200);
  // Both the decoded values and the content type must survive the trip; the lines stand in the
  // server's alphabetical order, not in the order of the fields above.
  EXPECT_EQ(transfer->Text(),
            "content-type=application/x-www-form-urlencoded\n"
            "empty=\nname=Олена & Co\nsmile=🙂 ok\nsum=1+2=3\n");
  // Header names are looked up without regard to case, as HTTP demands.
  EXPECT_EQ(transfer->ResponseHeader("x-echo-client"), "pictora");
  EXPECT_EQ(transfer->ResponseHeader("X-ORDER"), "first");
  EXPECT_FALSE(transfer->ResponseHeader("X-Missing").has_value());
  EXPECT_FLOAT_EQ(transfer->UploadProgress(), 1.0f);
  EXPECT_EQ(client.ActiveCount(), 0u);
}

TEST(HttpClient, StatusCodesAreReportedAsTheyCame) {
  ScriptedServer server;
  HttpClient client;
  struct Case {
    int code;
    bool httpError;
  };
  // Errors start with the 4xx codes. The 302 is reported as it is rather than followed, and counts
  // as no error.
  for (Case c : {Case{200, false}, Case{201, false}, Case{302, false}, Case{404, true}, Case{500, true}}) {
    SCOPED_TRACE(c.code);
    auto transfer = client.Send(HttpRequest::Get(server.Url("/status/" + std::to_string(c.code))));
    ASSERT_TRUE(Pump(client, transfer));
    EXPECT_EQ(transfer->ResponseCode(), c.code);
    EXPECT_EQ(transfer->IsHttpError(), c.httpError);
    EXPECT_FALSE(transfer->IsNetworkError());
    if (c.code != 302) {
      EXPECT_EQ(transfer->Text(), "status " + std::to_string(c.code));
    }
  }
}

TEST(HttpClient, BodyAsBytesWithDownloadProgress) {
  ScriptedServer server;
  HttpClient client;
  auto transfer = client.Send(HttpRequest::Get(server.Url("/large")));
  ASSERT_TRUE(Pump(client, transfer));
  // The body contains zero bytes, the first one at index 0, so the size shows that nothing treated
  // it as a C string.
  ASSERT_EQ(transfer->Bytes().size(), 30u * 1024u);
  EXPECT_EQ(transfer->Bytes()[1], 7);
  // 300 * 7 is 2100, which leaves 52 in one byte (2100 - 8 * 256).
  EXPECT_EQ(transfer->Bytes()[300], static_cast<std::uint8_t>(300 * 7));
  EXPECT_FLOAT_EQ(transfer->DownloadProgress(), 1.0f);
}

TEST(HttpClient, RefusedConnectionIsANetworkError) {
  // Binding to port 0 and closing again yields a port number that was free a moment ago, so a
  // connection to it is refused.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);  // bound, never listened, closed: nobody is there

  HttpClient client;
  auto transfer = client.Send(HttpRequest::Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
  ASSERT_TRUE(Pump(client, transfer));
  EXPECT_TRUE(transfer->IsNetworkError());
  EXPECT_FALSE(transfer->IsHttpError());
  EXPECT_EQ(transfer->ResponseCode(), 0);
  EXPECT_FALSE(transfer->Error().empty());
}

TEST(HttpClient, SilentServerDoesNotBlockSteps) {
  ScriptedServer server;
  HttpClient client;
  auto request = HttpRequest::Get(server.Url("/hang"));
  // The timeout is twice as long as the loop below, which therefore ends with the transfer still
  // open; Pump then carries it past the timeout.
  request.timeout = 600ms;
  auto transfer = client.Send(request);
  auto started = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - started < 300ms) {
    auto before = std::chrono::steady_clock::now();
    client.Step();
    // A blocking step would take as long as the server's silence.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 250ms);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_FALSE(transfer->IsDone());
  ASSERT_TRUE(Pump(client, transfer));
  EXPECT_TRUE(transfer->IsNetworkError());
  EXPECT_EQ(transfer->ResponseCode(), 0);
}

TEST(HttpClient, AbortEndsATransferAsANetworkError) {
  ScriptedServer server;
  HttpClient client;
  auto transfer = client.Send(HttpRequest::Get(server.Url("/hang")));
  client.Step();
  transfer->Abort();
  // Abort takes effect at once, with no further step; the step after it is what lets the client
  // drop the transfer from its active count.
  EXPECT_TRUE(transfer->IsDone());
  EXPECT_TRUE(transfer->IsNetworkError());
  EXPECT_EQ(transfer->Error(), "Aborted");
  client.Step();
  EXPECT_EQ(client.ActiveCount(), 0u);
}

TEST(HttpClient, PeerClosingMidBodyIsANetworkError) {
  // The first reply promises 1000 bytes and delivers 13; the second ends without the zero-length
  // chunk that closes a chunked body. Both begin with a valid 200, so taking the status line alone
  // as success would pass off a truncated body as whole.
  const char* replies[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a little",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    RawServer server(reply);
    HttpClient client;
    auto transfer = client.Send(HttpRequest::Get(server.Url()));
    ASSERT_TRUE(Pump(client, transfer));
    EXPECT_TRUE(transfer->IsNetworkError());
    // The 200 that did arrive is not reported, so a caller looking only at the code cannot mistake
    // this for success.
    EXPECT_EQ(transfer->ResponseCode(), 0);
    EXPECT_FALSE(transfer->Error().empty());
  }
}

TEST(HttpClient, BearerTokenOnlyOverHttpsOrToLoopback) {
  ScriptedServer server;
  HttpClient client;
  const std::string port = std::to_string(server.Port());
  for (std::string url : {"http://192.0.2.10/player/me", "http://example.com/player/me", "HTTP://10.0.0.1:8080/x"}) {
    SCOPED_TRACE(url);
    auto request = HttpRequest::Get(url);
    request.SetHeader("Authorization", "Bearer secret-token");
    auto transfer = client.Send(request);
    EXPECT_TRUE(transfer->IsDone());  // never sent
    EXPECT_TRUE(transfer->IsNetworkError());
    // The error text may end up in a log, so it must not quote the token.
    EXPECT_EQ(transfer->Error().find("secret-token"), std::string::npos);
  }
  EXPECT_EQ(client.ActiveCount(), 0u);

  for (std::string url : {server.Url("/headers"), "http://localhost:" + port + "/headers"}) {
    SCOPED_TRACE(url);
    auto request = HttpRequest::Get(url);
    request.SetHeader("Authorization", "Bearer local-token");
    auto transfer = client.Send(request);
    ASSERT_TRUE(Pump(client, transfer));
    EXPECT_FALSE(transfer->IsNetworkError()) << transfer->Error();
    EXPECT_EQ(transfer->Text(), "Bearer local-token");
  }

  auto secure = HttpRequest::Get("https://192.0.2.10/player/me");
  secure.SetHeader("Authorization", "Bearer secret-token");
  auto transfer = client.Send(secure);
  // The test takes no step and aborts right away, because only the decision in Send matters here,
  // not an answer from that address.
  EXPECT_FALSE(transfer->IsDone());  // allowed: it is on its way
  transfer->Abort();
}

TEST(HttpClient, LoopbackHosts) {
  struct Case {
    const char* host;
    bool loopback;
  };
  for (Case c : {Case{"localhost", true}, Case{"LocalHost", true}, Case{"127.0.0.1", true}, Case{"127.200.3.4", true},
                 Case{"[::1]", true}, Case{"::1", true}, Case{"128.0.0.1", false}, Case{"10.0.0.1", false},
                 Case{"localhost.example.com", false}, Case{"127.0.0.1.nip.io", false}, Case{"", false}}) {
    EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
  }
}

TEST(HttpClient, RequestsThatCannotBeSentFailAtOnce) {
  HttpClient client;
  auto injected = HttpRequest::Get("http://127.0.0.1:1/");
  // A line break inside a header value would end the header and start a second one of the value's
  // choosing; the method below tries the same with the request line.
  injected.SetHeader("X-Name", "value\r\nX-Injected: 1");
  auto badMethod = HttpRequest::Get("http://127.0.0.1:1/");
  badMethod.method = "GET /other HTTP/1.1\r\n";
  for (const HttpRequest& request :
       {injected, badMethod, HttpRequest::Get("file:///etc/passwd"), HttpRequest::Get("not a url")}) {
    auto transfer = client.Send(request);
    // No step is taken before this check, so the refusal must come from Send itself.
    EXPECT_TRUE(transfer->IsDone());
    EXPECT_TRUE(transfer->IsNetworkError());
  }
  EXPECT_EQ(client.ActiveCount(), 0u);
}

}  // namespace
}  // namespace platform
