#pragma once
// One device: its scene, broker, scheduler, settings, data folder, random
// source, log, main-thread queue and single-instance registry. The app has
// one; tests run two to four side by side on one loop and one manual clock.
//
// Frame order (RunFrame), for every device of a loop in turn:
//   1. input (frame systems), then the main-thread queue is drained
//   2. Start of components that became active, then the fixed steps of this
//      frame: FixedUpdate, then sequences waiting for the next fixed step
//   3. Start of components that became active, then Update
//   4. sequences (frame, seconds, condition waits), then due delayed calls
//   5. LateUpdate, then the frame systems' AfterUpdate (tweens, layout)
//   6. end of frame: sequences waiting for it, then deferred destroys, then a
//      requested scene load
//   7. render (frame systems)
// Thread: main thread only, except mainThread().Post.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/core/random.h"
#include "platform/scene/broker.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/object.h"
#include "platform/scene/scheduler.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/settings.h"

namespace ps {

class FrameSystem {
 public:
  virtual ~FrameSystem() = default;
  virtual void Input() {}
  virtual void AfterUpdate() {}
  virtual void Render() {}
};

class Scene {
 public:
  Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }

 private:
  friend class Device;
  friend class GameObject;
  std::string name_;
  int buildIndex_;
  std::vector<std::shared_ptr<GameObject>> roots_;
};

struct DeviceOptions {
  std::string name = "device";
  std::string dataRoot;  // persistent data folder; empty: none
  std::uint64_t seed = 1;
};

class Device {
 public:
  Device(const Time& time, DeviceOptions options);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& name() const { return options_.name; }
  const Time& time() const { return time_; }
  Log& log() { return log_; }
  Random& random() { return random_; }
  Settings& settings() { return *settings_; }
  void UseSettings(std::unique_ptr<Settings> settings);
  const DataFolder& dataFolder() const { return dataFolder_; }
  Broker& broker() { return broker_; }
  Scheduler& scheduler() { return scheduler_; }
  MainThreadQueue& mainThread() { return mainThread_; }

  // The device whose frame is running (or set by a CurrentScope); used by
  // single-instance look-ups from static contexts.
  static Device* Current();
  class CurrentScope {
   public:
    explicit CurrentScope(Device& d) : previous_(Current()) { SetCurrent(&d); }
    ~CurrentScope() { SetCurrent(previous_); }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

   private:
    Device* previous_;
  };

  // Objects.
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // Deferred to the end of the frame; a second call changes nothing.
  void Destroy(GameObject* object);
  void Destroy(Component* component);
  // A copy of `original` with its children and copyable components, named
  // "<name>(Clone)", under `parent` (nullptr: a root of the active scene).
  GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
  // An active object by name, or by path from a root ("Canvas/Panel/Button";
  // a leading "/" is allowed). Searches the active scene, then the kept one.
  GameObject* Find(std::string_view nameOrPath) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  // Every live component of type T on an active object, in creation order.
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (const auto& w : components_) {
      auto c = w.lock();
      if (!c || c->destroyed() || !c->gameObject().activeInHierarchy()) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }
  // Keeps a root object (and its children) across scene loads.
  void DontDestroyOnLoad(GameObject* object);

  // Scenes, registered in build-index order.
  void RegisterScene(std::string name, std::function<void(Device&)> build);
  // Deferred to the end of the frame. False for an unknown scene.
  bool LoadScene(std::string_view name);
  bool LoadScene(int buildIndex);
  void ReloadActiveScene();
  // Loads a scene now; for start-up and tests, outside a frame.
  bool LoadSceneNow(std::string_view name);
  const Scene* activeScene() const { return active_.get(); }
  const Scene& keptScene() const { return kept_; }
  void Quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // Single instances, per device.
  template <class T>
  T* Instance() const {
    auto it = instances_.find(std::type_index(typeid(T)));
    if (it == instances_.end()) return nullptr;
    return static_cast<T*>(it->second.get());
  }
  template <class T>
  void SetInstance(T* instance) {
    instances_[std::type_index(typeid(T))] = Ref<Component>(static_cast<Component*>(instance));
  }
  // Clears the instance only when it is `instance`.
  template <class T>
  void ClearInstance(T* instance) {
    auto it = instances_.find(std::type_index(typeid(T)));
    if (it != instances_.end() && it->second.get() == instance) instances_.erase(it);
  }

