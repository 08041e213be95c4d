#pragma once
// InputField: a one-line text entry. A tap focuses it (and selects it);
// while focused it takes typed text (UiSystem routes text events to the
// focused field), Backspace deletes the last code point, Return or Enter ends
// editing. Tab is not handled here: it reaches game code as a key press.
//
// Typed text is filtered by contentType and cut to characterLimit code
// points (0: no limit); onValueChanged runs after each change with the new
// text. Text set by code is cut to the limit but not filtered. onEndEdit runs
// with the text when the focus is lost (Return, a tap elsewhere,
// DeactivateInputField).
//
// ActivateInputField is a focus request that takes effect in the UiSystem's
// AfterUpdate of the frame it was made in, after every Update and
// LateUpdate; so code that moves the focus on a key press sees the old focus
// for the rest of that frame and a single press cannot move it twice.
//
// Display: textComponent shows the text (one '*' per code point for
// Password); placeholder is enabled only while the text is empty. While
// focused, the field is framed in focusColor and a caret stands after the
// last character of the text, blinking on the device's logical time (shown
// for caretBlinkSeconds, hidden as long, from each focus and each change of
// the text). The field draws both through an InputCaret graphic that it
// adds to its own object when enabled (drawn after the field's own
// background, before its children).
// Thread: main thread only.

#include <string>

#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace ps::ui {

class InputField : public Behaviour<InputField, Selectable> {
 public:
  enum class ContentType {
    Standard,
    IntegerNumber,  // digits, a leading '-'
    DecimalNumber,  // digits, one '.', a leading '-'
    Alphanumeric,   // ASCII letters and digits
    Name,           // letters, blanks, '\'' and '-'; a letter after a blank is capitalised
    EmailAddress,   // ASCII letters, digits and !#$%&'*+-/=?^_`{|}~.@, one '@', no ".."
    Password,       // anything, shown masked
  };

  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  int characterLimit = 0;
  ContentType contentType = ContentType::Standard;
  bool readOnly = false;
  Listeners<const std::string&> onValueChanged;
  Listeners<const std::string&> onEndEdit;
  Color focusColor{0.22f, 0.52f, 0.98f, 1.0f};
  Color caretColor{0.13f, 0.13f, 0.22f, 1.0f};
  double caretBlinkSeconds = 0.53;

  const std::string& text() const { return text_; }
  void SetText(std::string text);  // notifies onValueChanged when it changes
  void SetTextWithoutNotify(std::string text);

  bool isFocused() const;
  void ActivateInputField();
  void DeactivateInputField();

  // Text as typed: filtered, appended, notified. Used by the UiSystem.
  void Type(std::string_view utf8);
  void Backspace();
  // Whether `c` may be appended to `current` under contentType.
  bool Accepts(const std::u32string& current, char32_t c) const;

  // Logical time of the last focus or text change (the caret's blink phase).
  double caretPhaseStart() const { return caretPhaseStart_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnPointerClick(Vec2) override;
  void LateUpdate() override;

 private:
  void Refresh();
  std::string text_;
  double caretPhaseStart_ = 0.0;
  bool wasFocused_ = false;
};

// The focus frame and caret of the InputField on the same object; draws
// nothing while the field is not focused. Not a raycast target.
class InputCaret : public Behaviour<InputCaret, Graphic> {
 public:
  InputCaret() { raycastTarget = false; }
  // Whether the caret (not the frame) is in its shown half of the blink now.
  bool CaretShown() const;
  // The caret's rectangle in interface units (world space) for the current
  // text; false without a text component or layout.
  bool CaretRect(Rect* out) const;
  void AppendDraw(std::vector<DrawCommand>& out, const DrawContext& ctx) override;

 private:
  InputField* Field() const;
};

}  // namespace ps::ui
