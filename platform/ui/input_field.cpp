/*
 * Keeps the text of a one-line entry field, decides what typing may add to it, and draws the focus
 * frame and caret. Typed text passes through Type and Accepts, text set by code only through the
 * length cut; each change goes through Refresh, which updates the shown text and the placeholder
 * and restarts the blink. The focus itself is stored in the UiSystem's EventSystem, so fields
 * share one focus and ask it whether they hold it. The caret graphic reads the field's state when
 * it draws and keeps none of its own.
 */
#include "platform/ui/input_field.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/rect_transform.h"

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
  // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the accented Latin
  // letters.
  return IsAsciiLetter(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// The limit counts code points, not bytes, so a cut never splits a multi-byte character. A limit
// of 0 or less leaves the text whole.
std::string CutToLimit(std::string text, int limit) {
  if (limit > 0 && CodePointCount(text) > limit) return Utf8Slice(text, 0, limit);
  return text;
}

}  // namespace

// The cut comes before the comparison: with a limit of 3 and "abc" stored, setting "abcd" changes
// nothing and notifies nobody.
void InputField::SetText(std::string text) {
  text = CutToLimit(std::move(text), characterLimit);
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

// Only stores a request, so isFocused() does not change here. A later request in the same frame
// replaces this one.
void InputField::ActivateInputField() {
  if (UiSystem* ui = UiSystem::Of(device())) {
    ui->eventSystem().focusRequest_ = Ref<Component>(this);
  }
}

void InputField::DeactivateInputField() {
  UiSystem* ui = UiSystem::Of(device());
  if (!ui) return;
  EventSystem& es = ui->eventSystem();
  // A pending request is withdrawn even when the field is not focused yet; otherwise it could
  // still gain the focus after this call.
  if (es.focusRequest_.get() == this) es.focusRequest_.reset();
  if (es.focused_.get() != this) return;
  // The focus is cleared before the listeners run, so they see isFocused() as false, and a nested
  // DeactivateInputField does not end the edit twice.
  es.focused_.reset();
  onEndEdit.Invoke(text_);
}

// Judges `c` only as the next character after `current`, which is enough because typing always
// appends. Text set by code does not come through here.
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
      // A dot is refused only directly after another dot.
      if (c == '.') return current.empty() || current.back() != U'.';
      return std::u32string_view(U"!#$%&'*+-/=?^_`{|}~").find(c) != std::u32string_view::npos;
    }
  }
  return false;
}

