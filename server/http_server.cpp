#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <list>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

namespace server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

using BeastRequest = http::request<http::string_body>;

// What every connection of the server shares.
struct Shared {
  HttpServerOptions options;
  HttpServer::Handler handler;
  HttpServer::Placement place;
  HttpServer::LaterHandler later;
  std::optional<ssl::context> tls;
  asio::thread_pool* readers = nullptr;
  asio::thread_pool* writers = nullptr;

  std::chrono::steady_clock::duration Timeout() const {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options.request_timeout));
  }
};

// The library's request in the service's own type; false when the target or
// a form body has a broken escape.
bool ToRequest(BeastRequest& in, Request& out) {
  out.method = std::string(in.method_string());
  const std::string_view target(in.target().data(), in.target().size());
  const size_t q = target.find('?');
  if (!PercentDecode(target.substr(0, q), false, out.path)) return false;
  if (q != std::string_view::npos && !ParseForm(target.substr(q + 1), out.params)) return false;
  out.headers.reserve(8);
  for (const auto& f : in) {
    out.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  }
  out.body = std::move(in.body());
  const auto type = in[http::field::content_type];
  constexpr std::string_view kForm = "application/x-www-form-urlencoded";
  if (std::string_view(type.data(), type.size()).starts_with(kForm) && !ParseForm(out.body, out.params)) return false;
  return true;
}

// One JSON line on stderr, the same form as the service's own log lines.
void LogFault(std::string_view where, std::string_view what) {
  nlohmann::ordered_json line;
  line["level"] = "error";
  line["where"] = where;
  line["error"] = what;
  const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  (void)!::write(2, text.data(), text.size());
}

// Runs a loop until it is stopped. An exception out of one connection's
// handler (the parser's, the library's, ours) ends that connection only: its
// handler, and with it the last hold on the connection, is gone by the time
// it reaches here, and the loop goes on with the others.
void RunLoop(asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      LogFault("connection", e.what());
    } catch (...) {
      LogFault("connection", "unknown exception");
    }
  }
}

// Whether a request's framing is one the server can read without guessing
// where it ends: a transfer coding must end in chunked (else the body would
// be read as the next request), and HTTP/1.1 names exactly one host.
bool FramingIsSound(const BeastRequest& in) {
  if (in.count(http::field::transfer_encoding) != 0 && !in.chunked()) return false;
  if (in.version() >= 11 && in.count(http::field::host) != 1) return false;
  return true;
}

// The bytes of a request's head and trailer fields.
size_t FieldBytes(const BeastRequest& in) {
  size_t n = in.target().size();
  for (const auto& f : in) n += f.name_string().size() + f.value().size() + 4;
  return n;
}

Response ErrorAnswer(int status, const char* message) {
  Response r;
  r.status = status;
  r.SetContent(std::string("{\"errors\":[\"") + message + "\"]}", "application/json");
  return r;
}

// Appends "name: value" to a response head; a field that would break the
// head (a line break in it) is left out.
void AppendField(std::string& head, std::string_view name, std::string_view value) {
  if (name.find_first_of("\r\n") != std::string_view::npos || value.find_first_of("\r\n") != std::string_view::npos) {
    return;
  }
  head.append(name).append(": ").append(value).append("\r\n");
}

