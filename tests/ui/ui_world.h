#pragma once
// One device with the interface layer on a manual clock: system fonts, the
// software renderer, synthetic input, the UI and tweens. Screen 400 x 300.

#include <string>

#include "platform/input/input.h"
#include "platform/render/software_renderer.h"
#include "platform/scene/object.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "tests/support/world.h"
#include "tests/text/system_fonts.h"

namespace ps::test {

class UiWorld {
 public:
  explicit UiWorld(int width = 400, int height = 300) { ui.screen().SetSize(width, height); }

  Device& device() { return world.device(); }
  void Step(double seconds = 0.02) { world.Step(seconds); }

  GameObject* MakeCanvas(const std::string& name, int sortingOrder = 0) {
    GameObject* o = ui::CreateUiObject(device(), name);
    o->AddComponent<ui::Canvas>()->sortingOrder = sortingOrder;
    return o;
  }
  // A rect at (x, y) from the parent's bottom-left, w x h, pivot bottom-left.
  static GameObject* Box(Device& d, const std::string& name, GameObject* parent, float x, float y,
                         float w, float h) {
    GameObject* o = ui::CreateUiObject(d, name, parent);
    auto* rt = o->GetComponent<ui::RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.0f, 0.0f};
    rt->anchoredPosition = {x, y};
    rt->sizeDelta = {w, h};
    return o;
  }
  GameObject* Box(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
    return Box(device(), name, parent, x, y, w, h);
  }
  ui::Image* Panel(const std::string& name, GameObject* parent, float x, float y, float w, float h,
                   ui::Color color) {
    auto* image = Box(name, parent, x, y, w, h)->AddComponent<ui::Image>();
    image->color = color;
    return image;
  }
  // A frame-pixel point from interface coordinates.
  void TapUi(float x, float y) { input.Tap(x, static_cast<float>(ui.screen().height) - y); }

  World world;
  SoftwareRenderer renderer;
  InputSystem input{world.device()};
  ui::UiSystem ui{world.device(), {&SystemFonts::Get(), &renderer, &input}};
  tween::TweenSystem tweens{world.device()};
};

}  // namespace ps::test
