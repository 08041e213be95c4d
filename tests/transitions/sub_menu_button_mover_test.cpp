/*
 * Checks a button that slides between a hidden and a shown position, stepping the tweens with
 * frames of 0.05 s. The fixture places the button at its hidden position, and each test then asks
 * for a slide and looks at where the rect is partway and at the end.
 */
#include "presentation/transitions/sub_menu_button_mover.h"

#include <gtest/gtest.h>

#include "tests/transitions/transitions_world.h"

namespace pawnstride {
namespace {

using ps::ui::RectTransform;
using ps::ui::Vec2;

void ExpectAt(const RectTransform& rt, Vec2 want) {
  EXPECT_FLOAT_EQ(rt.anchoredPosition.x, want.x);
  EXPECT_FLOAT_EQ(rt.anchoredPosition.y, want.y);
}

class SubMenuButtonMoverTest : public testing::Test {
 protected:
  SubMenuButtonMoverTest() {
    ps::GameObject* button = w.Object("UpdateBtn");
    rt = button->GetComponent<RectTransform>();
    mover = button->AddComponent<SubMenuButtonMover>();
    mover->SubMenuHideUIPos = hide;
    mover->SubMenuViewUIPos = view;
    rt->anchoredPosition = hide;
  }

  const Vec2 hide{-240.0f, 35.5f};
  const Vec2 view{0.25f, 35.5f};
  test::TransitionsWorld w;
  RectTransform* rt = nullptr;
  SubMenuButtonMover* mover = nullptr;
};

// The settings menu may slide a button before the button's first frame.
TEST_F(SubMenuButtonMoverTest, SlidesBetweenItsPositionsWithoutSnappingAndTurnsBackMidway) {
  // No frame has run since the component was added, so the request must work before its first
  // frame.
  mover->ShowHideSubMenu(true);
  w.Run(0.2);
  EXPECT_GT(rt->anchoredPosition.x, hide.x);
  EXPECT_LT(rt->anchoredPosition.x, view.x);
  w.Run(0.2);
  ExpectAt(*rt, view);  // 0.25 stays 0.25: no snapping

  mover->ShowHideSubMenu(false);
  w.Run(0.4);
  ExpectAt(*rt, hide);

  mover->ShowHideSubMenu(true);
  w.Run(0.2);
  const float midway = rt->anchoredPosition.x;
  // Reverses while the first slide is still under way.
  mover->ShowHideSubMenu(false);
  w.Run(0.05);
  EXPECT_LT(rt->anchoredPosition.x, midway);  // back from where it was
  w.Run(0.4);
  ExpectAt(*rt, hide);
  // Extra time shows that no leftover of the interrupted slide moves the button again.
  w.Run(0.5);
  ExpectAt(*rt, hide);
}

TEST_F(SubMenuButtonMoverTest, MovesTheRectItIsGiven) {
  RectTransform* other = w.Object("Other")->GetComponent<RectTransform>();
  mover->objToMove = ps::Ref<RectTransform>(other);
  mover->duration = 0.1f;
  w.Run(0.05);
  mover->ShowHideSubMenu(true);
  w.Run(0.1);
  ExpectAt(*other, view);
  // The button's own rect must stay put once another target is set.
  ExpectAt(*rt, hide);
}

}  // namespace
}  // namespace pawnstride
