// HTTP on libcurl's multi interface: the desktop's side of platform/http.h.
#include <curl/curl.h>
#include <mutex>

#include "platform/http.h"
#include "platform/http_internal.h"

namespace platform {

using namespace http_detail;

namespace {

// The identity worker builds a client of its own besides the shared one, so two threads may arrive
// here together. call_once lets one of them do the global set-up and holds the other until it has
// finished.
void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<UrlParts> http_detail::ParseUrl(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return std::nullopt;
  std::optional<UrlParts> parts;
  // With flags of 0 libcurl wants a scheme that it supports, so "example.com/x" gives no parts
  // instead of a guessed scheme.
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      // Both strings are libcurl's allocations and are copied here, before they are freed below.
      // curl_free accepts null, which covers a lookup that failed.
      parts = UrlParts{scheme, host};
      for (char& c : parts->scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(handle);
  return parts;
}

// Holds what libcurl keeps pointers to during a transfer. It must stay at one address, because
// OnProgress gets that address and the error buffer lies inside it.
struct HttpTransfer::Native {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  float* upload = nullptr;
  float* download = nullptr;
  void Progress(curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal, curl_off_t uploadNow) {
    // The total is 0 while the size is unknown. Skipping it avoids a division by zero and keeps
    // the last value; 50 of 200 bytes gives 0.25.
    if (downloadTotal > 0)
      *download = static_cast<float>(static_cast<double>(downloadNow) / static_cast<double>(downloadTotal));
    if (uploadTotal > 0)
      *upload = static_cast<float>(static_cast<double>(uploadNow) / static_cast<double>(uploadTotal));
  }
  // The easy handle goes first, as it still refers to the header list. It must have left the multi
  // handle by then, so Step() and ~HttpClient remove it before they reset native_.
  ~Native() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

// Defaulted here, where Native is a complete type, because unique_ptr needs that to delete it.
HttpTransfer::~HttpTransfer() = default;

namespace {

// A body may arrive in several pieces, so each is appended. Returning any other count than the one
// received would make libcurl end the transfer with a write error.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  body->append(data, size * count);
  return size * count;
}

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
  // A non-zero result would make libcurl abort the transfer.
  return 0;
}

}  // namespace

HttpClient::HttpClient() {
  EnsureCurlInitialised();
  multi_ = curl_multi_init();
}

// Callers may still hold these transfers, so each is finished and they do not wait for an answer
// that cannot come. The easy handles leave the multi handle before either is cleaned up.
HttpClient::~HttpClient() {
  for (auto& [easy, transfer] : active_) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy));
    transfer->Finish(true, "Aborted");
    transfer->native_.reset();
  }
  active_.clear();
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::shared_ptr<HttpTransfer> HttpClient::Send(HttpRequest request) {
  auto transfer = std::make_shared<HttpTransfer>();
  transfer->request_ = std::move(request);
  if (Refused(*transfer)) return transfer;
  const HttpRequest& req = transfer->request_;

  auto native = std::make_unique<HttpTransfer::Native>();
  for (const auto& [name, value] : req.headers) {
    // libcurl reads "Name:" with nothing after it as an order to drop that header; "Name;" sends
    // it with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    // A failed append returns null and leaves the old list as it was. Keeping the result apart
    // lets `native` still free that list on the early return.
    curl_slist* grown = curl_slist_append(native->headers, line.c_str());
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
  // Both lists are needed: the first limits the request's own address, the second where a redirect
  // may lead. More than 10 redirects end the transfer as a network error.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for its timeouts; they concern the whole process and do not
  // go with transfers on several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connectTimeout.count()));
  if (req.timeout) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout->count()));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, native->errorBuffer);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, native->headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  // The callbacks write straight into the transfer, so it must outlive the easy handle's run. The
  // reference in active_ sees to that even when the caller drops its own.
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->body_);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer->responseHeaders_);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  native->upload = &transfer->uploadProgress_;
  native->download = &transfer->downloadProgress_;
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, native.get());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());

  if (req.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    // The custom request replaces only the method word. PUT with a body is sent like a POST under
    // the name PUT; DELETE without a body takes no POST options at all.
    if (req.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method == "POST" || !req.body.empty()) {
      // libcurl does not copy these bytes; they stay in request_, which lives as long as the
      // transfer. The explicit size lets zero bytes through and makes an empty POST send a length
      // of 0.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
  }

  // `native` still owns the easy handle here, so returning early frees it. Only after this
  // succeeds does the transfer take it over.
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
    transfer->Finish(true, "Cannot start a transfer");
    return transfer;
  }
  transfer->native_ = std::move(native);
  active_.emplace(easy, transfer);
  return transfer;
}

void HttpClient::Step() {
  if (!multi_ || active_.empty()) return;
  auto* multi = static_cast<CURLM*>(multi_);

  // Transfers aborted since the last step leave first.
  for (auto it = active_.begin(); it != active_.end();) {
    // Done before curl_multi_perform, so libcurl writes nothing more into a transfer whose fields
    // its reader already takes as final.
    if (it->second->done_) {
      curl_multi_remove_handle(multi, static_cast<CURL*>(it->first));
      it->second->native_.reset();
      it = active_.erase(it);
    } else {
      ++it;
    }
  }

  int running = 0;
  // Does what can be done right now and returns. The running count is not used, since ended
  // transfers are found through the message queue below.
  curl_multi_perform(multi, &running);

  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    // The message is no longer valid once its handle is removed, so the handle and the result are
    // copied out first.
    CURLcode result = message->data.result;
    auto found = active_.find(easy);
    if (found == active_.end()) continue;
    // A reference of its own keeps the transfer alive after the map's is erased.
    std::shared_ptr<HttpTransfer> transfer = found->second;
    active_.erase(found);
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    curl_multi_remove_handle(multi, easy);
    if (result != CURLE_OK) {
      // The detailed text lies in Native's buffer, so the message is put together before native_
      // is reset.
      std::string error = curl_easy_strerror(result);
      if (transfer->native_ && transfer->native_->errorBuffer[0]) {
        error += ": ";
        error += transfer->native_->errorBuffer;
      }
      transfer->native_.reset();
      transfer->Finish(true, std::move(error));
    } else {
      transfer->native_.reset();
      // A complete answer with an error code ends here too: 404 is no network error but gets the
      // text "HTTP 404", while 200 leaves the text empty. The code is set before Finish, so a done
      // transfer has it.
      transfer->responseCode_ = code;
      transfer->Finish(false, code >= 400 ? "HTTP " + std::to_string(code) : std::string());
    }
  }
}

}  // namespace platform
