#pragma once
// A typed event. Listeners run synchronously in subscription order; raising
// an event without listeners does nothing. A listener may unsubscribe
// itself or others while the event is being raised.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using SubscriptionId = uint64_t;

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  SubscriptionId Subscribe(Listener listener) {
    SubscriptionId id = ++lastId_;
    listeners_.push_back({id, std::move(listener)});
    return id;
  }
  void Unsubscribe(SubscriptionId id) {
    for (auto& l : listeners_)
      if (l.id == id) l.id = 0;  // removed after any raise in progress
    if (raising_ == 0) Compact();
  }
  bool HasListeners() const {
    return std::any_of(listeners_.begin(), listeners_.end(), [](auto& l) { return l.id != 0; });
  }
  void Invoke(Args... args) {
    ++raising_;
    // Listeners added while raising wait for the next raise.
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count; ++i) {
      if (listeners_[i].id == 0) continue;
      auto fn = listeners_[i].fn;  // the listener may unsubscribe itself
      fn(args...);
    }
    if (--raising_ == 0) Compact();
  }
  void Clear() {
    for (auto& l : listeners_) l.id = 0;
    if (raising_ == 0) Compact();
  }

 private:
  struct Entry {
    SubscriptionId id;
    Listener fn;
  };
  void Compact() {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](auto& l) { return l.id == 0; }),
                     listeners_.end());
  }
  std::vector<Entry> listeners_;
  SubscriptionId lastId_ = 0;
  int raising_ = 0;
};

}  // namespace engine
