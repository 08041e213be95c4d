/*
 * Holds the table of interface texts and puts them into the components listed in allText, pairing
 * slots and texts by position. LoadUITextFromJson hands the work to the update manager when the
 * catalogue file exists but the text folder does not; otherwise it reads the downloaded file or
 * the bundled resource and calls UpdateTextComponents. The lookups find a slot by identifier and
 * read the table at the same position, so the order of allText must match that of the table.
 * FillInterfaceTexts writes a campaign's translations into a table in that slot order.
 */
#include "content/ui_text_holder.h"

#include <filesystem>

#include "content/update_manager.h"
#include "platform/image/image.h"
#include "platform/scene/device.h"
#include "platform/storage/data_folder.h"
#include "quiz/set/question_set.h"

namespace pawnstride {

namespace {
// 4 x 1,048,576 = 4,194,304 bytes, passed as the limit when the downloaded file is read.
constexpr std::size_t kMaxUiTextBytes = 4u << 20;
}

UITextHolder::UITextHolder() {
  RegisterSequence("LoadUITextFromJson", &UITextHolder::LoadUITextFromJson);
}

UITextHolder* UITextHolder::Instance(const ps::Device& device) {
  return device.Instance<UITextHolder>();
}

// The first holder stays; a later one destroys itself and returns before it can take over either
// registration.
void UITextHolder::Awake() {
  if (UITextHolder* other = device().Instance<UITextHolder>(); other && other != this) {
    device().Destroy(this);
    return;
  }
  device().SetInstance<UITextHolder>(this);
  device().SetInstance<InterfaceTexts>(this);
}

void UITextHolder::OnDestroy() {
  device().ClearInstance<UITextHolder>(this);
  device().ClearInstance<InterfaceTexts>(this);
}

std::vector<std::string> UITextHolder::Identifiers() const {
  std::vector<std::string> ids;
  for (const UITextField& slot : allText) ids.push_back(slot.uiTextIdentifiers);
  return ids;
}

ps::Seq UITextHolder::LoadUITextFromJson() {
  // Emptied first, so after a failed load the lookups return nothing instead of texts from an
  // earlier language.
  uIInterfaceText = UIInterfaceText{};
  ps::Settings& settings = device().settings();
  UpdateAPIManager* manager = UpdateAPIManager::Instance(device());
  const std::string campaign = settings.GetString(kSelectedCampaignPrefs);
  const std::string language = settings.GetString(kSelectedLanguagePrefs);
  std::error_code ec;
  if (manager && !manager->allApiFilePath.empty() &&
      std::filesystem::is_regular_file(manager->allApiFilePath, ec) &&
      !std::filesystem::is_directory(manager->uiTextJsonFilePath, ec)) {
    log().Error("UIText Directory Not Found ---- Now Downloading from apijson.json File");
    // The save must finish before the manager loads the texts. This branch then ends the sequence,
    // so nothing below runs.
    co_await manager->SaveUITextToJsonFile(manager->CurrentCatalogue());
    manager->LoadUIInterfaceText();
    co_await ps::NextFrame();
    co_return;
  }

  std::string text;
  // Both values come from settings and become folder names, so each must pass as a single path
  // segment. If either is refused, `file` stays empty and the bundled resource is used.
  const bool safe =
      ps::CheckPathSegment(campaign).empty() && ps::CheckPathSegment(language).empty();
  const std::string file = manager && safe && !manager->uiTextJsonFilePath.empty()
                               ? manager->uiTextJsonFilePath + "/" + campaign + "/" + language +
                                     "/" + manager->uiInteraceTextFileName
                               : std::string();
  // The choice rests on the file's existence alone: one that exists but cannot be read leaves
  // `text` empty and does not fall back to the resource.
  if (!file.empty() && std::filesystem::is_regular_file(file, ec)) {
    std::string error;
    if (auto bytes = ps::ReadFileBytes(file, kMaxUiTextBytes, &error)) {
      text.assign(bytes->begin(), bytes->end());
      log().Error("Reading UIText From downloadedFilePath : " + LoggedBody(text));
    } else {
      log().Error("Reading UIText From downloadedFilePath failed: " + error);
    }
  } else {
    ps::ResourceText resource = resources.LoadText(jsonFilePathInResources);
    if (resource.ok()) {
      text = std::move(resource.text);
      log().Error("Reading UIText From Resources : " + LoggedBody(text));
    } else {
      log().Error("Reading UIText From Resources failed: " + resource.error);
    }
  }
  if (!text.empty()) {
    ps::json::Result<UIInterfaceText> parsed = ps::json::Read<UIInterfaceText>(text);
    if (!parsed.ok()) {
      log().Error("UIText is not a table of interface texts: " + parsed.error);
    } else {
      uIInterfaceText = std::move(parsed.value);
      log().Error(
          "Read UIText File : " + LoggedBody(text) + " (" +
          std::to_string(uIInterfaceText.textContent ? uIInterfaceText.textContent->size() : 0u) +
          " texts)");
      UpdateTextComponents();
      if (manager && manager->needToShowContentUpdMsg)
        manager->ShowHideCampaignContentLoadedMessage(campaign);
    }
  }
  co_await ps::NextFrame();
}

void UITextHolder::UpdateTextComponents() {
  if (!uIInterfaceText.textContent) return;
  const std::vector<NullableText>& table = *uIInterfaceText.textContent;
  // Stops at the shorter list: with 10 slots and 8 texts, slots 8 and 9 keep what they show.
  for (std::size_t i = 0; i < allText.size() && i < table.size(); ++i) {
    const UITextField& slot = allText[i];
    const std::string& entry = TextOf(table[i]);
    if (privacyTextTMP && slot.uiTextIdentifiers == "readPrivacyTxt") {
      privacyTextTMP->text = entry;
      // With rich text off, markup inside a loaded text appears as plain characters.
      privacyTextTMP->richText = false;
    }
    for (const ps::Ref<ps::ui::Text>& component : slot.textComponent) {
      if (!component) {
        log().Error("### Exception in UpdateTextComponents in :" + slot.uiTextIdentifiers +
                    "\tException the text component is missing");
        continue;
      }
      component->text = entry;
      component->supportRichText = false;
    }
  }
}

// Gives an empty string when no table is loaded or when it is shorter than the slot list.
std::string UITextHolder::EntryAt(std::size_t position) const {
  if (!uIInterfaceText.textContent || position >= uIInterfaceText.textContent->size()) return {};
  return TextOf((*uIInterfaceText.textContent)[position]);
}

// The first slot with the identifier decides, even if its text is missing or empty.
std::string UITextHolder::GetUITextByIndentifier(std::string_view identifier) const {
  for (std::size_t i = 0; i < allText.size(); ++i)
    if (allText[i].uiTextIdentifiers == identifier) return EntryAt(i);
  return {};
}

// Takes the first slot in list order that contains the part, not the closest match: "play" finds
// "playAgain" if that slot comes before "play".
std::string UITextHolder::GetUITextContaining(std::string_view part) const {
  for (std::size_t i = 0; i < allText.size(); ++i)
    if (allText[i].uiTextIdentifiers.find(part) != std::string::npos) return EntryAt(i);
  return {};
}

// Matches slots to the campaign's entries by identifier, with the first such entry winning, and
// leaves slots without an entry as they were.
void FillInterfaceTexts(std::vector<NullableText>& table, const std::vector<std::string>& slots,
                        const CampaignData& campaign, std::size_t k, const std::string& language) {
  for (std::size_t j = 0; j < slots.size() && j < table.size(); ++j) {
    const UIUpdateData* entry = nullptr;
    for (const UIUpdateData& text : campaign.userInterfaceTexts) {
      if (text.identifier && *text.identifier == slots[j]) {
        entry = &text;
        break;
      }
    }
    // `k` only decides whether the slot is touched, while the text is picked by language below: an
    // entry with 2 translations is used for k = 1 and skipped for k = 2.
    if (!entry || k >= entry->translations.size()) continue;
    // Cleared before the search, so an entry that lacks the language leaves the slot null and not
    // with its former text.
    table[j] = std::nullopt;
    for (const UITranslations& t : entry->translations) {
      if (t.language && *t.language == language) {
        table[j] = t.text;
        break;
      }
    }
  }
}

}  // namespace pawnstride
