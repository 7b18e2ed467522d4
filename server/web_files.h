#pragma once
// The browser build of the game, served at /play/ from the same origin as the
// API. Every file is read, hashed and compressed once at start; a request can
// only name a file of that index, never a path of the disk.
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/http_message.h"

namespace server {

struct WebFile {
  std::string type;     // Content-Type
  std::string version;  // first 16 hex digits of the file's SHA-256
  std::string bytes;
  std::string gzip;  // empty when compressing would not make it smaller
};

class WebFiles {
 public:
  // Every regular file below `dir`, by its path relative to it ("index.html",
  // "assets/a.png"). An empty `dir` serves nothing. Throws std::runtime_error
  // when the folder cannot be read.
  static WebFiles Load(const std::string& dir);

  bool empty() const { return files_.empty(); }
  const WebFile* Find(const std::string& relative) const;

 private:
  std::unordered_map<std::string, WebFile> files_;
};

// Answers GET /play/<relative> ("" and folders mean their index.html). The
// answer carries its ETag; with "?v=" equal to the file's version it may be
// kept a year (the page names its large files so), else it is checked again
// on every use. Compressed with gzip where the client takes it.
void ServeWebFile(const WebFiles& files, const Request& req, Response& res, std::string relative);

// The Content-Type of a file name, by its extension.
std::string WebContentType(std::string_view name);
// Whether an Accept-Encoding value takes gzip (a "gzip" or "*" coding without q=0).
bool AcceptsGzip(std::string_view accept_encoding);

}  // namespace server
