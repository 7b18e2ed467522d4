#pragma once
// The HTTP front end on Boost.Beast and Asio. One event loop per thread, each
// with a listening socket of its own on the one port (SO_REUSEPORT), so that
// the kernel spreads the connections; requests whose handling may wait (on
// storage) run on worker pools (one for reads, one for writes), or wait on
// their loop without blocking it and answer later, so that no loop stalls.
// Keep-alive, a body limit, a header limit and a deadline per
// request against slow or half-open clients; TLS on the same port when a
// certificate is given.
#include <functional>
#include <memory>
#include <string>

#include "server/http_message.h"

namespace boost::asio {
class io_context;
}

namespace server {

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  int loops = 1;
  int workers = 16;                    // threads of the writes
  int read_workers = 4;                // threads of the reads that wait (a remote database)
  size_t max_body_bytes = 1 << 20;     // larger bodies get 413
  size_t max_header_bytes = 64 << 10;  // larger headers get 431
  double request_timeout = 10;         // seconds to receive a request (idle wait included) or send an answer
  std::string tls_cert_file;           // PEM chain; TLS when both files are given
  std::string tls_key_file;            // PEM private key
};

class HttpServer {
 public:
  // Answers a request; called on a loop or on a worker.
  using Handler = std::function<void(const Request&, Response&)>;
  // Sends the answer of a request answered later; call it once, on the
  // request's loop.
  using Respond = std::function<void(Response)>;
  // Starts answering a request on its loop (`loop`, from 0) and returns
  // before the answer is known: what it waits for calls `respond` later on
  // the same loop.
  using LaterHandler = std::function<void(std::shared_ptr<const Request>, int loop, Respond respond)>;
  // Where a request is answered: on its loop (it never waits), later on its
  // loop (it waits without blocking the loop), or on the readers' or the
  // writers' pool.
  enum class Where { kLoop, kLoopLater, kReaders, kWriters };
  using Placement = std::function<Where(const Request&)>;

  HttpServer(HttpServerOptions options, Handler handler, Placement place, LaterHandler later = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening sockets; returns the port. Throws std::runtime_error
  // when the address cannot be bound or the certificate not loaded.
  int Bind();
  // The event loop `i` (0 to loops - 1), after Bind().
  boost::asio::io_context& EventLoop(int i);
  // Serves until Stop(); call after Bind().
  void Run();
  void Stop();
  bool Running() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
