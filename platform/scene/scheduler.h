#pragma once
// One device's step sequences and delayed calls.
//
// Ownership: every sequence is hosted by a component and every delayed call
// is owned by one; both end with their component (Forget) and sequences also
// end when the host's object is deactivated (StopAll). Names: a sequence
// started under a name can be stopped by that name, which stops every
// instance started by that name on that host and nothing else.
// Thread: main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/scene/sequence.h"

namespace ps {

class Component;
using SequenceId = std::uint64_t;

struct SeqRecord {
  SequenceId id = 0;
  std::string name;  // empty: started without a name
  Component* host = nullptr;
  std::weak_ptr<Component> hostRef;
  Seq root;
  std::coroutine_handle<> leaf;
  WaitKind kind = WaitKind::None;
  Micros deadline = 0;
  std::int64_t minFrame = 0;  // earliest frame (or fixed step) at which the wait may end
  std::function<bool()> predicate;
  bool stopped = false;
  bool running = false;
  class Scheduler* scheduler = nullptr;
};

class Scheduler {
 public:
  Scheduler(const Time& time, Log& log) : time_(time), log_(log) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs `seq` at once up to its first wait. Returns 0 when it ended at once.
  SequenceId Start(Component* host, std::string name, Seq seq);
  void Stop(SequenceId id);
  void StopByName(const Component* host, std::string_view name);
  void StopAll(const Component* host);
  bool IsRunning(SequenceId id) const;
  int CountRunning(const Component* host, std::string_view name) const;
  std::size_t sequenceCount() const;

  // Delayed call after `delay` seconds; repeating every `rate` seconds when
  // rate > 0. The first call comes at the earliest on the next frame.
  void Invoke(Component* owner, std::string name, std::function<void()> fn, double delay,
              double rate);
  void CancelInvoke(const Component* owner, std::string_view name);
  void CancelInvoke(const Component* owner);
  bool IsInvoking(const Component* owner, std::string_view name) const;
  bool IsInvoking(const Component* owner) const;

  // The component is being destroyed: end its sequences and delayed calls.
  void Forget(const Component* owner);

  // Frame phases, called by the device in frame order.
  void OnFixedStep();  // after each fixed step's FixedUpdate
  void ResumeFrame();  // frame, seconds and condition waits, then due delayed calls
  void ResumeEndOfFrame();

  // Used by the awaitables.
  void SetWait(SeqRecord& record, WaitKind kind, Micros amount, std::function<bool()> predicate);
  void Fail(SeqRecord& record, std::string_view what);

 private:
  struct InvokeRecord {
    const Component* owner = nullptr;
    std::weak_ptr<Component> ownerRef;
    std::string name;
    std::function<void()> fn;
    Micros due = 0;
    Micros rate = 0;
    std::int64_t minFrame = 0;
    bool cancelled = false;
  };

  bool Ready(const SeqRecord& r) const;
  bool HostAlive(const SeqRecord& r) const;
  void Resume(SeqRecord& r);
  void RunDueInvokes();
  void Compact();
  Micros Now() const { return time_.inFixedStep ? time_.fixedNow : time_.now; }

  const Time& time_;
  Log& log_;
  std::vector<std::unique_ptr<SeqRecord>> records_;
  std::vector<std::unique_ptr<InvokeRecord>> invokes_;
  SequenceId nextId_ = 1;
  std::int64_t fixedSteps_ = 0;
  int depth_ = 0;
  bool inEndOfFrame_ = false;
};

}  // namespace ps