// One connection: read a request, answer it, and again while it is kept alive.
// `Stream` is a TCP socket or a TLS stream over one.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
  static constexpr bool kTls = !std::is_same_v<Stream, tcp::socket>;
  using Clock = std::chrono::steady_clock;

 public:
  Session(Stream stream, Shared& shared, int loop)
      : stream_(std::move(stream)),
        shared_(shared),
        loop_(loop),
        timer_(Socket().get_executor()),
        // What waits in the buffer unparsed is a head, a chunk's size line or
        // a trailer: none may be larger than the header limit, so neither is
        // the buffer.
        buffer_(shared.options.max_header_bytes) {
    beast::error_code ec;
    peer_ = Socket().remote_endpoint(ec).address().to_string();
  }

  void Start() {
    if constexpr (!kTls) {
      ReadRequest();
    } else {
      SetDeadline(shared_.Timeout());
      stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec) return self->Close();
        self->ReadRequest();
      });
    }
  }

 private:
  tcp::socket& Socket() {
    if constexpr (kTls) {
      return stream_.next_layer();
    } else {
      return stream_;
    }
  }

  // One timer per connection, woken about once per deadline: moving the
  // deadline on every read and write is a store, not a timer operation.
  // When it passes, the socket is closed and whatever waits on it fails.
  void SetDeadline(Clock::duration after) {
    deadline_ = Clock::now() + after;
    if (timer_waiting_ && deadline_ >= timer_.expiry()) return;
    WaitForDeadline();
  }

  void WaitForDeadline() {
    timer_waiting_ = true;
    timer_.expires_at(deadline_);  // cancels a later wait
    timer_.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
      if (ec) return;  // replaced by an earlier wait, or the connection is gone
      if (auto self = weak.lock()) self->OnTimer();
    });
  }

  void OnTimer() {
    timer_waiting_ = false;
    if (deadline_ == Clock::time_point::max()) return;  // a request being answered
    if (Clock::now() < deadline_) return WaitForDeadline();
    beast::error_code ignored;
    Socket().close(ignored);
  }

  void ReadRequest() {
    parser_.emplace();
    parser_->body_limit(shared_.options.max_body_bytes);
    parser_->header_limit(static_cast<std::uint32_t>(shared_.options.max_header_bytes));
    // Chunk extensions are dropped, but they count against the header limit
    // with the head and the trailer, so that a request holds no more than
    // its two limits.
    extension_bytes_ = 0;
    parser_->on_chunk_header(on_chunk_header_);
    // One deadline for the wait, the header and the body: a client that
    // trickles its request or goes silent is dropped when it passes.
    SetDeadline(shared_.Timeout());
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      return Refuse(ErrorAnswer(431, "Request header too large"));
    }
    if (ec == http::error::body_limit) return Refuse(ErrorAnswer(413, "Request body too large"));
    // A malformed request gets an answer; a connection that ended or timed
    // out is just closed.
    if (ec && ec.category() == beast::error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message) {
      return Refuse(ErrorAnswer(400, "Bad request"));
    }
    if (ec) return Close();
    BeastRequest& in = parser_->get();
    keep_alive_ = in.keep_alive();
    version_ = in.version();
    if (!FramingIsSound(in)) return Refuse(ErrorAnswer(400, "Bad request"));
    if (in.chunked() && FieldBytes(in) + extension_bytes_ > shared_.options.max_header_bytes) {
      return Refuse(ErrorAnswer(431, "Request header too large"));
    }
    auto req = std::make_shared<Request>();
    if (!ToRequest(in, *req)) return Refuse(ErrorAnswer(400, "Bad request"));
    req->peer = peer_;
    deadline_ = Clock::time_point::max();  // the answer may wait on storage as long as it must
    const HttpServer::Where where = shared_.place(*req);
    if (where == HttpServer::Where::kLoop) {
      Response res;
      shared_.handler(*req, res);
      return Write(std::move(res));
    }
    if (where == HttpServer::Where::kLoopLater) {
      return shared_.later(req, loop_,
                           [self = this->shared_from_this()](Response res) { self->Write(std::move(res)); });
    }
    // The loop moves on to other connections meanwhile; the answer comes
    // back to this connection's loop.
    auto& pool = where == HttpServer::Where::kReaders ? *shared_.readers : *shared_.writers;
    asio::post(pool, [self = this->shared_from_this(), req] {
      auto res = std::make_shared<Response>();
      try {
        self->shared_.handler(*req, *res);
      } catch (const std::exception& e) {
        // A worker thread must not end the process either.
        LogFault("handler", e.what());
        *res = ErrorAnswer(500, "Internal error");
      }
      asio::post(self->Socket().get_executor(), [self, res] { self->Write(std::move(*res)); });
    });
  }

  // Answers and closes. The rest of the request is read and dropped for a
  // while first, so that a client still sending it gets to read the answer
  // instead of a reset.
  void Refuse(Response res) {
    keep_alive_ = false;
    linger_ = true;
    Write(std::move(res));
  }

  void Linger() {
    beast::error_code ignored;
    Socket().shutdown(tcp::socket::shutdown_send, ignored);
    SetDeadline(std::min<Clock::duration>(shared_.Timeout(), std::chrono::seconds(2)));
    if (!drain_) drain_ = std::make_unique<char[]>(kDrainChunk);
    Socket().async_read_some(asio::buffer(drain_.get(), kDrainChunk),
                             [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                               self->drained_ += n;
                               if (!ec && self->drained_ < kMaxDrainBytes) self->Linger();
                             });
  }

  // The head is written here rather than by the library's serializer: one
  // buffer for the head and one for the body, sent together.
  void Write(Response res) {
    const unsigned status = static_cast<unsigned>(res.status);
    head_.assign(version_ == 10 ? "HTTP/1.0 " : "HTTP/1.1 ");
    head_.append(std::to_string(status)).append(" ");
    const auto reason = http::obsolete_reason(static_cast<http::status>(status));
    head_.append(reason.data(), reason.size()).append("\r\n");
    for (const auto& [name, value] : res.headers) AppendField(head_, name, value);
    // Answers that carry no body by definition carry no length either.
    const bool bodyless = status / 100 == 1 || status == 204 || status == 304;
    if (bodyless) {
      res.body.clear();
    } else {
      if (!res.content_type.empty()) AppendField(head_, "Content-Type", res.content_type);
      AppendField(head_, "Content-Length", std::to_string(res.body.size()));
    }
    if (version_ >= 11 && !keep_alive_) head_.append("Connection: close\r\n");
    if (version_ == 10 && keep_alive_) head_.append("Connection: keep-alive\r\n");
    head_.append("\r\n");
    body_ = std::move(res.body);
    SetDeadline(shared_.Timeout());
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(body_)};
    asio::async_write(stream_, buffers, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      if (!ec && self->linger_) return self->Linger();
      if (ec || !self->keep_alive_) return self->Close();
      self->ReadRequest();
    });
  }

  void Close() {
    beast::error_code ignored;
    if constexpr (!kTls) {
      Socket().shutdown(tcp::socket::shutdown_send, ignored);
    } else {
      SetDeadline(std::chrono::seconds(1));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
        beast::error_code ignored;
        self->Socket().close(ignored);
      });
    }
  }

  Stream stream_;
  std::string peer_;
  Shared& shared_;
  int loop_;  // the index of the connection's loop
  asio::steady_timer timer_;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool timer_waiting_ = false;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  size_t extension_bytes_ = 0;
  // The parser holds it by reference.
  std::function<void(std::uint64_t, std::string_view, beast::error_code&)> on_chunk_header_ =
      [this](std::uint64_t, std::string_view extensions, beast::error_code& ec) {
        extension_bytes_ += extensions.size();
        if (extension_bytes_ > shared_.options.max_header_bytes) ec = http::error::header_limit;
      };
  std::string head_;  // the answer being written
  std::string body_;
  bool keep_alive_ = true;
  unsigned version_ = 11;
  bool linger_ = false;
  static constexpr size_t kMaxDrainBytes = 8 << 20;
  static constexpr size_t kDrainChunk = 16384;
  std::unique_ptr<char[]> drain_;  // only while lingering
  size_t drained_ = 0;
};

