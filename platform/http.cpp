/*
 * Checks HTTP requests and runs them side by side on libcurl's multi interface without blocking
 * the caller. Send turns a request into a transfer, which the caller and the client's active map
 * then share; Step moves the bytes, and libcurl's callbacks write body, headers and progress
 * straight into that transfer. Each outcome, refusals and aborts included, goes through Finish,
 * which lets only the first one count. Nothing locks the transfers, so Send, Step, Abort and the
 * reads belong on one thread, and a sent transfer makes no progress unless Step keeps being
 * called.
 */
#include "platform/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform {
namespace {

// The sizes are compared first, which keeps std::equal from reading past the end of b.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Returns a view into the caller's text, so it must not outlive that text. Line breaks are cut
// only at the end, where header lines carry them.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// ASCII only, whatever the process locale says.
bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsTokenChar(char c) {
  if (IsAsciiAlnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar); }

// The explicit length 3 puts the NUL byte into the searched set. A line break inside a value would
// otherwise start a header of its own.
bool IsHeaderValue(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Global set-up has to come before other libcurl calls and run once, however many clients are
// built; the HttpClient constructor sees to that.
void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

// Uses libcurl's own parser, so that the checks in Send judge the address by the same rules as the
// transfer. An address without a scheme fails here, since no flag asks for a guessed one.
std::optional<UrlParts> ParseUrl(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  std::optional<UrlParts> parts;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      parts = UrlParts{scheme, host};
      for (char& c : parts->scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The strings belong to libcurl's allocator and were copied above; one that was not obtained
    // is still null, which curl_free accepts.
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(handle);
  return parts;
}

// Looks only at the start of the value, ignoring case, so "bearer abc" counts as well.
bool CarriesBearer(const HttpHeaders& headers) {
  return std::any_of(headers.begin(), headers.end(), [](const auto& header) {
    return EqualsIgnoreCase(Trim(header.first), "Authorization") && StartsWithIgnoreCase(Trim(header.second), "Bearer");
  });
}

}  // namespace

std::string FormEncode(std::string_view text) {
  static const char* HEX = "0123456789ABCDEF";
  std::string encoded;
  // Reserves for the worst case, in which each byte becomes three characters.
  encoded.reserve(text.size() * 3);
  for (char c : text) {
    // Unsigned, so that bytes above 0x7f index HEX correctly: 0xC3 gives "%C3".
    auto byte = static_cast<unsigned char>(c);
    if (IsAsciiAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      encoded += c;
    } else if (c == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += HEX[byte >> 4];
      encoded += HEX[byte & 0x0f];
    }
  }
  return encoded;
}

std::string FormBody(const FormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    // Each field adds at least "=", so the body is empty only before the first one, even when
    // names and values are empty.
    if (!body.empty()) body += '&';
    body += FormEncode(name);
    body += '=';
    body += FormEncode(value);
  }
  return body;
}

bool IsLoopbackHost(std::string_view host) {
  // An IPv6 host from ParseUrl comes in brackets, which inet_pton does not accept.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // A trailing dot marks a fully qualified name, so "localhost." counts as "localhost".
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (EqualsIgnoreCase(host, "localhost")) return true;
  std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  // Other names are not resolved, so one that merely points to this machine is not loopback here.
  return false;
}

HttpRequest HttpRequest::Get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

// With an empty contentType no header is set, and libcurl then sends its own default for a POST,
// the form type.
HttpRequest HttpRequest::Post(std::string url, std::string body, std::string_view contentType) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(body);
  if (!contentType.empty()) request.SetHeader("Content-Type", contentType);
  return request;
}

HttpRequest HttpRequest::PostForm(std::string url, const FormFields& fields) {
  return Post(std::move(url), FormBody(fields), "application/x-www-form-urlencoded");
}

// Replaces the first header of that name in place, keeping its position and original spelling, and
// returns the request so that calls can be chained.
HttpRequest& HttpRequest::SetHeader(std::string_view name, std::string_view value) {
  for (auto& header : headers) {
    if (EqualsIgnoreCase(header.first, name)) {
      header.second = std::string(value);
      return *this;
    }
  }
  headers.emplace_back(std::string(name), std::string(value));
  return *this;
}

