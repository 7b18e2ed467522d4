// The browser build at /play/: types, gzip, caching by content hash, and
// nothing served from outside the folder it was given.
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "server/crypto.h"
#include "server/web_files.h"
#include "tests/server/fixture.h"

namespace server_test {
namespace {

namespace fs = std::filesystem;

// Unpacks one complete gzip body in a single inflate call. The output buffer is fixed at 1 MiB: a
// body that unpacks to more would not reach Z_STREAM_END, and the expectation below would fail.
std::string Gunzip(const std::string& gz) {
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib accept only the gzip wrapper, so a bare
  // zlib or deflate stream fails here.
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class WebFilesTest : public ServerFixture {
 protected:
  // The files and web_dir_ come before the base SetUp, because configure() passes on web_dir_ as
  // it stands when it is called.
  void SetUp() override {
    web_dir_ = tmp_.path() + "/web";
    // The long run of spaces gives gzip plenty to shrink.
    page_ = "<!doctype html><title>Pictora Quest</title>" + std::string(4000, ' ') + "<script src=x.js></script>";
    // The explicit length 4 keeps the leading zero byte; read as a C string, the literal would be
    // empty.
    wasm_ = std::string("\0asm", 4) + std::string(5000, 'w');
    Write(web_dir_ + "/index.html", page_);
    Write(web_dir_ + "/pictora.wasm", wasm_);
    Write(web_dir_ + "/icons/icon.png", std::string(3000, 'p'));
    // Lies right beside the web folder, so "../outside.txt" names a file that exists and a 404
    // means refusal, not absence.
    Write(tmp_.path() + "/outside.txt", "not part of the game");
    ServerFixture::SetUp();
  }
  void configure(server::Options& o) override { o.web_dir = web_dir_; }

  httplib::Result fetch(const std::string& path, httplib::Headers headers = {}) const {
    // The bytes as sent: the client would undo the gzip itself.
    auto c = client();
    c->set_decompress(false);
    return c->Get(path, headers);
  }

  std::string web_dir_, page_, wasm_;
};

TEST_F(WebFilesTest, FilesComeWithTheirTypeAndGzipWhereTaken) {
  auto r = fetch("/play/");
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r->body, page_);
  EXPECT_FALSE(r->has_header("Content-Encoding"));

  // br comes first and has the higher weight (1 by default against 0.8), yet gzip is the expected
  // answer.
  r = fetch("/play/pictora.wasm", {{"Accept-Encoding", "br, gzip;q=0.8"}});
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/wasm");
  EXPECT_EQ(r->get_header_value("Content-Encoding"), "gzip");
  // Tells caches to keep the plain and gzip answers apart, as both share one URL.
  EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding");
  EXPECT_LT(r->body.size(), wasm_.size());
  EXPECT_EQ(Gunzip(r->body), wasm_);

  // Refused by weight: the plain bytes.
  r = fetch("/play/pictora.wasm", {{"Accept-Encoding", "gzip;q=0"}});
  EXPECT_FALSE(r->has_header("Content-Encoding"));
  EXPECT_EQ(r->body, wasm_);

  // Pictures are packed already.
  r = fetch("/play/icons/icon.png", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
  EXPECT_FALSE(r->has_header("Content-Encoding"));

  // The slash matters to relative links: x.js in the page resolves to /play/x.js from "/play/",
  // but to /x.js from "/play".
  r = fetch("/play");
  EXPECT_EQ(r->status, 308);
  EXPECT_EQ(r->get_header_value("Location"), "/play/");
}

TEST_F(WebFilesTest, TheContentHashDecidesHowLongAFileIsKept) {
  // The version is the first 16 hex digits of the SHA-256 of the unpacked bytes.
  const std::string version = server::Sha256Hex(wasm_).substr(0, 16);
  auto r = fetch("/play/pictora.wasm?v=" + version);
  ASSERT_EQ(r->status, 200);
  // 31536000 seconds is 365 days.
  EXPECT_EQ(r->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  const std::string etag = r->get_header_value("ETag");
  // The quotes belong to the tag and go back unchanged in If-None-Match below.
  EXPECT_EQ(etag, "\"" + version + "\"");

  // Another version, or none (the page itself): checked again on each use.
  for (const std::string path : {"/play/pictora.wasm?v=0123456789abcdef", "/play/pictora.wasm", "/play/"}) {
    EXPECT_EQ(fetch(path)->get_header_value("Cache-Control"), "no-cache") << path;
  }

  r = fetch("/play/pictora.wasm", {{"If-None-Match", etag}});
  EXPECT_EQ(r->status, 304);
  EXPECT_TRUE(r->body.empty());
  // The gzip body is another body: the plain one's tag does not match it.
  r = fetch("/play/pictora.wasm", {{"If-None-Match", etag}, {"Accept-Encoding", "gzip"}});
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->get_header_value("ETag"), etag);
}

TEST_F(WebFilesTest, OnlyFilesOfTheFolderAreServed) {
  // Covers an absent file, a parent step written plainly and with either the slash or the dots
  // percent-encoded, a folder that exists, and a double slash that could turn the rest into an
  // absolute path.
  for (const std::string path : {"/play/missing.js", "/play/../outside.txt", "/play/..%2Foutside.txt", "/play/icons",
                                 "/play//etc/passwd", "/play/%2E%2E/outside.txt"}) {
    EXPECT_EQ(fetch(path)->status, 404) << path;
  }
  EXPECT_EQ(client()->Post("/play/", "", "text/plain")->status, 404);

  // Without a web folder there is no /play/ at all.
  web_dir_.clear();
  // Starts again so that the now empty web_dir_ reaches the options through configure().
  start();
  EXPECT_EQ(fetch("/play/")->status, 404);
  EXPECT_EQ(fetch("/play")->status, 404);
}

// Calls the two helpers directly, without a server. "a/B.PNG" shows that the extension's case is
// ignored, and "v1.0/README" that a dot in a folder name starts no extension.
TEST(WebFilesUnit, ContentTypesAndAcceptedEncodings) {
  for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
           {"index.html", "text/html; charset=utf-8"},
           {"pictora.js", "text/javascript; charset=utf-8"},
           {"pictora.wasm", "application/wasm"},
           {"pictora.data", "application/octet-stream"},
           {"a/B.PNG", "image/png"},
           {"v1.0/README", "application/octet-stream"},
       }) {
    EXPECT_EQ(server::WebContentType(name), type) << name;
  }
  // Any weight above zero accepts, so 0.001 passes while 0.000 refuses. "xgzip" must fail, which
  // rules out a plain substring search.
  for (const auto& [header, gzip] : std::vector<std::pair<std::string, bool>>{
           {"gzip", true},
           {"gzip, deflate, br", true},
           {"br;q=1.0, gzip;q=0.5", true},
           {" GZIP", true},
           {"*", true},
           {"gzip;q=0", false},
           {"gzip;q=0.000", false},
           {"gzip;q=0.001", true},
           {"deflate, br", false},
           {"", false},
           {"xgzip", false},
       }) {
    EXPECT_EQ(server::AcceptsGzip(header), gzip) << header;
  }
}

}  // namespace
}  // namespace server_test
