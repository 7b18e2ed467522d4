#pragma once
// Command-line options of pictora-server.
#include <optional>
#include <string>
#include <vector>

namespace server {

struct Options {
  std::string listen_host = "127.0.0.1";
  int listen_port = 8765;  // 0 picks a free port
  std::string data_dir = "pictora-server-data";
  std::string database;     // "postgresql://..."; empty: SQLite in data_dir
  std::string content_dir;  // empty: no content
  std::string web_dir;      // the browser build served at /play/; empty: none
  std::string client_id = "pictora-desktop";
  std::string secret_file;  // else PICTORA_SERVER_SECRET, else generated in data_dir
  std::string public_url;   // empty: http://<listen address>
  std::string config_file;  // empty: built-in game configuration
  bool test_clock = false;
  int access_token_lifetime = 900;  // seconds
  bool access_log = true;
  bool sync_full = false;
  int threads = 0;              // event loops; 0: one per core
  int workers = 64;             // threads that run the writes
  int read_workers = 0;         // threads that run the reads of a remote database; 0: two per loop
  double request_timeout = 10;  // seconds to receive a request (idle keep-alive included) or send an answer
  std::string tls_cert_file;    // with tls_key_file: TLS on the listening port
  std::string tls_key_file;
  // The maker's console: its own listener, off unless a port is given.
  std::string console_host = "127.0.0.1";
  int console_port = -1;          // -1: no console; 0 picks a free port
  int rate_console_sign_in = 10;  // console sign-in attempts per operator name and minute; 3x per address
  // Abuse limits, per minute (0: none). Each bucket holds one minute's worth.
  int rate_identities = 60;                  // new anonymous identities per client address
  int rate_token_requests = 600;             // identity refresh and token requests per client address
  int rate_credential = 30;                  // uses of one credential at those endpoints
  int rate_refused_tokens = 600;             // refused bearer tokens per client address
  int refresh_lifetime_days = 90;            // a refresh credential unused this long is refused
  int levels_per_minute = 30;                // faster rises are held out of the rankings; 0: no check
  std::vector<std::string> trusted_proxies;  // peers whose X-Forwarded-For names the client
};

// Parses argv; on --help sets `help`; on a bad argument returns nullopt and
// fills `error`.
[[nodiscard]] std::optional<Options> ParseOptions(int argc, const char* const argv[], bool& help, std::string& error);
std::string usage();

}  // namespace server
