#pragma once
// Camera: the view of a world scene, as far as the layout adapters need it:
// position (world units), orthographic size (half the visible height),
// clipping planes and the aspect ratio (width / height), which is the
// device screen's unless set.
// Thread: main thread only.

#include <optional>

#include "platform/scene/component.h"
#include "platform/ui/geometry.h"

namespace pawnstride {

class Camera : public ps::Behaviour<Camera> {
 public:
  ps::ui::Vec3 position{0.0f, 0.0f, -10.0f};
  bool orthographic = true;
  float orthographicSize = 5.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  std::optional<float> fixedAspect;

  // fixedAspect, else the device's screen width / height (1 without one).
  float aspect() const;
};

}  // namespace pawnstride
