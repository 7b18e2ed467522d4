#pragma once
// The service's own HTTP request and answer: the front end fills a Request
// and sends back a Response, so that the handlers never see an HTTP library.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // percent-decoded, without the query
  Fields headers;      // as received
  std::string body;
  Fields params;     // the query's fields, then those of a form body
  std::string peer;  // the connection's remote IP address, as text

  // The first header of that name (any case), or nullptr.
  const std::string* Header(std::string_view name) const;
  std::string HeaderOr(std::string_view name, std::string_view fallback = {}) const;
  // The first field of that name, or nullptr.
  const std::string* Param(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string content_type;  // empty with an empty body
  std::string body;
  Fields headers;  // besides Content-Type and Content-Length

  void SetHeader(std::string name, std::string value);
  void SetContent(std::string content, std::string type);
};

// Appends the fields of application/x-www-form-urlencoded text (a form body
// or a query) to `out`; false, with nothing appended, on a broken % escape.
[[nodiscard]] bool ParseForm(std::string_view text, Fields& out);
// Percent-decodes text into `out` ("+" is a space in form fields); false on
// a broken escape.
bool PercentDecode(std::string_view text, bool plus_is_space, std::string& out);

}  // namespace server
