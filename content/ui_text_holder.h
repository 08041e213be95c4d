#pragma once
// UITextHolder: the interface-text slots of the scene and the loaded table
// of texts for the selected campaign and language (one text per slot, by
// position), loaded from the content store or from the built-in resource,
// written into the slots' text components and looked up by identifier.
// It is the board's InterfaceTexts.
//
// One per device (device().Instance<UITextHolder>()); a second copy removes
// its own component. Texts are plain text: the components it fills show no
// markup.
// Thread: main thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/catalogue.h"
#include "match/board/links.h"
#include "platform/resources/resources.h"
#include "platform/scene/handle.h"
#include "platform/ui/text.h"

namespace pawnstride {

struct UITextField {
  std::string uiTextIdentifiers;
  std::vector<ps::Ref<ps::ui::Text>> textComponent;
};

class UITextHolder : public InterfaceTexts {
 public:
  UITextHolder();

  std::string jsonFilePathInResources = "Quiz/UIText";
  ps::Ref<ps::ui::TextMeshText> privacyTextTMP;
  std::vector<UITextField> allText;
  UIInterfaceText uIInterfaceText;
  ps::Resources resources;

  static UITextHolder* Instance(const ps::Device& device);

  // Loads the table of the stored selection (or the built-in one) and
  // applies it; regenerates the store's files first when the catalogue is
  // stored but the folder of interface texts is missing.
  ps::Seq LoadUITextFromJson();
  void UpdateTextComponents();
  std::string GetUITextByIndentifier(std::string_view identifier) const override;
  // The text of the first slot whose identifier contains `part` ("" when
  // none, or its entry is missing, null or empty).
  std::string GetUITextContaining(std::string_view part) const;
  // The slot identifiers in order.
  std::vector<std::string> Identifiers() const;

  void Awake() override;
  void OnDestroy() override;

 private:
  std::string EntryAt(std::size_t position) const;
};

// The writer's table of one campaign language: entry j takes the text in
// `language` of the first catalogue text whose identifier equals slot j's
// (null without a translation in it); entries whose identifier the campaign
// lacks, or whose first matching text has no translation at position k,
// keep what `table` held.
void FillInterfaceTexts(std::vector<NullableText>& table, const std::vector<std::string>& slots,
                        const CampaignData& campaign, std::size_t k, const std::string& language);

}  // namespace pawnstride