  // A per-device service of type T (audio, tweens, input...), made on first
  // use with `args` and kept until the device goes away, after its scene.
  template <class T, class... Args>
  T& Service(Args&&... args) {
    auto& slot = services_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>(std::forward<Args>(args)...);
    return *static_cast<T*>(slot.get());
  }
  template <class T>
  T* FindService() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  // A per-device service owned elsewhere (a frame system the app or a test
  // builds), found by Service and FindService until it detaches. The owner
  // detaches before the device goes away.
  template <class T>
  void AttachService(T* service) {
    // Aliasing an empty owner: the map holds the pointer without owning it.
    services_[std::type_index(typeid(T))] = std::shared_ptr<void>(std::shared_ptr<void>(), service);
  }
  // Detaches only when the service of type T is `service`.
  template <class T>
  void DetachService(const T* service) {
    auto it = services_.find(std::type_index(typeid(T)));
    if (it != services_.end() && it->second.get() == service) services_.erase(it);
  }

  void AddSystem(FrameSystem* system) { systems_.push_back(system); }
  void RemoveSystem(FrameSystem* system);

  // Runs one frame (see the order above). `fixedSteps` fixed steps run, the
  // k-th at fixedBase + k * fixed delta. The loop owns `time`.
  void RunFrame(Time& time, int fixedSteps, Micros fixedBase);
  std::size_t componentCount() const { return components_.size(); }

 private:
  friend class GameObject;
  friend class Component;
  static void SetCurrent(Device* d);
  void Register(const std::shared_ptr<Component>& c);
  void Activate(Component& c);  // Awake and OnEnable as needed
  void RunStarts();
  void DestroyNow(GameObject& object);
  void DestroyComponentNow(Component& c);
  void ApplyDestroys();
  void ApplySceneLoad();
  void UnloadActive();
  GameObject* FindIn(const std::vector<std::shared_ptr<GameObject>>& roots,
                     std::string_view nameOrPath) const;
  std::shared_ptr<GameObject> CloneTree(const GameObject& original);

  const Time& time_;
  DeviceOptions options_;
  Log log_;
  Random random_;
  std::unique_ptr<Settings> settings_;
  DataFolder dataFolder_;
  Broker broker_;
  Scheduler scheduler_;
  MainThreadQueue mainThread_;

  std::unique_ptr<Scene> active_;
  Scene kept_{"DontDestroyOnLoad", -1};
  std::vector<std::pair<std::string, std::function<void(Device&)>>> scenes_;
  int pendingLoad_ = -1;
  bool quitRequested_ = false;

  std::vector<std::weak_ptr<Component>> components_;  // creation order
  std::vector<std::weak_ptr<Component>> pendingStart_;
  std::vector<Ref<GameObject>> pendingDestroyObjects_;
  std::vector<Ref<Component>> pendingDestroyComponents_;
  int holdLifecycle_ = 0;  // while building a scene or a copy
  std::vector<std::weak_ptr<Component>> heldActivations_;
  std::unordered_map<std::type_index, Ref<Component>> instances_;
  std::vector<FrameSystem*> systems_;
  // After systems_: a service that is a frame system leaves the list when
  // it goes, which it does first.
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  std::uint64_t nextObjectId_ = 1;
};

// Base of a frame system that is the device's one T while it lives: it adds
// itself to the device's frame systems and services, and removes itself from
// both when destroyed (before the device).
template <class T>
class PerDeviceSystem : public FrameSystem {
 public:
  explicit PerDeviceSystem(Device& device) : device_(device) {
    device.AttachService<PerDeviceSystem>(this);
    device.AddSystem(this);
  }
  ~PerDeviceSystem() override {
    device_.RemoveSystem(this);
    device_.DetachService<PerDeviceSystem>(this);
  }
  PerDeviceSystem(const PerDeviceSystem&) = delete;
  PerDeviceSystem& operator=(const PerDeviceSystem&) = delete;

  // The device's T, or null.
  static T* Of(const Device& device) {
    // Attached as the base: the derived part is not built yet when the base
    // attaches, so the downcast waits for a look-up.
    return static_cast<T*>(device.FindService<PerDeviceSystem>());
  }

 protected:
  Device& device_;
};

// The single instance of T on the current device.
template <class T>
T* Instance() {
  Device* d = Device::Current();
  return d ? d->Instance<T>() : nullptr;
}

}  // namespace ps
