// The anchor of the loopback load tests: the least an HTTP/1.1 server on
// Boost.Beast does per request (read and parse the request, write a fixed
// small answer, keep the connection), with the threads pictora-server uses
// (one event loop per thread, each with a listening socket of its own on the
// one port). What pictora-server reaches beside it on the same cores is the
// share its own work leaves.
//
//   beast_anchor [--threads N]      prints "listening on 127.0.0.1:PORT"
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// About the size of a state answer, with its head.
const std::string kBody = R"({"LastClaimedDay":0,"CanClaim":true,"NextClaimInSeconds":0})";
const std::string kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(kBody.size()) +
    "\r\n\r\n" + kBody;

class Session : public std::enable_shared_from_this<Session> {
 public:
  explicit Session(tcp::socket socket) : socket_(std::move(socket)) {}

  void Read() {
    request_ = {};
    http::async_read(socket_, buffer_, request_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return;
      const bool keep = self->request_.keep_alive();
      asio::async_write(self->socket_, asio::buffer(kAnswer), [self, keep](beast::error_code e, size_t) {
        if (!e && keep) self->Read();
      });
    });
  }

 private:
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
};

struct Loop {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (!ec) {
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<Session>(std::move(socket))->Read();
      }
      Accept();
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  if (argc == 3 && std::strcmp(argv[1], "--threads") == 0) threads = std::max(1, std::atoi(argv[2]));
  std::list<Loop> loops;
  unsigned short port = 0;
  for (int i = 0; i < threads; ++i) {
    Loop& loop = loops.emplace_back();
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    loop.acceptor.open(endpoint.protocol());
    loop.acceptor.set_option(asio::socket_base::reuse_address(true));
    const int one = 1;
    ::setsockopt(loop.acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    loop.acceptor.bind(endpoint);
    loop.acceptor.listen(4096);
    port = loop.acceptor.local_endpoint().port();
    loop.Accept();
  }
  std::printf("listening on 127.0.0.1:%u\n", port);
  std::fflush(stdout);
  std::vector<std::thread> runners;
  for (auto it = std::next(loops.begin()); it != loops.end(); ++it) runners.emplace_back([&io = it->io] { io.run(); });
  loops.front().io.run();
  for (auto& t : runners) t.join();
  return 0;
}