// Owns what libcurl needs while a transfer runs. The easy handle keeps plain pointers to the
// header list, the error buffer and this object, so the destructor cleans up the handle before it
// frees the list.
struct HttpTransfer::Native {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  float* upload = nullptr;
  float* download = nullptr;
  void Progress(curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal, curl_off_t uploadNow) {
    // A total of 0 means that the size is unknown or nothing is due, so the old value stays and no
    // division by zero occurs; 256 of 1024 bytes gives 0.25.
    if (downloadTotal > 0)
      *download = static_cast<float>(static_cast<double>(downloadNow) / static_cast<double>(downloadTotal));
    if (uploadTotal > 0)
      *upload = static_cast<float>(static_cast<double>(uploadNow) / static_cast<double>(uploadTotal));
  }
  ~Native() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

HttpTransfer::~HttpTransfer() = default;

std::optional<std::string> HttpTransfer::ResponseHeader(std::string_view name) const {
  // Searches from the back, so that the last of several equal names wins.
  for (auto it = responseHeaders_.rbegin(); it != responseHeaders_.rend(); ++it)
    if (EqualsIgnoreCase(it->first, name)) return it->second;
  return std::nullopt;
}

// The first result stays: after an abort, a later call changes nothing. A network error resets the
// code to 0 but keeps the progress and body received so far.
void HttpTransfer::Finish(bool networkError, std::string error) {
  if (done_) return;
  done_ = true;
  networkError_ = networkError;
  error_ = std::move(error);
  if (networkError) {
    responseCode_ = 0;
  } else {
    uploadProgress_ = 1.0f;
    downloadProgress_ = 1.0f;
  }
}

// Only marks the transfer; the next Step, or the client's destructor, takes the handle away from
// libcurl.
void HttpTransfer::Abort() { Finish(true, "Aborted"); }

namespace {

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  // May run many times per transfer, each time with one piece. Returning fewer bytes than were
  // given would make libcurl fail the transfer.
  body->append(data, size * count);
  return size * count;
}

// Gets one line per call. "Content-Type: text/html" is split at the first colon and trimmed; the
// blank line that ends the headers has no colon and is skipped.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<HttpHeaders*>(user);
  std::string_view line(data, size * count);
  if (StartsWithIgnoreCase(line, "HTTP/")) {
    headers->clear();  // a new answer (after a redirect or "100 Continue")
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    headers->emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
               curl_off_t uploadNow) {
  auto* native = static_cast<HttpTransfer::Native*>(user);
  native->Progress(downloadTotal, downloadNow, uploadTotal, uploadNow);
  // A non-zero value would make libcurl abort the transfer.
  return 0;
}

}  // namespace

HttpClient::HttpClient() {
  EnsureCurlInitialised();
  multi_ = curl_multi_init();
}

// Handles must leave the multi handle before either is cleaned up. Callers may still hold these
// transfers, so each one is ended as aborted instead of staying unfinished.
HttpClient::~HttpClient() {
  for (auto& [easy, transfer] : active_) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy));
    transfer->Finish(true, "Aborted");
    transfer->native_.reset();
  }
  active_.clear();
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpClient& HttpClient::Shared() {
  static HttpClient client;
  return client;
}

