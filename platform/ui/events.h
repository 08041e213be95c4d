#pragma once
// Listener lists of the widgets (a button's clicks, a field's value
// changes). Listeners are added and removed at run time: AddListener returns
// an id for RemoveListener. A listener added with an owner component is
// skipped and dropped once that component is destroyed, so a handler that
// captures its component never runs after it. Adding or removing while the
// list is being invoked is safe: a removed listener is not called again, an
// added one is called from the next Invoke on.
// A copy of a list is empty.
// Thread: main thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace ps::ui {

using ListenerId = std::uint64_t;

template <class... Args>
class Listeners {
 public:
  using Fn = std::function<void(Args...)>;

  Listeners() = default;
  // A copied widget starts without listeners: handlers added by code belong
  // to the original.
  Listeners(const Listeners&) {}
  Listeners& operator=(const Listeners&) { return *this; }

  ListenerId AddListener(Fn fn) { return Add(std::move(fn), nullptr, false); }
  ListenerId AddListener(Component* owner, Fn fn) { return Add(std::move(fn), owner, true); }
  // False when no listener has this id.
  bool RemoveListener(ListenerId id) {
    for (auto& e : entries_)
      if (e.id == id && e.fn) {
        e.fn = nullptr;
        Compact();
        return true;
      }
    return false;
  }
  void RemoveAllListeners() {
    for (auto& e : entries_) e.fn = nullptr;
    Compact();
  }
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& e : entries_)
      if (e.fn && (!e.owned || e.owner)) ++n;
    return n;
  }

  void Invoke(Args... args) {
    ++depth_;
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (!entries_[i].fn) continue;
      if (entries_[i].owned && !entries_[i].owner) {
        entries_[i].fn = nullptr;
        continue;
      }
      Fn fn = entries_[i].fn;  // the listener may remove itself
      fn(args...);
    }
    --depth_;
    Compact();
  }

 private:
  struct Entry {
    ListenerId id;
    Fn fn;
    Ref<Component> owner;
    bool owned;
  };
  ListenerId Add(Fn fn, Component* owner, bool owned) {
    const ListenerId id = nextId_++;
    entries_.push_back({id, std::move(fn), Ref<Component>(owner), owned});
    return id;
  }
  void Compact() {
    if (depth_ > 0) return;
    std::erase_if(entries_, [](const Entry& e) { return !e.fn; });
  }

  std::vector<Entry> entries_;
  ListenerId nextId_ = 1;
  int depth_ = 0;
};

}  // namespace ps::ui
