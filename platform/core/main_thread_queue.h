#pragma once
// Work that other threads hand to the main thread. Post from any thread;
// the loop drains the queue once per frame on the main thread.

#include <functional>
#include <mutex>
#include <vector>

namespace ps {

class MainThreadQueue {
 public:
  void Post(std::function<void()> work);
  // Runs everything posted before the call; work posted while draining waits
  // for the next drain. Returns how many items ran.
  int Drain();
  bool Empty() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace ps
