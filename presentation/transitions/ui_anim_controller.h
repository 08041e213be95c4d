#pragma once
// UIAnimController: the appear animation of an interface element, played
// every time the element is enabled, and the popup hide animation.
//
// On enable, Animate() plays the style's animation on the element's
// RectTransform: Popup grows the scale from chatBoxMinimizeValue to
// chatBoxMaximizeValue (or customizeMaximizeScale) over timeDuration,
// PunchAnim punches the scale by 0.5 for 0.25 s and ends where it was,
// JumpAnim jumps the local position jumpOffset higher in 2 s, snapping to
// whole units. On disable the scale becomes 0 whatever the style; the
// controller's running tweens are completed first, so nothing of them
// overwrites that zero while the element is off. initialDelay (seconds)
// comes before every animation, the hide animation included; with no delay
// the first step runs at once, in the frame of the enable. Tweens use the
// default easing on logical time. Without a RectTransform nothing animates
// (logged).
// Thread: main thread only.

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/tween/tween.h"
#include "platform/ui/geometry.h"
#include "platform/ui/rect_transform.h"

namespace pawnstride {

class UIAnimController : public ps::Behaviour<UIAnimController> {
 public:
  enum class AnimationStyle : int { Popup = 0, PunchAnim = 1, JumpAnim = 2 };

  UIAnimController();

  AnimationStyle thisAnimStyle = AnimationStyle::Popup;
  float chatBoxMinimizeValue = 0.35f;  // small uniform scale
  float chatBoxMaximizeValue = 1.0f;   // full uniform scale
  bool isCustomizeMaximizeScale = false;
  ps::ui::Vec3 customizeMaximizeScale = ps::ui::Vec3::One();
  float timeDuration = 0.35f;  // the popup's grow and shrink
  float initialDelay = 0.0f;
  float jumpOffset = 50.0f;
  float jumpForce = 50.0f;
  int numOfJumps = 3;

  // Starts the appear animation of thisAnimStyle; any other value does nothing.
  void Animate();
  // The hide animation, for the caller to run on its own component: the
  // scale set to chatBoxMaximizeValue, then tweened to chatBoxMinimizeValue
  // over timeDuration; the sequence ends when that tween has started. It
  // neither hides nor deactivates the element, and does nothing once this
  // controller is gone.
  ps::Seq HidePopupAnim();

  void OnEnable() override;
  void OnDisable() override;

 private:
  static constexpr float kPunch = 0.5f;
  static constexpr double kPunchSeconds = 0.25;
  static constexpr int kPunchVibrato = 10;
  static constexpr float kPunchElasticity = 1.0f;
  static constexpr double kJumpSeconds = 2.0;
  static constexpr bool snapping = true;

  ps::Seq PopupAnimation();
  ps::Seq PunchAnimation();
  ps::Seq JumpAnimation();
  static ps::Seq Hide(ps::Ref<UIAnimController> self, double delay);
  void PlayPopup();
  void PlayPunch();
  void PlayJump();
  void PlayHide();
  ps::ui::RectTransform* Rect();
  void Keep(ps::tween::Tween tween);

  // The tweens this controller made; a copied controller starts with none.
  struct Tweens {
    Tweens() = default;
    Tweens(const Tweens&) {}
    Tweens& operator=(const Tweens&) { return *this; }
    std::vector<ps::tween::Tween> list;
  };
  Tweens tweens_;
  bool warnedNoRect_ = false;
};

}  // namespace pawnstride
