/*
 * Passes callbacks between threads: posting appends under the mutex, and draining swaps the whole
 * list out first, so the callbacks run unlocked and may post more themselves.
 */
#include "platform/core/main_thread_queue.h"

namespace ps {

void MainThreadQueue::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(work));
}

int MainThreadQueue::Drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
  }
  for (auto& work : batch) work();
  return static_cast<int>(batch.size());
}

bool MainThreadQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return pending_.empty();
}

}  // namespace ps
