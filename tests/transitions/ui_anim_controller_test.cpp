/*
 * Switches an element with a UIAnimController on and off while the world's clock is moved by hand,
 * and reads its scale and position back. Element builds the object inactive and lets the test set
 * the controller's fields; SetActive(true) then starts the animation, w.Run carries it forward and
 * SetActive(false) ends it. HidePopupAnim works differently: it returns a sequence that another
 * component has to start. Spans add up within a test, so changing one shifts the later checks.
 */
#include "presentation/transitions/ui_anim_controller.h"

#include <gtest/gtest.h>

#include "tests/transitions/transitions_world.h"

namespace pawnstride {
namespace {

using ps::ui::RectTransform;
using ps::ui::Vec3;
using Style = UIAnimController::AnimationStyle;

void ExpectScale(const RectTransform& rt, Vec3 want) {
  EXPECT_FLOAT_EQ(rt.localScale.x, want.x);
  EXPECT_FLOAT_EQ(rt.localScale.y, want.y);
  EXPECT_FLOAT_EQ(rt.localScale.z, want.z);
}

Vec3 Uniform(float s) {
  return {s, s, s};
}

class UIAnimControllerTest : public testing::Test {
 protected:
  // An inactive element with a controller, set up by `configure` before its
  // first enable.
  template <class F>
  UIAnimController* Element(F configure) {
    object = w.Object("Popup");
    // Switched off before the controller is added, so that no animation can start before configure
    // has set the fields it reads.
    object->SetActive(false);
    rt = object->GetComponent<RectTransform>();
    UIAnimController* c = object->AddComponent<UIAnimController>();
    configure(*c);
    return c;
  }

