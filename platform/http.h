#pragma once
// HTTP for the game: requests, transfers and the non-blocking client the
// frame loop steps, plus form encoding.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using FormFields = std::vector<std::pair<std::string, std::string>>;

// Percent-encoding of application/x-www-form-urlencoded: letters, digits and
// "*-._" stay, a space becomes "+", every other byte (UTF-8 included) "%XX".
std::string FormEncode(std::string_view text);
// "k1=v1&k2=v2" with both sides encoded.
std::string FormBody(const FormFields& fields);

// True for "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
bool IsLoopbackHost(std::string_view host);

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;  // sent in this order
  std::string body;     // raw bytes
  std::chrono::milliseconds connectTimeout{10000};
  std::optional<std::chrono::milliseconds> timeout;  // whole transfer; none by default

  static HttpRequest Get(std::string url);
  static HttpRequest Post(std::string url, std::string body, std::string_view contentType);
  static HttpRequest PostForm(std::string url, const FormFields& fields);

  // Adds a header, or replaces the value of one of the same name.
  HttpRequest& SetHeader(std::string_view name, std::string_view value);
};

class HttpClient;

// One transfer. Read it on the thread that steps the client; the fields are
// final once IsDone() is true.
class HttpTransfer {
 public:
  HttpTransfer() = default;
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  bool IsDone() const { return done_; }
  // The final status code; 0 until an answer arrived and on a network error.
  long ResponseCode() const { return responseCode_; }
  // No complete answer: refused, unreachable, timed out, aborted, cut short.
  bool IsNetworkError() const { return networkError_; }
  // A complete answer with code 400 or above.
  bool IsHttpError() const { return done_ && !networkError_ && responseCode_ >= 400; }
  const std::string& Error() const { return error_; }

  const HttpHeaders& ResponseHeaders() const { return responseHeaders_; }
  // Case-insensitive; the last header of that name.
  std::optional<std::string> ResponseHeader(std::string_view name) const;

  const std::string& Text() const { return body_; }
  std::span<const std::uint8_t> Bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()};
  }
  // 0..1; 1 once the transfer finished without a network error.
  float UploadProgress() const { return uploadProgress_; }
  float DownloadProgress() const { return downloadProgress_; }

  const HttpRequest& Request() const { return request_; }

  // Stops the transfer; it ends as a network error "Aborted".
  void Abort();

  struct Native;  // the client's handle of a running transfer

 private:
  friend class HttpClient;

  void Finish(bool networkError, std::string error);

  HttpRequest request_;
  bool done_ = false;
  bool networkError_ = false;
  long responseCode_ = 0;
  std::string error_;
  HttpHeaders responseHeaders_;
  std::string body_;
  float uploadProgress_ = 0.0f;
  float downloadProgress_ = 0.0f;
  std::unique_ptr<Native> native_;
};

// Non-blocking HTTP: libcurl's multi interface on the desktop, the browser's
// fetch() in the browser build. Step() once per frame.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a transfer. A request that cannot be sent (bad address, header
  // with a line break, a bearer token over plain HTTP to another machine)
  // comes back already done as a network error.
  std::shared_ptr<HttpTransfer> Send(HttpRequest request);

  // Advances every transfer without blocking and finishes those that ended.
  void Step();

  std::size_t ActiveCount() const { return active_.size(); }

  static HttpClient& Shared();

 private:
  // Finishes `transfer` as a network error when its request must not be
  // sent (the checks both sides share); true then.
  static bool Refused(HttpTransfer& transfer);

  void* multi_ = nullptr;  // libcurl's multi handle; unused in the browser
  std::unordered_map<void*, std::shared_ptr<HttpTransfer>> active_;
};

}  // namespace platform
