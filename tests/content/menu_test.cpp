// The settings menu on a downloaded store: the hidden opener, the campaign
// and language drop-downs and what a language change reloads.

#include <gtest/gtest.h>

#include <filesystem>

#include "content/auto_update.h"
#include "content/content_client.h"
#include "content/ui_text_holder.h"
#include "content/update_manager.h"
#include "match/board/links.h"
#include "platform/scene/object.h"
#include "tests/content/content_rig.h"

namespace pawnstride::test {
namespace {

namespace fs = std::filesystem;

// Each test begins after a complete first download, with the update screen closed and the lobby
// connected. If that is not reached, the assertion in SetUp makes GoogleTest skip the test body,
// but TearDown still cleans up.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>("menu");
    // The tests reuse this path one after another; FreshDir empties it each time, so no settings
    // carry over.
    dir_ = FreshDir("menu");
    rig_ = std::make_unique<ContentRig>(dir_, host_->host->base());
    ASSERT_TRUE(rig_->RunUntil(
        [&] { return rig_->lobby->connects == 1 && !rig_->scene.updateCanvas->activeSelf(); }));
  }
  void TearDown() override {
    // The rig goes first, while its host and its data folder still exist.
    rig_.reset();
    host_.reset();
    fs::remove_all(dir_);
  }
  // Taps the hidden opener at the given gaps (seconds before each tap).
  void Taps(const std::vector<double>& gaps) {
    // Three frames make up each gap, so 0.15 s becomes three steps of 0.05 s. The frame of 1/60 s
    // after the tap adds to the next gap: taps 0.15 s apart are really about 0.167 s apart, and
    // 0.25 s becomes about 0.267 s.
    for (double gap : gaps) {
      rig_->RunFor(gap, gap / 3.0);
      rig_->scene.opener->Tap();
      rig_->RunFor(1.0 / 60.0, 1.0 / 60.0);
    }
  }
  // Gives an empty string while no questions are loaded, so it can be polled during a reload.
  std::string FirstQuestion() {
    QuizLoader* loader = rig_->loader;
    if (!loader->quiz || loader->quiz->questionList.empty()) return {};
    return TextOf(loader->quiz->questionList.front().question);
  }

  std::unique_ptr<Host> host_;
  fs::path dir_;
  std::unique_ptr<ContentRig> rig_;
};

// The slow fifth tap is itself the first of a new count: with the four quick ones after it that
// makes five, and the menu opens. The count then starts from nothing, so the last series needs all
// five taps.
TEST_F(MenuTest, FiveQuickTapsOpenTheSubMenuAndASlowFifthStartsTheCountAgain) {
  UpdateAPIManager& m = *rig_->scene.manager;
  m.CloseBtnClick(m.updateMenuGO.get());
  // Each opening flips this flag, so the checks compare with its value at the start and not with a
  // fixed one.
  const bool shownBefore = m.flipflop;
  int opened = 0;
  rig_->scene.opener->onTapClick.AddListener([&] { ++opened; });
  Taps({0.3, 0.15, 0.15, 0.15, 0.25});
  EXPECT_EQ(opened, 0) << "a gap of 0.25 s before the fifth";
  Taps({0.15, 0.15, 0.15, 0.15});
  EXPECT_EQ(opened, 1) << "the fifth tap in a row of quick ones";
  EXPECT_NE(m.flipflop, shownBefore);
  EXPECT_EQ(m.currentApiMenuState, m.flipflop ? APIMenuState::SubMenu : APIMenuState::None);
  Taps({0.15, 0.15, 0.15, 0.15, 0.15});
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(m.flipflop, shownBefore);
}

