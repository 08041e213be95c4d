/*
 * Runs the objects of one device: it creates, copies, finds and destroys them, changes scenes and
 * steps the frame. Objects are owned by their parent or their scene, while the component lists
 * here hold weak references. Destroy and LoadScene only queue their work, which RunFrame applies
 * near its end, after the frame's callbacks. Awake and OnEnable go through Activate, which holds
 * them back while a tree or a scene is being built.
 */
#include "platform/scene/device.h"

#include <algorithm>

namespace ps {

namespace {
thread_local Device* g_current = nullptr;

template <class F>
void ForEachInTree(GameObject& root, const F& fn) {
  fn(root);
  // A copy of the child list, so fn may change the tree during the walk; parents come before their
  // children.
  auto kids = root.children();
  for (auto& child : kids) ForEachInTree(*child, fn);
}
}  // namespace

Device* Device::Current() {
  return g_current;
}
void Device::SetCurrent(Device* d) {
  g_current = d;
}

Device::Device(const Time& time, DeviceOptions options)
    : time_(time),
      options_(std::move(options)),
      random_(options_.seed),
      dataFolder_(options_.dataRoot),
      scheduler_(time_, log_) {
  if (!options_.dataRoot.empty()) {
    std::string error;
    if (!dataFolder_.EnsureRoot(&error)) {
      log_.Error("Data folder " + options_.dataRoot + " unusable: " + error);
    } else {
      settings_ = SqliteSettings::Open(options_.dataRoot + "/settings.db", log_);
    }
  }
  // Covers an empty data root, an unusable folder and a database that gives no settings object, so
  // settings_ is set after construction.
  if (!settings_) settings_ = std::make_unique<MemorySettings>();
}

Device::~Device() {
  // OnDisable and OnDestroy still run below and may ask for the current device.
  SetCurrent(this);
  UnloadActive();
  // DestroyNow detaches each root from its scene, hence the copy.
  auto kept = kept_.roots_;
  for (auto& root : kept) DestroyNow(*root);
  if (g_current == this) SetCurrent(nullptr);
}

void Device::UseSettings(std::unique_ptr<Settings> settings) {
  if (settings) settings_ = std::move(settings);
}

// ---- objects -----------------------------------------------------------------

GameObject* Device::CreateObject(std::string name, GameObject* parent) {
  auto obj = std::make_shared<GameObject>(*this, std::move(name));
  if (parent) {
    obj->parent_ = parent;
    parent->children_.push_back(obj);
  } else {
    if (!active_) active_ = std::make_unique<Scene>("Untitled", -1);
    obj->scene_ = active_.get();
    active_->roots_.push_back(obj);
  }
  return obj.get();
}

void Device::Register(const std::shared_ptr<Component>& c) {
  components_.push_back(c);
  pendingStart_.push_back(c);
}

void Device::Activate(Component& c) {
  if (holdLifecycle_ > 0) {
    // Held weakly, so a component gone before the release is simply skipped.
    heldActivations_.push_back(c.weak_from_this());
    return;
  }
  if (c.destroyed_) return;
  // Awake does not depend on enabled_: a disabled component gets it too, but no OnEnable.
  if (!c.awoken_) {
    c.awoken_ = true;
    c.Awake();
  }
  // Tested after Awake, which may have disabled the component or, by disabling and enabling it,
  // already led to OnEnable.
  if (c.enabled_ && !c.enabledCalled_ && !c.destroyed_ && c.object_->activeInHierarchy()) {
    c.enabledCalled_ = true;
    c.OnEnable();
  }
}

void Device::Destroy(GameObject* object) {
  // destroyQueued_ makes a second request for the same object do nothing.
  if (!object || object->destroyQueued_ || object->destroyed_) return;
  object->destroyQueued_ = true;
  pendingDestroyObjects_.emplace_back(object);
}

void Device::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  pendingDestroyComponents_.emplace_back(component);
}

void Device::DestroyComponentNow(Component& c) {
  if (c.destroyed_) return;
  // Keeps the component alive past the erase below, and is the value the erase looks for.
  auto keep = c.shared_from_this();
  if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    c.OnDisable();
  }
  if (c.awoken_) c.OnDestroy();
  c.destroyed_ = true;
  scheduler_.Forget(&c);
  broker_.UnsubscribeOwner(&c);
  auto& list = c.object_->components_;
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
}

// Takes down a whole tree in two passes, so the OnDisable calls come before the first OnDestroy.
// Only the top object is detached; its descendants are marked destroyed but stay linked to it.
void Device::DestroyNow(GameObject& object) {
  if (object.destroyed_) return;
  auto keep = object.shared_from_this();
  if (object.activeInHierarchy()) {
    ForEachInTree(object, [](GameObject& o) {
      for (auto& c : o.components_)
        if (c->enabledCalled_) {
          c->enabledCalled_ = false;
          c->OnDisable();
        }
    });
  }
  ForEachInTree(object, [&](GameObject& o) {
    // OnDestroy may change the object's component list, so a copy is walked.
    auto comps = o.components_;
    for (auto& c : comps) {
      if (c->destroyed_) continue;
      if (c->awoken_) c->OnDestroy();
      c->destroyed_ = true;
      scheduler_.Forget(c.get());
      broker_.UnsubscribeOwner(c.get());
    }
    o.destroyed_ = true;
  });
  object.Detach();
  object.parent_ = nullptr;
  object.scene_ = nullptr;
}

