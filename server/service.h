#pragma once
// The HTTP service of the game's backend: the listener and the service's
// parts (secret, storage, content, configuration, clock).
#include <atomic>
#include <memory>
#include <string>

#include "server/clock.h"
#include "server/content.h"
#include "server/core_identity.h"
#include "server/crypto.h"
#include "server/game_config.h"
#include "server/options.h"
#include "server/storage.h"

namespace server {

constexpr size_t kMaxBodyBytes = 1 << 20;  // 1 MiB; larger bodies get 413

// The signing secret: --secret-file, else PICTORA_SERVER_SECRET, else
// <data dir>/secret (generated on first start, mode 0600). Throws
// std::runtime_error with a message.
std::string LoadSecret(const Options& opts);

class Service {
 public:
  Service(Options opts, std::string secret, std::unique_ptr<Storage> storage, Content content, GameConfig config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the listening socket; returns the port (useful with port 0).
  // Throws std::runtime_error when the address cannot be bound.
  int Bind();
  // Serves until Stop(); call after Bind().
  void Run();
  void Stop();
  bool running() const;

  Clock& clock() { return clock_; }
  const std::string& public_url() const { return public_url_; }
  // The console's port once bound; -1 without a console.
  int console_port() const { return console_port_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Clock clock_;
  std::string public_url_;
  int console_port_ = -1;
};

// Opens (creating and migrating) the storage the options name: PostgreSQL
// at --database, else SQLite in the data folder. Throws std::runtime_error.
std::unique_ptr<Storage> MakeStorage(const Options& opts);

// Builds the whole service from options (secret, data dir, storage, content,
// configuration). Throws std::runtime_error with a message.
std::unique_ptr<Service> MakeService(const Options& opts);

}  // namespace server
