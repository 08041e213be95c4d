#pragma once
// PageTransitions: fades the graphics of an interface page in, element after
// element, and out again.
//
// Elements are the page's own object and every descendant active in the
// hierarchy, in hierarchy order (each object before its children), taken
// when a step runs; an inactive child is neither hidden, faded nor made
// interactable. A fade tweens a graphic's rendered alpha (the cross-fade
// multiplier, not `color`) with the default easing on logical time; a new
// fade of a graphic takes over from the value its running fade reached.
//
// Automatic runs: with animateOnEnable every enable starts AutofadeIn (when
// autoFadeIn) and AutofadeOut (when autoFadeOut), both at once if both are
// set; without it Start does the same, once. The sequences are hosted by this
// component and stop when the page is deactivated; running fades go on.
// Durations and delays are in seconds.
// Thread: main thread only.

#include <memory>
#include <vector>

#include "platform/scene/component.h"
#include "platform/tween/tween.h"
#include "platform/ui/graphic.h"

namespace pawnstride {

class PageTransitions : public ps::Behaviour<PageTransitions> {
 public:
  PageTransitions();

  bool animateOnEnable = false;
  float childDelay = 0.0f;  // pause after each element's fade-in starts
  float fadeInDuration = 1.0f;
  // Also the wait between the start of an automatic fade-in and the buttons
  // becoming interactable.
  float fadeOutDuration = 1.0f;
  bool autoFadeOut = false;
  bool autoFadeIn = true;
  float fadeInDelay = 0.0f;       // between hiding the page and its fade-in
  float fadeOutDelay = 0.0f;      // before the deactivating fade-out
  float autoFadeOutDelay = 2.0f;  // before the automatic fade-out
  bool disableObjectAfterFadeOut = false;

  // Operations for the page's controls.
  void FadeIn();            // AutofadeIn
  void FadeOut();           // AutofadeOut
  void _AudoFadeOut();      // AutofadeOut
  void _FadeIn();           // FadeInWithDelay
  void OnDisableFadeOut();  // _FadeOut: always ends with the page inactive
  // Plain texts at rendered alpha 0 at once; images and raw images fade to 0
  // over 0.01 s of unscaled time.
  void SetAlphaZero();
  void EnableButtons();
  void FadeInFadeOut() {}

  // The sequences, also startable by these names.
  ps::Seq AutofadeIn();
  ps::Seq AutofadeOut();
  ps::Seq FadeInWithDelay();
  ps::Seq _FadeOut();

  void OnEnable() override;
  void Start() override;

 private:
  void RunAutomatic();
  std::vector<ps::GameObject*> Elements() const;
  // The element's graphics of the kinds asked for.
  static std::vector<ps::ui::Graphic*> GraphicsOf(const ps::GameObject& element, bool texts,
                                                  bool images);
  void StopFade(ps::ui::Graphic& graphic);
  void FadeGraphic(ps::ui::Graphic& graphic, float alpha, double duration, bool unscaled);

  struct FadeEntry {
    ps::Ref<ps::ui::Graphic> graphic;
    ps::tween::Tween fade;
  };
  // The fades this page started and that may still run; shared with their
  // tweens, which outlive neither the graphic nor this list. A copied page
  // starts with a list of its own.
  struct Fades {
    Fades() = default;
    Fades(const Fades&) {}
    Fades& operator=(const Fades&) { return *this; }
    std::shared_ptr<std::vector<FadeEntry>> list = std::make_shared<std::vector<FadeEntry>>();
  };
  Fades fades_;
};

}  // namespace pawnstride
