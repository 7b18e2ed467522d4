/*
 * Loads a folder of web files into memory and answers requests from that index alone. Load walks
 * the folder and stores the type, a content hash and, where it pays, a gzip form of a file under
 * its relative path. ServeWebFile looks the path up, picks the plain or the gzip body from the
 * request's Accept-Encoding, and sets the caching headers from the stored hash. The disk is read
 * only in Load, so a file changed later shows up after another Load.
 */
#include "server/web_files.h"

#include <zlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "server/api_common.h"
#include "server/crypto.h"

namespace server {

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pictures and other packed formats gain nothing from another compression.
bool WorthCompressing(std::string_view type) {
  return !type.starts_with("image/png") && !type.starts_with("image/jpeg") && !type.starts_with("image/webp") &&
         !type.starts_with("audio/") && !type.starts_with("font/woff");
}

// gzip at the highest level: done once at start, so the time does not count.
std::string Gzip(const std::string& bytes) {
  z_stream z{};
  // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of its
  // own.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound gives the worst-case size for these settings, so one deflate call with Z_FINISH
  // has room to complete. It needs the initialised stream, hence the order.
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Any other result gives an empty string, which the rest of the code reads as "no gzip form".
  return rc == Z_STREAM_END ? out : std::string{};
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Codings and extensions are compared without case.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

}  // namespace

std::string WebContentType(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},
  }};
  const size_t dot = name.rfind('.');
  // A dot in a folder name is no extension: "v1.2/readme" has a slash after its last dot and falls
  // through to the default type.
  if (dot != std::string_view::npos && name.find('/', dot) == std::string_view::npos) {
    const std::string ext = Lower(name.substr(dot));
    for (const auto& [e, type] : kTypes) {
      if (ext == e) return std::string(type);
    }
  }
  return "application/octet-stream";
}

// The first coding that matches decides. For "br, gzip;q=0", br is skipped and gzip is refused by
// its zero weight.
bool AcceptsGzip(std::string_view accept_encoding) {
  while (!accept_encoding.empty()) {
    const size_t comma = accept_encoding.find(',');
    std::string_view item = accept_encoding.substr(0, comma);
    // The last item has no comma, and npos + 1 wraps to 0, so without this case substr would
    // return the same text again and the loop would not end.
    accept_encoding = comma == std::string_view::npos ? std::string_view{} : accept_encoding.substr(comma + 1);
    const size_t semi = item.find(';');
    const std::string coding = Lower(Trim(item.substr(0, semi)));
    if (coding != "gzip" && coding != "x-gzip" && coding != "*") continue;
    if (semi == std::string_view::npos) return true;
    // For "gzip; q=0.5" this is "q=0.5"; past the prefix, the 5 is neither a zero nor a dot, so
    // gzip is taken.
    std::string_view q = Trim(item.substr(semi + 1));
    if (!q.starts_with("q=")) return true;
    q.remove_prefix(2);
    // q=0, q=0.0, q=0.000: refused; any other weight takes it.
    return q.find_first_not_of("0.") != std::string_view::npos;
  }
  return false;
}

WebFiles WebFiles::Load(const std::string& dir) {
  WebFiles web;
  if (dir.empty()) return web;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw std::runtime_error("the web folder " + dir + " is not a folder");
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    WebFile f;
    // generic_string uses forward slashes on every platform, so the keys match the paths that
    // requests ask for.
    const std::string relative = fs::relative(it->path(), dir).generic_string();
    f.type = WebContentType(relative);
    f.bytes = ReadAll(it->path());
    // Hashed from the uncompressed bytes, so the version changes with the content and not with the
    // compression.
    f.version = Sha256Hex(f.bytes).substr(0, 16);
    if (WorthCompressing(f.type)) {
      f.gzip = Gzip(f.bytes);
      // An empty file also ends here, since its gzip form still has a header and trailer.
      if (f.gzip.size() >= f.bytes.size()) f.gzip.clear();
    }
    web.files_.emplace(relative, std::move(f));
  }
  // An error ends the loop just as the last entry does, so it is checked here to keep a partial
  // index from being returned.
  if (ec) throw std::runtime_error("cannot read the web folder " + dir + ": " + ec.message());
  return web;
}

// The pointer leads into the map and holds only as long as this WebFiles does.
const WebFile* WebFiles::Find(const std::string& relative) const {
  auto it = files_.find(relative);
  return it == files_.end() ? nullptr : &it->second;
}

void ServeWebFile(const WebFiles& files, const Request& req, Response& res, std::string relative) {
  // "levels/" becomes "levels/index.html"; the path is taken by value so that it can be extended.
  if (relative.empty() || relative.ends_with('/')) relative += "index.html";
  const WebFile* f = files.Find(relative);
  if (!f) return SendError(res, 404, "Not found");
  const bool gzip = !f->gzip.empty() && AcceptsGzip(req.HeaderOr("Accept-Encoding"));
  // The two encodings are different bodies, so each has its own tag.
  const std::string etag = "\"" + f->version + (gzip ? "-gz\"" : "\"");
  // The headers up to the If-None-Match check are set before it, so a 304 carries them too.
  res.SetHeader("ETag", etag);
  const std::string* v = req.Param("v");
  // 31536000 seconds are 365 days. An outdated "v" gets no-cache, otherwise the new content would
  // be kept for a year under the old version's address.
  res.SetHeader("Cache-Control", v && *v == f->version ? "public, max-age=31536000, immutable" : "no-cache");
  // Set even when the plain body is sent, so that a shared cache keeps the two forms apart.
  if (!f->gzip.empty()) res.SetHeader("Vary", "Accept-Encoding");
  res.SetHeader("X-Content-Type-Options", "nosniff");
  // The tag includes the encoding, so a client that holds the plain copy but now takes gzip gets a
  // full answer.
  if (req.HeaderOr("If-None-Match") == etag) {
    res.status = 304;
    return;
  }
  if (gzip) res.SetHeader("Content-Encoding", "gzip");
  res.SetContent(gzip ? f->gzip : f->bytes, f->type);
}

}  // namespace server
