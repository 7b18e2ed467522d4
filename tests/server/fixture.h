#pragma once
// Test fixture: a pictora-server started inside the test process on a free
// loopback port, on a fresh SQLite file in a temporary folder (or a fresh
// database on the PostgreSQL test cluster that PICTORA_TEST_DATABASE_URL_FILE
// names), with a small content folder made here. Requests go over real HTTP
// (httplib::Client).
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/service.h"

namespace server_test {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// A temporary folder removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The database of one test: a fresh PostgreSQL database on the test cluster
// when PICTORA_TEST_DATABASE_URL_FILE names the file holding its URL, else
// none (the service's SQLite file in its data folder). Dropped at the end.
class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  bool postgres() const { return !url_.empty(); }
  const std::string& url() const { return url_; }  // empty with SQLite
  // The server flags that choose it ({} with SQLite).
  std::vector<std::string> flags() const;
  // Drops it and creates it again, empty (servers on it must be stopped).
  void recreate();

 private:
  std::string cluster_url_, name_, url_;
};

// Writes the small content folder: languages en, ru; word table with the
// tutorial rows, levels 1..3 and 101..104 (104 only in English); pictures of
// 101 and 102 (en, ru) and three of the four of 103 (en); a daily pool of
// three English words; both languages' alphabets. Every picture's bytes name
// its file.
void write_content(const std::string& dir);
std::string read_file(const std::string& path);

struct Identity {
  std::string uid, id_token, refresh_token;
};

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts (or restarts) the service on the same data folder.
  void start(bool test_clock = true);
  // Changes the options of the next start (short limits, TLS).
  virtual void configure(server::Options&) {}
  // Empties the database (the service must be stopped).
  void empty_database();
  void stop();

  std::unique_ptr<httplib::Client> client() const;
  httplib::Result post(const std::string& path, const httplib::Params& form, const std::string& token = "") const;
  httplib::Result post_json(const std::string& path, const std::string& body, const std::string& token) const;
  httplib::Result get(const std::string& path, const std::string& token = "") const;

  Identity anonymous() const;
  // A new player's access token.
  std::string login() const;
  // Sends the same form POST from `count` clients released at once; the
  // status codes, -1 where no answer came.
  std::vector<int> post_concurrently(int count, const std::string& path, const httplib::Params& form,
                                     const std::string& token) const;
  // Sets the service's clock to the given Unix time (through POST /test/clock).
  void set_time(double unix_seconds) const;

  TempDir tmp_;
  TestDatabase database_;
  std::string data_dir_, content_dir_;
  std::unique_ptr<server::Service> service_;
  std::thread thread_;
  int port_ = 0;
  server::Options opts_;
};

}  // namespace server_test
