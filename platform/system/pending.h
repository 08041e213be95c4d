#pragma once
// The requester's side of work whose result arrives later on the main
// thread (an HTTP request, a worker job). Destroying or cancelling the
// Pending guarantees that its callbacks never run, also when the result is
// already waiting in the main-thread queue. Move-only; a default-constructed
// one stands for nothing.
//
// Thread: main thread (the worker side only reads cancelled()).

#include <atomic>
#include <memory>

namespace ps {

struct PendingState {
  std::atomic<bool> cancelled{false};
  bool finished = false;  // main thread: the final callback ran
};

class Pending {
 public:
  Pending() = default;
  explicit Pending(std::shared_ptr<PendingState> state) : state_(std::move(state)) {}
  ~Pending() { Cancel(); }
  Pending(Pending&&) noexcept = default;
  Pending& operator=(Pending&& other) noexcept {
    if (this != &other) {
      Cancel();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  // No callback after this; a transfer still running is abandoned.
  void Cancel() {
    if (state_) state_->cancelled = true;
    state_.reset();
  }
  // True from the start until the final callback ran or it was cancelled.
  bool active() const { return state_ && !state_->finished; }

 private:
  std::shared_ptr<PendingState> state_;
};

}  // namespace ps
