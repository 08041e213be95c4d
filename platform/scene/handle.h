#pragma once
// Ref<T>: a handle to a scene object or component. It reads empty once its
// target is destroyed (or its scene unloaded), so nothing keeps a dangling
// pointer across a destroy or a scene reload. Main thread only.

#include <memory>

namespace ps {

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const std::shared_ptr<T>& p) : p_(p) {}
  // From a live object owned by the scene (enable_shared_from_this); an
  // object that no shared_ptr owns gives an empty handle.
  Ref(T* raw) {
    if (raw) p_ = std::static_pointer_cast<T>(raw->weak_from_this().lock());
  }
  template <class U>
  Ref(const Ref<U>& other) : p_(other.weak()) {}

  T* get() const {
    auto s = p_.lock();
    if (!s || s->destroyed()) return nullptr;
    return s.get();
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  const std::weak_ptr<T>& weak() const { return p_; }
  void reset() { p_.reset(); }

 private:
  std::weak_ptr<T> p_;
};

}  // namespace ps
