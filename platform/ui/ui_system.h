#pragma once
// UiSystem: the interface layer of one device. Made by the app (or a test)
// per device with the backends it uses; it registers itself as a frame
// system and as the device's UI (UiSystem::Of), and unregisters when
// destroyed. Every backend is optional: without fonts texts have no glyphs,
// without a renderer nothing is drawn, without input no taps arrive.
//
// Frame hooks (see device.h for the frame order):
//   Input       - takes this frame's pointer and text events from the
//                 InputSystem: hit testing, taps, selection, focus, typing.
//   AfterUpdate - applies focus requests, then the layout of every canvas
//                 (layout groups, then texts).
//   Render      - builds the draw list of every root canvas and draws it, in
//                 drawing order. When the list equals the last drawn one the
//                 frame is not drawn again (the backend keeps showing it),
//                 unless the backend lost it (a window uncovered or resized).
//
// Drawing order: root canvases by ascending sortingOrder (ties: scene
// order), each in hierarchy order; later lies on top. Hit testing walks the
// same order backwards: the topmost raycast target under the point is hit,
// considering only objects active in the hierarchy, enabled graphics with
// raycastTarget, canvases switched on, CanvasGroups that block raycasts and
// the rects of RectMask2D ancestors. The hit goes to the nearest
// PointerTarget at or above the hit graphic (see selectable.h).
//
// Screen: a per-device screen (size in pixels, orientation, keep-awake
// flag), set by the app from the window and by tests at will; canvases are
// sized from it and frames are drawn at its size.
// Thread: main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/renderer.h"
#include "platform/scene/device.h"
#include "platform/scene/handle.h"
#include "platform/text/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graphic.h"

namespace ps {
class InputSystem;
}  // namespace ps

namespace ps::ui {

class InputField;
class Canvas;

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

struct Screen {
  int width = 1080;  // pixels
  int height = 1920;
  ScreenOrientation orientation = ScreenOrientation::Portrait;
  // The app asks the platform to keep the display on while this is true.
  bool keepScreenOn = false;

  // Sets the size; orientation follows it (landscape when wider than tall).
  void SetSize(int w, int h);
};

class EventSystem {
 public:
  GameObject* selectedObject() const { return selected_.get(); }
  // Deselects the previous object and selects `object` (null: none).
  void SetSelectedGameObject(GameObject* object);
  InputField* focusedField() const;

 private:
  friend class UiSystem;
  friend class InputField;
  Ref<GameObject> selected_;
  Ref<Component> focused_;       // InputField
  Ref<Component> focusRequest_;  // applied in AfterUpdate
};

struct UiBackends {
  FontProvider* fonts = nullptr;
  Renderer* renderer = nullptr;
  InputSystem* input = nullptr;
};

class UiSystem final : public PerDeviceSystem<UiSystem> {
 public:
  UiSystem(Device& device, UiBackends backends);
  ~UiSystem() override;

  Device& device() const { return device_; }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  EventSystem& eventSystem() { return events_; }
  const EventSystem& eventSystem() const { return events_; }
  FontProvider* fonts() const { return backends_.fonts; }
  Renderer* renderer() const { return backends_.renderer; }
  InputSystem* input() const { return backends_.input; }
  void SetRenderer(Renderer* renderer) { backends_.renderer = renderer; }
  Rgba8 clearColor = kBlack;

  // Layout groups, then every text of every canvas, inactive ones included.
  void ForceUpdateCanvases();

  // Root canvases in drawing order (switched-off ones excluded).
  std::vector<Canvas*> CanvasesInDrawOrder() const;
  // The draw list of the current state, in drawing order.
  std::vector<DrawCommand> BuildDrawList();
  // Draws now, whether or not anything changed.
  void Draw();
  // Draws now and returns the frame as drawn (read before the frame ends,
  // so window backends can give it too); empty without a renderer.
  ps::Image DrawAndCapture();

  // Interface space <-> frame pixels (y flipped at the screen height).
  Vec2 ToFrame(Vec2 ui) const;
  Vec2 FromFrame(Vec2 frame) const;
  RectF ToFrame(const Rect& ui) const;

  // Raycast targets under a frame-pixel point, topmost first.
  std::vector<Graphic*> RaycastAll(Vec2 framePoint);
  // The object whose PointerTarget would take a tap at the point (null: none,
  // or the topmost hit takes no taps).
  GameObject* TapTargetAt(Vec2 framePoint);

  // Synthetic taps, queued on the InputSystem for the next frame. TapObject
  // taps the centre of the object's world rect; false (logged) when there is
  // no input, no such active object or it has no RectTransform.
  bool TapAt(Vec2 framePoint);
  bool TapObject(std::string_view path);
  bool TapObject(const GameObject& object);

  // Frame statistics for benchmarks and tests.
  struct Stats {
    std::int64_t framesDrawn = 0;
    std::int64_t framesSkipped = 0;
    std::size_t lastCommands = 0;
  };
  const Stats& stats() const { return stats_; }

  void Input() override;
  void AfterUpdate() override;
  void Render() override;

  // Per-object look-ups kept between frames; internal to ui_system.cpp.
  struct Cache;

 private:
  struct Press {
    Ref<GameObject> target;
    bool active = false;
    Vec2 start;
    Vec2 last;
    bool dragged = false;
    Ref<Component> dragTarget;  // the ScrollRect a drag moves
  };
  void Layout(bool includeInactive);
  void DrawFrame(ps::Image* capture);
  void HandlePointer(int pointer, int type, Vec2 framePoint);
  void ApplyFocus();
  void Blur();
  void CollectRoots(std::vector<GameObject*>& roots) const;

  UiBackends backends_;
  Screen screen_;
  EventSystem events_;
  Press presses_[10];
  std::vector<DrawCommand> lastDrawn_;
  bool drawnOnce_ = false;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  Stats stats_;
  std::unique_ptr<Cache> cache_;  // what each object carries, by object
};

}  // namespace ps::ui
