/*
 * Turns a device's object trees into draw commands, and turns pointer, text and key events into
 * calls on interface components. One recursive walk over each root canvas serves both drawing and
 * hit testing, so a hit follows the same transforms, groups and masks as the picture. Input routes
 * presses and typing, AfterUpdate applies a pending focus request and then runs grid layout, and
 * Render rebuilds the draw list and compares it with the last one drawn. A cache of component
 * look-ups is shared by drawing, layout and hit testing.
 */
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "platform/input/input.h"
#include "platform/scene/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input_field.h"
#include "platform/ui/layout.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace ps::ui {
namespace {

// A press that moves further than this (frame pixels) is a drag, not a tap.
constexpr float kDragThreshold = 10.0f;

// Group state handed down the walk by value, so a change made for one object reaches its
// descendants but not its siblings.
struct GroupCarry {
  float alpha = 1.0f;
  bool blocksRaycasts = true;
};

// No `a` means no mask yet, so `b` is taken whole. Rects that don't overlap give a zero size, not
// a negative one: x from 0 to 10 against 20 to 30 gives x0 = 20, x1 = 10 and width 0. A mask that
// hides everything thus stays distinct from no mask.
std::optional<Rect> Intersect(const std::optional<Rect>& a, const Rect& b) {
  if (!a) return b;
  const float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
  const float x1 = std::min(a->xMax(), b.xMax()), y1 = std::min(a->yMax(), b.yMax());
  return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace

// The interface components of each object, found once and kept while the
// object's component list is unchanged (type look-ups are the main cost of
// a frame otherwise). An entry is checked against the list's size and its
// first and last components, held weakly so a reused address never passes.
struct UiSystem::Cache {
  struct Info {
    std::size_t count = 0;
    std::weak_ptr<Component> first;
    std::weak_ptr<Component> last;
    RectTransform* rt = nullptr;
    Canvas* canvas = nullptr;
    RectMask2D* mask = nullptr;
    GridLayoutGroup* grid = nullptr;
    std::vector<CanvasGroup*> groups;
    std::vector<Graphic*> graphics;
  };

  const Info& Of(const GameObject& o) {
    // A new object gets a default entry with count 0. That is already right for an object without
    // components; otherwise the count differs and the scan below fills it in.
    Info& info = map[&o];
    const auto& comps = o.components();
    const bool valid =
        info.count == comps.size() &&
        (comps.empty() || (info.first.lock() == comps.front() && info.last.lock() == comps.back()));
    if (!valid) {
      info = Info{};
      info.count = comps.size();
      if (!comps.empty()) {
        info.first = comps.front();
        info.last = comps.back();
      }
      // Of the single pointers the first component of each kind wins; graphics and groups keep the
      // order of the component list, which sets their drawing order and how groups combine.
      for (const auto& c : comps) {
        Component* p = c.get();
        if (auto* rt = dynamic_cast<RectTransform*>(p); rt && !info.rt) info.rt = rt;
        if (auto* g = dynamic_cast<Graphic*>(p)) info.graphics.push_back(g);
        if (auto* cg = dynamic_cast<CanvasGroup*>(p)) info.groups.push_back(cg);
        if (auto* cv = dynamic_cast<Canvas*>(p); cv && !info.canvas) info.canvas = cv;
        if (auto* m = dynamic_cast<RectMask2D*>(p); m && !info.mask) info.mask = m;
        if (auto* gr = dynamic_cast<GridLayoutGroup*>(p); gr && !info.grid) info.grid = gr;
      }
    }
    ++visited;
    return info;
  }
  // Entries of objects that are gone are dropped now and then.
  void Prune() {
    // `visited` counts look-ups since the last call. After 100 of them the map is cleared once it
    // holds more than 456 entries. Clearing costs a rescan and ends the references handed out by
    // Of, so it must not happen in the middle of a walk.
    if (map.size() > 2 * visited + 256) map.clear();
    visited = 0;
  }

  // Keys are used for look-up and not dereferenced, since an entry can outlast its object.
  std::unordered_map<const GameObject*, Info> map;
  std::size_t visited = 0;
};

namespace {

template <class T>
bool Live(const T* c) {
  return c && !c->destroyed();
}

// Alpha multiplies down the tree, so 0.5 under 0.5 shows at 0.25. One group that doesn't block
// raycasts switches them off for everything below it, unless a later group ignores its parents.
GroupCarry ApplyGroups(const UiSystem::Cache::Info& info, GroupCarry carry) {
  for (auto* g : info.groups) {
    if (!Live(g) || !g->enabled()) continue;
    // Drops what the ancestors gave and also what earlier groups on this same object gave.
    if (g->ignoreParentGroups) carry = {};
    carry.alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
    carry.blocksRaycasts = carry.blocksRaycasts && g->blocksRaycasts;
  }
  return carry;
}

// Walks one root canvas in drawing order, carrying each level's transform,
// rect, groups and mask, and calls `visit` for every enabled graphic.
template <class Visit, class Clip>
void Walk(UiSystem::Cache& cache, GameObject& o, bool root, const Affine2& parentM,
          const Rect& parentRect, GroupCarry groups, std::optional<Rect> mask, const Visit& visit,
          const Clip& clip) {
  // Returning here leaves out the whole subtree, not just this object.
  if (!o.activeSelf() || o.destroyed()) return;
  const UiSystem::Cache::Info& info = cache.Of(o);
  Affine2 m = parentM;
  Rect r = parentRect;
  // Without a live RectTransform the object draws none of its graphics and hands its parent's
  // transform and rect on to its children unchanged.
  RectTransform* rt = Live(info.rt) ? info.rt : nullptr;
  if (rt) {
    if (root) {
      m = rt->localToWorld();
      r = rt->rect();
    } else {
      m = rt->LocalToWorldIn(parentM, parentRect);
      const Vec2 s = rt->SizeIn(parentRect);
      // The local rect has its pivot at the origin: a size of 100 by 40 with pivot 0.5, 0.5 gives
      // x = -50 and y = -20.
      r = {-rt->pivot.x * s.x, -rt->pivot.y * s.y, s.x, s.y};
    }
  }
  groups = ApplyGroups(info, groups);
  if (rt)
    for (Graphic* g : info.graphics)
      if (Live(g) && g->enabled()) visit(*g, m, r, groups, mask);
  // The object's own graphics were visited above with the outer mask, so its mask applies to its
  // children alone. The outer one is passed to `clip` again afterwards, or the next siblings would
  // be clipped too.
  const std::optional<Rect> outerMask = mask;
  const bool masked = rt && Live(info.mask) && info.mask->enabled();
  if (masked) {
    mask = Intersect(mask, m.Bounds(r));
    clip(mask);
  }
  for (const auto& child : o.children())
    Walk(cache, *child, false, m, r, groups, mask, visit, clip);
  if (masked) clip(outerMask);
}

// Returns the first live component that is a T, disabled ones included; callers that care must ask
// the component itself.
template <class T>
T* FindOn(const GameObject& o) {
  for (const auto& c : o.components())
    if (!c->destroyed())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

}  // namespace

void Screen::SetSize(int w, int h) {
  width = std::max(0, w);
  height = std::max(0, h);
  // A square screen counts as portrait. The orientation is replaced only when the shape changes,
  // so PortraitUpsideDown or LandscapeRight survives a resize that keeps the shape.
  const bool landscape = width > height;
  const bool wasLandscape = orientation == ScreenOrientation::LandscapeLeft ||
                            orientation == ScreenOrientation::LandscapeRight;
  if (landscape != wasLandscape)
    orientation = landscape ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
}

void EventSystem::SetSelectedGameObject(GameObject* object) {
  GameObject* old = selected_.get();
  if (old == object) return;
  // Stored before the callbacks run, so a handler that reads selectedObject() already sees the new
  // selection.
  selected_ = Ref<GameObject>(object);
  if (old)
    for (auto* s : old->GetComponents<Selectable>()) s->OnDeselect();
  if (object)
    for (auto* s : object->GetComponents<Selectable>()) s->OnSelect();
}

InputField* EventSystem::focusedField() const {
  return dynamic_cast<InputField*>(focused_.get());
}

UiSystem::UiSystem(Device& device, UiBackends backends)
    : PerDeviceSystem(device), backends_(backends), cache_(std::make_unique<Cache>()) {}

// Defined here, where Cache is complete, because deleting it through the unique_ptr needs the full
// type.
UiSystem::~UiSystem() = default;

Vec2 UiSystem::ToFrame(Vec2 ui) const {
  return {ui.x, static_cast<float>(screen_.height) - ui.y};
}
Vec2 UiSystem::FromFrame(Vec2 frame) const {
  return {frame.x, static_cast<float>(screen_.height) - frame.y};
}
// The rect's top edge in interface space becomes its y in the frame: on a screen 1920 high, y =
// 100 with height 50 gives 1920 - 150 = 1770.
RectF UiSystem::ToFrame(const Rect& ui) const {
  return {ui.x, static_cast<float>(screen_.height) - ui.yMax(), ui.width, ui.height};
}

// The active scene's roots come before the kept scene's, which settles the order of canvases with
// equal sortingOrder.
void UiSystem::CollectRoots(std::vector<GameObject*>& roots) const {
  if (const Scene* s = device_.activeScene())
    for (const auto& r : s->roots()) roots.push_back(r.get());
  for (const auto& r : device_.keptScene().roots()) roots.push_back(r.get());
}

std::vector<Canvas*> UiSystem::CanvasesInDrawOrder() const {
  cache_->Prune();
  std::vector<GameObject*> roots;
  CollectRoots(roots);
  std::vector<Canvas*> canvases;
  std::vector<GameObject*> stack;
  for (GameObject* root : roots) {
    stack.push_back(root);
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      if (!o->activeSelf() || o->destroyed()) continue;
      // The search stops at a canvas even when it is switched off, so canvases nested below a
      // disabled one are not listed either.
      if (Canvas* c = cache_->Of(*o).canvas; Live(c)) {
        if (c->enabled()) canvases.push_back(c);
        continue;  // nested canvases draw with their root
      }
      const auto& kids = o->children();
      // Pushed in reverse so that the first child is popped first. This gives hierarchy order,
      // which the stable sort below keeps among ties.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
    }
  }
  std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  return canvases;
}

// The per-frame pass (false) finds grids through the cache and skips inactive or disabled ones.
// The full pass (true) searches the trees afresh, lays out disabled grids as well and then
// rebuilds the texts.
void UiSystem::Layout(bool includeInactive) {
  std::vector<GameObject*> roots;
  CollectRoots(roots);
  std::vector<GridLayoutGroup*> grids;
  if (includeInactive) {
    for (GameObject* root : roots) root->GetComponentsInChildren(grids, true);
  } else {
    std::vector<GameObject*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      if (!o->activeSelf() || o->destroyed()) continue;
      if (GridLayoutGroup* g = cache_->Of(*o).grid; Live(g)) grids.push_back(g);
      const auto& kids = o->children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
    }
  }
  // Parents first (the walk's order), so nested grids see their cell size.
  for (auto* g : grids)
    if (includeInactive || g->enabled()) g->SetLayout();
  if (!includeInactive) return;
  std::vector<TextGraphic*> texts;
  for (GameObject* root : roots) root->GetComponentsInChildren(texts, true);
  for (auto* t : texts) t->Rebuild();
}

void UiSystem::ForceUpdateCanvases() {
  Layout(true);
}

std::vector<DrawCommand> UiSystem::BuildDrawList() {
  std::vector<DrawCommand> out;
  out.reserve(lastDrawn_.size() + 8);
  std::optional<RectI> currentClip;
  // Adds a Clip command only when the rounded clip differs from the current one, so entering and
  // leaving equal masks costs nothing.
  const auto clip = [&](const std::optional<Rect>& mask) {
    std::optional<RectI> c;
    if (mask) {
      const RectF f = ToFrame(*mask);
      // Both edges are rounded and the size is their difference, so rects that share an edge still
      // meet. x = 10.4 with width 10.4 runs from 10 to 21, a width of 11, where rounding the width
      // alone would give 10.
      const int x0 = static_cast<int>(std::lround(f.x)), y0 = static_cast<int>(std::lround(f.y));
      c = RectI{x0, y0, static_cast<int>(std::lround(f.x + f.width)) - x0,
                static_cast<int>(std::lround(f.y + f.height)) - y0};
    }
    if (c == currentClip) return;
    currentClip = c;
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Clip;
    cmd.clip = c;
    out.push_back(std::move(cmd));
  };
  const auto visit = [&](Graphic& g, const Affine2& m, const Rect& r, const GroupCarry& groups,
                         const std::optional<Rect>&) {
    DrawContext ctx;
    ctx.pixels = ToFrame(m.Bounds(r));
    ctx.alpha = groups.alpha * g.renderedAlpha();
    ctx.scale = std::sqrt(m.a * m.a + m.b * m.b);
    ctx.size = r.size();
    // Invisible graphics add no commands, so a change to one doesn't by itself make Render draw
    // again.
    if (ctx.alpha <= 0.0f) return;
    g.AppendDraw(out, ctx);
  };
  for (Canvas* canvas : CanvasesInDrawOrder()) {
    clip(std::nullopt);
    Walk(*cache_, canvas->gameObject(), true, Affine2{}, Rect{}, GroupCarry{}, std::nullopt, visit,
         clip);
  }
  clip(std::nullopt);
  return out;
}

void UiSystem::Draw() {
  DrawFrame(nullptr);
}

ps::Image UiSystem::DrawAndCapture() {
  ps::Image frame;
  DrawFrame(&frame);
  return frame;
}

void UiSystem::DrawFrame(ps::Image* capture) {
  Renderer* r = backends_.renderer;
  if (!r) return;
  std::vector<DrawCommand> list = BuildDrawList();
  r->BeginFrame(screen_.width, screen_.height, clearColor);
  for (const DrawCommand& cmd : list) {
    switch (cmd.kind) {
      case DrawCommand::Kind::Fill:
        r->FillRect(cmd.rect, cmd.color);
        break;
      case DrawCommand::Kind::Image:
        r->DrawImage(*cmd.texture, cmd.source, cmd.rect, cmd.options);
        break;
      case DrawCommand::Kind::Text:
        r->DrawText(*cmd.layout, cmd.rect.x, cmd.rect.y, cmd.color);
        break;
      case DrawCommand::Kind::Clip:
        r->SetClip(cmd.clip);
        break;
    }
  }
  if (capture) *capture = r->ReadFrame();
  r->EndFrame();
  stats_.framesDrawn++;
  // Must be read before the list is moved away on the next line. The list and the screen size are
  // kept for Render to compare against.
  stats_.lastCommands = list.size();
  lastDrawn_ = std::move(list);
  lastWidth_ = screen_.width;
  lastHeight_ = screen_.height;
  drawnOnce_ = true;
}

void UiSystem::Render() {
  if (!backends_.renderer) return;
  // The cheap checks come first; the list is built for comparison only if the previous picture
  // could still stand. When it differs, Draw builds it anew.
  if (drawnOnce_ && lastWidth_ == screen_.width && lastHeight_ == screen_.height &&
      !backends_.renderer->frameLost()) {
    std::vector<DrawCommand> list = BuildDrawList();
    if (list == lastDrawn_) {
      stats_.framesSkipped++;
      return;
    }
  }
  Draw();
}

std::vector<Graphic*> UiSystem::RaycastAll(Vec2 framePoint) {
  const Vec2 p = FromFrame(framePoint);
  std::vector<Graphic*> hits;
  const auto visit = [&](Graphic& g, const Affine2& m, const Rect& r, const GroupCarry& groups,
                         const std::optional<Rect>& mask) {
    // Alpha plays no part here, so a fully transparent graphic can still be hit.
    if (!g.raycastTarget || !groups.blocksRaycasts) return;
    if (mask && !mask->Contains(p)) return;
    Affine2 inverse;
    // Testing in the graphic's local space keeps the test exact for a rotated rect. A transform
    // that has no inverse, such as a scale of zero, can't be hit.
    if (!m.Inverse(&inverse) || !r.Contains(inverse.Apply(p))) return;
    hits.push_back(&g);
  };
  const auto noClip = [](const std::optional<Rect>&) {};
  for (Canvas* canvas : CanvasesInDrawOrder())
    Walk(*cache_, canvas->gameObject(), true, Affine2{}, Rect{}, GroupCarry{}, std::nullopt, visit,
         noClip);
  std::reverse(hits.begin(), hits.end());
  return hits;
}

// Only the topmost hit counts: a raycast target lying over a button blocks it unless the button is
// one of its ancestors. The nearest PointerTarget decides, and if it refuses, the parents above it
// are not asked.
GameObject* UiSystem::TapTargetAt(Vec2 framePoint) {
  const std::vector<Graphic*> hits = RaycastAll(framePoint);
  if (hits.empty()) return nullptr;
  for (GameObject* o = &hits.front()->gameObject(); o; o = o->parent())
    if (PointerTarget* t = FindOn<PointerTarget>(*o)) return t->AcceptsPointer() ? o : nullptr;
  return nullptr;
}

bool UiSystem::TapAt(Vec2 framePoint) {
  if (!backends_.input) {
    device_.log().Warning("UiSystem: tap dropped, no input on this device");
    return false;
  }
  backends_.input->Tap(framePoint.x, framePoint.y);
  return true;
}

bool UiSystem::TapObject(std::string_view path) {
  GameObject* o = device_.Find(path);
  if (!o) {
    device_.log().Warning("UiSystem: tap on " + std::string(path) +
                          " dropped, no such active object");
    return false;
  }
  return TapObject(*o);
}

bool UiSystem::TapObject(const GameObject& object) {
  const auto* rt = object.GetComponent<RectTransform>();
  if (!rt || !object.activeInHierarchy()) {
    device_.log().Warning("UiSystem: tap on " + object.path() +
                          " dropped, not an active interface object");
    return false;
  }
  // The tap goes through ordinary hit testing in the next frame's input, so whatever lies on top
  // at this centre receives it, which need not be `object`.
  return TapAt(ToFrame(rt->worldRect().center()));
}

void UiSystem::Blur() {
  if (InputField* f = events_.focusedField()) f->DeactivateInputField();
  events_.focused_.reset();
}

void UiSystem::HandlePointer(int pointer, int type, Vec2 framePoint) {
  Press& press = presses_[pointer];
  const Vec2 p = FromFrame(framePoint);
  using T = InputEvent::Type;
  if (type == static_cast<int>(T::PointerDown)) {
    GameObject* target = TapTargetAt(framePoint);
    press = Press{};
    press.target = Ref<GameObject>(target);
    press.active = true;
    press.start = press.last = p;
    // The scroll view is searched for apart from the tap target, so a press on a button inside one
    // can still turn into a scroll.
    if (const auto hits = RaycastAll(framePoint); !hits.empty()) {
      for (GameObject* o = &hits.front()->gameObject(); o; o = o->parent())
        if (auto* s = o->GetComponent<ScrollRect>(); s && s->AcceptsPointer()) {
          press.dragTarget = Ref<Component>(s);
          break;
        }
    }
    // Pressing the focused field keeps its focus; a press elsewhere, or on nothing, ends it.
    if (InputField* f = events_.focusedField(); f && (!target || &f->gameObject() != target))
      Blur();
    events_.SetSelectedGameObject(target && target->GetComponent<Selectable>() ? target : nullptr);
    if (target)
      if (PointerTarget* t = FindOn<PointerTarget>(*target)) t->OnPointerDown(p);
    return;
  }
  if (!press.active) return;
  if (type == static_cast<int>(T::PointerMove)) {
    const Vec2 moved = p - press.start;
    // Each axis is measured alone, so 8 across and 8 up is still a tap. Once set, the flag stays:
    // going 15 out and back to the start is no tap.
    if (std::fabs(moved.x) > kDragThreshold || std::fabs(moved.y) > kDragThreshold)
      press.dragged = true;
    // The step is taken from the previous event, not from the press. Moving from 0 to 6 and then
    // to 14 scrolls by 8.
    if (auto* s = dynamic_cast<ScrollRect*>(press.dragTarget.get()); s && press.dragged)
      s->OnDrag(p - press.last);
    press.last = p;
    return;
  }
  // Up.
  GameObject* target = press.target.get();
  press.active = false;
  if (!target) return;
  PointerTarget* t = FindOn<PointerTarget>(*target);
  if (!t) return;
  t->OnPointerUp(p);
  const Vec2 moved = p - press.start;
  // The release point is measured too, as it can lie beyond the last move event.
  const bool isDrag =
      press.dragged || std::fabs(moved.x) > kDragThreshold || std::fabs(moved.y) > kDragThreshold;
  // OnPointerUp goes to the pressed target wherever the pointer is lifted, but a click also needs
  // the release to be over that target. AcceptsPointer is asked again since its answer can change
  // during the press.
  if (!isDrag && TapTargetAt(framePoint) == target && t->AcceptsPointer()) t->OnPointerClick(p);
}

void UiSystem::Input() {
  if (!backends_.input) return;
  for (const InputEvent& e : backends_.input->frameEvents()) {
    switch (e.type) {
      case InputEvent::Type::PointerDown:
      case InputEvent::Type::PointerUp:
      case InputEvent::Type::PointerMove:
        HandlePointer(e.pointer, static_cast<int>(e.type), {e.x, e.y});
        break;
      case InputEvent::Type::Text:
        // The field is looked up for each event because an earlier press in the same frame may
        // have ended the focus. A field that requests focus gets it in AfterUpdate, so text
        // reaches it from the next frame on.
        if (InputField* f = events_.focusedField()) f->Type(e.text);
        break;
      case InputEvent::Type::KeyDown:
        if (InputField* f = events_.focusedField()) {
          if (e.key == Key::Backspace) f->Backspace();
          if (e.key == Key::Return || e.key == Key::KeypadEnter) f->DeactivateInputField();
        }
        break;
      default:
        break;
    }
  }
}

void UiSystem::ApplyFocus() {
  auto* request = dynamic_cast<InputField*>(events_.focusRequest_.get());
  // Cleared before the checks, so a refused request is dropped and not tried again next frame.
  events_.focusRequest_.reset();
  if (!request || !request->IsInteractable()) return;
  if (events_.focusedField() == request) return;
  Blur();
  events_.focused_ = Ref<Component>(request);
  events_.SetSelectedGameObject(&request->gameObject());
}

void UiSystem::AfterUpdate() {
  // Focus goes first, so that layout sees the changes it brings in the same frame.
  ApplyFocus();
  Layout(false);
}

}  // namespace ps::ui
