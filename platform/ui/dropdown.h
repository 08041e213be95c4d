#pragma once
// Dropdown: a list of options with one chosen by index. `value` is clamped
// to the options. SetValue notifies onValueChanged when the value changes;
// SetValueWithoutNotify never does. captionText shows the chosen option's
// text (refreshed on every change and by RefreshShownValue).
//
// A tap opens the list: a child object "Dropdown List" with one button
// "Item i: <text>" per option, below the dropdown, on top of the canvas
// (drawn last); tapping an item chooses it and closes the list, and so does
// Hide(). Item texts use itemText's settings when set.
//
// An option's text is its value (what handlers read); optionLabel, when set,
// gives the words shown for it in the caption and the list (a language code
// shown as the language's name). Item objects keep the option's text in
// their names.
// Thread: main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace ps::ui {

class Dropdown : public Behaviour<Dropdown, Selectable> {
 public:
  struct OptionData {
    std::string text;
    std::optional<Sprite> image;
  };

  std::vector<OptionData> options;
  Ref<Text> captionText;
  Ref<Text> itemText;
  float itemHeight = 40.0f;  // canvas units
  std::function<std::string(const std::string&)> optionLabel;
  Listeners<int> onValueChanged;

  int value() const { return value_; }
  void SetValue(int value);
  void SetValueWithoutNotify(int value);
  void AddOptions(const std::vector<std::string>& texts);
  void ClearOptions();
  void RefreshShownValue();

  bool isExpanded() const;
  void Show();
  void Hide();

  void OnPointerClick(Vec2) override;
  void OnDisable() override;

 private:
  std::string Shown(const OptionData& option) const;
  int Clamp(int value) const;
  int value_ = 0;
  Ref<GameObject> list_;
};

}  // namespace ps::ui
