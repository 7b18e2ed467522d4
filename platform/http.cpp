// HTTP for the game, the parts both sides share (platform/http_curl.cpp on
// the desktop, platform/http_fetch.cpp in the browser).
#include "platform/http.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>

#include "platform/http_internal.h"

namespace platform {

namespace http_detail {

// The lengths are compared first because this form of std::equal would read past the end of a
// shorter b. The casts matter because tolower is undefined for negative char values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Line ends are cut only at the back, which suits a raw header line ending in CR LF. The result is
// a view into the argument's storage and must not outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

}  // namespace http_detail

namespace {

using namespace http_detail;

// ASCII only, whatever the process locale says.
bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsTokenChar(char c) {
  if (IsAsciiAlnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty text is not a token, so an empty method or header name is refused by Refusal.
bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar); }

bool IsHeaderValue(std::string_view text) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  // Without this check a CR or LF in a value could begin another header line.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool CarriesBearer(const HttpHeaders& headers) {
  return std::any_of(headers.begin(), headers.end(), [](const auto& header) {
    return EqualsIgnoreCase(Trim(header.first), "Authorization") && StartsWithIgnoreCase(Trim(header.second), "Bearer");
  });
}

}  // namespace

// Works byte by byte, so a UTF-8 letter becomes several escapes: "a b&é" gives "a+b%26%C3%A9".
// Three output characters per byte is the worst case, which is what the reserve covers.
std::string FormEncode(std::string_view text) {
  static const char* HEX = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (char c : text) {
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
    // names are empty. Fields a=1 and b="x y" give "a=1&b=x+y"; order and duplicates are kept.
    if (!body.empty()) body += '&';
    body += FormEncode(name);
    body += '=';
    body += FormEncode(value);
  }
  return body;
}

// Judges the text alone, without a name lookup. Brackets, as in "[::1]", and one trailing dot are
// removed first.
bool IsLoopbackHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (EqualsIgnoreCase(host, "localhost")) return true;
  std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

HttpRequest HttpRequest::Get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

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

// Replaces the value of the first header whose name matches in any case and keeps the spelling
// already stored; otherwise appends. Returns the request so that calls can be chained.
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

std::optional<std::string> HttpTransfer::ResponseHeader(std::string_view name) const {
  // Searched from the back, so the last of several headers with the same name wins. A header with
  // an empty value gives "", not nullopt.
  for (auto it = responseHeaders_.rbegin(); it != responseHeaders_.rend(); ++it)
    if (EqualsIgnoreCase(it->first, name)) return it->second;
  return std::nullopt;
}

void HttpTransfer::Finish(bool networkError, std::string error) {
  // The first outcome stands: an Abort after completion, or a late result after an Abort, changes
  // nothing. Progress jumps to 1 only without a network error; after one it stays where it was.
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

void HttpTransfer::Abort() { Finish(true, "Aborted"); }

HttpClient& HttpClient::Shared() {
  static HttpClient client;
  return client;
}

// True means the transfer is already finished with the reason as its error, so the caller must not
// start it.
bool HttpClient::Refused(HttpTransfer& transfer) {
  auto refused = Refusal(transfer.request_, ParseUrl(transfer.request_.url));
  if (refused) transfer.Finish(true, std::move(*refused));
  return refused.has_value();
}

namespace http_detail {

std::optional<std::string> Refusal(const HttpRequest& request, const std::optional<UrlParts>& parts) {
  // Must come first, because the tests below read through parts, which is empty when the address
  // could not be parsed.
  if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return "Unsupported or malformed address";
  // Plain HTTP with a bearer token is let through only to a loopback host, where the traffic stays
  // on this machine.
  if (parts->scheme == "http" && CarriesBearer(request.headers) && !IsLoopbackHost(parts->host))
    return "Refused to send a bearer token over plain HTTP to " + parts->host;
  if (!IsToken(request.method)) return "Invalid request method";
  // The message repeats a header name only if it is a valid token and otherwise shows "?", so
  // stray control characters do not reach the error text. The value is never included.
  for (const auto& [name, value] : request.headers)
    if (!IsToken(name) || !IsHeaderValue(value))
      return "Invalid request header \"" + std::string(IsToken(name) ? name : "?") + "\"";
  return std::nullopt;
}

}  // namespace http_detail

}  // namespace platform
