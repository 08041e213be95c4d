#pragma once
// One object of type T per device, found by the device: the per-device
// frame systems (input, UI, tweens) register themselves while they live.
// Thread: main thread only.

#include <unordered_map>

#include "platform/scene/device.h"

namespace ps {

template <class T>
class DeviceRegistry {
 public:
  static T* Of(const Device& device) {
    auto it = Map().find(&device);
    return it == Map().end() ? nullptr : it->second;
  }
  static void Set(const Device& device, T* value) { Map()[&device] = value; }
  // Clears the entry only when it is `value`.
  static void Clear(const Device& device, const T* value) {
    auto it = Map().find(&device);
    if (it != Map().end() && it->second == value) Map().erase(it);
  }

 private:
  static std::unordered_map<const Device*, T*>& Map() {
    static std::unordered_map<const Device*, T*> map;
    return map;
  }
};

// Base of a frame system that is the device's one T while it lives: it adds
// itself to the device's frame systems and to the registry, and removes
// itself from both when destroyed (before the device).
template <class T>
class PerDeviceSystem : public FrameSystem {
 public:
  explicit PerDeviceSystem(Device& device) : device_(device) {
    DeviceRegistry<PerDeviceSystem>::Set(device, this);
    device.AddSystem(this);
  }
  ~PerDeviceSystem() override {
    device_.RemoveSystem(this);
    DeviceRegistry<PerDeviceSystem>::Clear(device_, this);
  }
  PerDeviceSystem(const PerDeviceSystem&) = delete;
  PerDeviceSystem& operator=(const PerDeviceSystem&) = delete;

  // The device's T, or null.
  static T* Of(const Device& device) {
    // Registered as the base: the derived part is not built yet when the
    // base registers, so the downcast waits for a look-up.
    return static_cast<T*>(DeviceRegistry<PerDeviceSystem>::Of(device));
  }

 protected:
  Device& device_;
};

}  // namespace ps
