/*
 * Keeps subscriptions in one list per message type and calls them in the order they were added.
 * Removal during a delivery only marks an entry dead, because erasing would shift the indexes of
 * the running loop; Compact erases once depth_ is back to zero.
 */
#include "platform/scene/broker.h"

#include <algorithm>

#include "platform/scene/object.h"

namespace ps {

SubscriptionId Broker::Add(std::type_index type, Component* owner, std::shared_ptr<Handler> fn) {
  Entry e{nextId_++, owner, {}, std::move(fn)};
  // The owner must already be held by a shared_ptr, or the weak reference is empty and Deliver
  // drops the entry.
  if (owner) e.ownerRef = owner->weak_from_this();
  entries_[type].push_back(std::move(e));
  return entries_[type].back().id;
}

void Broker::Deliver(std::type_index type, const void* value) {
  auto it = entries_.find(type);
  if (it == entries_.end()) return;
  ++depth_;
  // Index access: a handler may subscribe and grow this very list.
  const std::size_t count = it->second.size();
  for (std::size_t i = 0; i < count; ++i) {
    Entry& e = it->second[i];
    if (!e.alive) continue;
    if (e.owner) {
      auto o = e.ownerRef.lock();
      if (!o || o->destroyed()) {
        e.alive = false;
        dirty_ = true;
        continue;
      }
    }
    // The handler may grow the list and move its entries, so the call goes through a local copy
    // and e is not used after it.
    std::shared_ptr<Handler> fn = e.fn;
    (*fn)(value);
  }
  --depth_;
  if (depth_ == 0 && dirty_) Compact();
}

void Broker::Unsubscribe(SubscriptionId id) {
  for (auto& [type, list] : entries_)
    for (auto& e : list)
      if (e.id == id) e.alive = false;
  dirty_ = true;
  if (depth_ == 0) Compact();
}

void Broker::UnsubscribeOwner(const Component* owner) {
  for (auto& [type, list] : entries_)
    for (auto& e : list)
      if (e.owner == owner) e.alive = false;
  dirty_ = true;
  if (depth_ == 0) Compact();
}

std::size_t Broker::subscriberCount() const {
  std::size_t n = 0;
  for (const auto& [type, list] : entries_)
    n += static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const Entry& e) { return e.alive; }));
  return n;
}

void Broker::Compact() {
  for (auto& [type, list] : entries_)
    list.erase(std::remove_if(list.begin(), list.end(), [](const Entry& e) { return !e.alive; }),
               list.end());
  dirty_ = false;
}

}  // namespace ps
