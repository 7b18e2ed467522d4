// libFuzzer target for the HTTP front end: each input is the byte stream of
// one connection to a pictora-server running in this process (its real
// listener, parser, routing and storage), with "@TOKEN@" replaced by a valid
// access token so that inputs reach the authenticated handlers. The run
// fails when the process dies (a crash or a sanitizer report) or when the
// server stops answering /healthz.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "server/service.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends `bytes` on a new connection, ends the sending side and returns what
// the server answered before it closed (or a second passed).
std::string Exchange(int port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    const auto end = Clock::now() + std::chrono::seconds(1);
    char buf[8192];
    while (Clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      answer.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

std::string Body(const std::string& answer) {
  const size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

std::string Form(const std::string& path, const std::string& form) {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
         "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
}

struct Harness {
  std::unique_ptr<server::Service> service;
  std::thread thread;
  int port = 0;
  std::string token;

  Harness() {
    server::Options o;
    o.listen_port = 0;
    o.data_dir = (std::filesystem::temp_directory_path() / ("pictora-fuzz-" + std::to_string(::getpid()))).string();
    static std::string data_dir = o.data_dir;
    std::atexit([] { std::filesystem::remove_all(data_dir); });
    o.access_log = false;
    o.threads = 1;
    o.workers = 2;
    o.request_timeout = 0.5;
    service = server::MakeService(o);
    port = service->Bind();
    thread = std::thread([this] { service->Run(); });
    const auto id = nlohmann::json::parse(Body(Exchange(port, Form("/identity/anonymous", ""))));
    const auto t = nlohmann::json::parse(Body(Exchange(
        port, Form("/auth/token", "clientId=pictora-desktop&udid=fuzz&idToken=" + id["idToken"].get<std::string>()))));
    token = t["accessToken"].get<std::string>();
  }
};

Harness& TheHarness() {
  static Harness* h = new Harness;  // lives until the process ends
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = TheHarness();
  std::string input(reinterpret_cast<const char*>(data), size);
  for (size_t at = input.find("@TOKEN@"); at != std::string::npos; at = input.find("@TOKEN@", at)) {
    input.replace(at, 7, h.token);
    at += h.token.size();
  }
  Exchange(h.port, input);
  static unsigned runs = 0;
  if (++runs % 256 == 0 &&
      Exchange(h.port, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n").find(" 200 OK") == std::string::npos) {
    std::fprintf(stderr, "the server stopped answering /healthz\n");
    std::abort();
  }
  return 0;
}
