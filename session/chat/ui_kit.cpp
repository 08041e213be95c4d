/*
 * Makes the basic interface objects for screens that are built in code. Ui and Canvas create
 * objects, Stretch and At place them, and Image, Label, Button and Field add the visible
 * components. Button and Field are put together from the simpler helpers.
 */
#include "session/chat/ui_kit.h"

#include "platform/scene/object.h"
#include "platform/ui/canvas.h"

namespace pawnstride::ui_kit {

ps::GameObject* Ui(ps::GameObject* parent, std::string name) {
  return ps::ui::CreateUiObject(parent->device(), std::move(name), parent);
}

ps::GameObject* Canvas(ps::Device& device, std::string name, int order) {
  auto* canvas = ps::ui::CreateUiObject(device, std::move(name));
  canvas->AddComponent<ps::ui::Canvas>()->sortingOrder = order;
  auto* scaler = canvas->AddComponent<ps::ui::CanvasScaler>();
  scaler->scaleMode = ps::ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1080, 1920};
  // 0.5 weighs width and height equally when the screen's shape differs from the reference.
  scaler->matchWidthOrHeight = 0.5f;
  return canvas;
}

// Fills the parent except for the four insets, given as positive distances inwards. The right and
// top ones are negated because offsets are measured from the upper right anchor: a right inset of
// 30 becomes an x of -30.
void Stretch(ps::GameObject* object, float left, float right, float top, float bottom) {
  auto& rt = *object->GetComponent<ps::ui::RectTransform>();
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 1};
  rt.pivot = {0.5f, 0.5f};
  rt.anchoredPosition = {0, 0};
  rt.sizeDelta = {0, 0};
  rt.SetOffsetMin({left, bottom});
  rt.SetOffsetMax({-right, -top});
}

// Gives a fixed size around one anchor point of the parent. The pivot is the middle, so `position`
// is where the centre goes: to keep a 240 wide object 30 from the right edge, x is -30 - 120.
void At(ps::GameObject* object, Vec2 anchor, Vec2 size, Vec2 position) {
  auto& rt = *object->GetComponent<ps::ui::RectTransform>();
  rt.anchorMin = rt.anchorMax = anchor;
  rt.pivot = {0.5f, 0.5f};
  rt.sizeDelta = size;
  rt.anchoredPosition = position;
}

ps::ui::Image* Image(ps::GameObject* object, Color color) {
  auto* image = object->AddComponent<ps::ui::Image>();
  image->color = color;
  return image;
}

ps::ui::Text* Label(ps::GameObject* object, const std::string& text, int size, Color color,
                    ps::TextAnchor alignment, ps::FontStyle style) {
  auto* t = object->AddComponent<ps::ui::Text>();
  t->text = text;
  t->fontSize = size;
  t->color = color;
  t->alignment = alignment;
  t->fontStyle = style;
  // A caption must not catch the taps meant for the button or field beneath it.
  t->raycastTarget = false;
  return t;
}

ps::ui::Button* Button(ps::GameObject* object, const std::string& caption, Color face,
                       ps::Component* owner, std::function<void()> click) {
  auto* image = Image(object, face);
  auto* b = object->AddComponent<ps::ui::Button>();
  // The face is the button's target graphic, which is also what callers reach when they fade a
  // button.
  b->targetGraphic = ps::Ref<ps::ui::Graphic>(image);
  if (click) b->onClick.AddListener(owner, std::move(click));
  auto* text = Ui(object, "Text");
  Stretch(text);
  Label(text, caption, 44, Color::White(), ps::TextAnchor::MiddleCenter, ps::FontStyle::Bold);
  return b;
}

ps::ui::InputField* Field(ps::GameObject* object, const std::string& placeholder) {
  Image(object, Color::White());
  auto* field = object->AddComponent<ps::ui::InputField>();
  auto* text = Ui(object, "Text");
  Stretch(text, 24, 24, 8, 8);
  auto* t = Label(text, "", 42, kInk, ps::TextAnchor::MiddleLeft);
  // Typed markup stays visible as plain characters.
  t->supportRichText = false;
  auto* hint = Ui(object, "Placeholder");
  Stretch(hint, 24, 24, 8, 8);
  auto* h = Label(hint, placeholder, 42, kGrey, ps::TextAnchor::MiddleLeft, ps::FontStyle::Italic);
  field->textComponent = ps::Ref<ps::ui::Text>(t);
  field->placeholder = ps::Ref<ps::ui::Graphic>(h);
  return field;
}

}  // namespace pawnstride::ui_kit
