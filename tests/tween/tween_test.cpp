/*
 * Starts tweens on UI components, moves the world's clock by chosen steps and checks the values at
 * known times. A factory such as Scale or MoveAnchored returns a handle on which delay, ease,
 * loops and callbacks are chained, and w.tweens keeps the running ones. A tween leaves that set
 * when its time is up, when it is killed or when its target is destroyed; only finishing, or a
 * kill that asks for completion, calls OnComplete. Steps add up, so the checks depend on their
 * order.
 */
#include <gtest/gtest.h>

#include "tests/ui/ui_world.h"

namespace ps::tween {
namespace {

class TweenTest : public testing::Test {
 protected:
  ui::RectTransform* MakeRect(const std::string& name) {
    return w.Box(name, canvas, 0, 0, 100, 100)->GetComponent<ui::RectTransform>();
  }
  test::UiWorld w;
  // Built from w, so w has to be declared first.
  GameObject* canvas = w.MakeCanvas("Canvas");
};

TEST_F(TweenTest, TweensReachTheirEndValuesExactlyAtTheEndTimeAndCompleteOnce) {
  auto* rt = MakeRect("Popup");
  rt->localScale = {0.35f, 0.35f, 0.35f};
  auto* image = rt->gameObject().AddComponent<ui::Image>();
  auto* group = rt->gameObject().AddComponent<ui::CanvasGroup>();
  int scaled = 0, moved = 0, faded = 0, grouped = 0;
  Scale(*rt, 1.0f, 0.35).OnComplete([&] { ++scaled; });
  MoveAnchored(*rt, {12.5f, -7.0f}, 0.5).OnComplete([&] { ++moved; });
  ColorTo(*image, {0.97f, 0.78f, 0.78f, 1.0f}, 0.2).OnComplete([&] { ++faded; });
  Fade(*group, 0.0f, 0.3).OnComplete([&] { ++grouped; });
  // The steps add up to 0.1, 0.2, 0.3, 0.35 and 0.5 s, so each tween is checked in the very frame
  // in which its duration ends. The comparisons are exact: the end value must be hit, not
  // approached.
  w.Step(0.1);
  EXPECT_GT(rt->localScale.x, 0.35f);
  EXPECT_LT(rt->localScale.x, 1.0f);
  w.Step(0.1);
  EXPECT_EQ(image->color, (ui::Color{0.97f, 0.78f, 0.78f, 1.0f}));
  EXPECT_EQ(faded, 1);
  w.Step(0.1);
  EXPECT_EQ(group->alpha, 0.0f);
  w.Step(0.05);  // 0.35 s
  EXPECT_EQ(rt->localScale, (ui::Vec3{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(scaled, 1);
  EXPECT_EQ(moved, 0);
  w.Step(0.15);  // 0.5 s
  EXPECT_EQ(rt->anchoredPosition, (ui::Vec2{12.5f, -7.0f}));
  // Runs on after the last end: a callback that fired twice would bring the sum above 4.
  w.Step(0.3);
  EXPECT_EQ(scaled + moved + faded + grouped, 4);
  EXPECT_EQ(w.tweens.activeCount(), 0u);
}

TEST_F(TweenTest, TheDefaultEaseIsOutQuadAndDelaysStartLate) {
  // Frames of at most 1/3 s: longer ones are capped by the loop.
  auto* rt = MakeRect("Box");
  MoveAnchored(*rt, {100, 0}, 1.0).SetDelay(0.5);
  rt->anchoredPosition.x = 20.0f;
  w.Step(0.25);
  EXPECT_EQ(rt->anchoredPosition.x, 20.0f);  // still waiting
  // Changed once more just before the delay ends. Had the tween kept the 20 from the wait, a
  // quarter of its way would give 20 + 80 * 0.4375 = 55 below, not 43.75.
  rt->anchoredPosition.x = 0.0f;
  w.Step(0.25);
  EXPECT_EQ(rt->anchoredPosition.x, 0.0f);  // start value read when the delay ends
  auto* other = MakeRect("Linear");
  MoveAnchored(*other, {100, 0}, 1.0).SetEase(Ease::Linear);
  w.Step(0.25);
  // 0.25 s into 1 s: OutQuad gives 0.4375.
  EXPECT_NEAR(rt->anchoredPosition.x, 43.75f, 1e-3f);
  EXPECT_NEAR(other->anchoredPosition.x, 25.0f, 1e-3f);
  // Both ends must be exact for each of these eases, or a tween would jump when it starts or miss
  // its end value.
  for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutCubic, Ease::OutBack,
                 Ease::InOutSine}) {
    EXPECT_EQ(Evaluate(e, 0.0f), 0.0f);
    EXPECT_EQ(Evaluate(e, 1.0f), 1.0f);
  }
}

TEST_F(TweenTest, LoopsRestartOrYoyoAndCompleteAfterTheLastCycle) {
  auto* restart = MakeRect("Restart");
  auto* yoyo = MakeRect("Yoyo");
  int restartDone = 0, steps = 0, yoyoDone = 0;
  Scale(*restart, 1.1f, 0.2).SetLoops(5).OnStepComplete([&] { ++steps; }).OnComplete([&] {
    ++restartDone;
  });
  Scale(*yoyo, 2.0f, 0.2).SetLoops(2, LoopType::Yoyo).SetEase(Ease::Linear).OnComplete([&] {
    ++yoyoDone;
  });
  w.Step(0.3);  // restart: cycle 2 at half; yoyo: backwards at half
  EXPECT_EQ(steps, 1);
  EXPECT_NEAR(yoyo->localScale.x, 1.5f, 1e-5f);
  EXPECT_LT(restart->localScale.x, 1.1f);
  w.Step(0.1);
  EXPECT_EQ(yoyo->localScale.x, 1.0f);  // an even yoyo count ends at the start
  EXPECT_EQ(yoyoDone, 1);
  // Two steps, since a single one of 0.6 s would be cut to the 1/3 s cap and stop short of the
  // fifth cycle.
  w.Step(0.3);
  w.Step(0.3);  // 1.0 s: five cycles of 0.2 s
  EXPECT_EQ(restart->localScale.x, 1.1f);
  // The last cycle counts as a step too, so OnStepComplete ran five times and OnComplete once.
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(restartDone, 1);

  auto* forever = MakeRect("Forever");
  Tween t = Scale(*forever, 3.0f, 0.1).SetLoops(-1);
  // Capped to 1/3 s, which is still more than three cycles of 0.1 s; a loop count of -1 goes on
  // until Kill.
  w.Step(10.0);
  EXPECT_TRUE(t.IsActive());
  t.Kill();
  EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, KillEndsTweensOfATargetWithOrWithoutCompleting) {
  auto* a = MakeRect("A");
  auto* b = MakeRect("B");
  int aDone = 0, bDone = 0;
  MoveAnchored(*a, {50, 50}, 1.0).OnComplete([&] { ++aDone; });
  Scale(*a, 2.0f, 1.0);
  MoveAnchored(*b, {50, 50}, 1.0).OnComplete([&] { ++bDone; });
  w.Step(0.25);
  // Killing by object takes in the tweens on its components, here the move and the scale, and
  // returns how many ended. Without completion the values stay where they are.
  EXPECT_EQ(w.tweens.Kill(a->gameObject(), false), 2);
  // Killing by component with completion jumps to the end value and calls OnComplete.
  EXPECT_EQ(w.tweens.Kill(*b, true), 1);
  EXPECT_EQ(b->anchoredPosition, (ui::Vec2{50, 50}));
  const ui::Vec2 stopped = a->anchoredPosition;
  w.world.RunFor(1.0);
  EXPECT_EQ(a->anchoredPosition, stopped);
  EXPECT_EQ(aDone, 0);
  EXPECT_EQ(bDone, 1);
}

TEST_F(TweenTest, ADestroyedTargetKillsItsTweens) {
  auto* rt = MakeRect("Doomed");
  auto* image = rt->gameObject().AddComponent<ui::Image>();
  int done = 0;
  Tween move = MoveAnchored(*rt, {10, 10}, 1.0).OnComplete([&] { ++done; });
  Fade(*image, 0.0f, 1.0).OnComplete([&] { ++done; });
  w.Step(0.2);
  // The tweens sit on two components of this object, the rect and the image; destroying the object
  // must end both without calling OnComplete.
  w.device().Destroy(&rt->gameObject());
  w.Step(0.2);
  w.world.RunFor(1.0);
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(move.IsActive());
  EXPECT_EQ(w.tweens.activeCount(), 0u);
  move.SetDelay(1.0).Kill(true);  // a handle of an ended tween does nothing
}

TEST_F(TweenTest, PunchAndShakeReturnToTheStartAndJumpLandsOnItsEnd) {
  auto* punch = MakeRect("Punch");
  auto* shake = MakeRect("Shake");
  auto* jump = MakeRect("Jump");
  shake->anchoredPosition = {5, 5};
  jump->anchoredPosition = {0, 0};
  const ui::Vec3 jumpStart = jump->localPosition();
  PunchScale(*punch, {0.1f, 0.1f, 0.1f}, 0.5, 0, 0.25f);
  ShakePosition(*shake, 0.5, 10.0f, 10, 0.0f, true, false);
  JumpLocal(*jump, jumpStart + ui::Vec3{0, 50, 0}, 50.0f, 3, 2.0, true);
  // Starts far below any real height, so the first sample replaces it.
  float maxPunch = 1.0f, maxShake = 0.0f, maxJump = -1e9f;
  // 25 steps of 0.02 s are the full 0.5 s of the punch and the shake, which must then be back at
  // their start.
  for (int i = 0; i < 25; ++i) {
    w.Step(0.02);
    maxPunch = std::max(maxPunch, punch->localScale.x);
    const ui::Vec2 d = shake->anchoredPosition - ui::Vec2{5, 5};
    maxShake = std::max(maxShake, std::max(std::fabs(d.x), std::fabs(d.y)));
    EXPECT_EQ(shake->anchoredPosition.x, std::round(shake->anchoredPosition.x));  // snapping
    maxJump = std::max(maxJump, jump->localPosition().y - jumpStart.y);
  }
  EXPECT_GT(maxPunch, 1.05f);
  EXPECT_LE(maxPunch, 1.1f + 1e-5f);
  EXPECT_EQ(punch->localScale, ui::Vec3::One());
  EXPECT_GT(maxShake, 2.0f);
  EXPECT_LE(maxShake, 10.0f);
  EXPECT_EQ(shake->anchoredPosition, (ui::Vec2{5, 5}));
  // 0.5 + 1.5 s completes the 2 s jump. maxJump stems from the first quarter, where the straight
  // path is still below its end of 50, so only a hop can have passed that height.
  w.world.RunFor(1.5);
  EXPECT_GT(maxJump, 50.0f);  // hops rise above the straight path
  EXPECT_EQ(jump->localPosition().y, jumpStart.y + 50.0f);
  EXPECT_EQ(w.tweens.activeCount(), 0u);
}

// Suspends in Run until its tween has ended. The tween has to be set before the sequence starts,
// because Run awaits whatever handle it finds there.
class Waiter : public Component {
 public:
  Tween tween;
  bool done = false;
  Seq Run() {
    co_await tween.WaitForCompletion();
    done = true;
  }
};

TEST_F(TweenTest, AStepSequenceCanWaitForATween) {
  auto* rt = MakeRect("Box");
  auto* waiter = rt->gameObject().AddComponent<Waiter>();
  waiter->tween = Scale(*rt, 0.0f, 0.3);
  waiter->StartSequence(waiter->Run());
  w.Step(0.2);
  EXPECT_FALSE(waiter->done);
  w.Step(0.2);  // the tween ends after this frame's sequences ran
  w.Step(0.02);
  EXPECT_TRUE(waiter->done);
}

}  // namespace
}  // namespace ps::tween
