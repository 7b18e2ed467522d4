#pragma once
// A value the service replaces whole while it runs (the prize tables, the
// daily schedule, the served content): readers take the current one and keep it to the end of
// their request, however often it is replaced meanwhile. Shared by all
// threads.
#include <atomic>
#include <memory>

namespace server {

template <class T>
class Live {
 public:
  explicit Live(T value) : current_(std::make_shared<const T>(std::move(value))) {}
  std::shared_ptr<const T> current() const { return current_.load(); }
  void Replace(T value) { current_.store(std::make_shared<const T>(std::move(value))); }

 private:
  std::atomic<std::shared_ptr<const T>> current_;
};

}  // namespace server
