/*
 * Drives coroutine step sequences and delayed calls from the frame loop. Each started sequence
 * gets a record whose leaf is the innermost coroutine: awaiting a child moves the leaf down, the
 * child's end moves it back up, and a wait stores in the record what must hold before the leaf is
 * resumed. The frame passes walk the records by index and resume those that are due. Stopping and
 * cancelling only set flags; Compact() drops flagged and finished records once depth_ is back at
 * 0, so no record goes away while sequence or callback code is on the stack.
 */
#include "platform/scene/scheduler.h"

#include <algorithm>

#include "platform/scene/object.h"

namespace ps {

// ---- coroutine plumbing ----------------------------------------------------

std::coroutine_handle<> Seq::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& p = h.promise();
  if (p.continuation) {
    if (p.record) p.record->leaf = p.continuation;
    return p.continuation;
  }
  // A root has no parent to continue, so the no-op handle hands control back to the resume() call
  // in Scheduler::Resume().
  return std::noop_coroutine();
}

// Links the child into its parent's record, so waits inside the child act on the whole sequence.
// Returning the child's handle starts it at once by symmetric transfer, without going back to the
// scheduler.
std::coroutine_handle<> Seq::await_suspend(Handle parent) noexcept {
  auto& child = h_.promise();
  child.record = parent.promise().record;
  child.continuation = parent;
  if (child.record) child.record->leaf = h_;
  return h_;
}

// Nothing is rethrown, so the exception does not travel into the frame pass that resumed the
// sequence; it is logged and the record is marked stopped.
void Seq::promise_type::unhandled_exception() {
  if (record && record->scheduler) record->scheduler->Fail(*record, "an exception");
}

void SetWait(Seq::Handle h, WaitKind kind, Micros amount, std::function<bool()> predicate) {
  SeqRecord* r = h.promise().record;
  if (!r || !r->scheduler) return;  // a sequence awaited outside any scheduler never resumes
  r->leaf = h;
  r->scheduler->SetWait(*r, kind, amount, std::move(predicate));
}

// ---- scheduler ---------------------------------------------------------------

Scheduler::~Scheduler() {
  // Frames are destroyed with their records; nothing resumes any more.
  records_.clear();
}

SequenceId Scheduler::Start(Component* host, std::string name, Seq seq) {
  // Ids start at 1, which leaves 0 free to mean that no sequence is left running.
  if (!seq.valid() || seq.done()) return 0;
  auto rec = std::make_unique<SeqRecord>();
  rec->id = nextId_++;
  rec->name = std::move(name);
  rec->host = host;
  if (host) rec->hostRef = host->weak_from_this();
  rec->scheduler = this;
  // The leaf and the promise's record must be set before the move below, which leaves seq without
  // a handle.
  rec->leaf = seq.handle();
  seq.handle().promise().record = rec.get();
  rec->root = std::move(seq);
  // The record lives on the heap, so this reference survives growth of records_ when the first
  // steps start further sequences.
  SeqRecord& r = *rec;
  records_.push_back(std::move(rec));
  Resume(r);
  // Id and end state are read before Compact(), which may destroy the record.
  const SequenceId id = r.id;
  const bool ended = r.root.done() || r.stopped;
  Compact();
  return ended ? 0 : id;
}

// Only sets the flag, so a sequence may stop itself: it runs on to its next wait and is not
// resumed from there.
void Scheduler::Stop(SequenceId id) {
  for (auto& r : records_)
    if (r->id == id) r->stopped = true;
}

// An empty name matches nothing here, so sequences started without a name are reached only by id
// or through StopAll().
void Scheduler::StopByName(const Component* host, std::string_view name) {
  for (auto& r : records_)
    if (r->host == host && !r->name.empty() && r->name == name) r->stopped = true;
}

void Scheduler::StopAll(const Component* host) {
  for (auto& r : records_)
    if (r->host == host) r->stopped = true;
}

bool Scheduler::IsRunning(SequenceId id) const {
  for (const auto& r : records_)
    if (r->id == id) return !r->stopped && !r->root.done();
  return false;
}

int Scheduler::CountRunning(const Component* host, std::string_view name) const {
  int n = 0;
  for (const auto& r : records_)
    if (r->host == host && r->name == name && !r->stopped && !r->root.done()) ++n;
  return n;
}

