#pragma once
// Browser keyboard adaptation: the close-keyboard layer and the in-game
// on-screen keyboard. Both learn whether the device is mobile only from the
// hosting page (PageBridge calls "WebGLInputCtrl.SetIsMobileDevice" and
// "KeyboardScript.IsMobileDevice" with "true" or "false"; exactly "true" is
// true, an empty text keeps the flag). Without a page both stay dormant.
//
// WebGLInputCtrl (one per device): when created it makes a hidden,
// near-transparent backdrop "FuseImgForUnfocusBg" that catches taps and a
// hidden close button from closeKeyboardBtnPrefab. FocusInput(field) moves
// both under the field's parent and shows them, back to front: close button
// (fitted to the field's canvas, scale 1), backdrop (fitted to the field),
// field. A press and release on the close button less than 0.5 s apart
// hides the layer and raises OnCloseKeyboard (the browser input overlay's
// blur step), once per press.
//
// KeyboardScript: the keyboard canvas with two letter layouts and a symbol
// layout, typing into the field last focused (DetectInputFocus on a field
// focuses it on a click); on a mobile device a focus or a layout key shows
// the keyboard canvas. KeyboardDragHandler moves the keyboard panel with
// the pointer while it is dragged.
// Time: seconds of the device's logical time.
// Thread: main thread only.

#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/events.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"

namespace pawnstride {

class WebGLInputCtrl : public ps::Behaviour<WebGLInputCtrl> {
 public:
  static WebGLInputCtrl* Instance();

  bool isMobileDevice = false;
  bool Is_MobileDevice() const { return isMobileDevice; }
  // The overlay's blur steps; raised by a short tap on the close layer.
  ps::ui::Listeners<> OnCloseKeyboard;
  ps::Ref<ps::GameObject> closeKeyboardBtnPrefab;
  ps::Ref<ps::GameObject> closeKeyboardBtnGO;
  ps::Ref<ps::GameObject> fuseImgForUnfocusBgBtn_GO;
  double startTime = 0.0;  // last press on the close button; 0: none pending
  ps::Ref<ps::ui::InputField> curInputField;

  // Page call.
  void SetIsMobileDevice(const std::string& text);
  void FocusInput(ps::ui::InputField* inField);
  void SetActiveCloseKeyboardBtn(bool setActive);
  void StartCountTouchTime();
  void CloseKeyboardBtn();
  // Fits `rt` onto `other`: position, size (anchors kept), pivot and, when
  // `other` has no canvas of its own, its local scale.
  void MatchOther(ps::ui::RectTransform& rt, ps::ui::RectTransform& other);

  void Awake() override;
  void OnDestroy() override;
};

// On the close button template: press and release forward to the controller.
class CloseKeyboardButton : public ps::Behaviour<CloseKeyboardButton>,
                            public ps::ui::PointerTarget {
 public:
  void StartCountTouchTime();
  void CloseKeyboardBtn();
  bool AcceptsPointer() const override { return isActiveAndEnabled(); }
  void OnPointerDown(ps::ui::Vec2) override { StartCountTouchTime(); }
  void OnPointerUp(ps::ui::Vec2) override { CloseKeyboardBtn(); }
};

class KeyboardScript : public ps::Behaviour<KeyboardScript> {
 public:
  static KeyboardScript* Instance();

  ps::Ref<ps::GameObject> keyboardCanvas;
  bool isMobileDevice = false;
  bool IsItMobileDevice() const { return isMobileDevice; }
  ps::Ref<ps::ui::InputField> TextField;
  ps::Ref<ps::GameObject> EngLayoutSml, EngLayoutBig, SymbLayout;

  // Page call.
  void IsMobileDevice(const std::string& text);
  void FocusInput(ps::ui::InputField* input);
  void alphabetFunction(const std::string& alphabet);
  void BackSpace();
  void ShowLayout(ps::GameObject* SetLayout);
  void CloseAllLayouts();
  void CloseInputKeyboard();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
};

class DetectInputFocus : public ps::Behaviour<DetectInputFocus>, public ps::ui::PointerTarget {
 public:
  ps::Ref<ps::ui::InputField> nativeInput;
  void Start() override;
  bool AcceptsPointer() const override { return isActiveAndEnabled(); }
  void OnPointerClick(ps::ui::Vec2) override;
};

class KeyboardDragHandler : public ps::Behaviour<KeyboardDragHandler>,
                            public ps::ui::PointerTarget {
 public:
  bool AcceptsPointer() const override { return isActiveAndEnabled(); }
  void OnPointerDown(ps::ui::Vec2 point) override { pointer_ = point; }
  void OnDrag(ps::ui::Vec2 delta) override;

 private:
  ps::ui::Vec2 pointer_;
};

}  // namespace pawnstride