void Device::ApplyDestroys() {
  // OnDestroy may queue further destroys; they run in this pass too.
  while (!pendingDestroyComponents_.empty() || !pendingDestroyObjects_.empty()) {
    // Taken out of the member first, so requests made by the callbacks land in the emptied queue
    // and are handled in the next round.
    auto comps = std::move(pendingDestroyComponents_);
    pendingDestroyComponents_.clear();
    for (auto& c : comps)
      if (auto* p = c.get()) DestroyComponentNow(*p);
    auto objects = std::move(pendingDestroyObjects_);
    pendingDestroyObjects_.clear();
    for (auto& o : objects)
      if (auto* p = o.get()) DestroyNow(*p);
  }
  std::erase_if(components_, [](const auto& w) { return w.expired(); });
}

// Copies depth first. Destroyed children and components that cannot be copied are left out, so the
// result may hold less than the original. The caller must link the returned root to a parent or a
// scene.
std::shared_ptr<GameObject> Device::CloneTree(const GameObject& original) {
  auto obj = std::make_shared<GameObject>(*this, original.name_);
  obj->tag_ = original.tag_;
  obj->activeSelf_ = original.activeSelf_;
  for (const auto& c : original.components_) {
    if (c->destroyed_) continue;
    auto copy = c->CloneComponent();
    if (!copy) {
      log_.Warning("Instantiate: a component of " + original.name_ + " cannot be copied");
      continue;
    }
    obj->Attach(std::move(copy));
  }
  for (const auto& child : original.children_) {
    if (child->destroyed_) continue;
    auto copy = CloneTree(*child);
    copy->parent_ = obj.get();
    obj->children_.push_back(std::move(copy));
  }
  return obj;
}

GameObject* Device::Instantiate(const GameObject& original, GameObject* parent) {
  // Activations wait until the copy hangs in its final place, where activeInHierarchy can be
  // judged. Inside a scene build the counter goes from 1 to 2 and back to 1, so they wait for the
  // build to end.
  ++holdLifecycle_;
  auto copy = CloneTree(original);
  copy->name_ = original.name_ + "(Clone)";
  if (parent) {
    copy->parent_ = parent;
    parent->children_.push_back(copy);
  } else {
    if (!active_) active_ = std::make_unique<Scene>("Untitled", -1);
    copy->scene_ = active_.get();
    active_->roots_.push_back(copy);
  }
  if (--holdLifecycle_ == 0) {
    auto held = std::move(heldActivations_);
    heldActivations_.clear();
    for (auto& w : held)
      if (auto c = w.lock(); c && c->object_->activeInHierarchy()) Activate(*c);
  }
  return copy.get();
}

// A path names a root first: "/Board/Cell/Text" looks for the root "Board" and asks it for
// "Cell/Text". Without an inner slash the name is matched at any depth, and the first active hit
// wins.
GameObject* Device::FindIn(const std::vector<std::shared_ptr<GameObject>>& roots,
                           std::string_view nameOrPath) const {
  if (nameOrPath.starts_with('/')) nameOrPath.remove_prefix(1);
  const auto slash = nameOrPath.find('/');
  if (slash != std::string_view::npos) {
    const std::string_view rootName = nameOrPath.substr(0, slash);
    for (const auto& root : roots) {
      if (root->destroyed_ || root->name_ != rootName) continue;
      GameObject* hit = root->Find(nameOrPath.substr(slash + 1));
      if (hit && hit->activeInHierarchy()) return hit;
    }
    return nullptr;
  }
  GameObject* found = nullptr;
  for (const auto& root : roots) {
    ForEachInTree(*root, [&](GameObject& o) {
      if (!found && !o.destroyed_ && o.name_ == nameOrPath && o.activeInHierarchy()) found = &o;
    });
    if (found) return found;
  }
  return nullptr;
}

GameObject* Device::Find(std::string_view nameOrPath) const {
  if (active_)
    if (auto* hit = FindIn(active_->roots_, nameOrPath)) return hit;
  return FindIn(kept_.roots_, nameOrPath);
}

std::vector<GameObject*> Device::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  auto scan = [&](const std::vector<std::shared_ptr<GameObject>>& roots) {
    for (const auto& root : roots)
      ForEachInTree(*root, [&](GameObject& o) {
        if (!o.destroyed_ && o.tag_ == tag && o.activeInHierarchy()) out.push_back(&o);
      });
  };
  if (active_) scan(active_->roots_);
  scan(kept_.roots_);
  return out;
}