std::size_t Scheduler::sequenceCount() const {
  std::size_t n = 0;
  for (const auto& r : records_)
    if (!r->stopped && !r->root.done()) ++n;
  return n;
}

void Scheduler::SetWait(SeqRecord& r, WaitKind kind, Micros amount,
                        std::function<bool()> predicate) {
  r.kind = kind;
  r.predicate = std::move(predicate);
  switch (kind) {
    case WaitKind::EndOfFrame:
      // A wait set during the end-of-frame pass must skip to the next frame, otherwise that same
      // pass, or a loop around this wait, could resume it again at once.
      r.minFrame = time_.frameCount + (inEndOfFrame_ ? 1 : 0);
      break;
    case WaitKind::FixedStep:
      // OnFixedStep() counts up before it looks at the records. With 4 steps done the wait gets 5
      // and ends in the next pass; one set during pass 5 gets 6.
      r.minFrame = fixedSteps_ + 1;
      break;
    case WaitKind::SecondsRealtime:
      r.deadline = time_.unscaledNow + amount;
      r.minFrame = time_.frameCount + 1;
      break;
    default:
      // Also serves Frame, Until and While, whose amount is 0. For a 0.9 s wait set in frame 10 at
      // 2.0 s, the deadline is 2.9 s and the earliest frame 11; even a wait of 0 s lasts until the
      // next frame.
      r.deadline = Now() + amount;
      r.minFrame = time_.frameCount + 1;
      break;
  }
}

void Scheduler::Fail(SeqRecord& r, std::string_view what) {
  log_.Error("Step sequence " + (r.name.empty() ? std::string("(unnamed)") : r.name) +
             " ended by " + std::string(what));
  r.stopped = true;
}

// The raw host pointer serves only for comparison; the object is reached through the weak
// reference, which turns empty once the component is gone. A sequence without a host counts as
// alive.
bool Scheduler::HostAlive(const SeqRecord& r) const {
  if (!r.host) return true;
  auto h = r.hostRef.lock();
  return h && !h->destroyed() && h->gameObject().activeInHierarchy();
}

bool Scheduler::Ready(const SeqRecord& r) const {
  if (r.stopped || r.running || r.root.done()) return false;
  switch (r.kind) {
    case WaitKind::Frame:
      return time_.frameCount >= r.minFrame;
    case WaitKind::Seconds:
      return time_.frameCount >= r.minFrame && time_.now >= r.deadline;
    case WaitKind::SecondsRealtime:
      return time_.frameCount >= r.minFrame && time_.unscaledNow >= r.deadline;
    case WaitKind::Until:
      // The frame test comes first, so the predicate is not called before the earliest frame.
      return time_.frameCount >= r.minFrame && r.predicate();
    case WaitKind::While:
      return time_.frameCount >= r.minFrame && !r.predicate();
    // EndOfFrame and FixedStep waits end up here because their own passes resume them; None means
    // that no wait has been set.
    default:
      return false;
  }
}

void Scheduler::Resume(SeqRecord& r) {
  // A host that is inactive when its sequence comes due ends the sequence for good; activating it
  // later does not continue it.
  if (!HostAlive(r)) {
    r.stopped = true;
    return;
  }
  r.running = true;
  // The old wait is cleared first, since the coroutine sets its next one during resume(). Clearing
  // it afterwards would wipe out that new wait.
  r.kind = WaitKind::None;
  ++depth_;
  r.leaf.resume();
  --depth_;
  r.running = false;
}

void Scheduler::OnFixedStep() {
  ++fixedSteps_;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    SeqRecord& r = *records_[i];
    if (r.kind == WaitKind::FixedStep && !r.stopped && !r.running && fixedSteps_ >= r.minFrame)
      Resume(r);
  }
  Compact();
}

void Scheduler::ResumeFrame() {
  // The size is read anew each round because a resumed sequence may append others. Those have
  // already run to their first wait, and their earliest frame keeps this pass from resuming them
  // again.
  for (std::size_t i = 0; i < records_.size(); ++i) {
    SeqRecord& r = *records_[i];
    if (Ready(r)) Resume(r);
  }
  RunDueInvokes();
  Compact();
}

