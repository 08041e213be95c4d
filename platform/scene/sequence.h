#pragma once
// Step sequences: C++20 coroutines that a component runs on the frame loop.
//
//   ps::Seq Game::delai() {
//     co_await ps::WaitSeconds(0.9);   // first frame at or after now + 0.9 s
//     co_await ps::NextFrame();        // the next frame's sequence phase
//     co_await ps::EndOfFrame();       // the end of this frame
//     co_await ps::NextFixedStep();    // after the next fixed step
//     co_await ps::WaitUntil([&] { return ready; });
//     co_await Child();                // a nested sequence, run to its end first
//   }
//
// A Seq does nothing until a component starts it (Component::StartSequence);
// it then runs at once up to its first wait. Every wait except EndOfFrame and
// NextFixedStep resumes at the earliest on the next frame. Time is the loop's
// logical time; WaitSecondsRealtime uses unscaled time. A stopped sequence is
// never resumed again; its frame is destroyed by the scheduler at a safe point.
//
// With g++ 12, a lambda written inside a co_await expression must capture
// only what is trivially destructible (references, plain pointers): that
// compiler destroys such a temporary's captures twice, so a shared_ptr
// captured by value there is released once too often. Keep the owning
// object in a local of the sequence and capture a pointer to it.

#include <coroutine>
#include <functional>
#include <utility>

#include "platform/core/clock.h"

namespace ps {

struct SeqRecord;

class Seq {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    SeqRecord* record = nullptr;
    std::coroutine_handle<> continuation;
    Seq get_return_object() { return Seq(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Seq() = default;
  explicit Seq(Handle h) : h_(h) {}
  Seq(Seq&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Seq& operator=(Seq&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Seq(const Seq&) = delete;
  Seq& operator=(const Seq&) = delete;
  ~Seq() {
    if (h_) h_.destroy();
  }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  Handle handle() const { return h_; }

  // Awaiting a Seq runs it nested: the parent resumes when the child ends.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const noexcept {}

 private:
  Handle h_;
};

enum class WaitKind { None, Frame, Seconds, SecondsRealtime, EndOfFrame, FixedStep, Until, While };

// Sets the wait of the sequence owning `h`; defined in scheduler.cpp.
void SetWait(Seq::Handle h, WaitKind kind, Micros amount, std::function<bool()> predicate);

struct WaitSeconds {
  explicit WaitSeconds(double seconds) : us(ToMicros(seconds)) {}
  Micros us;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Seq::Handle h) const { SetWait(h, WaitKind::Seconds, us, {}); }
  void await_resume() const noexcept {}
};

struct WaitSecondsRealtime {
  explicit WaitSecondsRealtime(double seconds) : us(ToMicros(seconds)) {}
  Micros us;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Seq::Handle h) const { SetWait(h, WaitKind::SecondsRealtime, us, {}); }
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Seq::Handle h) const { SetWait(h, WaitKind::Frame, 0, {}); }
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Seq::Handle h) const { SetWait(h, WaitKind::EndOfFrame, 0, {}); }
  void await_resume() const noexcept {}
};

struct NextFixedStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Seq::Handle h) const { SetWait(h, WaitKind::FixedStep, 0, {}); }
  void await_resume() const noexcept {}
};

// Goes on at once when the condition already holds; otherwise tests it in
// each frame's sequence phase.
struct WaitUntil {
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(Seq::Handle h) { SetWait(h, WaitKind::Until, 0, std::move(predicate)); }
  void await_resume() const noexcept {}
};

struct WaitWhile {
  explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  bool await_ready() const { return !predicate(); }
  void await_suspend(Seq::Handle h) { SetWait(h, WaitKind::While, 0, std::move(predicate)); }
  void await_resume() const noexcept {}
};

}  // namespace ps
