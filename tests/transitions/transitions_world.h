#pragma once
// One device with tweens on a manual clock, and a root canvas to build on.

#include <string>

#include "platform/scene/object.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "tests/support/world.h"

namespace pawnstride::test {

class TransitionsWorld {
 public:
  TransitionsWorld() { canvas->AddComponent<ps::ui::Canvas>(); }

  ps::Device& device() { return world.device(); }
  double now() const { return world.time().time(); }
  // Frames of `frame` seconds until `seconds` have passed.
  void Run(double seconds, double frame = 0.05) { world.RunFor(seconds, frame); }
  ps::GameObject* Object(const std::string& name, ps::GameObject* parent = nullptr) {
    return ps::ui::CreateUiObject(device(), name, parent ? parent : canvas);
  }

  ps::test::World world;
  ps::tween::TweenSystem tweens{world.device()};
  ps::GameObject* canvas = ps::ui::CreateUiObject(world.device(), "Canvas");
};

}  // namespace pawnstride::test
