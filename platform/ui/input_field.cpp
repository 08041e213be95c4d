/*
 * Stores a field's text as UTF-8 and edits it at the end, decoding to code points for typing and
 * deleting. Text set by code is only cut to the limit, while typed text also passes Accepts one
 * character at a time. The display is refreshed before listeners run. Focus is not stored in the
 * field but in the EventSystem shared by all fields: focused_ is the current holder, focusRequest_
 * a wish still to be granted.
 */
#include "platform/ui/input_field.h"

#include "platform/scene/object.h"
#include "platform/text/utf8.h"
#include "platform/ui/ui_system.h"

namespace ps::ui {
namespace {

bool IsAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}
// Letters beyond ASCII are taken as letters (names in any script).
bool IsLetter(char32_t c) {
  // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the Latin letters.
  return IsAsciiLetter(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

std::string CutToLimit(std::string text, int limit) {
  if (limit > 0 && CodePointCount(text) > limit) return Utf8Slice(text, 0, limit);
  return text;
}

}  // namespace

void InputField::SetText(std::string text) {
  text = CutToLimit(std::move(text), characterLimit);
  // Compared after the cut: with a limit of 3 and the text "abc", setting "abcd" changes nothing
  // and notifies nobody.
  if (text == text_) return;
  SetTextWithoutNotify(std::move(text));
  onValueChanged.Invoke(text_);
}

void InputField::SetTextWithoutNotify(std::string text) {
  text_ = CutToLimit(std::move(text), characterLimit);
  Refresh();
}

bool InputField::isFocused() const {
  const UiSystem* ui = UiSystem::Of(device());
  return ui && ui->eventSystem().focusedField() == this;
}

void InputField::ActivateInputField() {
  if (UiSystem* ui = UiSystem::Of(device())) {
    ui->eventSystem().focusRequest_ = Ref<Component>(this);
  }
}

void InputField::DeactivateInputField() {
  UiSystem* ui = UiSystem::Of(device());
  if (!ui) return;
  EventSystem& es = ui->eventSystem();
  // A pending request is withdrawn too, or the field would gain the focus later in spite of this
  // call.
  if (es.focusRequest_.get() == this) es.focusRequest_.reset();
  if (es.focused_.get() != this) return;
  // Cleared before the listeners run, so they see the field unfocused and a nested call ends early
  // without a second onEndEdit.
  es.focused_.reset();
  onEndEdit.Invoke(text_);
}

// `current` is the whole text before `c`, because typing appends. For IntegerNumber, '-' is
// accepted on an empty text and refused after "12".
bool InputField::Accepts(const std::u32string& current, char32_t c) const {
  if (c < 0x20 || c == 0x7F) return false;  // control characters never enter a field
  switch (contentType) {
    case ContentType::Standard:
    case ContentType::Password:
      return true;
    case ContentType::IntegerNumber:
      return IsDigit(c) || (c == '-' && current.empty());
    case ContentType::DecimalNumber:
      return IsDigit(c) || (c == '-' && current.empty()) ||
             (c == '.' && current.find(U'.') == std::u32string::npos);
    case ContentType::Alphanumeric:
      return IsAsciiLetter(c) || IsDigit(c);
    case ContentType::Name:
      if (c == ' ') return !current.empty() && current.back() != U' ';
      return IsLetter(c) || c == '\'' || c == '-';
    case ContentType::EmailAddress: {
      if (IsAsciiLetter(c) || IsDigit(c)) return true;
      if (c == '@') return current.find(U'@') == std::u32string::npos;
      if (c == '.') return current.empty() || current.back() != U'.';
      return std::u32string_view(U"!#$%&'*+-/=?^_`{|}~").find(c) != std::u32string_view::npos;
    }
  }
  return false;
}

// Each character is checked against the text including those just accepted. A refused one is
// skipped, but reaching the limit ends the loop: "1a-2" typed into an empty IntegerNumber field
// gives "12". Listeners run once per call, not per character.
void InputField::Type(std::string_view utf8) {
  if (readOnly || !IsInteractable()) return;
  std::u32string current = DecodeUtf8(text_);
  bool changed = false;
  for (char32_t c : DecodeUtf8(utf8)) {
    if (characterLimit > 0 && static_cast<int>(current.size()) >= characterLimit) break;
    if (!Accepts(current, c)) continue;
    // Capitalises before appending, so "ann lee" becomes "Ann Lee". Letters beyond a to z stay as
    // typed.
    if (contentType == ContentType::Name && c >= 'a' && c <= 'z' &&
        (current.empty() || current.back() == U' '))
      c = c - 'a' + 'A';
    current.push_back(c);
    changed = true;
  }
  if (!changed) return;
  text_ = EncodeUtf8(current);
  Refresh();
  onValueChanged.Invoke(text_);
}

void InputField::Backspace() {
  if (readOnly || text_.empty() || !IsInteractable()) return;
  std::u32string current = DecodeUtf8(text_);
  current.pop_back();
  text_ = EncodeUtf8(current);
  Refresh();
  onValueChanged.Invoke(text_);
}

void InputField::Refresh() {
  if (Text* t = textComponent.get()) {
    if (contentType == ContentType::Password)
      t->text = std::string(static_cast<std::size_t>(CodePointCount(text_)), '*');
    else
      t->text = text_;
  }
  if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
}

void InputField::OnEnable() {
  Refresh();
}

// A focused field that is disabled gives up the focus, and its onEndEdit runs.
void InputField::OnDisable() {
  DeactivateInputField();
}

void InputField::LateUpdate() {
  // Game code may write the shown text or the placeholder; keep them true.
  if (Graphic* p = placeholder.get(); p && p->enabled() != text_.empty())
    p->SetEnabled(text_.empty());
}

void InputField::OnPointerClick(Vec2) {
  if (!IsInteractable()) return;
  UiSystem* ui = UiSystem::Of(device());
  if (!ui) return;
  EventSystem& es = ui->eventSystem();
  if (es.focused_.get() == this) return;
  // The old field's onEndEdit runs before this one takes the focus. The reset below then discards
  // any request, including one made by those listeners, so it cannot take the focus away again.
  if (InputField* other = es.focusedField()) other->DeactivateInputField();
  es.focused_ = Ref<Component>(this);
  es.focusRequest_.reset();
}

}  // namespace ps::ui
