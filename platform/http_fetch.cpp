// HTTP through the browser's fetch(): the browser build's side of
// platform/http.h. The page and the backend share one origin, so no request
// is cross-origin. Transfers run in the browser; Step() collects the ended
// ones between frames (platform/web/pictora_library.js).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "platform/http_internal.h"

extern "C" {
// The browser's side of a transfer, known by the id that the start call returns. As Step() reads
// them, state 0 means still running and status 0 means no answer came; the header and error texts
// are the caller's to free.
int pictora_fetch_start(const char* method, const char* url, const char* headers, const void* body, int bodyLength,
                        int connectMs, int timeoutMs);
int pictora_fetch_state(int id);
int pictora_fetch_status(int id);
int pictora_fetch_body_length(int id);
void pictora_fetch_copy_body(int id, void* target);
char* pictora_fetch_headers(int id);
char* pictora_fetch_error(int id);
void pictora_fetch_forget(int id);
}

namespace platform {

using namespace http_detail;

// "scheme://[user@]host[:port][/...]" into its scheme and host.
std::optional<UrlParts> http_detail::ParseUrl(const std::string& text) {
  const std::string_view url = text;
  const size_t mark = url.find("://");
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  UrlParts parts;
  for (char c : url.substr(0, mark)) {
    // Only letters pass, so a scheme such as "git+ssh" makes the address malformed.
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
    parts.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string_view authority = url.substr(mark + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    const size_t end = authority.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    // An IPv6 host keeps its brackets: "[::1]:80" gives "[::1]". Its own colons are why it cannot
    // be cut at the first one as below.
    parts.host = std::string(authority.substr(0, end + 1));
  } else {
    parts.host = std::string(authority.substr(0, authority.find(':')));
  }
  if (parts.host.empty()) return std::nullopt;
  return parts;
}

namespace {

// Takes a text the library allocated.
std::string Take(char* text) {
  // A null text becomes an empty string, and free() accepts null as well.
  std::string copy = text ? text : "";
  std::free(text);
  return copy;
}

}  // namespace

// Ties the browser's record to the transfer: resetting native_ forgets the id, so whatever is
// still wanted under that id must be read before.
struct HttpTransfer::Native {
  int id = 0;
  ~Native() { pictora_fetch_forget(id); }
};

HttpTransfer::~HttpTransfer() = default;

HttpClient::HttpClient() { static_cast<void>(multi_); }

HttpClient::~HttpClient() {
  for (auto& [key, transfer] : active_) {
    transfer->Finish(true, "Aborted");
    transfer->native_.reset();
  }
}

std::shared_ptr<HttpTransfer> HttpClient::Send(HttpRequest request) {
  auto transfer = std::make_shared<HttpTransfer>();
  transfer->request_ = std::move(request);
  if (Refused(*transfer)) return transfer;
  const HttpRequest& req = transfer->request_;
  nlohmann::json headers = nlohmann::json::array();
  // Each header becomes a two-element array, as in [["Accept","text/plain"]], which keeps the
  // order and any repeated names where an object would not.
  for (const auto& [name, value] : req.headers) headers.push_back({name, value});
  const auto limit = [](std::chrono::milliseconds ms) { return static_cast<int>(ms.count()); };
  auto native = std::make_unique<HttpTransfer::Native>();
  // Bytes that are not valid UTF-8 are replaced in the header text, because dump() would throw on
  // them by default. A timeout of 0 stands for a request that sets none.
  native->id = pictora_fetch_start(req.method.c_str(), req.url.c_str(),
                                   headers.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str(),
                                   req.body.data(), static_cast<int>(req.body.size()), limit(req.connectTimeout),
                                   req.timeout ? limit(*req.timeout) : 0);
  // The address serves only as a unique map key and is taken before the pointer is moved away.
  // Nothing reads through it.
  void* key = native.get();
  transfer->native_ = std::move(native);
  active_.emplace(key, transfer);
  return transfer;
}

void HttpClient::Step() {
  for (auto it = active_.begin(); it != active_.end();) {
    std::shared_ptr<HttpTransfer> transfer = it->second;
    // The id is read before done_ is looked at, so native_ must stay set for as long as the entry
    // is in active_.
    const int id = transfer->native_->id;
    if (!transfer->done_ && pictora_fetch_state(id) == 0) {
      ++it;
      continue;
    }
    // The erase yields the next entry, so the loop goes on without ++it. The local reference keeps
    // the transfer alive from here.
    it = active_.erase(it);
    if (transfer->done_) {  // aborted since the last step
      transfer->native_.reset();
      continue;
    }
    const int code = pictora_fetch_status(id);
    if (code == 0) {
      // The error text is fetched under the id, so it is taken before the reset forgets that id.
      std::string error = Take(pictora_fetch_error(id));
      transfer->native_.reset();
      transfer->Finish(true, std::move(error));
      continue;
    }
    // The string gets its full length first, as the copy writes straight into its buffer. An empty
    // body skips the copy.
    transfer->body_.resize(static_cast<size_t>(pictora_fetch_body_length(id)));
    if (!transfer->body_.empty()) pictora_fetch_copy_body(id, transfer->body_.data());
    const std::string lines = Take(pictora_fetch_headers(id));
    for (size_t start = 0; start < lines.size();) {
      // A last line without a line end runs to the end of the text; start then passes the size and
      // the loop stops.
      const size_t end = std::min(lines.find('\n', start), lines.size());
      const std::string_view line = std::string_view(lines).substr(start, end - start);
      if (const size_t colon = line.find(':'); colon != std::string_view::npos)
        transfer->responseHeaders_.emplace_back(std::string(Trim(line.substr(0, colon))),
                                                std::string(Trim(line.substr(colon + 1))));
      start = end + 1;
    }
    // Body and headers have been copied by now, so the id can be forgotten. Finish comes last,
    // when the fields are complete.
    transfer->native_.reset();
    transfer->responseCode_ = code;
    transfer->Finish(false, code >= 400 ? "HTTP " + std::to_string(code) : std::string());
  }
}

}  // namespace platform
