#pragma once
// SubMenuButtonMover: slides one settings sub-menu button between its hidden
// and its shown anchored position (canvas units), from wherever it is, with
// the default easing on logical time. A running slide is not stopped by a
// new one. objToMove defaults to the component's own RectTransform (taken at
// Start, or at the first slide when that comes first); without any
// rectangle a slide does nothing (logged).
// Thread: main thread only.

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/geometry.h"
#include "platform/ui/rect_transform.h"

namespace pawnstride {

class SubMenuButtonMover : public ps::Behaviour<SubMenuButtonMover> {
 public:
  ps::Ref<ps::ui::RectTransform> objToMove;
  ps::ui::Vec2 SubMenuHideUIPos;
  ps::ui::Vec2 SubMenuViewUIPos;
  float duration = 0.4f;  // seconds

  // true: to SubMenuViewUIPos; false: to SubMenuHideUIPos.
  void ShowHideSubMenu(bool activeStatus);
  void ResetSubButtonSelectionStatus(bool /*isPressed*/) {}

  void Start() override;

 private:
  ps::ui::RectTransform* Target();
};

}  // namespace pawnstride