std::shared_ptr<HttpTransfer> HttpClient::Send(HttpRequest request) {
  auto transfer = std::make_shared<HttpTransfer>();
  transfer->request_ = std::move(request);
  // Must refer to the stored request and not to a copy: libcurl keeps a pointer to the body for as
  // long as the transfer runs.
  const HttpRequest& req = transfer->request_;

  auto parts = ParseUrl(req.url);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
    transfer->Finish(true, "Unsupported or malformed address");
    return transfer;
  }
  // Refused before a handle exists, so nothing goes out; loopback is exempt because that traffic
  // stays on this machine.
  if (parts->scheme == "http" && CarriesBearer(req.headers) && !IsLoopbackHost(parts->host)) {
    transfer->Finish(true, "Refused to send a bearer token over plain HTTP to " + parts->host);
    return transfer;
  }
  if (!IsToken(req.method)) {
    transfer->Finish(true, "Invalid request method");
    return transfer;
  }

  auto native = std::make_unique<HttpTransfer::Native>();
  for (const auto& [name, value] : req.headers) {
    if (!IsToken(name) || !IsHeaderValue(value)) {
      transfer->Finish(true, "Invalid request header \"" + std::string(IsToken(name) ? name : "?") + "\"");
      return transfer;
    }
    // libcurl takes "Name:" as an order to drop that header, while "Name;" sends it with an empty
    // value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(native->headers, line.c_str());
    // A failed append leaves the old list intact and still owned by native, which frees it on
    // return.
    if (!grown) {
      transfer->Finish(true, "Out of memory");
      return transfer;
    }
    native->headers = grown;
  }

  CURL* easy = curl_easy_init();
  if (!easy || !multi_) {
    if (easy) curl_easy_cleanup(easy);
    transfer->Finish(true, "Cannot start a transfer");
    return transfer;
  }
  native->easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps a redirect from leading to another scheme, such as file.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for timeouts, which do not mix well with threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes libcurl match the host name against the certificate.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connectTimeout.count()));
  if (req.timeout) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout->count()));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, native->errorBuffer);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, native->headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->body_);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer->responseHeaders_);
  // Progress reporting is off by default, and OnProgress would not be called without this.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  native->upload = &transfer->uploadProgress_;
  native->download = &transfer->downloadProgress_;
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  // The pointer stays valid when native moves into the transfer below, since only its ownership
  // changes hands.
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, native.get());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());

  if (req.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    // POSTFIELDS switches the handle to POST, and the custom verb then replaces the word: a PUT
    // with a body goes out as PUT, and a DELETE without one carries no body.
    if (req.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method == "POST" || !req.body.empty()) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
      // The explicit size lets the body contain NUL bytes and lets an empty POST go out with
      // length 0.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
  }

  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
    transfer->Finish(true, "Cannot start a transfer");
    return transfer;
  }
  transfer->native_ = std::move(native);
  // The map's share keeps the transfer alive while libcurl writes into it, even if the caller
  // drops its pointer.
  active_.emplace(easy, transfer);
  return transfer;
}

void HttpClient::Step() {
  if (!multi_ || active_.empty()) return;
  auto* multi = static_cast<CURLM*>(multi_);

  // Transfers aborted since the last step leave first.
  for (auto it = active_.begin(); it != active_.end();) {
    // Runs before curl_multi_perform, so an aborted transfer receives no more data from it.
    if (it->second->done_) {
      curl_multi_remove_handle(multi, static_cast<CURL*>(it->first));
      it->second->native_.reset();
      it = active_.erase(it);
    } else {
      ++it;
    }
  }

  int running = 0;
  curl_multi_perform(multi, &running);

  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    // Handle and result are copied out because the message is no longer valid once the handle is
    // removed.
    CURL* easy = message->easy_handle;
    CURLcode result = message->data.result;
    auto found = active_.find(easy);
    if (found == active_.end()) continue;
    // This share keeps the transfer alive after the map entry is erased.
    std::shared_ptr<HttpTransfer> transfer = found->second;
    active_.erase(found);
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    curl_multi_remove_handle(multi, easy);
    if (result != CURLE_OK) {
      std::string error = curl_easy_strerror(result);
      // The buffer lives in native and often says more than the general text, so it is read before
      // native is released.
      if (transfer->native_ && transfer->native_->errorBuffer[0]) {
        error += ": ";
        error += transfer->native_->errorBuffer;
      }
      transfer->native_.reset();
      transfer->Finish(true, std::move(error));
    } else {
      transfer->native_.reset();
      // Set before Finish marks the transfer done. A 404 is a complete answer: its error text is
      // "HTTP 404", but it is not a network error.
      transfer->responseCode_ = code;
      transfer->Finish(false, code >= 400 ? "HTTP " + std::to_string(code) : std::string());
    }
  }
}

}  // namespace platform
