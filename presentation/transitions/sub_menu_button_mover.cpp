/*
 * Tweens a rectangle's anchored position to one of two configured points, looking the rectangle up
 * when it is first needed.
 */
#include "presentation/transitions/sub_menu_button_mover.h"

#include "platform/scene/object.h"
#include "platform/tween/tween.h"

namespace pawnstride {

void SubMenuButtonMover::Start() {
  Target();
}

// An objToMove that is already set wins. While it is empty the lookup is repeated on each call.
ps::ui::RectTransform* SubMenuButtonMover::Target() {
  if (!objToMove) objToMove = ps::Ref<ps::ui::RectTransform>(GetComponent<ps::ui::RectTransform>());
  return objToMove.get();
}

void SubMenuButtonMover::ShowHideSubMenu(bool activeStatus) {
  ps::ui::RectTransform* rt = Target();
  if (!rt) {
    log().Error("SubMenuButtonMover on " + gameObject().path() + ": nothing to move");
    return;
  }
  ps::tween::MoveAnchored(*rt, activeStatus ? SubMenuViewUIPos : SubMenuHideUIPos, duration, false);
}

}  // namespace pawnstride
