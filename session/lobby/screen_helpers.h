#pragma once
// Small helpers that the session's forms share.
// Thread: main thread only.

#include <string>

#include "platform/scene/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/selectable.h"

namespace pawnstride::screen {

inline std::string TextOf(const ps::Ref<ps::ui::InputField>& field) {
  return field ? field->text() : std::string();
}

inline void Show(const ps::Ref<ps::GameObject>& object, bool show) {
  if (object) object->SetActive(show);
}

// A button that takes no taps is drawn faded.
inline void SetInteractable(ps::ui::Button& button, bool on) {
  button.interactable = on;
  if (auto* face = button.targetGraphic.get()) face->color.a = on ? 1.0f : 0.45f;
}

}  // namespace pawnstride::screen
