#include "server/rate_limit.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace server {

RateLimiter::RateLimiter(int per_minute, size_t max_keys)
    : capacity_(per_minute), per_second_(per_minute / 60.0), max_keys_per_shard_(std::max<size_t>(1, max_keys / 16)) {}

RateLimiter::Shard& RateLimiter::ShardOf(std::string_view key) {
  return shards_[std::hash<std::string_view>{}(key) % shards_.size()];
}

RateLimiter::Bucket& RateLimiter::Refilled(Shard& shard, std::string_view key, double now) {
  auto it = shard.buckets.find(std::string(key));
  if (it == shard.buckets.end()) {
    if (shard.buckets.size() >= max_keys_per_shard_) {
      // A full bucket says nothing a new one would not: forgetting those
      // bounds the memory many addresses or guessed credentials take.
      std::erase_if(shard.buckets, [&](const auto& entry) {
        return entry.second.tokens + (now - entry.second.at) * per_second_ >= capacity_;
      });
      if (shard.buckets.size() >= max_keys_per_shard_) shard.buckets.clear();
    }
    it = shard.buckets.emplace(std::string(key), Bucket{capacity_, now}).first;
    shard.size.store(shard.buckets.size(), std::memory_order_relaxed);
  }
  Bucket& b = it->second;
  if (now > b.at) {
    b.tokens = std::min(capacity_, b.tokens + (now - b.at) * per_second_);
    b.at = now;
  }
  return b;
}

std::optional<int> RateLimiter::Take(std::string_view key, double now) {
  if (capacity_ <= 0) return std::nullopt;
  Shard& shard = ShardOf(key);
  std::lock_guard lock(shard.mutex);
  Bucket& b = Refilled(shard, key, now);
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return std::nullopt;
  }
  return SecondsUntilOne(b.tokens);
}

int RateLimiter::SecondsUntilOne(double tokens) const {
  return std::max(1, static_cast<int>(std::ceil((1 - tokens) / per_second_)));
}

size_t RateLimiter::Keys() const {
  size_t n = 0;
  for (const Shard& shard : shards_) n += shard.size.load(std::memory_order_relaxed);
  return n;
}

std::optional<int> RateLimiter::Wait(std::string_view key, double now) {
  if (capacity_ <= 0) return std::nullopt;
  Shard& shard = ShardOf(key);
  if (shard.size.load(std::memory_order_relaxed) == 0) return std::nullopt;
  std::lock_guard lock(shard.mutex);
  const auto it = shard.buckets.find(std::string(key));
  if (it == shard.buckets.end()) return std::nullopt;
  const double tokens = std::min(capacity_, it->second.tokens + std::max(0.0, now - it->second.at) * per_second_);
  if (tokens >= 1) return std::nullopt;
  return SecondsUntilOne(tokens);
}

}  // namespace server