void Scheduler::ResumeEndOfFrame() {
  inEndOfFrame_ = true;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    SeqRecord& r = *records_[i];
    if (r.kind == WaitKind::EndOfFrame && !r.stopped && !r.running &&
        time_.frameCount >= r.minFrame)
      Resume(r);
  }
  inEndOfFrame_ = false;
  Compact();
}

void Scheduler::Invoke(Component* owner, std::string name, std::function<void()> fn, double delay,
                       double rate) {
  auto rec = std::make_unique<InvokeRecord>();
  rec->owner = owner;
  if (owner) rec->ownerRef = owner->weak_from_this();
  rec->name = std::move(name);
  rec->fn = std::move(fn);
  // A negative delay counts as 0, and a rate of 0 or less makes a single call.
  rec->due = Now() + ToMicros(delay < 0 ? 0 : delay);
  rec->rate = rate > 0 ? ToMicros(rate) : 0;
  rec->minFrame = time_.frameCount + 1;
  invokes_.push_back(std::move(rec));
}

void Scheduler::CancelInvoke(const Component* owner, std::string_view name) {
  for (auto& c : invokes_)
    if (c->owner == owner && c->name == name) c->cancelled = true;
}

void Scheduler::CancelInvoke(const Component* owner) {
  for (auto& c : invokes_)
    if (c->owner == owner) c->cancelled = true;
}

bool Scheduler::IsInvoking(const Component* owner, std::string_view name) const {
  return std::any_of(invokes_.begin(), invokes_.end(), [&](const auto& c) {
    return c->owner == owner && c->name == name && !c->cancelled;
  });
}

bool Scheduler::IsInvoking(const Component* owner) const {
  return std::any_of(invokes_.begin(), invokes_.end(),
                     [&](const auto& c) { return c->owner == owner && !c->cancelled; });
}

// Sets flags only; the frames and stored functions are released by a later Compact().
void Scheduler::Forget(const Component* owner) {
  StopAll(owner);
  CancelInvoke(owner);
}

void Scheduler::RunDueInvokes() {
  // A repeating call that fell behind catches up a few calls per frame at most.
  constexpr int kMaxCatchUp = 10;
  for (std::size_t i = 0; i < invokes_.size(); ++i) {
    for (int n = 0; n < kMaxCatchUp; ++n) {
      InvokeRecord& c = *invokes_[i];
      if (c.cancelled || time_.frameCount < c.minFrame || time_.now < c.due) break;
      // A destroyed owner cancels the call, but unlike a sequence's host, an owner that is merely
      // inactive still gets it.
      if (c.owner) {
        auto o = c.ownerRef.lock();
        if (!o || o->destroyed()) {
          c.cancelled = true;
          break;
        }
      }
      // The next due time builds on the last one, not on the current time, so the rhythm holds.
      // With a rate of 0.1 s, due at 1.0 s and now at 1.35 s, four calls run and the next is due
      // at 1.4 s. A single call is marked cancelled before it runs, so it may schedule itself
      // again under the same name.
      if (c.rate > 0) {
        c.due += c.rate;
      } else {
        c.cancelled = true;
      }
      auto fn = c.fn;  // the call may start further calls and grow the list
      ++depth_;
      fn();
      --depth_;
      if (invokes_[i]->rate <= 0) break;
    }
  }
}

void Scheduler::Compact() {
  // An outer pass may be holding an index or a reference into these lists, so nested calls leave
  // the cleanup to the outermost one.
  if (depth_ > 0) return;
  std::vector<std::unique_ptr<SeqRecord>> finished;
  // Partitioning keeps the start order, which is also the resume order, and keeps finished records
  // intact. remove_if would overwrite them and so run frame destructors while the list is half
  // rearranged.
  auto keep = std::stable_partition(records_.begin(), records_.end(), [](const auto& r) {
    return !(r->stopped || r->root.done()) || r->running;
  });
  std::move(keep, records_.end(), std::back_inserter(finished));
  records_.erase(keep, records_.end());
  invokes_.erase(
      std::remove_if(invokes_.begin(), invokes_.end(), [](const auto& c) { return c->cancelled; }),
      invokes_.end());
  // Destroying the frames last: their destructors may start or stop sequences.
  finished.clear();
}

}  // namespace ps
