#pragma once
// The device's message broker: publish a value, receive every published
// value of its type. Delivery is synchronous on the publisher's (main)
// thread; a handler may publish in turn and the nested message is delivered
// completely first. A subscription owned by a component ends when the
// component or its object is destroyed; subscribing or unsubscribing during a
// delivery is safe (a subscriber added during a delivery first hears the next
// message; one removed hears nothing more).

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace ps {

class Component;
using SubscriptionId = std::uint64_t;

class Broker {
 public:
  template <class T>
  SubscriptionId Subscribe(Component* owner, std::function<void(const T&)> handler) {
    auto fn = std::make_shared<Handler>(
        [h = std::move(handler)](const void* value) { h(*static_cast<const T*>(value)); });
    return Add(std::type_index(typeid(T)), owner, std::move(fn));
  }

  template <class T>
  void Publish(const T& value) {
    Deliver(std::type_index(typeid(T)), &value);
  }

  void Unsubscribe(SubscriptionId id);
  void UnsubscribeOwner(const Component* owner);
  std::size_t subscriberCount() const;

 private:
  using Handler = std::function<void(const void*)>;
  struct Entry {
    SubscriptionId id;
    const Component* owner;
    std::weak_ptr<Component> ownerRef;
    std::shared_ptr<Handler> fn;
    bool alive = true;
  };
  SubscriptionId Add(std::type_index type, Component* owner, std::shared_ptr<Handler> fn);
  void Deliver(std::type_index type, const void* value);
  void Compact();

  std::unordered_map<std::type_index, std::vector<Entry>> entries_;
  SubscriptionId nextId_ = 1;
  int depth_ = 0;
  bool dirty_ = false;
};

// Records every published value of one type, for tests. Not tied to a
// component; unsubscribes when it goes away.
template <class T>
class BrokerRecorder {
 public:
  explicit BrokerRecorder(Broker& broker) : broker_(broker) {
    id_ = broker_.Subscribe<T>(nullptr, [this](const T& v) { values.push_back(v); });
  }
  ~BrokerRecorder() { broker_.Unsubscribe(id_); }
  BrokerRecorder(const BrokerRecorder&) = delete;
  BrokerRecorder& operator=(const BrokerRecorder&) = delete;

  std::vector<T> values;

 private:
  Broker& broker_;
  SubscriptionId id_;
};

}  // namespace ps