  test::TransitionsWorld w;
  ps::GameObject* object = nullptr;
  RectTransform* rt = nullptr;
};

TEST_F(UIAnimControllerTest, PopupGrowsOnEveryEnableAndIsZeroWhileDisabled) {
  Element([](UIAnimController&) {});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    object->SetActive(true);
    ExpectScale(*rt, Uniform(0.35f));  // in the frame of the enable
    w.Run(0.15);
    EXPECT_GT(rt->localScale.x, 0.35f);
    EXPECT_LT(rt->localScale.x, 1.0f);
    w.Run(0.20);
    ExpectScale(*rt, Uniform(1.0f));
    object->SetActive(false);
    ExpectScale(*rt, Uniform(0.0f));
    // Half a second switched off, so a tween still running would show; the second round then
    // starts from scale 0, not 1.
    w.Run(0.5);
  }
}

TEST_F(UIAnimControllerTest, DisablingMidGrowthKeepsTheElementAtZero) {
  Element([](UIAnimController&) {});
  object->SetActive(true);
  w.Run(0.1);
  object->SetActive(false);
  w.Run(1.0);
  ExpectScale(*rt, Uniform(0.0f));
}

TEST_F(UIAnimControllerTest, PopupHonoursCustomScaleAndInitialDelay) {
  Element([](UIAnimController& c) {
    c.isCustomizeMaximizeScale = true;
    c.customizeMaximizeScale = {2.0f, 1.5f, 1.0f};
    c.initialDelay = 0.5f;
    c.timeDuration = 0.2f;
  });
  rt->localScale = Uniform(0.8f);
  object->SetActive(true);
  w.Run(0.45);
  ExpectScale(*rt, Uniform(0.8f));  // still waiting
  // 0.45 + 0.05 reaches the 0.5 s delay; the growth then takes the 0.2 s of timeDuration.
  w.Run(0.05);
  ExpectScale(*rt, Uniform(0.35f));
  w.Run(0.2);
  ExpectScale(*rt, {2.0f, 1.5f, 1.0f});
}

TEST_F(UIAnimControllerTest, PunchAndJumpNeverRestoreAZeroedScale) {
  for (Style style : {Style::PunchAnim, Style::JumpAnim}) {
    SCOPED_TRACE(static_cast<int>(style));
    Element([style](UIAnimController& c) { c.thisAnimStyle = style; });
    rt->SetLocalPosition({10.0f, 20.0f, 0.0f});
    object->SetActive(true);
    w.Run(2.1);
    ExpectScale(*rt, Uniform(1.0f));
    // Disabling zeroes the scale, and these two styles do not set it again on enable, so it is
    // still 0 after the second run.
    object->SetActive(false);
    object->SetActive(true);
    w.Run(2.1);
    ExpectScale(*rt, Uniform(0.0f));
    object->SetActive(false);
    w.device().Destroy(object);
    w.Run(0.05);
  }
}

TEST_F(UIAnimControllerTest, JumpEndsJumpOffsetHigherOnEachEnableOnWholeUnits) {
  Element([](UIAnimController& c) { c.thisAnimStyle = Style::JumpAnim; });
  rt->SetLocalPosition({10.0f, 20.0f, 0.0f});
  object->SetActive(true);
  // Steps of 0.13 s sample the jump in the middle of its hops, where an unsnapped height would
  // have a fraction.
  for (int i = 0; i < 10; ++i) {
    w.Run(0.13);
    EXPECT_FLOAT_EQ(rt->localPosition().y, std::round(rt->localPosition().y));
  }
  // 1.3 s + 0.8 s is past the end: 20 + 50 = 70. The second jump starts from there and ends at
  // 120.
  w.Run(0.8);
  EXPECT_FLOAT_EQ(rt->localPosition().y, 70.0f);
  object->SetActive(false);
  object->SetActive(true);
  w.Run(2.0);
  EXPECT_FLOAT_EQ(rt->localPosition().x, 10.0f);
  EXPECT_FLOAT_EQ(rt->localPosition().y, 120.0f);
}

TEST_F(UIAnimControllerTest, JumpCutShortByDisablingStillLandsOnItsEnd) {
  Element([](UIAnimController& c) { c.thisAnimStyle = Style::JumpAnim; });
  rt->SetLocalPosition({0.0f, 0.0f, 0.0f});
  object->SetActive(true);
  // Still in the middle of the jump. Disabling completes it at once, with no frame in between.
  w.Run(0.7);
  object->SetActive(false);
  EXPECT_FLOAT_EQ(rt->localPosition().y, 50.0f);
}

// Runs the hide animation on its own component, as the quiz does.
class Caller : public ps::Component {};

TEST_F(UIAnimControllerTest, HidePopupAnimShrinksAfterItsDelayAndLeavesTheElementActive) {
  UIAnimController* c = Element([](UIAnimController& ctrl) { ctrl.initialDelay = 0.2f; });
  object->SetActive(true);
  w.Run(0.2 + 0.35);
  rt->localScale = Uniform(0.6f);
  Caller* caller = w.Object("Quiz")->AddComponent<Caller>();
  caller->StartSequence(c->HidePopupAnim());
  w.Run(0.15);
  ExpectScale(*rt, Uniform(0.6f));
  // 0.15 + 0.05 makes up the 0.2 s delay. The scale is then set to 1 whatever it was, and shrinks
  // to 0.35 over the next 0.35 s.
  w.Run(0.05);
  ExpectScale(*rt, Uniform(1.0f));
  w.Run(0.15);
  EXPECT_LT(rt->localScale.x, 1.0f);
  EXPECT_GT(rt->localScale.x, 0.35f);
  w.Run(0.2);
  ExpectScale(*rt, Uniform(0.35f));
  EXPECT_TRUE(object->activeInHierarchy());
  EXPECT_TRUE(c->enabled());
}

TEST_F(UIAnimControllerTest, HidePopupAnimOfADestroyedControllerDoesNothing) {
  UIAnimController* c = Element([](UIAnimController& ctrl) { ctrl.initialDelay = 0.2f; });
  Caller* caller = w.Object("Quiz")->AddComponent<Caller>();
  caller->StartSequence(c->HidePopupAnim());
  w.device().Destroy(object);
  // Longer than the 0.2 s delay, so a sequence that outlived its controller would have started a
  // tween by now.
  w.Run(0.5);
  EXPECT_EQ(w.tweens.activeCount(), 0u);
}

TEST_F(UIAnimControllerTest, WithoutARectTransformNothingAnimatesAndItIsLogged) {
  ps::GameObject* plain = w.device().CreateObject("Plain");
  plain->AddComponent<UIAnimController>();
  w.Run(0.5);
  plain->SetActive(false);
  EXPECT_TRUE(w.world.logOf().Contains(ps::LogLevel::Error, "no RectTransform"));
  EXPECT_EQ(w.world.logOf().Count("no RectTransform"), 1);
}

}  // namespace
}  // namespace pawnstride
