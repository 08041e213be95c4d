/*
 * Plays the animation chosen by thisAnimStyle each time the object is enabled, and leaves it at
 * scale zero when disabled. Animate reaches the same Play method either through a sequence that
 * waits first or directly. The Play methods hand their tweens to Keep, so that OnDisable can
 * finish those still running.
 */
#include "presentation/transitions/ui_anim_controller.h"

#include <algorithm>

#include "platform/scene/object.h"

namespace pawnstride {

// Animate passes these same strings to StartSequence, so both places must change together.
UIAnimController::UIAnimController() {
  RegisterSequence("PopupAnimation", &UIAnimController::PopupAnimation);
  RegisterSequence("PunchAnimation", &UIAnimController::PunchAnimation);
  RegisterSequence("JumpAnimation", &UIAnimController::JumpAnimation);
}

void UIAnimController::OnEnable() {
  Animate();
}

void UIAnimController::OnDisable() {
  // Kill(true) moves a tween to its end value before ending it, so this must come before the scale
  // is zeroed; otherwise a popup's final scale would replace the zero.
  for (ps::tween::Tween& tween : tweens_.list) tween.Kill(true);
  tweens_.list.clear();
  // No complaint here: on destroy the RectTransform may already be gone.
  if (auto* rt = GetComponent<ps::ui::RectTransform>()) rt->localScale = {0.0f, 0.0f, 0.0f};
}

void UIAnimController::Animate() {
  const char* sequence = nullptr;
  void (UIAnimController::*play)() = nullptr;
  switch (thisAnimStyle) {
    case AnimationStyle::Popup:
      sequence = "PopupAnimation";
      play = &UIAnimController::PlayPopup;
      break;
    case AnimationStyle::PunchAnim:
      sequence = "PunchAnimation";
      play = &UIAnimController::PlayPunch;
      break;
    case AnimationStyle::JumpAnim:
      sequence = "JumpAnimation";
      play = &UIAnimController::PlayJump;
      break;
  }
  // A style value outside the three cases plays nothing.
  if (!play) return;
  // A wait of no time would still cost a frame drawn at the scale the
  // element had before, so without a delay the animation starts now.
  if (initialDelay > 0.0f)
    StartSequence(sequence);
  else
    (this->*play)();
}

ps::Seq UIAnimController::PopupAnimation() {
  co_await ps::WaitSeconds(initialDelay);
  PlayPopup();
}

ps::Seq UIAnimController::PunchAnimation() {
  co_await ps::WaitSeconds(initialDelay);
  PlayPunch();
}

ps::Seq UIAnimController::JumpAnimation() {
  co_await ps::WaitSeconds(initialDelay);
  PlayJump();
}

// Not a coroutine itself: initialDelay is read at the call, and Hide gets a handle in place of
// `this`.
ps::Seq UIAnimController::HidePopupAnim() {
  return Hide(ps::Ref<UIAnimController>(this), initialDelay);
}

ps::Seq UIAnimController::Hide(ps::Ref<UIAnimController> self, double delay) {
  if (delay > 0.0) co_await ps::WaitSeconds(delay);
  // The controller may have been destroyed during the wait; the sequence then ends without doing
  // anything.
  if (UIAnimController* controller = self.get()) controller->PlayHide();
}

void UIAnimController::PlayPopup() {
  ps::ui::RectTransform* rt = Rect();
  if (!rt) return;
  const float small = chatBoxMinimizeValue;
  // The tween starts from the scale the rectangle has, so the small scale must be set first. With
  // a minimum of 0.2 and a maximum of 1 the popup grows from 0.2 to 1.
  rt->localScale = {small, small, small};
  const float big = chatBoxMaximizeValue;
  Keep(ps::tween::Scale(
      *rt, isCustomizeMaximizeScale ? customizeMaximizeScale : ps::ui::Vec3{big, big, big},
      timeDuration));
}

void UIAnimController::PlayPunch() {
  if (ps::ui::RectTransform* rt = Rect())
    Keep(ps::tween::PunchScale(*rt, {kPunch, kPunch, kPunch}, kPunchSeconds, kPunchVibrato,
                               kPunchElasticity));
}

void UIAnimController::PlayJump() {
  ps::ui::RectTransform* rt = Rect();
  if (!rt) return;
  const ps::ui::Vec3 from = rt->localPosition();
  // The landing point is relative to the present position: from y 100 with jumpOffset 20 the
  // element lands at 120, keeping x and z.
  Keep(ps::tween::JumpLocal(*rt, {from.x, from.y + jumpOffset, from.z}, jumpForce, numOfJumps,
                            kJumpSeconds, snapping));
}

// Starts from the full scale whatever the present one is. The object stays active at the small
// scale afterwards; deactivating it is up to the caller.
void UIAnimController::PlayHide() {
  ps::ui::RectTransform* rt = Rect();
  if (!rt) return;
  const float big = chatBoxMaximizeValue;
  rt->localScale = {big, big, big};
  Keep(ps::tween::Scale(*rt, chatBoxMinimizeValue, timeDuration));
}

// Callers must handle null. The error is logged once per controller, so repeated enables do not
// fill the log.
ps::ui::RectTransform* UIAnimController::Rect() {
  auto* rt = GetComponent<ps::ui::RectTransform>();
  if (!rt && !warnedNoRect_) {
    warnedNoRect_ = true;
    log().Error("UIAnimController on " + gameObject().path() +
                ": no RectTransform, nothing animates");
  }
  return rt;
}

// Dropping ended tweens at each call keeps the list from growing over repeated plays. An empty
// handle is not stored.
void UIAnimController::Keep(ps::tween::Tween tween) {
  std::erase_if(tweens_.list, [](const ps::tween::Tween& t) { return !t.IsActive(); });
  if (tween) tweens_.list.push_back(tween);
}

}  // namespace pawnstride
