#pragma once
// Components live on scene objects and get the lifecycle calls of the frame
// loop: Awake (once, when first active), OnEnable, Start (once, before the
// first Update after first activation), Update, FixedUpdate, LateUpdate,
// OnDisable, OnDestroy. A component owns its step sequences, delayed calls and
// bus subscriptions; all of them end when it is destroyed.
//
// Methods and sequences reachable by name are registered once, in the
// constructor, as member pointers (so that a copied component calls its own
// members). Starting or invoking an unregistered name logs an error.
// Thread: main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/scene/broker.h"
#include "platform/scene/handle.h"
#include "platform/scene/scheduler.h"
#include "platform/scene/sequence.h"

namespace ps {

class GameObject;
class Device;
class Broker;

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  Component(const Component& other);
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *object_; }
  Device& device() const;
  Log& log() const;
  const Time& time() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  bool destroyed() const { return destroyed_; }
  bool started() const { return started_; }

  template <class T>
  T* GetComponent() const;

  // Step sequences, hosted by this component.
  SequenceId StartSequence(Seq seq);                         // unnamed
  SequenceId StartSequence(std::string_view name);           // a registered factory
  SequenceId StartSequence(std::string_view name, Seq seq);  // a registered name with arguments
  void StopSequence(std::string_view name);
  void StopSequence(SequenceId id);
  void StopAllSequences();
  bool IsSequenceRunning(std::string_view name) const;

  // Delayed and repeating calls of registered methods.
  void Invoke(std::string_view name, double delaySeconds);
  void InvokeRepeating(std::string_view name, double delaySeconds, double rateSeconds);
  void CancelInvoke(std::string_view name);
  void CancelInvoke();
  bool IsInvoking(std::string_view name) const;
  bool IsInvoking() const;

  // A bus subscription owned by this component.
  template <class T>
  SubscriptionId Subscribe(std::function<void(const T&)> handler) {
    return broker().Subscribe<T>(this, std::move(handler));
  }
  Broker& broker() const;

  // A copy of this component for a copied scene object; nullptr when the
  // component cannot be copied.
  virtual std::shared_ptr<Component> CloneComponent() const { return nullptr; }

  // Lifecycle, overridden by game components.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnBeforeParentChange() {}
  virtual void OnParentChanged() {}

 protected:
  template <class C>
  void RegisterMethod(std::string name, void (C::*fn)()) {
    methods_[std::move(name)] = [fn](Component& self) { (static_cast<C&>(self).*fn)(); };
  }
  template <class C>
  void RegisterSequence(std::string name, Seq (C::*fn)()) {
    sequences_[std::move(name)] = [fn](Component& self) { return (static_cast<C&>(self).*fn)(); };
  }
  // A sequence that takes arguments: started with StartSequence(name, Seq).
  void RegisterSequenceName(std::string name) { sequences_[std::move(name)] = nullptr; }

 private:
  friend class GameObject;
  friend class Device;
  bool KnownSequence(std::string_view name, const char* operation) const;
  Scheduler& scheduler() const;

  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered without a matching OnDisable
  bool destroyed_ = false;
  std::map<std::string, std::function<void(Component&)>, std::less<>> methods_;
  std::map<std::string, std::function<Seq(Component&)>, std::less<>> sequences_;
};

// Base for game components that can be copied with their object: a copied
// component starts from the values of its original, with no sequences,
// delayed calls or subscriptions of its own.
template <class Derived, class Base = Component>
class Behaviour : public Base {
 public:
  using Base::Base;
  std::shared_ptr<Component> CloneComponent() const override {
    if constexpr (std::is_copy_constructible_v<Derived>) {
      return std::make_shared<Derived>(static_cast<const Derived&>(*this));
    } else {
      return nullptr;
    }
  }
};

}  // namespace ps
