/*
 * Connects a component to the services of its device, which it reaches through the object it is
 * attached to. Sequences and delayed calls are looked up by name in the component's own tables,
 * then handed to the scheduler with the component as their owner. Calls that use the device
 * therefore need object_ to be set, which is not yet so in the constructor.
 */
#include "platform/scene/object.h"

#include "platform/scene/device.h"

namespace ps {

// Only the enabled flag and the name tables are copied. The copy has no object and counts as not
// awoken, not started and not destroyed, so it goes through a lifecycle of its own.
Component::Component(const Component& other)
    : std::enable_shared_from_this<Component>(),
      enabled_(other.enabled_),
      methods_(other.methods_),
      sequences_(other.sequences_) {}

Device& Component::device() const {
  return object_->device();
}
Log& Component::log() const {
  return object_->device().log();
}
const Time& Component::time() const {
  return object_->device().time();
}
const std::string& Component::name() const {
  return object_->name();
}
Broker& Component::broker() const {
  return object_->device().broker();
}
Scheduler& Component::scheduler() const {
  return object_->device().scheduler();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled || destroyed_) return;
  // Set before Activate, which calls OnEnable only for an enabled component.
  enabled_ = enabled;
  if (!object_ || !object_->activeInHierarchy()) return;
  if (enabled) {
    device().Activate(*this);
  } else if (enabledCalled_) {
    // Cleared before the call, so that enabling the component again from inside OnDisable delivers
    // a new OnEnable.
    enabledCalled_ = false;
    OnDisable();
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

bool Component::KnownSequence(std::string_view name, const char* operation) const {
  if (sequences_.find(name) != sequences_.end()) return true;
  log().Error(std::string(operation) + ": no step sequence named \"" + std::string(name) +
              "\" on " + object_->name());
  return false;
}

SequenceId Component::StartSequence(Seq seq) {
  return scheduler().Start(this, std::string(), std::move(seq));
}

SequenceId Component::StartSequence(std::string_view name) {
  if (!KnownSequence(name, "StartSequence")) return 0;
  auto it = sequences_.find(name);
  // RegisterSequenceName stores an empty factory, so such a name can be started only with a ready
  // Seq.
  if (!it->second) {
    log().Error("StartSequence: \"" + std::string(name) + "\" takes arguments");
    return 0;
  }
  if (!object_->activeInHierarchy()) {
    log().Error("StartSequence: \"" + std::string(name) + "\" on inactive " + object_->name());
    return 0;
  }
  return scheduler().Start(this, std::string(name), it->second(*this));
}

SequenceId Component::StartSequence(std::string_view name, Seq seq) {
  if (!KnownSequence(name, "StartSequence")) return 0;
  if (!object_->activeInHierarchy()) {
    log().Error("StartSequence: \"" + std::string(name) + "\" on inactive " + object_->name());
    return 0;
  }
  return scheduler().Start(this, std::string(name), std::move(seq));
}

void Component::StopSequence(std::string_view name) {
  if (KnownSequence(name, "StopSequence")) scheduler().StopByName(this, name);
}

void Component::StopSequence(SequenceId id) {
  scheduler().Stop(id);
}
void Component::StopAllSequences() {
  scheduler().StopAll(this);
}

bool Component::IsSequenceRunning(std::string_view name) const {
  return scheduler().CountRunning(this, name) > 0;
}

void Component::Invoke(std::string_view name, double delaySeconds) {
  InvokeRepeating(name, delaySeconds, 0.0);
}

void Component::InvokeRepeating(std::string_view name, double delaySeconds, double rateSeconds) {
  auto it = methods_.find(name);
  if (it == methods_.end()) {
    log().Error("Invoke: no method named \"" + std::string(name) + "\" on " + object_->name());
    return;
  }
  // The copy makes the delayed call independent of the table. The raw this below relies on the
  // component's delayed calls ending when it is destroyed.
  auto call = it->second;
  scheduler().Invoke(
      this, std::string(name), [this, call] { call(*this); }, delaySeconds, rateSeconds);
}

void Component::CancelInvoke(std::string_view name) {
  scheduler().CancelInvoke(this, name);
}
void Component::CancelInvoke() {
  scheduler().CancelInvoke(this);
}
bool Component::IsInvoking(std::string_view name) const {
  return scheduler().IsInvoking(this, name);
}
bool Component::IsInvoking() const {
  return scheduler().IsInvoking(this);
}

}  // namespace ps
