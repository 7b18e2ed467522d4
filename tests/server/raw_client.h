#pragma once
// Raw loopback connections to the server under test, plain or TLS (the
// certificate is not checked), for requests no well-behaved client sends;
// and a throwaway certificate for the TLS listener.
#include <chrono>
#include <memory>
#include <string>

namespace server_test {

using Clock = std::chrono::steady_clock;

class Socket {
 public:
  explicit Socket(int port, bool tls = false);
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& o) noexcept;

  bool connected() const { return connected_; }
  // False once the peer stopped taking bytes.
  bool send(const std::string& text);
  // What arrives until the peer closes, `until` matches, or `timeout` passes.
  std::string receive(std::chrono::milliseconds timeout, const std::string& until = "");
  bool closed() const { return closed_; }

 private:
  struct Tls;
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::unique_ptr<Tls> tls_;
};

// The status code of an HTTP/1.1 answer; 0 when `answer` is none.
int StatusOf(const std::string& answer);

// A self-signed certificate for 127.0.0.1, written as PEM files.
void WriteThrowawayCertificate(const std::string& cert_path, const std::string& key_path);

}  // namespace server_test
