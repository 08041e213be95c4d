#pragma once
// The right-to-left text components. Each fixes a logical text into a
// target text with the line fix (line_fix.h):
//
//   ArabicAutoUpdateText     watches a source text `txt` and fixes it into
//                            `visibleText` (the source's display copy)
//   ArabicAutoUpdateTextTMP, scene variants of it: they also make the source
//   ArabicMultilineText      transparent at their first frame, restore the
//                            start alignment of input fields outside "ar",
//                            and (multiline) re-fix without the active test
//   ArabicTextManualUpdate   fixes its own text in place on enable and on
//                            every language or campaign change, and copies
//                            the result into a text-mesh text when set
//   ArabicTextManualUpdateTMP keeps a world text-mesh text's alignment; it
//                            never fixes
//   TextResolver             refreshes the glyphs of one text on enable
//
// Right to left is on when the stored "SelectedLanguagePrefs" is "ar"; the
// change events are the content's (ContentEvents of the device).
//
// A text is shaped once: `Text` always holds a logical text. When a member
// is given back a text it produced itself (an input field that took the
// display copy's text, a text-mesh text that holds the last fix), it fixes
// the logical text that result came from instead, so a fix is never
// reversed a second time however often the language switches.
//
// Copies: an object copied with its translator (a template instantiated
// after the attach) carries copies of the texts too; the copied member
// binds to those (its own text, its own display copy, the text-mesh text
// above its measuring text), never to the original's.
//
// Timing: an auto member's delayed re-fix waits for the next fixed step;
// all requests made before it give one fix (`oldText`). The manual member's
// re-fix after a change event waits for the end of the frame.
// Thread: main thread only.

#include <optional>
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/events.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "presentation/rtl/selection_events.h"

namespace pawnstride {

// What a member fixed last: the logical text and what it became.
struct FixMemory {
  std::string logical;
  std::string shown;
  bool valid = false;
  // The logical text to fix for `text`.
  const std::string& Logical(const std::string& text) const {
    return valid && !shown.empty() && text == shown ? logical : text;
  }
};

// Glyph refresh: puts the characters of `text` at its size and style into
// its font's glyph cache. Faces cache per code point and never go stale, so
// `deleteFontCharacterInfo` has nothing to clear.
void ResetText(ps::ui::Text* text, bool deleteFontCharacterInfo);

class ArabicAutoUpdateBase : public ps::Component {
 public:
  std::string Text;
  bool ShowTashkeel = false;
  bool UseHinduNumbers = false;
  ps::Ref<ps::ui::Text> txt;
  ps::Ref<ps::ui::Text> visibleText;
  ps::TextAnchor initAlignment = ps::TextAnchor::UpperLeft;
  bool isInputField = false;
  bool setPosToZero = false;
  std::optional<std::string> oldText;

  ps::ui::RectTransform* VisibleTextRectT();
  void FixTextForUI();
  void PutTextToTranslator();
  // How many fixes ran (for tests and benchmarks).
  int fixCount() const { return fixes_; }

  void OnEnable() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;

 protected:
  enum class Variant { Auto, AutoTmp, Multiline };
  explicit ArabicAutoUpdateBase(Variant variant);
  // A copy (of a copied scene object) binds to the copies of its texts.
  ArabicAutoUpdateBase(const ArabicAutoUpdateBase& other);

 private:
  ps::Seq _PutTextToTranslator();
  ps::Seq MakeSourceTransparent();
  void ReSeat();
  ps::ui::Text* Source();

  void RebindCopy();

  Variant variant_;
  bool copied_ = false;
  ps::Ref<ps::ui::RectTransform> visibleRect_;
  std::optional<std::string> observed_;
  FixMemory memory_;
  int fixes_ = 0;
};

class ArabicAutoUpdateText : public ps::Behaviour<ArabicAutoUpdateText, ArabicAutoUpdateBase> {
 public:
  ArabicAutoUpdateText() : Behaviour(Variant::Auto) {}
};
class ArabicAutoUpdateTextTMP
    : public ps::Behaviour<ArabicAutoUpdateTextTMP, ArabicAutoUpdateBase> {
 public:
  ArabicAutoUpdateTextTMP() : Behaviour(Variant::AutoTmp) {}
};
class ArabicMultilineText : public ps::Behaviour<ArabicMultilineText, ArabicAutoUpdateBase> {
 public:
  ArabicMultilineText() : Behaviour(Variant::Multiline) {}
};

class ArabicTextManualUpdate : public ps::Behaviour<ArabicTextManualUpdate> {
 public:
  ArabicTextManualUpdate() = default;
  // A copy binds to the copies of its texts.
  ArabicTextManualUpdate(const ArabicTextManualUpdate& other);
  std::string Text;
  bool ShowTashkeel = false;
  bool UseHinduNumbers = false;
  ps::Ref<ps::ui::Text> _txt;
  ps::TextAnchor initAlignment = ps::TextAnchor::UpperLeft;
  bool isInputField = false;

  // When unset, the plain text on this object (kept from then on).
  ps::ui::Text* txt();
  void SetTxt(ps::ui::Text* text) { _txt = ps::Ref<ps::ui::Text>(text); }
  ps::ui::TextMeshText* TargetText() const { return targetText_.get(); }
  void SetTargetText(ps::ui::TextMeshText* target);

  void FixTextForUI();
  void ChangeTextAndFix(const std::string& newSelectedLang);
  void OnCampaignChanged(const std::string& newSelectedCampaign);
  int fixCount() const { return fixes_; }

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  ps::Seq _ChangeTextAndFix();
  ps::Seq SwitchOffOwnText();
  void RebindCopy();
  ps::Ref<ps::ui::TextMeshText> targetText_;
  bool copied_ = false;
  SelectionSubscription events_;
  FixMemory memory_;
  int fixes_ = 0;
};

class ArabicTextManualUpdateTMP : public ps::Behaviour<ArabicTextManualUpdateTMP> {
 public:
  std::string Text;
  bool ShowTashkeel = false;
  bool UseHinduNumbers = false;
  ps::Ref<ps::ui::TextMeshText> txt;
  ps::ui::TextMeshText::Alignment initAlignment = ps::ui::TextMeshText::Alignment::TopLeft;
  bool isInputField = false;

  void FixTextForUI() {}
  void ChangeTextAndFix(const std::string& newSelectedLang);
  void OnCampaignChanged(const std::string& newSelectedCampaign);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  ps::Seq SwitchOffOwnText();
  SelectionSubscription events_;
};

class TextResolver : public ps::Behaviour<TextResolver> {
 public:
  ps::Ref<ps::ui::Text> textboxToResolove;
  void OnEnable() override;
};

}  // namespace pawnstride
