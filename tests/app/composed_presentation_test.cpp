// The composed game's words and layout as a player meets them: the
// interface texts of the selected language on every screen, the settings
// menu and its drop-downs, right-to-left paragraphs drawn as they were
// fixed, and the browser quiz layout's grid corners, each on the scenes the
// executable builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>

#include "app/interface_text_slots.h"
#include "content/services/share.h"
#include "content/update_manager.h"
#include "platform/input/input.h"
#include "platform/json/json.h"
#include "platform/scene/object.h"
#include "platform/text/utf8.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "presentation/browser/browser_quiz_layout.h"
#include "presentation/browser/page_bridge.h"
#include "presentation/rtl/arabic_shaper.h"
#include "presentation/rtl/arabic_texts.h"
#include "session/lobby/lobby_rules.h"
#include "session/net/session_net.h"
#include "tests/app/composed_game.h"

namespace pawnstride::test {
namespace {

// The sample campaign's interface texts: identifier -> language -> text.
ps::json::Json SampleTexts() {
  std::ifstream in(std::string(PAWNSTRIDE_DEVHOST_SAMPLE_DIR) + "/velkarion_interface_texts.json");
  auto parsed = ps::json::Parse(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_TRUE(parsed.ok()) << parsed.error;
  return parsed.value;
}

ps::ui::Rect WorldRect(const ps::GameObject& o) {
  const auto* rt = o.GetComponent<ps::ui::RectTransform>();
  return rt ? rt->localToWorld().Bounds(rt->rect()) : ps::ui::Rect{};
}

bool Overlap(const ps::ui::Rect& a, const ps::ui::Rect& b) {
  return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

// Switches the language in the settings menu, closes it and waits until the
// form's play button shows the catalogue's word for it.
bool SwitchTo(ComposedGame& game, const std::string& code) {
  const std::string play = SampleTexts()["playBtnTxt"][code].get<std::string>();
  if (!game.SwitchLanguage(code)) {
    ADD_FAILURE() << "the settings menu did not switch to " << code;
    return false;
  }
  const bool ok = game.RunUntil(
      [&] { return game.TextOf("LobbyCanvas/CreateJoinRoomScreen/CreateRoomBtn/Text") == play; },
      5.0);
  if (!ok)
    ADD_FAILURE() << "the play button reads \""
                  << game.TextOf("LobbyCanvas/CreateJoinRoomScreen/CreateRoomBtn/Text") << "\" in "
                  << game.device().settings().GetString("SelectedLanguagePrefs");
  return ok;
}

TEST(ComposedTexts, EveryWordedTextOfTheScreensComesFromTheSelectedLanguagesTable) {
  GameHosts hosts("texts");
  ComposedGame game(hosts, "texts");
  ASSERT_TRUE(game.ReadyToPlay());
  EXPECT_FALSE(game.Logged("Interface text ")) << "every bound text found its slot and object";
  const ps::json::Json sample = SampleTexts();

  for (const char* language : {"ro", "ar", "en"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(SwitchTo(game, language));
    for (const app::TextSlotBinding& binding : app::MainSceneTextSlots()) {
      ASSERT_TRUE(sample.contains(binding.identifier)) << binding.identifier;
      EXPECT_EQ(game.TextOf(binding.path), sample[binding.identifier][language].get<std::string>())
          << binding.path;
    }
  }
  // The privacy line beside the consent box is the table's, not the code's.
  ASSERT_TRUE(SwitchTo(game, "ar"));
  EXPECT_EQ(game.TextOf("LobbyCanvas/CreateJoinRoomScreen/GdprHolder/Text"),
            sample["readPrivacyTxt"]["ar"].get<std::string>());

  // Once right to left is on, what shows is the Arabic text fixed, never an
  // English one reordered.
  game.RunFor(3.0);
  ps::GameObject* shown = game.Find("LobbyCanvas/Title/Title_ArabicTranslator");
  ASSERT_TRUE(shown && shown->activeInHierarchy());
  const std::u32string title = ps::DecodeUtf8(shown->GetComponent<ps::ui::Text>()->text);
  ASSERT_FALSE(title.empty());
  for (char32_t c : title) EXPECT_TRUE(c >= 0xFE70 || c == U' ') << "U+" << std::hex << int(c);

  // Captions read from the right edge.
  ps::GameObject* caption = game.Find(
      "LobbyCanvas/CreateJoinRoomScreen/RegInputFieldHolder/NameInputLabel/"
      "NameInputLabel_ArabicTranslator");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GetComponent<ps::ui::Text>()->alignment, ps::TextAnchor::MiddleRight);

  // A worded button still takes its taps through its fixed copy.
  ASSERT_TRUE(game.Tap("LobbyCanvas/CreateJoinRoomScreen/GdprHolder/TermsOfUseLink"));
  game.RunFor(0.5);
  EXPECT_TRUE(game.Active("GDPRCanvas/TermsOfUseView"));
}

// Fills the lobby's form as a player does, gives the consent and plays;
// true once the device is in a room.
bool JoinARoom(ComposedGame& game, const std::string& name) {
  const std::string form = "LobbyCanvas/CreateJoinRoomScreen/";
  const std::pair<const char*, std::string> fields[] = {
      {"NameInput", name}, {"EmailInput", "ann@example.org"}, {"DivisionInput", "North"}};
  for (const auto& [field, value] : fields) {
    if (!game.Tap(form + "RegInputFieldHolder/" + field)) return false;
    game.client().input().TypeText(value);
    game.Step();
  }
  if (!game.Tap(form + "GdprHolder/Toggle")) return false;
  game.RunFor(0.6);  // the saved form is offered 0.5 s after the form shows
  if (game.Active("LobbyCanvas/RegistrationDataFillPopup"))
    game.Tap("LobbyCanvas/RegistrationDataFillPopup/Box/NoBtn");
  return game.Tap(form + "CreateRoomBtn") &&
         game.RunUntil([&] { return SessionNet::Of(game.device())->room().InRoom(); }, 60.0);
}

int PlayersIn(ComposedGame& game) {
  return SessionNet::Of(game.device())->room().CurrentRoom()->playerCount();
}

// What a text shows: its fixed copy while right to left is on, else itself;
// and the same with its lines joined as one (a fixed copy's lines, each
// drawn right to left, read from the last up).
std::string Fixed(ComposedGame& game, const std::string& path) {
  ps::GameObject* source = game.Find(path);
  if (!source) return {};
  ps::GameObject* copy = source->Find(source->name() + "_ArabicTranslator");
  const bool shown = copy && copy->activeInHierarchy();
  return (shown ? copy : source)->GetComponent<ps::ui::Text>()->text;
}

std::string Shown(ComposedGame& game, const std::string& path) {
  const std::string fixed = Fixed(game, path);
  std::string joined;
  for (std::size_t end = fixed.size();;) {
    const std::size_t start = fixed.rfind('\n', end == 0 ? 0 : end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    if (!joined.empty()) joined += ' ';
    joined += fixed.substr(from, end - from);
    if (start == std::string::npos) return joined;
    end = start;
  }
}

// The visible texts of the scene (both roots: the active scene and the kept
// one) written in Latin letters only, at least three of them.
void CollectLatinTexts(const std::vector<std::shared_ptr<ps::GameObject>>& objects,
                       std::set<std::string>& found) {
  for (const auto& o : objects) {
    if (!o->activeInHierarchy()) continue;
    if (auto* t = o->GetComponent<ps::ui::Text>(); t && t->enabled() && t->color.a > 0) {
      const bool latin =
          std::none_of(t->text.begin(), t->text.end(), [](char c) { return c & 0x80; });
      const auto letters = std::count_if(t->text.begin(), t->text.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c));
      });
      if (latin && letters >= 3) found.insert(t->text);
    }
    CollectLatinTexts(o->children(), found);
  }
}

std::set<std::string> LatinTexts(ComposedGame& game) {
  std::set<std::string> found;
  CollectLatinTexts(game.device().activeScene()->roots(), found);
  CollectLatinTexts(game.device().keptScene().roots(), found);
  return found;
}

class ComposedWordingsMadeInCode : public testing::TestWithParam<const char*> {};

// Texts the game words at run time (a count or a path filled in) are the
// table's, with what is filled in kept as it is.
TEST_P(ComposedWordingsMadeInCode, TheStartOrWaitQuestionAndTheShareNoticeReadTheTablesWords) {
  const std::string language = GetParam();
  const bool arabic = language == "ar";
  const ps::json::Json sample = SampleTexts();
  const auto worded = [&](const char* identifier, const std::string& value) {
    return FillPlaceholder(sample[identifier][language].get<std::string>(), value);
  };
  // Right to left shows the fixed copy of the logical text.
  const auto shown = [&](const std::string& logical) {
    return arabic ? ShapeArabic(logical, false, false) : logical;
  };
  GameHosts hosts("worded_" + language);
  ComposedGame master(hosts, "worded_master_" + language);
  ComposedGame guest(hosts, "worded_guest_" + language);
  ASSERT_TRUE(master.ReadyToPlay());
  ASSERT_TRUE(guest.ReadyToPlay());
  ASSERT_TRUE(SwitchTo(master, language));
  master.RunFor(3.0);  // right to left switches on
  ASSERT_TRUE(JoinARoom(master, "Ann"));
  guest.Step();
  ASSERT_TRUE(JoinARoom(guest, "Bob"));
  const auto both = [&](const std::function<bool()>& done, double seconds) {
    for (const double end = master.now() + seconds; !done(); guest.Step()) {
      if (master.now() >= end) return false;
      master.Step();
    }
    return true;
  };

  // In Arabic only the players' names are left in Latin letters.
  const auto onlyNames = [&] {
    for (const std::string& text : LatinTexts(master))
      EXPECT_TRUE(text == "Ann" || text == "Bob") << "\"" << text << "\" is shown in Latin letters";
  };

  const std::string ask = "LobbyCanvas/AskStartGame";
  ASSERT_TRUE(both([&] { return PlayersIn(master) == 2 && master.Active(ask); }, 100.0));
  master.Step();
  EXPECT_EQ(master.TextOf(ask + "/Box/Text"), worded("startOrWaitTxt", "2"));
  EXPECT_EQ(Shown(master, ask + "/Box/Text"), shown(worded("startOrWaitTxt", "2")))
      << "shaped, its count in place";
  master.Screenshot("composed_start_or_wait_two_" + language + ".png");
  if (arabic) onlyNames();
  SessionNet::Of(guest.device())->room().LeaveRoom();
  ASSERT_TRUE(both([&] { return PlayersIn(master) == 1; }, 60.0));
  master.Step();
  EXPECT_EQ(master.TextOf(ask + "/Box/Text"), worded("nobodyElseCameTxt", ""));
  EXPECT_EQ(Shown(master, ask + "/Box/Text"), shown(worded("nobodyElseCameTxt", "")));

  // The session end's share notice, with the picture's path as it is.
  // The board's session end, shown as the match's end shows it (a whole
  // match is played to it in the screens' tests), and its share button's
  // click.
  master.Find("LobbyCanvas")->SetActive(false);
  master.Find("MyLudoCanvas")->SetActive(true);
  master.Find("MyLudoCanvas/EndSessionPanel")->SetActive(true);
  ps::GameObject* button = master.Find("MyLudoCanvas/EndSessionPanel/ShareButton");
  button->SetActive(true);
  master.Step();
  auto* share = button->GetComponent<NativeShare>();
  ASSERT_NE(share, nullptr);
  share->ShareScreenShotBtn();
  ASSERT_TRUE(master.RunUntil([&] { return master.Active("MyLudoCanvas/ShareNotice"); }, 5.0));
  const std::string picture = NativeShare::Layer(master.device()).lastPicture;
  ASSERT_FALSE(picture.empty());
  master.Step();
  const std::string wording = sample["pictureSavedTxt"][language].get<std::string>();
  const std::string sentence = wording.substr(0, wording.find(" {0}"));
  const std::string notice = Shown(master, "MyLudoCanvas/ShareNotice/Text");
  EXPECT_NE(notice.find(shown(sentence)), std::string::npos) << notice;
  // The path reads left to right, from the end of the first line on to the
  // next ones where it is longer than the line.
  std::string path;
  for (char c : Fixed(master, "MyLudoCanvas/ShareNotice/Text"))
    if (c != '\n' && !(c & 0x80)) path.push_back(c);
  EXPECT_NE(path.find(picture), std::string::npos) << path;
  master.Screenshot("composed_share_notice_" + language + ".png");
  if (arabic) onlyNames();

  // A picture that cannot be written (a folder stands at its name).
  const std::string blocked =
      std::filesystem::path(picture).parent_path().string() + "/OneStepScreenshot_2.png";
  std::filesystem::create_directories(blocked);
  share->ShareScreenShotBtn();
  const std::string failed = sample["pictureNotSavedTxt"][language].get<std::string>();
  ASSERT_TRUE(master.RunUntil(
      [&] { return master.TextOf("MyLudoCanvas/ShareNotice/Text") == failed; }, 5.0));
  master.RunFor(0.2);  // the fixed copy follows at the next fixed step
  EXPECT_EQ(Shown(master, "MyLudoCanvas/ShareNotice/Text"), shown(failed));
}

INSTANTIATE_TEST_SUITE_P(Languages, ComposedWordingsMadeInCode, testing::Values("ro", "ar"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

TEST(ComposedTexts, TheSplashShowsTheStoredLanguagesWordsAtTheNextStart) {
  GameHosts hosts("splash");
  const ps::json::Json sample = SampleTexts();
  std::string dataRoot;
  {
    ComposedGame first(hosts, "splash_first");
    ASSERT_TRUE(first.ReadyToPlay());
    ASSERT_TRUE(SwitchTo(first, "ar"));
    first.RunFor(0.5);
    dataRoot = first.dataRoot() + "_kept";
    std::filesystem::remove_all(dataRoot);
    std::filesystem::copy(first.dataRoot(), dataRoot, std::filesystem::copy_options::recursive);
  }
  ComposedGameOptions options;
  options.dataRoot = dataRoot;
  ComposedGame game(hosts, "splash", options);
  game.RunFor(1.0);
  ASSERT_TRUE(game.Active("SplashCanvas"));
  EXPECT_EQ(game.TextOf("SplashCanvas/Tagline"),
            sample["splashTaglineTxt"]["ar"].get<std::string>());
  ps::GameObject* shown = game.Find("SplashCanvas/Tagline/Tagline_ArabicTranslator");
  ASSERT_TRUE(shown && shown->activeInHierarchy()) << "the splash's Arabic is shown fixed";
  EXPECT_FALSE(shown->GetComponent<ps::ui::Text>()->text.empty());
  std::filesystem::remove_all(dataRoot);
}

TEST(ComposedSettingsMenu, SubMenuButtonsShowBesideTheTitleAndTheDropDownsAreCaptionedByName) {
  GameHosts hosts("settings");
  ComposedGame game(hosts, "settings");
  ASSERT_TRUE(game.ReadyToPlay());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(game.Tap("SettingsCanvas/APIMenuButton"));
  game.RunFor(1.0);
  game.Screenshot("composed_settings_submenu_en.png");

  const ps::GameObject* title = game.Find("LobbyCanvas/Title");
  const ps::GameObject* nameCaption =
      game.Find("LobbyCanvas/CreateJoinRoomScreen/RegInputFieldHolder/NameInputLabel");
  const ps::GameObject* nameField =
      game.Find("LobbyCanvas/CreateJoinRoomScreen/RegInputFieldHolder/NameInput");
  ASSERT_TRUE(title && nameCaption && nameField);
  const ps::ui::Rect screen{0, 0, 540, 960};
  for (const char* name : {"UpdateContentButton", "ChangeContentButton"}) {
    SCOPED_TRACE(name);
    ps::GameObject* button = game.Find(std::string("SettingsCanvas/") + name);
    ASSERT_TRUE(button && button->activeInHierarchy());
    const ps::ui::Rect at = WorldRect(*button);
    EXPECT_TRUE(at.x >= screen.x && at.xMax() <= screen.xMax() && at.y >= 0 &&
                at.yMax() <= screen.yMax())
        << "on screen";
    EXPECT_FALSE(Overlap(at, WorldRect(*title)));
    EXPECT_FALSE(Overlap(at, WorldRect(*nameCaption)));
    EXPECT_FALSE(Overlap(at, WorldRect(*nameField)));
    const ps::ui::Color face = button->GetComponent<ps::ui::Image>()->color;
    const ps::ui::Color ink = button->Find("Text")->GetComponent<ps::ui::Text>()->color;
    EXPECT_GT(std::abs(face.r - ink.r) + std::abs(face.g - ink.g) + std::abs(face.b - ink.b), 0.6f)
        << "the label stands out from its button";
  }

  ASSERT_TRUE(game.Tap("SettingsCanvas/ChangeContentButton"));
  game.RunFor(2.0);
  for (const char* caption : {"CampaignCaption", "LanguageCaption"})
    EXPECT_TRUE(game.Active(std::string("SettingsCanvas/UpdateMenu/Panel/") + caption)) << caption;
  EXPECT_EQ(game.TextOf("SettingsCanvas/UpdateMenu/Panel/LanguageCaption"), "Language");
  EXPECT_EQ(game.TextOf("SettingsCanvas/UpdateMenu/Panel/CampaignCaption"), "Campaign");
  ps::ui::Dropdown* languages = game.Find("SettingsCanvas/UpdateMenu/Panel/LanguageDropdown")
                                    ->GetComponent<ps::ui::Dropdown>();
  ASSERT_EQ(languages->options.size(), 3u);
  EXPECT_EQ(languages->captionText->text, "English");
  ASSERT_TRUE(game.Tap(languages->gameObject()));
  ps::GameObject* list = game.FindNamed("Dropdown List");
  ASSERT_TRUE(list);
  std::vector<std::string> shown;
  for (const auto& item : list->children())
    shown.push_back(item->Find("Item Label")->GetComponent<ps::ui::Text>()->text);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "English");
  EXPECT_EQ(shown[1], "Română");
  EXPECT_EQ(ps::DecodeUtf8(shown[2]).size(), 7u) << "the Arabic name, shaped";
  ASSERT_TRUE(game.Tap(*list->GetChild(1)));
  EXPECT_EQ(game.device().settings().GetString("SelectedLanguagePrefs"), "ro")
      << "the language is still picked by its code";
  EXPECT_EQ(languages->captionText->text, "Română");
}

// The draw command of the text whose glyphs are `text`'s characters.
const ps::TextLayout* DrawnLayoutOf(ps::ui::UiSystem& ui, const std::string& text) {
  std::u32string wanted;
  for (char32_t c : ps::DecodeUtf8(text))
    if (c != U' ' && c != U'\n') wanted.push_back(c);
  static std::vector<ps::ui::DrawCommand> commands;
  commands = ui.BuildDrawList();
  for (const ps::ui::DrawCommand& command : commands) {
    if (command.kind != ps::ui::DrawCommand::Kind::Text || !command.layout) continue;
    std::u32string drawn;
    for (const ps::PlacedGlyph& g : command.layout->glyphs) drawn.push_back(g.codepoint);
    if (drawn == wanted) return command.layout.get();
  }
  return nullptr;
}

struct ArabicQuiz {
  explicit ArabicQuiz(const std::string& name, int width = 540, int height = 960)
      : hosts(name), game(hosts, name, Sized(width, height)) {
    ok = game.ReadyToPlay() && SwitchTo(game, "ar");
    game.RunFor(3.0);  // the translators attach and switch on
    ps::GameObject* quiz = game.Find("QuizCanvas");
    popup = game.Find("QuizCanvas/QuestionExplanationPopup");
    source = game.Find("QuizCanvas/QuestionExplanationPopup/Panel/QuestExpText");
    ok = ok && quiz && popup && source;
    if (!ok) return;
    quiz->SetActive(true);
    popup->SetActive(true);
  }
  ps::ui::Text* Shown() {
    ps::GameObject* clone = source->Find("QuestExpText_ArabicTranslator");
    return clone ? clone->GetComponent<ps::ui::Text>() : nullptr;
  }
  GameHosts hosts;
  ComposedGame game;
  bool ok = false;
  ps::GameObject* popup = nullptr;
  ps::GameObject* source = nullptr;

 private:
  static ComposedGameOptions Sized(int width, int height) {
    ComposedGameOptions o;
    o.width = width;
    o.height = height;
    return o;
  }
};

// Phone screens on which the quiz's canvas is drawn at 0.44 and 0.38 of
// its size, where a line a pixel too long at the drawn size wrapped again.
class ComposedRightToLeftScreens : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ComposedRightToLeftScreens, AWrappedArabicExplanationIsDrawnWithExactlyItsFixedLines) {
  ArabicQuiz quiz("rtl_lines", GetParam().first, GetParam().second);
  ASSERT_TRUE(quiz.ok);
  const std::string explanations[] = {
      "رسمها ليوناردو في أوائل القرن السادس عشر، وهي معروضة في متحف اللوفر في باريس.",
      "يمر نهر الدانوب عبر فيينا وبراتيسلافا وبودابست وبلغراد في طريقه إلى البحر الأسود. "
      "وهو ثاني أطول نهر في أوروبا بعد نهر الفولغا.",
  };
  for (const std::string& explanation : explanations) {
    quiz.source->GetComponent<ps::ui::Text>()->text = explanation;
    quiz.game.RunFor(0.2);
    ps::ui::Text* shown = quiz.Shown();
    ASSERT_TRUE(shown && shown->gameObject().activeInHierarchy());
    const std::string fixed = shown->text;
    std::vector<int> starts = {0};
    const std::u32string codes = ps::DecodeUtf8(fixed);
    for (std::size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == U'\n') starts.push_back(static_cast<int>(i) + 1);
    EXPECT_GE(starts.size(), 2u) << "a paragraph of several lines";
    const ps::TextLayout* drawn = DrawnLayoutOf(quiz.game.client().ui(), fixed);
    ASSERT_NE(drawn, nullptr) << "the fixed text is drawn";
    std::vector<int> drawnStarts;
    for (const ps::TextLine& line : drawn->lines) drawnStarts.push_back(line.startIndex);
    EXPECT_EQ(drawnStarts, starts) << "drawn as fixed, no line wrapped again";
  }
}

INSTANTIATE_TEST_SUITE_P(Phones, ComposedRightToLeftScreens,
                         testing::Values(std::pair{480, 854}, std::pair{412, 732}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& p) {
                           return std::to_string(p.param.first) + "x" +
                                  std::to_string(p.param.second);
                         });

TEST(ComposedRightToLeft, WithTashkeelShownAMarkBetweenLamAndAlefKeepsTheirLigature) {
  ArabicQuiz quiz("rtl_tashkeel");
  ASSERT_TRUE(quiz.ok);
  auto* translator = quiz.source->GetComponent<ArabicAutoUpdateText>();
  ASSERT_NE(translator, nullptr);
  translator->ShowTashkeel = true;
  quiz.source->GetComponent<ps::ui::Text>()->text = "سلَام";
  quiz.game.RunFor(0.2);
  ps::ui::Text* shown = quiz.Shown();
  ASSERT_NE(shown, nullptr);
  const std::u32string text = ps::DecodeUtf8(shown->text);
  EXPECT_NE(text.find(U"\uFEFC\u064E"), std::u32string::npos) << "lam-alef, then its fatha";
  for (char32_t lam : {U'\uFEDF', U'\uFEE0'})
    EXPECT_EQ(text.find(lam), std::u32string::npos) << "no lam joined on its own";
}

TEST(ComposedBrowserQuiz, TheWideLayoutFillsTheAnswersFromItsStartCorner) {
  GameHosts hosts("grid");
  ComposedGame game(hosts, "grid");
  ASSERT_TRUE(game.PassSplash());
  ps::GameObject* quiz = game.Find("QuizCanvas");
  ASSERT_NE(quiz, nullptr);
  auto* layout = quiz->GetComponent<CheckWebGLQuizUI>();
  ASSERT_NE(layout, nullptr) << "the quiz screen has its browser layout";
  ASSERT_TRUE(layout->answersGridHolder);
  ps::GameObject& holder = layout->answersGridHolder->gameObject();
  EXPECT_EQ(&holder, game.Find("QuizCanvas/AnswerButtonHolder"));
  for (WebGLQuizScreenUIData& record : layout->quizScreenSetting)
    if (record.orientationType == webGLScreenOrientationTypes::Landscape)
      record.answersGridDetails.startCorner = GridCorner::LowerRight;
  quiz->SetActive(true);
  ASSERT_TRUE(PageBridge::Of(game.device())
                  .Call("CheckWebGLQuizUI.AutoCheckDeviceOrientationForQuizView", "Landscape"));
  game.RunFor(0.1);
  ASSERT_EQ(layout->answersGridHolder->constraintCount, 2);
  // Cells are placed from the holder's top left, y upwards.
  std::vector<ps::ui::Vec2> at;
  for (const auto& cell : holder.children())
    if (cell->activeSelf())
      at.push_back(cell->GetComponent<ps::ui::RectTransform>()->anchoredPosition);
  ASSERT_EQ(at.size(), 4u);
  // A lower-right start: A at the bottom right, B left of it, C above A.
  EXPECT_GT(at[0].x, at[1].x);
  EXPECT_FLOAT_EQ(at[0].y, at[1].y);
  EXPECT_LT(at[0].y, at[2].y) << "the first row is the lowest";
  EXPECT_FLOAT_EQ(at[2].x, at[0].x);
  EXPECT_FLOAT_EQ(at[3].x, at[1].x);
}

}  // namespace
}  // namespace pawnstride::test
