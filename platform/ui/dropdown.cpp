/*
 * Keeps a chosen index within the bounds of an option list and shows the choice in a caption and a
 * popup built from plain widgets. Changes of the index end in RefreshShownValue, which clamps it
 * again and rewrites the caption. The popup is a snapshot: Show builds one button per option, and
 * later edits of the options don't alter an open list. A tapped item goes through SetValue, so it
 * notifies as a call from code does.
 */
#include "platform/ui/dropdown.h"

#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace ps::ui {

int Dropdown::Clamp(int v) const {
  // std::clamp needs low <= high; with no options the upper bound would be -1.
  if (options.empty()) return 0;
  return std::clamp(v, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::SetValue(int v) {
  v = Clamp(v);
  // Compared after clamping: with three options and value 2, SetValue(9) becomes 2 and notifies
  // nobody.
  if (v == value_) {
    RefreshShownValue();
    return;
  }
  SetValueWithoutNotify(v);
  onValueChanged.Invoke(value_);
}

void Dropdown::SetValueWithoutNotify(int v) {
  value_ = Clamp(v);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const auto& t : texts) options.push_back({t, std::nullopt});
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options.clear();
  value_ = 0;
  RefreshShownValue();
}

std::string Dropdown::Shown(const OptionData& option) const {
  return optionLabel ? optionLabel(option.text) : option.text;
}

void Dropdown::RefreshShownValue() {
  // `options` is public and may have shrunk since the last call, so the index is clamped before it
  // is used below. Such a correction does not notify.
  value_ = Clamp(value_);
  if (Text* caption = captionText.get())
    caption->text =
        options.empty() ? std::string() : Shown(options[static_cast<std::size_t>(value_)]);
}

bool Dropdown::isExpanded() const {
  return static_cast<bool>(list_);
}

void Dropdown::Show() {
  if (isExpanded() || options.empty() || !IsInteractable()) return;
  Device& d = device();
  const auto n = static_cast<float>(options.size());
  GameObject* list = CreateUiObject(d, "Dropdown List", &gameObject());
  auto* listRect = list->GetComponent<RectTransform>();
  listRect->anchorMin = {0.0f, 0.0f};
  listRect->anchorMax = {1.0f, 0.0f};
  listRect->pivot = {0.5f, 1.0f};
  // Anchored to the dropdown's bottom edge by its own top: same width, and three options at 40
  // units hang 120 units down.
  listRect->sizeDelta = {0.0f, itemHeight * n};
  listRect->anchoredPosition = {0.0f, 0.0f};
  list->AddComponent<Image>()->color = {0.95f, 0.95f, 0.95f, 1.0f};
  const Text* style = itemText.get();
  for (std::size_t i = 0; i < options.size(); ++i) {
    GameObject* item =
        CreateUiObject(d, "Item " + std::to_string(i) + ": " + options[i].text, list);
    auto* r = item->GetComponent<RectTransform>();
    r->anchorMin = {0.0f, 1.0f};
    r->anchorMax = {1.0f, 1.0f};
    r->pivot = {0.5f, 1.0f};
    r->sizeDelta = {0.0f, itemHeight};
    // Item 2 at height 40 starts 80 units below the list's top.
    r->anchoredPosition = {0.0f, -itemHeight * static_cast<float>(i)};
    auto* background = item->AddComponent<Image>();
    background->color = static_cast<int>(i) == value_ ? Color{0.8f, 0.85f, 1.0f, 1.0f}
                                                      : Color{1.0f, 1.0f, 1.0f, 1.0f};
    auto* button = item->AddComponent<Button>();
    button->targetGraphic = Ref<Graphic>(background);
    const int index = static_cast<int>(i);
    button->onClick.AddListener(this, [this, index] {
      // Handlers of onValueChanged run while the list is still open.
      SetValue(index);
      Hide();
    });
    GameObject* label = CreateUiObject(d, "Item Label", item);
    auto* lr = label->GetComponent<RectTransform>();
    lr->anchorMin = {0.0f, 0.0f};
    lr->anchorMax = {1.0f, 1.0f};
    lr->sizeDelta = {-20.0f, 0.0f};
    auto* t = label->AddComponent<Text>();
    t->text = Shown(options[i]);
    t->raycastTarget = false;
    t->alignment = TextAnchor::MiddleLeft;
    if (style) {
      t->font = style->font;
      t->fontSize = style->fontSize;
      t->fontStyle = style->fontStyle;
      t->color = style->color;
      t->alignment = style->alignment;
    } else {
      t->color = Color::Black();
    }
  }
  // Drawn after everything else of its canvas, where it stays on screen.
  Canvas* canvas = GetComponent<Canvas>();
  // Nearest canvas at or above this object; its root becomes the list's parent.
  for (GameObject* o = &gameObject(); o && !canvas; o = o->parent())
    canvas = o->GetComponent<Canvas>();
  if (canvas) list->SetParent(&canvas->rootCanvas()->gameObject());
  list_ = Ref<GameObject>(list);
}

void Dropdown::Hide() {
  if (GameObject* list = list_.get()) device().Destroy(list);
  list_.reset();
}

void Dropdown::OnPointerClick(Vec2) {
  if (!IsInteractable()) return;
  if (isExpanded())
    Hide();
  else
    Show();
}

// An open list sits under the root canvas rather than this object, so it must be removed
// explicitly.
void Dropdown::OnDisable() {
  Hide();
}

}  // namespace ps::ui
