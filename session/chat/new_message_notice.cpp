#include "session/chat/new_message_notice.h"

#include "platform/tween/tween.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace pawnstride {

void ShowNewMessageNotice(ps::SoundSource* source,
                          const std::shared_ptr<const ps::AudioClip>& sound, ps::GameObject* button,
                          ps::ui::Vec3 peak, ps::ui::Vec3 rest) {
  if (source && sound) source->PlayOneShot(sound);
  if (!button) return;
  auto* tweens = ps::tween::TweenSystem::Of(button->device());
  auto* rt = button->GetComponent<ps::ui::RectTransform>();
  if (!tweens || !rt) return;
  // A pulse still running ends first, so that the one starting now begins
  // from the button's resting look, not from the middle of a pulse.
  tweens->Kill(*rt, true);
  ps::Ref<ps::ui::RectTransform> target(rt);
  ps::tween::Scale(*rt, peak, 0.2)
      .SetLoops(5, ps::tween::LoopType::Restart)
      .OnComplete([target, rest] {
        if (target) target->localScale = rest;
      });
  if (auto* image = button->GetComponent<ps::ui::Image>()) {
    tweens->Kill(*image, true);
    // The face returns to its own colour (white only on a white button).
    const ps::ui::Color own = image->color;
    ps::Ref<ps::ui::Image> picture(image);
    ps::tween::ColorTo(*image, ps::ui::Color{0.97f, 0.78f, 0.78f, 1.0f}, 0.2)
        .SetLoops(5, ps::tween::LoopType::Restart)
        .OnComplete([picture, own] {
          if (picture) picture->color = own;
        });
  }
}

}  // namespace pawnstride