// Each code point is checked against the text built so far, so "12-3" typed into an empty
// IntegerNumber field gives "123": the refused '-' is skipped and the rest goes on. Reaching the
// limit ends the loop instead. Listeners run once per call, however many characters were added.
void InputField::Type(std::string_view utf8) {
  if (readOnly || !IsInteractable()) return;
  std::u32string current = DecodeUtf8(text_);
  bool changed = false;
  for (char32_t c : DecodeUtf8(utf8)) {
    if (characterLimit > 0 && static_cast<int>(current.size()) >= characterLimit) break;
    if (!Accepts(current, c)) continue;
    // Only ASCII letters are raised, at the start or after a blank: "anna lee" becomes "Anna Lee",
    // but "anna-lee" becomes "Anna-lee".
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
  // Decoding first makes pop_back remove a whole code point instead of the last byte of one.
  std::u32string current = DecodeUtf8(text_);
  current.pop_back();
  text_ = EncodeUtf8(current);
  Refresh();
  onValueChanged.Invoke(text_);
}

// Must follow each change of text_, as the shown text is a copy. Restarting the blink phase keeps
// the caret visible while the user types.
void InputField::Refresh() {
  caretPhaseStart_ = time().time();
  if (Text* t = textComponent.get()) {
    if (contentType == ContentType::Password)
      t->text = std::string(static_cast<std::size_t>(CodePointCount(text_)), '*');
    else
      t->text = text_;
  }
  if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
}

void InputField::OnEnable() {
  // Enabling can happen repeatedly; the check keeps the object at one caret.
  if (!GetComponent<InputCaret>()) gameObject().AddComponent<InputCaret>();
  Refresh();
}

void InputField::OnDisable() {
  // A disabled field gives up its focus or pending request, and onEndEdit runs if it was focused.
  DeactivateInputField();
}

void InputField::LateUpdate() {
  // A new focus starts the caret's blink in its shown half.
  const bool focused = isFocused();
  if (focused && !wasFocused_) caretPhaseStart_ = time().time();
  wasFocused_ = focused;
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
  // The old field ends its edit first, so its onEndEdit runs before this field holds the focus.
  if (InputField* other = es.focusedField()) other->DeactivateInputField();
  es.focused_ = Ref<Component>(this);
  // A request still pending would otherwise take the focus away from the tapped field later.
  es.focusRequest_.reset();
}

// ---- InputCaret -----------------------------------------------------------------

InputField* InputCaret::Field() const {
  return GetComponent<InputField>();
}

bool InputCaret::CaretShown() const {
  const InputField* field = Field();
  if (!field || !field->isFocused()) return false;
  const double period = field->caretBlinkSeconds;
  if (period <= 0.0) return true;
  const double since = std::max(0.0, time().time() - field->caretPhaseStart());
  // One cycle is two periods. With 0.53 seconds, the caret shows from 0 to 0.53 and hides until
  // 1.06; at 1.2 the remainder is 0.14, so it shows again.
  return std::fmod(since, 2.0 * period) < period;
}

// Works in the text rect's own units, measured from its top-left, and converts to world space only
// in the last step. *out is written only on success.
bool InputCaret::CaretRect(Rect* out) const {
  const InputField* field = Field();
  const TextGraphic* text = field ? field->textComponent.get() : nullptr;
  const RectTransform* rt = text ? text->rectTransform() : nullptr;
  if (!rt) return false;
  const Rect box = rt->worldRect();
  const Vec2 size = rt->size();
  const TextSettings settings = text->SettingsFor(size);
  const TextLayout& layout = text->layout();
  const float fontSize =
      static_cast<float>(layout.fontSize > 0 ? layout.fontSize : settings.fontSize);
  // World units per canvas unit of the text's own rect (its canvas scale).
  const float k = size.x > 0 ? box.width / size.x : 1.0f;
  TextLine line;
  if (!layout.lines.empty()) line = layout.lines.back();
  float height = line.height > 0 ? line.height : fontSize * 1.2f;
  float top = line.top;
  const int row = static_cast<int>(settings.alignment) / 3;     // upper, middle, lower
  const int column = static_cast<int>(settings.alignment) % 3;  // left, centre, right
  // An empty text has no line to take a position from, so the caret goes where the vertical
  // alignment would place one of the assumed height.
  if (line.height <= 0) top = row == 0 ? 0 : row == 1 ? (size.y - height) / 2 : size.y - height;
  // Blanks at the end take no width in the layout; the caret stands after them.
  int blanks = 0;
  for (auto it = field->text().rbegin(); it != field->text().rend() && *it == ' '; ++it) ++blanks;
  // A blank is estimated at 0.32 of the font size: two blanks at size 50 move the caret 32 units.
  const float width = line.width + static_cast<float>(blanks) * fontSize * 0.32f;
  // The line's right end under each alignment. Centred in a 200 wide rect, an 80 wide line spans
  // 60 to 140, and (200 + 80) / 2 gives 140. The next step keeps overlong text from pushing the
  // caret's left edge past the rect.
  float x = column == 0 ? width : column == 1 ? (size.x + width) / 2 : size.x;
  x = std::min(x, size.x);
  const float caretWidth = std::max(2.0f, fontSize * 0.08f);
  // World y grows upwards; the layout's top is measured down from the rect's top.
  *out = Rect{box.x + x * k, box.y + box.height - (top + height) * k, caretWidth * k, height * k};
  return true;
}

void InputCaret::AppendDraw(std::vector<DrawCommand>& out, const DrawContext& ctx) {
  const InputField* field = Field();
  if (!field || !field->isFocused()) return;
  DrawCommand frame;
  frame.kind = DrawCommand::Kind::Fill;
  frame.color = field->focusColor.WithAlpha(field->focusColor.a * ctx.alpha).ToRgba8();
  // The edges lie inside the field's rectangle and stay at least 2 frame pixels thick on a small
  // canvas scale.
  const float t = std::max(2.0f, 4.0f * ctx.scale);
  const RectF& p = ctx.pixels;
  for (const RectF& edge :
       {RectF{p.x, p.y, p.width, t}, RectF{p.x, p.y + p.height - t, p.width, t},
        RectF{p.x, p.y, t, p.height}, RectF{p.x + p.width - t, p.y, t, p.height}}) {
    frame.rect = edge;
    out.push_back(frame);
  }
  Rect caret;
  const UiSystem* ui = UiSystem::Of(device());
  // The frame is already emitted here, so it stays visible while the caret is in its hidden half.
  if (!CaretShown() || !ui || !CaretRect(&caret)) return;
  DrawCommand bar;
  bar.kind = DrawCommand::Kind::Fill;
  bar.color = field->caretColor.WithAlpha(field->caretColor.a * ctx.alpha).ToRgba8();
  // ctx.pixels is already in frame pixels, but CaretRect answers in world units with y up, hence
  // the conversion.
  bar.rect = ui->ToFrame(caret);
  out.push_back(bar);
}

}  // namespace ps::ui