void Device::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  // Scenes list only roots, so the whole tree that holds the object is moved.
  GameObject* root = object;
  while (root->parent_) root = root->parent_;
  if (root->scene_ == &kept_) return;
  // Keeps the root alive between leaving the old scene's list and entering the kept one.
  auto self = root->shared_from_this();
  root->Detach();
  root->scene_ = &kept_;
  kept_.roots_.push_back(self);
}

// ---- scenes ------------------------------------------------------------------

void Device::RegisterScene(std::string name, std::function<void(Device&)> build) {
  scenes_.emplace_back(std::move(name), std::move(build));
}

bool Device::LoadScene(std::string_view name) {
  for (std::size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].first == name) return LoadScene(static_cast<int>(i));
  log_.Error("LoadScene: no scene named " + std::string(name));
  return false;
}

bool Device::LoadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) {
    log_.Error("LoadScene: no scene with build index " + std::to_string(buildIndex));
    return false;
  }
  // Only recorded here; a later request before the load is applied replaces it.
  pendingLoad_ = buildIndex;
  return true;
}

void Device::ReloadActiveScene() {
  if (active_ && active_->buildIndex() >= 0) LoadScene(active_->buildIndex());
}

bool Device::LoadSceneNow(std::string_view name) {
  if (!LoadScene(name)) return false;
  CurrentScope scope(*this);
  ApplySceneLoad();
  return true;
}

void Device::UnloadActive() {
  if (!active_) return;
  auto roots = active_->roots_;
  for (auto& root : roots) DestroyNow(*root);
  active_.reset();
}

void Device::ApplySceneLoad() {
  if (pendingLoad_ < 0) return;
  const auto index = static_cast<std::size_t>(pendingLoad_);
  // Cleared before the callbacks below run, so a load that they request stays pending for the next
  // call.
  pendingLoad_ = -1;
  UnloadActive();
  // Destroys queued while the old scene went down are finished before the new one exists.
  ApplyDestroys();
  // Set before the build, so that objects created without a parent join this scene.
  active_ = std::make_unique<Scene>(scenes_[index].first, static_cast<int>(index));
  // Awake and OnEnable run after the whole scene exists, in creation order.
  ++holdLifecycle_;
  scenes_[index].second(*this);
  --holdLifecycle_;
  auto held = std::move(heldActivations_);
  heldActivations_.clear();
  for (auto& w : held)
    if (auto c = w.lock(); c && c->object_->activeInHierarchy()) Activate(*c);
}

// ---- frame -------------------------------------------------------------------

void Device::RemoveSystem(FrameSystem* system) {
  std::erase(systems_, system);
}

void Device::RunStarts() {
  // Start may add components; they are started in this pass as well.
  std::vector<std::weak_ptr<Component>> later;
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    auto c = pendingStart_[i].lock();
    if (!c || c->destroyed_ || c->started_) continue;
    if (!c->isActiveAndEnabled()) {
      later.push_back(c);
      continue;
    }
    c->started_ = true;
    c->Start();
  }
  pendingStart_ = std::move(later);
}

namespace {
// The locked pointer keeps a component alive through its call. Its state is tested just before, so
// one disabled earlier in the same round is skipped.
template <class F>
void ForEachRunning(const std::vector<std::weak_ptr<Component>>& list, F&& call) {
  const std::size_t count = list.size();  // components added meanwhile wait for their Start
  for (std::size_t i = 0; i < count; ++i) {
    auto c = list[i].lock();
    if (c && c->isActiveAndEnabled() && c->started()) call(*c);
  }
}
}  // namespace

void Device::RunFrame(Time& time, int fixedSteps, Micros fixedBase) {
  CurrentScope scope(*this);
  // By index: a system's step may make a service that adds a system (the
  // realtime clients' callbacks open the board, whose sounds start audio).
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->Input();
  mainThread_.Drain();

  RunStarts();
  for (int k = 1; k <= fixedSteps; ++k) {
    time.inFixedStep = true;
    // Each step has its own time: step 1 lies one kFixedDelta after fixedBase, step 2 two.
    time.fixedNow = fixedBase + k * Time::kFixedDelta;
    ForEachRunning(components_, [](Component& c) { c.FixedUpdate(); });
    scheduler_.OnFixedStep();
    time.inFixedStep = false;
  }

  // Components made during the fixed steps get Start before their first Update.
  RunStarts();
  ForEachRunning(components_, [](Component& c) { c.Update(); });
  scheduler_.ResumeFrame();
  ForEachRunning(components_, [](Component& c) { c.LateUpdate(); });
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->AfterUpdate();

  scheduler_.ResumeEndOfFrame();
  // Destroys come before the scene change, and both come before Render, which therefore runs on
  // the resulting objects.
  ApplyDestroys();
  ApplySceneLoad();

  for (auto* s : systems_) s->Render();
}

}  // namespace ps
