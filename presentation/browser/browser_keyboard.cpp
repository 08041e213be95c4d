/*
 * Offers two aids for typing in a browser: a layer that closes the keyboard on a short tap, and a
 * keyboard drawn by the game. For the first, FocusInput places the layer around a field, a press
 * stores startTime, and a quick release hides the layer and tells the listeners. For the second,
 * DetectInputFocus hands its clicked field to KeyboardScript, whose keys edit it through
 * TextField. The two controllers share no state: each keeps its own mobile flag, set by its own
 * page call.
 */
#include "presentation/browser/browser_keyboard.h"

#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/text/utf8.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "presentation/browser/page_bridge.h"

namespace pawnstride {

namespace {

constexpr double kLongestTap = 0.5;
constexpr float kBackdropAlpha = 0.001f;

void Show(const ps::Ref<ps::GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

ps::ui::RectTransform* RectOf(const ps::Ref<ps::GameObject>& object) {
  return object ? object->GetComponent<ps::ui::RectTransform>() : nullptr;
}

}  // namespace

// ---- WebGLInputCtrl -----------------------------------------------------------

WebGLInputCtrl* WebGLInputCtrl::Instance() {
  return ps::Instance<WebGLInputCtrl>();
}

// Both layer objects start inactive and wait for FocusInput. Without a prefab this leaves
// closeKeyboardBtnGO unset, which the other methods test for.
void WebGLInputCtrl::Awake() {
  device().SetInstance(this);
  PageBridge::Of(device()).Receive("WebGLInputCtrl.SetIsMobileDevice", *this,
                                   [this](const std::string& text) { SetIsMobileDevice(text); });

  ps::GameObject* backdrop = ps::ui::CreateUiObject(device(), "FuseImgForUnfocusBg", &gameObject());
  auto* image = backdrop->AddComponent<ps::ui::Image>();
  image->raycastTarget = true;
  image->color = image->color.WithAlpha(kBackdropAlpha);
  if (auto* rt = backdrop->GetComponent<ps::ui::RectTransform>()) rt->SetLocalPosition({0, 0, 0});
  backdrop->SetActive(false);
  fuseImgForUnfocusBgBtn_GO = ps::Ref<ps::GameObject>(backdrop);

  if (ps::GameObject* prefab = closeKeyboardBtnPrefab.get()) {
    ps::GameObject* button = device().Instantiate(*prefab, &gameObject());
    button->SetActive(false);
    closeKeyboardBtnGO = ps::Ref<ps::GameObject>(button);
  }
}

void WebGLInputCtrl::OnDestroy() {
  device().ClearInstance(this);
}

void WebGLInputCtrl::SetIsMobileDevice(const std::string& text) {
  if (text.empty()) return;
  isMobileDevice = text == "true";
  log().Info(std::string("SetIsMobileDevice: ") + (isMobileDevice ? "True" : "False"));
}

void WebGLInputCtrl::FocusInput(ps::ui::InputField* inField) {
  if (!inField) return;
  ps::GameObject& field = inField->gameObject();
  log().Info("FocusInput: " + field.name());
  curInputField = ps::Ref<ps::ui::InputField>(inField);
  ps::GameObject* parent = field.parent();
  if (closeKeyboardBtnGO) closeKeyboardBtnGO->SetParent(parent);
  if (fuseImgForUnfocusBgBtn_GO) fuseImgForUnfocusBgBtn_GO->SetParent(parent);
  SetActiveCloseKeyboardBtn(true);
  // Each call moves its object to the end of the siblings, so the order of the three matters:
  // putting the field before the backdrop would let the backdrop catch the taps meant for the
  // field.
  if (closeKeyboardBtnGO) closeKeyboardBtnGO->SetAsLastSibling();
  if (fuseImgForUnfocusBgBtn_GO) fuseImgForUnfocusBgBtn_GO->SetAsLastSibling();
  field.SetAsLastSibling();
}

void WebGLInputCtrl::SetActiveCloseKeyboardBtn(bool setActive) {
  Show(closeKeyboardBtnGO, setActive);
  if (ps::ui::InputField* field = curInputField.get()) {
    ps::ui::Canvas* canvas = nullptr;
    // Climbs from the field itself to the nearest object with a Canvas. If there is none, the
    // button keeps its position and size and only its scale is reset.
    for (ps::GameObject* o = &field->gameObject(); o && !canvas; o = o->parent()) {
      canvas = o->GetComponent<ps::ui::Canvas>();
    }
    if (auto* button = RectOf(closeKeyboardBtnGO)) {
      // MatchOther leaves the scale alone when its target carries a Canvas, so this reset is what
      // gives the button scale 1; the backdrop goes on to take the field's scale.
      button->localScale = ps::ui::Vec3::One();
      if (auto* canvasRect = canvas ? canvas->GetComponent<ps::ui::RectTransform>() : nullptr) {
        MatchOther(*button, *canvasRect);
      }
    }
    if (auto* backdrop = RectOf(fuseImgForUnfocusBgBtn_GO)) {
      backdrop->localScale = ps::ui::Vec3::One();
      Show(fuseImgForUnfocusBgBtn_GO, setActive);
      if (auto* fieldRect = field->GetComponent<ps::ui::RectTransform>()) {
        MatchOther(*backdrop, *fieldRect);
      }
    }
  }
  log().Info("SetActiveCloseKeyboardBtn");
}

void WebGLInputCtrl::StartCountTouchTime() {
  startTime = time().time();
}

void WebGLInputCtrl::CloseKeyboardBtn() {
  if (!closeKeyboardBtnGO || !closeKeyboardBtnGO->activeSelf() || startTime == 0.0) return;
  if (time().time() - startTime >= kLongestTap) return;
  SetActiveCloseKeyboardBtn(false);
  OnCloseKeyboard.Invoke();
  startTime = 0.0;
}

void WebGLInputCtrl::MatchOther(ps::ui::RectTransform& rt, ps::ui::RectTransform& other) {
  const ps::ui::Vec2 pivot = other.pivot;
  rt.SetPosition(other.position());
  if (!other.GetComponent<ps::ui::Canvas>()) rt.localScale = other.localScale;
  const ps::ui::Vec2 size = other.size();
  rt.SetSizeWithCurrentAnchors(true, size.x);
  rt.SetSizeWithCurrentAnchors(false, size.y);
  rt.pivot = pivot;
  log().Info("MatchOther");
}

void CloseKeyboardButton::StartCountTouchTime() {
  if (WebGLInputCtrl* ctrl = WebGLInputCtrl::Instance()) ctrl->StartCountTouchTime();
}

void CloseKeyboardButton::CloseKeyboardBtn() {
  if (WebGLInputCtrl* ctrl = WebGLInputCtrl::Instance()) ctrl->CloseKeyboardBtn();
}

// ---- KeyboardScript ---------------------------------------------------------------

KeyboardScript* KeyboardScript::Instance() {
  return ps::Instance<KeyboardScript>();
}

void KeyboardScript::Awake() {
  device().SetInstance(this);
  PageBridge::Of(device()).Receive("KeyboardScript.IsMobileDevice", *this,
                                   [this](const std::string& text) { IsMobileDevice(text); });
}

void KeyboardScript::Start() {
  log().Error(isMobileDevice ? "DeviceType - mobile" : "DeviceType - not mobile");
}

void KeyboardScript::OnDestroy() {
  device().ClearInstance(this);
}

void KeyboardScript::IsMobileDevice(const std::string& text) {
  if (text.empty()) return;
  isMobileDevice = text == "true";
}

void KeyboardScript::FocusInput(ps::ui::InputField* input) {
  TextField = ps::Ref<ps::ui::InputField>(input);
  if (isMobileDevice) Show(keyboardCanvas, true);
}

void KeyboardScript::alphabetFunction(const std::string& alphabet) {
  if (ps::ui::InputField* field = TextField.get()) field->SetText(field->text() + alphabet);
}

// Removes one code point, not one byte. The letter é is stored as the bytes C3 A9, and dropping
// only the last would leave a lone C3, which is not valid UTF-8.
void KeyboardScript::BackSpace() {
  ps::ui::InputField* field = TextField.get();
  if (!field || field->text().empty()) return;
  std::u32string text = ps::DecodeUtf8(field->text());
  text.pop_back();
  field->SetText(ps::EncodeUtf8(text));
}

void KeyboardScript::ShowLayout(ps::GameObject* SetLayout) {
  if (!isMobileDevice) return;
  Show(keyboardCanvas, true);
  CloseAllLayouts();
  if (SetLayout) SetLayout->SetActive(true);
}

void KeyboardScript::CloseAllLayouts() {
  Show(EngLayoutSml, false);
  Show(EngLayoutBig, false);
  Show(SymbLayout, false);
}

// Hides the canvas only: TextField and the chosen layout are kept, so the next focus on a mobile
// device shows that layout again.
void KeyboardScript::CloseInputKeyboard() {
  Show(keyboardCanvas, false);
}

void DetectInputFocus::Start() {
  nativeInput = ps::Ref<ps::ui::InputField>(GetComponent<ps::ui::InputField>());
}

void DetectInputFocus::OnPointerClick(ps::ui::Vec2) {
  KeyboardScript* keyboard = KeyboardScript::Instance();
  if (keyboard && nativeInput) keyboard->FocusInput(nativeInput.get());
}

// Adds each movement to the point stored at the press and places the panel there: a press at (100,
// 200) and a drag of (5, -3) give (105, 197).
void KeyboardDragHandler::OnDrag(ps::ui::Vec2 delta) {
  pointer_ = {pointer_.x + delta.x, pointer_.y + delta.y};
  if (auto* rt = GetComponent<ps::ui::RectTransform>()) rt->SetPosition(pointer_);
}

}  // namespace pawnstride
