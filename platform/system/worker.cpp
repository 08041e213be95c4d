/*
 * Feeds one thread from a mutex-guarded queue; the destructor sets the stop flag, empties the
 * queue, wakes the thread and joins it.
 */
#include "platform/system/worker.h"

namespace ps {

Worker::Worker(MainThreadQueue& mainThread) : mainThread_(mainThread) {
  thread_ = std::thread([this] { Loop(); });
}

Worker::~Worker() {
  *alive_ = false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void Worker::Enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void Worker::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs with the mutex released, so Enqueue() is not blocked during a long job.
    job();
  }
}

}  // namespace ps