TEST_F(MenuTest, PickingALanguageReloadsTextsAndQuestionsAndRaisesOnlyItsEvent) {
  UpdateAPIManager& m = *rig_->scene.manager;
  // The load that follows the download has read the stored set.
  rig_->RunFor(2.0);
  const std::string english = FirstQuestion();
  ASSERT_EQ(english, "Which river flows through Vienna?");
  InterfaceTexts* board = rig_->device().Instance<InterfaceTexts>();
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->GetUITextByIndentifier("gameName"), "Pawnstride");
  const std::string yourTurn = board->GetUITextByIndentifier("yourTurnText");
  const std::string opponentTurn = board->GetUITextByIndentifier("opponentTurnText");
  EXPECT_FALSE(yourTurn.empty());

  std::vector<std::string> langs, campaigns;
  ContentEvents& events = ContentEvents::Of(rig_->device());
  events.onLangChanged.AddListener([&](const std::string& l) { langs.push_back(l); });
  events.onCampaignChanged.AddListener([&](const std::string& c) { campaigns.push_back(c); });

  m.ClickOpenContentChangeMenu();
  EXPECT_EQ(m.currentApiMenuState, APIMenuState::ChangeContent);
  EXPECT_TRUE(m.campaignDropDown->gameObject().activeSelf());
  EXPECT_FALSE(m.languageDropDown->gameObject().activeSelf());
  // The language list is still hidden right after the menu opens and must have appeared 57 frames
  // later.
  rig_->RunFor(1.9);
  EXPECT_TRUE(m.languageDropDown->gameObject().activeSelf());
  std::vector<std::string> options;
  for (const auto& o : m.languageDropDown->options) options.push_back(o.text);
  ASSERT_EQ(options, (std::vector<std::string>{"en", "ro", "ar"}));

  // Index 2 of en, ro, ar is Arabic. Setting the value this way raises the change event, as a pick
  // by the user would.
  m.languageDropDown->SetValue(2);
  EXPECT_EQ(langs, (std::vector<std::string>{"ar"}));
  EXPECT_TRUE(campaigns.empty());
  // The event comes at once but the questions load over later frames, so the test polls for up to
  // 300 frames, 10 s of device time.
  ASSERT_TRUE(rig_->RunUntil([&] { return FirstQuestion() != english; }, 300));
  EXPECT_EQ(board->GetUITextByIndentifier("gameName"), "باونسترايد");
  // The board's turn texts follow the language.
  EXPECT_NE(board->GetUITextByIndentifier("yourTurnText"), yourTurn);
  EXPECT_FALSE(board->GetUITextByIndentifier("yourTurnText").empty());
  EXPECT_NE(board->GetUITextByIndentifier("opponentTurnText"), opponentTurn);
  EXPECT_NE(FirstQuestion().find("فيينا"), std::string::npos) << FirstQuestion();
  // The loaded notice names the selection for 6 s.
  EXPECT_TRUE(m.campaignSelectionMsgTxt->gameObject().activeSelf());
  // Only the start of the notice is compared, which leaves the words after the selection open.
  EXPECT_EQ(m.campaignSelectionMsgTxt->text.rfind("\"Velkarion - ar\" ", 0), 0u);
  rig_->RunFor(6.5);
  EXPECT_FALSE(m.campaignSelectionMsgTxt->gameObject().activeSelf());

  // The same campaign picked again: only its event, the language goes back
  // to the campaign's first.
  m.campaignDropDown->SetValueWithoutNotify(1);
  // The handler is called directly with the first campaign; the drop-down itself was moved without
  // raising an event.
  m.CampaignSelectionChange(0);
  EXPECT_EQ(campaigns, (std::vector<std::string>{"Velkarion"}));
  // The language falls back to English without an event of its own, so a listener that shows the
  // language also has to follow campaign changes.
  EXPECT_EQ(langs.size(), 1u);
  EXPECT_EQ(rig_->device().settings().GetString(kSelectedLanguagePrefs), "en");
  ASSERT_TRUE(rig_->RunUntil([&] { return FirstQuestion() == english; }, 300));
}

TEST_F(MenuTest, TheMenuIsLockedWhileADownloadRuns) {
  UpdateAPIManager& m = *rig_->scene.manager;
  // Started directly on the parser, so a download runs although the catalogue is the one already
  // stored.
  ASSERT_TRUE(rig_->scene.parser->DownloadCampainsUpdData());
  // Three frames, enough for the controls to take on the locked state while the download is still
  // running.
  rig_->RunFor(0.1);
  EXPECT_TRUE(m.updateMenuGO->activeSelf()) << "opened for the download";
  EXPECT_FALSE(m.APIUpdateBtn->interactable);
  EXPECT_FALSE(m.closeApiMenuBtn->interactable);
  EXPECT_FALSE(m.campaignDropDown->interactable);
  EXPECT_FALSE(m.languageDropDown->interactable);
  ASSERT_TRUE(rig_->RunUntil([&] { return !m.isDownloadingNow; }));
  rig_->RunFor(0.1);
  EXPECT_TRUE(m.APIUpdateBtn->interactable);
  EXPECT_TRUE(m.languageDropDown->interactable);
  EXPECT_TRUE(m.restartScreen->activeSelf());
}

}  // namespace
}  // namespace pawnstride::test
