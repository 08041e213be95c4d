#pragma once
// Widgets that take taps. The UiSystem hit-tests a tap (topmost raycast
// target first, see ui_system.h) and hands it to the nearest PointerTarget
// at or above the graphic that was hit. A Selectable takes it only while it
// is interactable: its `interactable` flag is set, it is active and enabled,
// and no CanvasGroup above it says otherwise. A tap that hits a
// non-interactable widget is used up: nothing below it gets it.
//
// Button: its onClick listeners run on a tap (pointer down and up on it).
// Toggle: a tap flips isOn; `graphic` (the check mark) is enabled exactly
// while isOn.
// Thread: main thread only.

#include "platform/scene/handle.h"
#include "platform/ui/events.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graphic.h"

namespace ps::ui {

class PointerTarget {
 public:
  virtual ~PointerTarget() = default;
  // Whether this target takes pointer events now.
  virtual bool AcceptsPointer() const = 0;
  // Interface-space points.
  virtual void OnPointerDown(Vec2) {}
  virtual void OnPointerUp(Vec2) {}
  // Down and up on this same target.
  virtual void OnPointerClick(Vec2) {}
  virtual void OnDrag(Vec2 /*delta*/) {}
};

class Selectable : public Component, public PointerTarget {
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;

  bool IsInteractable() const;
  bool AcceptsPointer() const override { return IsInteractable(); }
  // Makes this object the event system's selected object.
  void Select();
  virtual void OnSelect() {}
  virtual void OnDeselect() {}
};

class Button : public Behaviour<Button, Selectable> {
 public:
  Listeners<> onClick;

  void OnPointerClick(Vec2) override;
  // Runs the listeners as a tap would, when interactable; false otherwise.
  bool Click();
};

class Toggle : public Behaviour<Toggle, Selectable> {
 public:
  Ref<Graphic> graphic;
  Listeners<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  // Notifies onValueChanged when the value changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  void OnEnable() override;
  void OnPointerClick(Vec2) override;

 private:
  void Show();
  bool isOn_ = false;
};

}  // namespace ps::ui
