/*
 * Sequences decide when fades start, and FadeGraphic turns each fade into a tween recorded in
 * fades_.list. The public operations and the automatic run start sequences by name; a sequence
 * collects the active elements after its first wait or, for FadeInWithDelay, at once. The shared
 * list is how a later fade of a graphic finds the earlier ones and ends them.
 */
#include "presentation/transitions/page_transitions.h"

#include <algorithm>

#include "platform/scene/object.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace pawnstride {
namespace {

constexpr double kAlphaZeroSeconds = 0.01;
// After the deactivating fade-out, before the page goes inactive.
constexpr double kDeactivateMargin = 0.1;

// An inactive object ends the descent, because nothing below it can be active in the hierarchy.
void CollectActive(ps::GameObject& object, std::vector<ps::GameObject*>& out) {
  if (!object.activeInHierarchy()) return;
  out.push_back(&object);
  for (const auto& child : object.children()) CollectActive(*child, out);
}

}  // namespace

// StartSequence finds the sequences by these strings, so a name changed here must change in the
// calls below too.
PageTransitions::PageTransitions() {
  RegisterSequence("AutofadeIn", &PageTransitions::AutofadeIn);
  RegisterSequence("AutofadeOut", &PageTransitions::AutofadeOut);
  RegisterSequence("FadeInWithDelay", &PageTransitions::FadeInWithDelay);
  RegisterSequence("_FadeOut", &PageTransitions::_FadeOut);
}

void PageTransitions::OnEnable() {
  if (animateOnEnable) RunAutomatic();
}

void PageTransitions::Start() {
  if (!animateOnEnable) RunAutomatic();
}

// OnEnable and Start test animateOnEnable in opposite ways, so the first enable, which Start
// follows, does not run this twice.
void PageTransitions::RunAutomatic() {
  if (autoFadeIn) StartSequence("AutofadeIn");
  if (autoFadeOut) StartSequence("AutofadeOut");
}

void PageTransitions::FadeIn() {
  StartSequence("AutofadeIn");
}
void PageTransitions::FadeOut() {
  StartSequence("AutofadeOut");
}
void PageTransitions::_AudoFadeOut() {
  StartSequence("AutofadeOut");
}
void PageTransitions::_FadeIn() {
  StartSequence("FadeInWithDelay");
}
void PageTransitions::OnDisableFadeOut() {
  StartSequence("_FadeOut");
}

std::vector<ps::GameObject*> PageTransitions::Elements() const {
  std::vector<ps::GameObject*> out;
  CollectActive(gameObject(), out);
  return out;
}

std::vector<ps::ui::Graphic*> PageTransitions::GraphicsOf(const ps::GameObject& element, bool texts,
                                                          bool images) {
  std::vector<ps::ui::Graphic*> out;
  if (texts)
    if (auto* text = element.GetComponent<ps::ui::Text>()) out.push_back(text);
  if (images) {
    if (auto* image = element.GetComponent<ps::ui::Image>()) out.push_back(image);
    if (auto* raw = element.GetComponent<ps::ui::RawImage>()) out.push_back(raw);
  }
  return out;
}

// Entries of other graphics are dropped here too once their graphic is gone or their fade has
// ended.
void PageTransitions::StopFade(ps::ui::Graphic& graphic) {
  std::erase_if(*fades_.list, [&](FadeEntry& entry) {
    if (entry.graphic.get() != &graphic) return !entry.graphic || !entry.fade.IsActive();
    entry.fade.Kill();
    return true;
  });
}

