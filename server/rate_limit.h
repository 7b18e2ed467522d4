#pragma once
// Token buckets per key (a client address, a credential): each key may spend
// `per_minute` requests at once and earns them back evenly over a minute.
// Kept in memory per process; shared by every thread.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class RateLimiter {
 public:
  // 0 per minute: no limit.
  explicit RateLimiter(int per_minute, size_t max_keys = 200000);

  // Spends one request of `key` at `now` (seconds). nullopt when allowed;
  // else the whole seconds until one is earned back (for Retry-After).
  std::optional<int> Take(std::string_view key, double now);
  // nullopt when `key` has a request left at `now`, else the whole seconds
  // until it has; spends nothing. Costs no lock while no key has spent any
  // (the common case on a hot path).
  std::optional<int> Wait(std::string_view key, double now);
  // How many keys it holds now.
  size_t Keys() const;

 private:
  struct Bucket {
    double tokens = 0;
    double at = 0;  // when `tokens` was last brought up to date
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
    std::atomic<size_t> size{0};  // of `buckets`, read without the lock
  };
  Shard& ShardOf(std::string_view key);
  Bucket& Refilled(Shard& shard, std::string_view key, double now);
  int SecondsUntilOne(double tokens) const;

  double capacity_;
  double per_second_;
  size_t max_keys_per_shard_;
  std::array<Shard, 16> shards_;
};

// The limits of one service, from its options.
struct ClientLimits {
  RateLimiter identities;      // new anonymous identities per client address
  RateLimiter token_requests;  // identity refresh and token requests per client address
  RateLimiter credentials;     // uses of one credential at those endpoints
  RateLimiter refused_tokens;  // refused bearer tokens per client address
};

}  // namespace server
