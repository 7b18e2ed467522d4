// The HTTP front end over raw sockets: an empty POST, slow and half-open
// clients, oversized headers and bodies, and TLS with a throwaway certificate.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>

#include "tests/server/fixture.h"
#include "tests/server/raw_client.h"

namespace server_test {
namespace {

class FrontEndTest : public ServerFixture {
 protected:
  // The tests below measure against this half second: a wait of 400 ms ends before the deadline
  // and one of 3 seconds well after it.
  void configure(server::Options& o) override { o.request_timeout = 0.5; }

  // Milliseconds until /healthz answers on a fresh connection (the median of 9).
  double typical_answer_ms() const {
    std::vector<double> ms;
    for (int i = 0; i < 9; ++i) {
      const auto start = Clock::now();
      Socket s(port_);
      s.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
      const std::string answer = s.receive(std::chrono::seconds(5), "\"ok\"}");
      EXPECT_EQ(StatusOf(answer), 200);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // Index 4 of the nine sorted times is the middle one, so up to four slow answers cannot push
    // the result up to their level.
    return ms[ms.size() / 2];
  }
};

TEST_F(FrontEndTest, APostWithoutBodyOrLengthIsAnEmptyBody) {
  Socket s(port_);
  ASSERT_TRUE(s.send("POST /identity/anonymous HTTP/1.1\r\nHost: x\r\n\r\n"));
  // The wait is shorter than the request deadline, so a server that held out for a body until then
  // would fail here.
  const std::string answer = s.receive(std::chrono::milliseconds(400), "}");
  EXPECT_EQ(StatusOf(answer), 200) << answer;
  EXPECT_NE(answer.find("\"idToken\""), std::string::npos);
}

TEST_F(FrontEndTest, KeptAliveConnectionsAnswerOneRequestAfterAnother) {
  Socket s(port_);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    // The connection stays open, so receive stops at the end of the body; otherwise it would use
    // up its full two seconds.
    EXPECT_EQ(StatusOf(s.receive(std::chrono::seconds(2), "\"ok\"}")), 200);
  }
  // Two requests in one write are answered in order.
  ASSERT_TRUE(s.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\nGET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string both = s.receive(std::chrono::seconds(2), "Not found");
  EXPECT_LT(both.find("200 OK"), both.find("404 Not Found"));
}

TEST_F(FrontEndTest, IdleAndTricklingConnectionsDoNotHoldUpOthers) {
  constexpr int kEach = 2000;
  // Both ends of every connection live in this process.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  // There are 2 * 2000 connections with two descriptors each, 8000 in all, and 200 are kept for
  // everything else, so the test needs 8200.
  if (files.rlim_cur < 4 * kEach + 200) GTEST_SKIP() << "the descriptor limit is " << files.rlim_cur;
  std::vector<Socket> idle, trickling;
  for (int i = 0; i < kEach; ++i) {
    idle.emplace_back(port_);
    trickling.emplace_back(port_);
    ASSERT_TRUE(idle.back().connected() && trickling.back().connected());
    // The blank line that ends the headers is left out, so the server cannot treat the request as
    // complete.
    trickling.back().send("POST /player/me HTTP/1.1\r\nHost: x\r\n");
  }
  EXPECT_LT(typical_answer_ms(), 50);
  for (auto& t : trickling) t.send("X-Slow: 1\r\n");
  EXPECT_LT(typical_answer_ms(), 50);
  // Past the request deadline the server has dropped them all.
  for (auto* group : {&idle, &trickling}) {
    // Steps of 97 test 21 of the 2000 connections in each group, which bounds the waiting if they
    // are not closed.
    for (size_t i = 0; i < group->size(); i += 97) {
      (*group)[i].receive(std::chrono::seconds(3));
      EXPECT_TRUE((*group)[i].closed());
    }
  }
}

TEST_F(FrontEndTest, OversizedHeadersAndBodiesAndMissingBodiesAreRefused) {
  {
    Socket s(port_);
    s.send("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(1 << 20, 'h') + "\r\n\r\n");
    const std::string answer = s.receive(std::chrono::seconds(3));
    EXPECT_EQ(StatusOf(answer), 431);
    EXPECT_TRUE(s.closed());
  }
  {
    Socket s(port_);
    const auto start = Clock::now();
    // No body follows, so the 413 can only come from the declared length.
    s.send("POST /player/set-progress HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n");
    const std::string answer = s.receive(std::chrono::seconds(3), "}");
    EXPECT_EQ(StatusOf(answer), 413);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400));  // at once, not at the deadline
  }
  {
    Socket s(port_);
    // Only 4 of the 10 announced bytes are sent.
    s.send("POST /player/set-progress HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n{\"a\"");
    s.receive(std::chrono::seconds(3));
    EXPECT_TRUE(s.closed());  // dropped at the deadline
  }
  {
    Socket s(port_);
    s.send("NOT HTTP AT ALL\r\n\r\n");
    EXPECT_EQ(StatusOf(s.receive(std::chrono::seconds(3))), 400);
  }
  // After all the refusals an ordinary request is still answered.
  EXPECT_EQ(get("/healthz")->status, 200);
}

class TlsTest : public ServerFixture {
 protected:
  // The certificate must be on disk before the base SetUp, which starts the service with the two
  // paths that configure fills in.
  void SetUp() override {
    cert_ = tmp_.path() + "/cert.pem";
    WriteThrowawayCertificate(cert_, tmp_.path() + "/key.pem");
    ServerFixture::SetUp();
  }
  void configure(server::Options& o) override {
    o.tls_cert_file = cert_;
    o.tls_key_file = tmp_.path() + "/key.pem";
  }
  std::string cert_;
};

TEST_F(TlsTest, TheListenerSpeaksHttpsWithTheGivenCertificate) {
  httplib::SSLClient tls("127.0.0.1", port_);
  tls.set_ca_cert_path(cert_.c_str());
  tls.enable_server_certificate_verification(true);
  tls.set_connection_timeout(5);
  auto r = tls.Post("/identity/anonymous");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("idToken"), std::string::npos);
  r = tls.Get("/healthz");  // the same connection, kept alive
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Without the certificate among the trusted ones the client refuses.
  httplib::SSLClient untrusting("127.0.0.1", port_);
  untrusting.enable_server_certificate_verification(true);
  // No such file is ever written, so this client has no authority that vouches for the server.
  untrusting.set_ca_cert_path((tmp_.path() + "/none.pem").c_str());
  EXPECT_FALSE(untrusting.Get("/healthz"));
  // Plain HTTP on the TLS port gets no answer.
  auto plain = client()->Get("/healthz");
  // Either no response or any status but 200 will do, as long as the request is not served.
  EXPECT_TRUE(!plain || plain->status != 200);
  // A search that may only match at index 0 tests for the prefix.
  EXPECT_EQ(service_->public_url().rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace server_test
