/*
 * Checks what a request carries and writes the answers, for the endpoint handlers. A failed check
 * throws ApiError with status 400 and a message for the client, so handlers use the returned
 * values without testing them again. Request parameters go through Field, on which OptionalField
 * and IntField build; JSON bodies go through ParseBody and then Member, on which the typed JSON
 * readers build. SendError wraps its message and answers through SendJson. CountClaim stands
 * apart: it logs a storage failure instead of passing it on.
 */
#include "server/api_common.h"

#include <unistd.h>

#include "server/parse_number.h"
#include "server/utf8.h"

namespace server {

void SendJson(Response& res, const ojson& body, int status) {
  res.status = status;
  // Replacing any ill-formed byte keeps every answer valid JSON whatever text
  // a database holds (all text is checked on the way in as well).
  res.SetContent(body.dump(-1, ' ', false, ojson::error_handler_t::replace), "application/json");
}

void AppendJsonString(std::string& out, std::string_view text) {
  // Ill-formed text takes the slower way through the library, which replaces the bad bytes and
  // writes its own quotes, hence the early return.
  if (!IsValidUtf8(text)) {
    out += ojson(std::string(text)).dump(-1, ' ', false, ojson::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Plain runs are copied whole: names are mostly plain, and a ranking page
  // writes fifty of them.
  auto plain = [](char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; };
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && plain(text[end])) ++end;
    // Copies the run before the next special character. For a"b the first round appends a and the
    // escaped quote, and the second appends b and ends the loop.
    out.append(text.substr(at, end - at));
    if (end == text.size()) break;
    const char c = text[end];
    at = end + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void SendError(Response& res, int status, std::string_view message) {
  ojson j;
  // An error is an array even for one message: {"errors":["Wrong day number"]}.
  j["errors"] = ojson::array({std::string(message)});
  SendJson(res, j, status);
}

std::string Field(const Request& req, const char* name, size_t max_len) {
  const std::string* v = req.Param(name);
  if (!v) throw ApiError{400, std::string("Missing field: ") + name};
  // Lengths count bytes, not characters, so accented letters use up the limit faster.
  if (v->size() > max_len) throw ApiError{400, std::string("Field too long: ") + name};
  if (!IsValidUtf8(*v)) throw ApiError{400, std::string("Not valid UTF-8: ") + name};
  return *v;
}

std::optional<std::string> OptionalField(const Request& req, const char* name, size_t max_len) {
  // Only a missing field gives an empty result; one that is present but too long or ill-formed
  // still throws.
  if (!req.Param(name)) return std::nullopt;
  return Field(req, name, max_len);
}

int64_t IntField(const Request& req, const char* name, int64_t lo, int64_t hi, std::optional<int64_t> fallback) {
  // The fallback stands in for a missing field only, and is returned without a range check. A
  // field that is present but not a number is still an error.
  if (!req.Param(name) && fallback) return *fallback;
  const auto v = ParseNumber<int64_t>(Field(req, name, 32));
  if (!v) throw ApiError{400, std::string("Not an integer: ") + name};
  if (*v < lo || *v > hi) throw ApiError{400, std::string("Out of range: ") + name};
  return *v;
}

// Counts open brackets in one pass without recursion, so the check itself cannot exhaust the
// stack. Brackets inside strings do not count: [["]"]] reaches depth 2.
bool JsonNestingWithin(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote among them
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      // Stray closing brackets can take the count below zero. That does no harm in ParseBody,
      // since the parser stops at the first of them.
      --depth;
    }
  }
  return true;
}

ojson ParseBody(const Request& req) {
  // The library parses any depth, but a value that deep is copied and freed
  // by recursion, which a body of nested brackets turns into a stack
  // overflow. No record the game sends is more than a few levels deep.
  if (!JsonNestingWithin(req.body, kMaxJsonDepth)) throw ApiError{400, "JSON nested too deeply"};
  // The last argument turns exceptions off, so a syntax error gives a discarded value, tested
  // next.
  ojson j = ojson::parse(req.body, nullptr, false);
  if (j.is_discarded()) throw ApiError{400, "Malformed JSON"};
  return j;
}

// `obj` must be an object, since key() throws for the iterators of other JSON types; callers test
// that first.
void OnlyMembers(const ojson& obj, std::initializer_list<const char*> allowed, const std::string& what) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool ok = false;
    for (const char* a : allowed) ok = ok || it.key() == a;
    if (!ok) throw ApiError{400, "Unknown field in " + what + ": " + it.key()};
  }
}

// The reference points into `obj`, so `obj` must outlive it.
const ojson& Member(const ojson& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end()) throw ApiError{400, std::string("Missing field: ") + name};
  return *it;
}

int64_t JsonInt(const ojson& obj, const char* name, int64_t lo, int64_t hi) {
  const ojson& v = Member(obj, name);
  if (!v.is_number_integer()) throw ApiError{400, std::string("Not an integer: ") + name};
  // A number above INT64_MAX would wrap when read as signed: 18446744073709551615 would become -1.
  // It is held at INT64_MAX instead, which the range check refuses whenever `hi` is lower.
  const int64_t x =
      v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : v.get<int64_t>();
  if (x < lo || x > hi) throw ApiError{400, std::string("Out of range: ") + name};
  return x;
}

// Needs no UTF-8 check of its own, because the JSON parser already refuses ill-formed text. An
// empty text passes.
std::string JsonString(const ojson& obj, const char* name, size_t max_len) {
  const ojson& v = Member(obj, name);
  if (!v.is_string()) throw ApiError{400, std::string("Not a text: ") + name};
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() > max_len) throw ApiError{400, std::string("Field too long: ") + name};
  return s;
}

void CheckJsonIntList(const ojson& obj, const char* name, size_t max_items) {
  const ojson& v = Member(obj, name);
  if (!v.is_array()) throw ApiError{400, std::string("Not an array: ") + name};
  if (v.size() > max_items) throw ApiError{400, std::string("Too many items: ") + name};
  for (const auto& x : v) {
    if (!x.is_number_integer() || x.get<int64_t>() < INT32_MIN || x.get<int64_t>() > INT32_MAX) {
      throw ApiError{400, std::string("Not an integer list: ") + name};
    }
  }
}

}  // namespace server

namespace server {

// To be called once the claim is stored. Only StorageError is caught: the player has the reward by
// then, so a missed count must not turn the answer into an error.
void CountClaim(const ApiContext& ctx, int64_t player, const ClaimFacts& claim) {
  try {
    ctx.db.CountClaim(player, claim, UtcDay(ctx.clock.NowSeconds()));
  } catch (const StorageError& e) {
    ojson line;
    line["level"] = "error";
    line["error"] = std::string("claim not counted in the views: ") + e.what();
    const std::string text = line.dump(-1, ' ', false, ojson::error_handler_t::replace) + "\n";
    (void)!::write(2, text.data(), text.size());
  }
}

}  // namespace server
