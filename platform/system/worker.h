#pragma once
// Runs work on one worker thread per device and hands each result to the
// main thread: `done` runs in a later drain of the main-thread queue, never
// inside Run. Jobs run one at a time in the order given.
//
// Ownership: the worker must outlive no device it was made for; destroying
// it waits for the running job (jobs still queued are dropped) and no
// callback runs afterwards. A dropped Pending means no callback either.
// Thread: Run from the main thread; `work` runs on the worker thread and
// must touch nothing of the game; `done` runs on the main thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/main_thread_queue.h"
#include "platform/system/pending.h"

namespace ps {

class Worker {
 public:
  explicit Worker(MainThreadQueue& mainThread);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  template <class R>
  [[nodiscard]] Pending Run(std::function<R()> work, std::function<void(R)> done) {
    auto state = std::make_shared<PendingState>();
    Enqueue([this, state, work = std::move(work), done = std::move(done)]() mutable {
      if (state->cancelled) return;
      auto result = std::make_shared<R>(work());
      mainThread_.Post([state, alive = alive_, result, done = std::move(done)]() {
        if (!*alive || state->cancelled || state->finished) return;
        state->finished = true;
        if (done) done(std::move(*result));
      });
    });
    return Pending(state);
  }

 private:
  void Enqueue(std::function<void()> job);
  void Loop();

  MainThreadQueue& mainThread_;
  // Read and cleared on the main thread only: results of a destroyed worker
  // still waiting in the queue are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ps