// An event loop with its own listening socket.
struct Loop {
  int index = 0;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer retry{io};
};

}  // namespace

struct HttpServer::Impl {
  Shared shared;
  std::list<Loop> loops;  // stable addresses
  asio::thread_pool readers;
  asio::thread_pool writers;
  std::atomic<bool> running{false};
  std::atomic<bool> stopped{false};

  Impl(int reader_count, int writer_count)
      : readers(static_cast<size_t>(reader_count)), writers(static_cast<size_t>(writer_count)) {}
  ~Impl() {
    for (auto& l : loops) l.io.stop();
    // Before the loops go: a worker may still post an answer to one.
    readers.join();
    writers.join();
  }

  void Accept(Loop& loop) {
    loop.acceptor.async_accept(loop.io, [this, &loop](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !loop.acceptor.is_open()) return;
      if (ec) {
        // Out of descriptors, most likely: try again shortly rather than spin.
        loop.retry.expires_after(std::chrono::milliseconds(20));
        loop.retry.async_wait([this, &loop](beast::error_code e) {
          if (!e) Accept(loop);
        });
        return;
      }
      socket.set_option(tcp::no_delay(true), ec);
      if (shared.tls) {
        using TlsStream = ssl::stream<tcp::socket>;
        std::make_shared<Session<TlsStream>>(TlsStream(std::move(socket), *shared.tls), shared, loop.index)->Start();
      } else {
        std::make_shared<Session<tcp::socket>>(std::move(socket), shared, loop.index)->Start();
      }
      Accept(loop);
    });
  }
};

