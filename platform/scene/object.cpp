/*
 * Keeps the object tree consistent: who owns whom, in what order, and which objects are
 * effectively active. The owning pointer sits in the parent's children_ or the scene's roots_,
 * while parent_ and scene_ are plain back pointers that must agree with that list. Attaching,
 * activating and reparenting all compare or test effective activity, and changes in it reach
 * components through PropagateActive.
 */
#include "platform/scene/object.h"

#include <algorithm>

#include "platform/scene/component.h"
#include "platform/scene/device.h"

namespace ps {

GameObject::GameObject(Device& device, std::string name)
    : device_(&device), id_(device.nextObjectId_++), name_(std::move(name)) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

Scene* GameObject::scene() const {
  const GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return o->scene_;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active || destroyed_) return;
  const bool was = activeInHierarchy();
  activeSelf_ = active;
  const bool now = activeInHierarchy();
  // Under an inactive parent only the flag changes; callbacks wait until the parent becomes
  // active.
  if (was != now) PropagateActive(now);
}

void GameObject::PropagateActive(bool nowActive) {
  // Copies: callbacks may add components or children.
  auto comps = components_;
  for (auto& c : comps) {
    if (c->destroyed()) continue;
    if (nowActive) {
      device_->Activate(*c);
    } else {
      if (c->enabledCalled_) {
        // Cleared before the callback, so a nested deactivation cannot call OnDisable twice.
        c->enabledCalled_ = false;
        c->OnDisable();
      }
      device_->scheduler().StopAll(c.get());
    }
  }
  auto kids = children_;
  // A child whose own flag is off keeps its effective state, so its subtree is skipped. The parent
  // check leaves out children that a callback moved away.
  for (auto& child : kids)
    if (child->activeSelf_ && !child->destroyed_ && child->parent_ == this)
      child->PropagateActive(nowActive);
}

void GameObject::Attach(std::shared_ptr<Component> c) {
  c->object_ = this;
  components_.push_back(c);
  device_->Register(c);
  // On an inactive object the component is only registered; PropagateActive activates it later.
  if (activeInHierarchy()) device_->Activate(*c);
}

// Removes only the list entry and leaves parent_ and scene_ set. That entry may be the last owner,
// so the caller must hold a shared_ptr.
void GameObject::Detach() {
  std::vector<std::shared_ptr<GameObject>>* owner = nullptr;
  if (parent_) {
    owner = &parent_->children_;
  } else if (scene_) {
    owner = &scene_->roots_;
  }
  if (!owner) return;
  auto it =
      std::find_if(owner->begin(), owner->end(), [&](const auto& p) { return p.get() == this; });
  if (it != owner->end()) owner->erase(it);
}

void GameObject::SetParent(GameObject* newParent) {
  if (newParent == parent_ || destroyed_) return;
  // Walks up from the new parent: in A/B/C, moving A under C meets A again and is refused before
  // anything changes.
  for (GameObject* p = newParent; p; p = p->parent_) {
    if (p == this) {
      device_->log().Error("SetParent: " + name_ + " cannot become a child of its own descendant");
      return;
    }
  }
  // Read before unlinking, because a child finds its scene only through its root.
  Scene* sceneBefore = scene();
  auto self = shared_from_this();
  const bool was = activeInHierarchy();
  for (auto& c : components_) c->OnBeforeParentChange();
  Detach();
  parent_ = newParent;
  if (newParent) {
    scene_ = nullptr;
    newParent->children_.push_back(self);
  } else {
    scene_ = sceneBefore ? sceneBefore : device_->active_.get();
    if (scene_) scene_->roots_.push_back(self);
  }
  for (auto& c : components_) c->OnParentChanged();
  const bool now = activeInHierarchy();
  if (was != now) PropagateActive(now);
}

GameObject* GameObject::GetChild(std::size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

int GameObject::siblingIndex() const {
  const std::vector<std::shared_ptr<GameObject>>* list = nullptr;
  if (parent_) {
    list = &parent_->children_;
  } else if (scene_) {
    list = &scene_->roots_;
  }
  if (!list) return 0;
  for (std::size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == this) return static_cast<int>(i);
  return 0;
}

void GameObject::SetSiblingIndex(int index) {
  std::vector<std::shared_ptr<GameObject>>* list = nullptr;
  if (parent_) {
    list = &parent_->children_;
  } else if (scene_) {
    list = &scene_->roots_;
  }
  if (!list || list->empty()) return;
  const int from = siblingIndex();
  auto self = (*list)[static_cast<std::size_t>(from)];
  list->erase(list->begin() + from);
  // The index applies after removal: moving A to 2 in [A,B,C,D] gives [B,C,A,D]. Negative values
  // go first, large ones last.
  const int to = std::clamp(index, 0, static_cast<int>(list->size()));
  list->insert(list->begin() + to, self);
}

void GameObject::SetAsLastSibling() {
  // Relies on the clamp in SetSiblingIndex to land at the end.
  SetSiblingIndex(1 << 30);
}
void GameObject::SetAsFirstSibling() {
  SetSiblingIndex(0);
}

GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* at = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Skips empty parts, so "/a//b" equals "a/b"; an empty path yields null.
    if (part.empty()) continue;
    const GameObject* next = nullptr;
    // Takes the first live match without backtracking, so a later sibling of the same name is not
    // searched.
    for (const auto& child : at->children_)
      if (!child->destroyed_ && child->name_ == part) {
        next = child.get();
        break;
      }
    if (!next) return nullptr;
    at = next;
  }
  return at == this ? nullptr : const_cast<GameObject*>(at);
}

std::string GameObject::path() const {
  std::string p = name_;
  for (const GameObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

}  // namespace ps
