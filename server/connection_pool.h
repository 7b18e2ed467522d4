#pragma once
// The pool of database connections of one storage, shared by the threads that
// call it, and the lease that hands a connection back when an operation ends.
// Thread-safe.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "server/storage.h"

namespace server {

// `Connection` has `bool healthy() const`; a connection that is not healthy
// when handed back is closed instead of kept.
template <typename Connection>
class ConnectionPool {
 public:
  // `open` makes a connection (and throws when it cannot); at most `limit`
  // are open at once, 0 for no limit.
  ConnectionPool(std::function<std::unique_ptr<Connection>()> open, int limit)
      : open_(std::move(open)), limit_(limit) {}

  // A connection borrowed for one operation.
  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), c_(std::move(o.c_)) {}
    ~Lease() {
      if (c_) pool_.Release(std::move(c_));
    }
    Connection* operator->() { return c_.get(); }
    Connection& operator*() { return *c_; }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<Connection> c_;
  };

  // An idle connection, else a new one while under the limit, else the next
  // one handed back; StorageError (busy) when none comes free in 10 s.
  Lease Acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (idle_.empty() && limit_ > 0 && open_count_ >= limit_) {
      if (idle_cv_.wait_until(lock, until) == std::cv_status::timeout && idle_.empty() && open_count_ >= limit_) {
        throw StorageError(StorageError::Kind::kBusy, "no database connection free");
      }
    }
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(c));
    }
    ++open_count_;
    lock.unlock();
    try {
      return Lease(*this, open_());
    } catch (...) {
      lock.lock();
      --open_count_;
      idle_cv_.notify_one();
      throw;
    }
  }

 private:
  void Release(std::unique_ptr<Connection> c) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (c->healthy()) {
      idle_.push_back(std::move(c));
    } else {
      --open_count_;
    }
    idle_cv_.notify_one();
  }

  std::function<std::unique_ptr<Connection>()> open_;
  int limit_;
  int open_count_ = 0;  // connections made, idle or leased
  std::mutex mutex_;
  std::condition_variable idle_cv_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace server
