#pragma once
// ArabicTranslatorCtrl: the single instance (per device) that gives every
// interface text under its roots a right-to-left translator and switches
// them all on when the stored language is "ar", off for any other.
//
// Plain texts get a display copy "<name>_ArabicTranslator" under them,
// which an ArabicAutoUpdateText on the source keeps fixed; the source stays
// in place, transparent, as the text other code writes into and the one
// taps reach (the copy takes none). Input-field
// placeholders are fixed in place (ArabicTextManualUpdate); text-mesh texts
// get a hidden measuring text "TranslatorTMP" whose fix is copied into them.
//
// It is also the device's RightToLeftTexts, which the download pipeline
// calls once it has loaded the interface texts.
//
// Timing: Start subscribes to the selection events and applies the stored
// language 5 s later. The first application of "ar" attaches after 1 s
// (texts present then are gathered, once per controller) and switches on
// 2 s after the call; later applications switch at once. A language applied
// while the first attach or switch-on is pending wins: the pending switch-on
// is dropped for another language, and the attach ends by switching to the
// language applied last, so quick switches always end in the last one.
// Thread: main thread only.

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/events.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"
#include "presentation/rtl/selection_events.h"

namespace pawnstride {

// The tag of texts that read from the right edge while right to left is on
// (middle-right) and from the left one otherwise (middle-left).
inline constexpr const char* kFlipAlignmentTag = "flipAlingnmentToArabic";

class ArabicTranslatorCtrl : public ps::Behaviour<ArabicTranslatorCtrl, RightToLeftTexts> {
 public:
  ArabicTranslatorCtrl();
  ArabicTranslatorCtrl(const ArabicTranslatorCtrl& other);

  static ArabicTranslatorCtrl* Instance();

  std::vector<ps::Ref<ps::GameObject>> UIRoots;
  std::vector<ps::Ref<ps::ui::Canvas>> canvasesArr;
  std::vector<ps::Ref<ps::GameObject>> exceptionCanvasesTArr;
  std::vector<ps::Ref<ps::GameObject>> exceptionTextsArr;
  std::string font{"DejaVuSans"};
  std::vector<ps::Ref<ps::ui::TextMeshText>> textsTMPArr;
  std::vector<ps::Ref<ps::ui::Text>> textsArr;
  std::vector<ps::Ref<ps::GameObject>> inputFieldsPlaceholders;
  std::vector<ps::Ref<ps::GameObject>> dropDownTexts;
  bool areArabicTranslatorsAdded = false;

  // Applies the stored language.
  void SetupAllTexts() override;
  void SetupAllTexts(const std::string& curLanguage);
  void OnCampaignChanged(const std::string& newSelectedCampaign);
  void SetTranslatorsActive(bool isActive);
  ps::Seq SetTranslatorsActive(bool isActive, float delay);
  void AttachTranslatorsToUITexts(const std::string& curLanguage);
  // The clone's text, or null when the source already has one.
  ps::ui::Text* AttachAutoUpd(ps::ui::Text& sourceText, bool isInputField);
  void AttachManualUpd(ps::ui::Text& sourceText, bool isInputField, const std::string& curLang);
  void AttachManualUpd(ps::ui::TextMeshText& sourceText, bool isInputField,
                       const std::string& curLang);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  ps::Seq StartUp();
  ps::Seq _AttachTranslatorsToUITexts(std::string curLanguage);
  bool Excepted(const ps::GameObject& object) const;

  std::string lastApplied_;
  ps::SequenceId pendingSwitch_ = 0;
  SelectionSubscription events_;
};

}  // namespace pawnstride