HttpServer::HttpServer(HttpServerOptions options, Handler handler, Placement place, LaterHandler later)
    : impl_(std::make_unique<Impl>(std::max(1, options.read_workers), std::max(1, options.workers))) {
  impl_->shared.options = std::move(options);
  impl_->shared.handler = std::move(handler);
  impl_->shared.place = std::move(place);
  impl_->shared.later = std::move(later);
  impl_->shared.readers = &impl_->readers;
  impl_->shared.writers = &impl_->writers;
}

HttpServer::~HttpServer() { Stop(); }

int HttpServer::Bind() {
  auto& o = impl_->shared.options;
  if (!o.tls_cert_file.empty() || !o.tls_key_file.empty()) {
    if (o.tls_cert_file.empty() || o.tls_key_file.empty()) {
      throw std::runtime_error("TLS needs both a certificate and a key");
    }
    auto& tls = impl_->shared.tls.emplace(ssl::context::tls_server);
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                    ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    beast::error_code ec;
    tls.use_certificate_chain_file(o.tls_cert_file, ec);
    if (ec) throw std::runtime_error("cannot load the certificate " + o.tls_cert_file + ": " + ec.message());
    tls.use_private_key_file(o.tls_key_file, ssl::context::pem, ec);
    if (ec) throw std::runtime_error("cannot load the key " + o.tls_key_file + ": " + ec.message());
  }
  beast::error_code ec;
  const auto address = asio::ip::make_address(o.host, ec);
  if (ec) throw std::runtime_error("cannot listen on " + o.host + ": not an IP address");
  int port = o.port;
  for (int i = 0; i < std::max(1, o.loops); ++i) {
    Loop& loop = impl_->loops.emplace_back();
    loop.index = i;
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& a = loop.acceptor;
    a.open(endpoint.protocol(), ec);
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) {
      const int one = 1;
      if (::setsockopt(a.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) {
        ec = beast::error_code(errno, boost::system::system_category());
      }
    }
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(4096, ec);
    if (ec) {
      throw std::runtime_error("cannot listen on " + o.host + ":" + std::to_string(port) + ": " + ec.message());
    }
    port = a.local_endpoint().port();  // the others join the port the first one got
  }
  return port;
}

asio::io_context& HttpServer::EventLoop(int i) { return std::next(impl_->loops.begin(), i)->io; }

void HttpServer::Run() {
  if (impl_->stopped) return;
  impl_->running = true;
  std::vector<std::thread> threads;
  for (auto& loop : impl_->loops) impl_->Accept(loop);
  for (auto it = std::next(impl_->loops.begin()); it != impl_->loops.end(); ++it) {
    threads.emplace_back([&io = it->io] { RunLoop(io); });
  }
  if (!impl_->loops.empty()) RunLoop(impl_->loops.front().io);
  for (auto& t : threads) t.join();
  impl_->running = false;
}

void HttpServer::Stop() {
  impl_->stopped = true;
  for (auto& loop : impl_->loops) {
    asio::post(loop.io, [&loop] {
      beast::error_code ignored;
      loop.acceptor.close(ignored);
    });
    loop.io.stop();
  }
}

bool HttpServer::Running() const { return impl_->running; }

}  // namespace server
