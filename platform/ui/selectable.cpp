/*
 * Turns taps into button and toggle actions, dropping them while the widget is not interactable;
 * code may still set a toggle's value directly.
 */
#include "platform/ui/selectable.h"

#include "platform/scene/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_system.h"

namespace ps::ui {

bool Selectable::IsInteractable() const {
  return interactable && isActiveAndEnabled() && GroupStateOf(gameObject()).interactable;
}

void Selectable::Select() {
  if (UiSystem* ui = UiSystem::Of(device())) ui->eventSystem().SetSelectedGameObject(&gameObject());
}

void Button::OnPointerClick(Vec2) {
  Click();
}

bool Button::Click() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  // State and check mark change before the listeners run, so a listener that reads isOn() gets the
  // new value.
  SetIsOnWithoutNotify(on);
  onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  Show();
}

void Toggle::Show() {
  if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

void Toggle::OnEnable() {
  Show();
}

void Toggle::OnPointerClick(Vec2) {
  if (IsInteractable()) SetIsOn(!isOn_);
}

}  // namespace ps::ui
