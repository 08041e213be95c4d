/*
 * Finds the outermost canvas, converts screen pixels to canvas units, and folds nested canvas
 * groups into one state. canvasSize divides the screen by scaleFactor, which asks the CanvasScaler
 * on the same object through FactorFor. Without a UI system or a scaler the factor is 1.
 */
#include "platform/ui/canvas.h"

#include <cmath>

#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/ui_system.h"

namespace ps::ui {

bool Canvas::isRootCanvas() const {
  for (GameObject* p = gameObject().parent(); p; p = p->parent())
    if (p->GetComponent<Canvas>()) return false;
  return true;
}

Canvas* Canvas::rootCanvas() {
  Canvas* root = this;
  for (GameObject* p = gameObject().parent(); p; p = p->parent())
    if (auto* c = p->GetComponent<Canvas>()) root = c;
  return root;
}

float Canvas::scaleFactor() const {
  const UiSystem* ui = UiSystem::Of(device());
  if (!ui) return 1.0f;
  const auto* scaler = gameObject().GetComponent<CanvasScaler>();
  if (!scaler) return 1.0f;
  return scaler->FactorFor(
      {static_cast<float>(ui->screen().width), static_cast<float>(ui->screen().height)});
}

Vec2 Canvas::canvasSize() const {
  const UiSystem* ui = UiSystem::Of(device());
  if (!ui) return {};
  const float f = scaleFactor();
  // FactorFor returns only finite positive values, so the divisor is never 0; a 1920x1080 screen
  // at factor 1.5 gives 1280x720.
  return {static_cast<float>(ui->screen().width) / f, static_cast<float>(ui->screen().height) / f};
}

void Canvas::ForceUpdateCanvases() {
  Device* d = Device::Current();
  if (!d) return;
  if (UiSystem* ui = UiSystem::Of(*d)) ui->ForceUpdateCanvases();
}

float CanvasScaler::FactorFor(Vec2 screen) const {
  float f = scaleFactor;
  if (scaleMode == ScaleMode::ScaleWithScreenSize) {
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || screen.x <= 0.0f ||
        screen.y <= 0.0f)
      return 1.0f;
    // Blending logarithms treats doubling and halving alike: width ratio 2, height ratio 0.5 and
    // match 0.5 give factor 1, where a plain average of the ratios would give 1.25.
    const float w = std::log2(screen.x / referenceResolution.x);
    const float h = std::log2(screen.y / referenceResolution.y);
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    f = std::exp2(Lerp(w, h, m));
  }
  return std::isfinite(f) && f > 0.0f ? f : 1.0f;
}

GroupState GroupStateOf(const GameObject& object) {
  GroupState state;
  for (const GameObject* o = &object; o; o = o->parent()) {
    for (auto* g : o->GetComponents<CanvasGroup>()) {
      if (!g->enabled()) continue;
      state.alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
      state.interactable = state.interactable && g->interactable;
      state.blocksRaycasts = state.blocksRaycasts && g->blocksRaycasts;
      // This group's own values are already folded in; later groups on the same object and all
      // ancestors are skipped.
      if (g->ignoreParentGroups) return state;
    }
  }
  return state;
}

}  // namespace ps::ui
