// The built-in interface texts, read the way the interface-text holder reads
// them: a table of texts whose entry j belongs to slot j of the slot list.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/resources/resources.h"

namespace ps {
namespace {

struct InterfaceTexts {
  std::vector<std::optional<std::string>> textContent;
};
PS_JSON_RECORD(InterfaceTexts, textContent);

struct Slots {
  std::vector<std::string> uiTextIdentifiers;
};
PS_JSON_RECORD(Slots, uiTextIdentifiers);

TEST(BuiltInTexts, EveryLookedUpIdentifierHasAText) {
  Resources resources;
  ResourceText texts = resources.LoadText("Quiz/UIText");
  ResourceText slots = resources.LoadText("Quiz/UITextSlots");
  ASSERT_TRUE(texts.ok()) << texts.error;
  ASSERT_TRUE(slots.ok()) << slots.error;
  auto table = json::Read<InterfaceTexts>(texts.text);
  auto list = json::Read<Slots>(slots.text);
  ASSERT_TRUE(table.ok()) << table.error;
  ASSERT_TRUE(list.ok()) << list.error;
  // The file is exactly one indented record with the single key.
  EXPECT_EQ(json::Write(table.value, json::Indent::Pretty), texts.text);

  const std::vector<std::string>& ids = list.value.uiTextIdentifiers;
  ASSERT_EQ(ids.size(), table.value.textContent.size());
  for (const char* wanted :
       {"yourTurnText", "opponentTurnText", "opponentAnsweringText", "gameName",
        "waitingForServerResponse", "downloadingUpdatesText", "downldUITxt", "downldCharacterTxt",
        "downldTipsTxt", "downldQuestionsTxt", "downldUIImagesTxt", "downldFinishedTxt",
        "downloadCompletePopupTxt", "setDefaultDataPopupTxt", "campaignLoadedTxt",
        "updateFailedTxt", "downloadAgainTxt", "readPrivacyTxt"}) {
    SCOPED_TRACE(wanted);
    auto it = std::find(ids.begin(), ids.end(), wanted);
    ASSERT_NE(it, ids.end());
    const auto& text = table.value.textContent[static_cast<std::size_t>(it - ids.begin())];
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(text->empty());
  }
  // Look-ups take the first slot whose identifier equals (or, for two of
  // them, contains) the one asked for; a repeated identifier would hide a
  // slot.
  std::vector<std::string> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (const char* contained : {"gameName", "campaignLoadedTxt"})
    EXPECT_EQ(std::count_if(
                  ids.begin(), ids.end(),
                  [&](const std::string& id) { return id.find(contained) != std::string::npos; }),
              1)
        << contained;
}

}  // namespace
}  // namespace ps
