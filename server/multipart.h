#pragma once
// multipart/form-data bodies (a form that uploads files), read into the
// request's fields: each part's value is its text or its file's bytes.
#include <string_view>

#include "server/http_message.h"

namespace server {

// The most parts one form may hold.
inline constexpr size_t kMaxFormParts = 64;

// True when the request's Content-Type is multipart/form-data.
bool IsMultipartForm(const Request& req);
// Appends (name, value) of every part of `body` to `out`; false, with
// nothing appended, when the body is not well-formed multipart/form-data
// with the boundary of `content_type`, or holds more than kMaxFormParts parts.
[[nodiscard]] bool ParseMultipartForm(std::string_view content_type, std::string_view body, Fields& out);

}  // namespace server