void PageTransitions::FadeGraphic(ps::ui::Graphic& graphic, float alpha, double duration,
                                  bool unscaled) {
  ps::tween::TweenSystem* system = ps::tween::TweenSystem::Of(device());
  if (!system) {
    log().Error("PageTransitions on " + gameObject().path() +
                ": no tweens on this device, alpha set at once");
    StopFade(graphic);
    graphic.SetRenderedAlpha(alpha);
    return;
  }
  ps::ui::Graphic* g = &graphic;
  // begin needs the tween's id, which exists once Add has returned, so it reads the id through
  // this shared handle. `from` is shared for a similar reason: begin writes it and apply reads it.
  auto self = std::make_shared<ps::tween::Tween>();
  auto from = std::make_shared<float>(0.0f);
  // Weak, so that a tween does not keep the list alive; if the list is gone, begin has no older
  // fades to end.
  std::weak_ptr<std::vector<FadeEntry>> weakList = fades_.list;
  ps::tween::TweenSpec spec;
  spec.target = g;
  spec.duration = duration;
  // A fade takes over when it begins: older fades of the graphic end there,
  // and this one goes on from the alpha they reached.
  spec.begin = [g, self, from, weakList] {
    if (auto list = weakList.lock())
      std::erase_if(*list, [&](FadeEntry& entry) {
        // Relies on ids growing with each added tween. If fades 7 and 8 of one graphic are both
        // waiting, 8 ends 7 when it begins, while 7 leaves 8 alone.
        if (entry.graphic.get() != g || entry.fade.id() >= self->id()) return false;
        entry.fade.Kill();
        return true;
      });
    *from = g->renderedAlpha();
  };
  spec.apply = [g, from, alpha](float p) { g->SetRenderedAlpha(ps::ui::Lerp(*from, alpha, p)); };
  *self = system->Add(std::move(spec));
  if (unscaled) self->SetUpdate(true);
  std::erase_if(*fades_.list,
                [](const FadeEntry& entry) { return !entry.graphic || !entry.fade.IsActive(); });
  fades_.list->push_back({ps::Ref<ps::ui::Graphic>(g), *self});
}

void PageTransitions::SetAlphaZero() {
  for (ps::GameObject* element : Elements()) {
    for (ps::ui::Graphic* text : GraphicsOf(*element, true, false)) {
      // Without this a running fade would overwrite the zero at its next step.
      StopFade(*text);
      text->SetRenderedAlpha(0.0f);
    }
    for (ps::ui::Graphic* image : GraphicsOf(*element, false, true))
      FadeGraphic(*image, 0.0f, kAlphaZeroSeconds, true);
  }
}

// No method of this class switches buttons off, so they ignore presses during a fade-in only if
// they were set that way beforehand.
void PageTransitions::EnableButtons() {
  for (ps::GameObject* element : Elements())
    if (auto* button = element->GetComponent<ps::ui::Button>()) button->interactable = true;
}

// FadeInWithDelay runs alongside and is not waited for. With fadeInDelay 0.5 and fadeOutDuration 1
// the buttons become interactable about 1.5 s after the start, however many elements there are.
ps::Seq PageTransitions::AutofadeIn() {
  SetAlphaZero();
  co_await ps::WaitSeconds(fadeInDelay);
  StartSequence("FadeInWithDelay");
  co_await ps::WaitSeconds(fadeOutDuration);
  EnableButtons();
}

ps::Seq PageTransitions::FadeInWithDelay() {
  // Handles and not plain pointers, because elements can be destroyed during the waits between
  // them.
  std::vector<ps::Ref<ps::GameObject>> elements;
  for (ps::GameObject* element : Elements()) elements.emplace_back(element);
  for (const auto& ref : elements) {
    // An element destroyed or deactivated while earlier ones faded is left alone.
    ps::GameObject* element = ref.get();
    if (!element || !element->activeInHierarchy()) continue;
    for (ps::ui::Graphic* g : GraphicsOf(*element, true, true))
      FadeGraphic(*g, 1.0f, fadeInDuration, false);
    // With childDelay 0.2 the third element starts about 0.4 s after the first. An element without
    // graphics still takes its turn, while a skipped one costs no wait.
    co_await ps::WaitSeconds(childDelay);
  }
}

// Images and raw images fade here and texts keep their alpha, whereas _FadeOut fades both. With
// the default 2 s delay and 1 s fade, the page goes inactive after about 3 s if
// disableObjectAfterFadeOut is set.
ps::Seq PageTransitions::AutofadeOut() {
  co_await ps::WaitSeconds(autoFadeOutDelay);
  for (ps::GameObject* element : Elements())
    for (ps::ui::Graphic* g : GraphicsOf(*element, false, true))
      FadeGraphic(*g, 0.0f, fadeOutDuration, false);
  co_await ps::WaitSeconds(fadeOutDuration);
  if (disableObjectAfterFadeOut) gameObject().SetActive(false);
}

ps::Seq PageTransitions::_FadeOut() {
  co_await ps::WaitSeconds(fadeOutDelay);
  for (ps::GameObject* element : Elements())
    for (ps::ui::Graphic* g : GraphicsOf(*element, true, true))
      FadeGraphic(*g, 0.0f, fadeOutDuration, false);
  // The margin lets the fades reach 0 before the page disappears.
  co_await ps::WaitSeconds(fadeOutDuration + kDeactivateMargin);
  // Deactivating the page stops its sequences, this one included, so nothing may follow.
  gameObject().SetActive(false);
}

}  // namespace pawnstride
