#pragma once
// Resumable routines on C++20 coroutines. A routine belongs to a behaviour;
// it is started with Behaviour::StartCoroutine and runs at once up to its
// first co_await. Awaitables: NextFrame, EndOfFrame, WaitForSeconds,
// WaitForSecondsRealtime, WaitUntil, WaitWhile, any object with IsDone()
// (an HTTP transfer) and another Routine (runs nested, the caller resumes
// when it ends).
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, SecondsRealtime, Condition };

// The shared state of one started routine, across its nested calls.
struct RoutineState {
  WaitKind wait = WaitKind::None;
  long waitFrame = 0;   // frame in which the wait began
  double resumeAt = 0;  // for the two time waits
  std::function<bool()> condition;
  std::coroutine_handle<> leaf;  // innermost coroutine to resume
  bool done = false;
  bool stopped = false;
  void SetWait(WaitKind kind);
};

class Routine {
 public:
  struct promise_type {
    std::shared_ptr<RoutineState> state;
    std::coroutine_handle<> continuation;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto& p = h.promise();
        if (p.continuation) {
          if (p.state) p.state->leaf = p.continuation;
          return p.continuation;
        }
        if (p.state) p.state->done = true;
        return std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() { Reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  Handle release() { return std::exchange(handle_, {}); }

  // Awaiting a routine runs it nested inside the awaiting one.
  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
      child.promise().state = parent.promise().state;
      child.promise().continuation = parent;
      child.promise().state->leaf = child;
      return child;
    }
    void await_resume() noexcept {}
  };
  Awaiter operator co_await() const& noexcept { return Awaiter{handle_}; }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

namespace detail {
// Marks the coroutine as the one to resume and starts its wait.
template <class P>
RoutineState& BeginWait(std::coroutine_handle<P> h, WaitKind kind) {
  RoutineState& s = *h.promise().state;
  s.leaf = h;
  s.SetWait(kind);
  return s;
}
}  // namespace detail

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) noexcept {
    detail::BeginWait(h, WaitKind::NextFrame);
  }
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) noexcept {
    detail::BeginWait(h, WaitKind::EndOfFrame);
  }
  void await_resume() const noexcept {}
};

// Game time (scaled); resumes in the first frame whose time has reached
// the start plus the seconds.
struct WaitForSeconds {
  double seconds;
  explicit WaitForSeconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) noexcept {
    detail::BeginWait(h, WaitKind::Seconds).resumeAt += seconds;
  }
  void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
  double seconds;
  explicit WaitForSecondsRealtime(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) noexcept {
    detail::BeginWait(h, WaitKind::SecondsRealtime).resumeAt += seconds;
  }
  void await_resume() const noexcept {}
};

// Tested at once, then once per frame until it holds.
struct WaitUntil {
  std::function<bool()> condition;
  explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const { return condition(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    detail::BeginWait(h, WaitKind::Condition).condition = std::move(condition);
  }
  void await_resume() const noexcept {}
};

struct WaitWhile : WaitUntil {
  explicit WaitWhile(std::function<bool()> c) : WaitUntil([c = std::move(c)] { return !c(); }) {}
};

// Awaits anything that reports IsDone(), such as an HTTP transfer.
template <class T>
requires requires(T& t) {
  { t.IsDone() } -> std::convertible_to<bool>;
}
WaitUntil WaitFor(std::shared_ptr<T> transfer) {
  return WaitUntil([transfer] { return transfer->IsDone(); });
}

// A started routine, for stopping it; empty when it already ended.
class Coroutine {
 public:
  Coroutine() = default;
  explicit Coroutine(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool IsRunning() const {
    auto s = state_.lock();
    return s && !s->done && !s->stopped;
  }
  std::shared_ptr<RoutineState> state() const { return state_.lock(); }

 private:
  std::weak_ptr<RoutineState> state_;
};

}  // namespace engine
