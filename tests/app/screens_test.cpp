/*
 * Runs one or two composed games against a set of hosts and judges them by what a player could
 * see: active nodes, texts, button states and pixels of captured frames, with log lines where the
 * screen does not tell. A game test makes its own hosts and games, brings them to the ready state
 * and, where a room is needed, registers players. With two games, `RunBoth` advances them
 * together, because one waits on what the other does. The last two tests call plain functions
 * without a game.
 */
#include <iostream>
// The screens as a player meets them in the composed game: the voice and
// text panels close, the chat buttons keep their colour after a new
// message, the older registration screen, the ads, the caret of a focused
// field, the start-or-wait question and where a shared picture went.

#include <gtest/gtest.h>

#include <filesystem>

#include "content/internal_ads.h"
#include "content/ui_text_holder.h"
#include "match/board/game.h"
#include "platform/input/input.h"
#include "platform/scene/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "quiz/round/quiz_mngr.h"
#include "quiz/tutorial/tutorial_mngr.h"
#include "session/chat/chat_manager.h"
#include "session/lobby/lobby_rules.h"
#include "session/lobby/registration_mngr.h"
#include "session/net/session_net.h"
#include "session/voice/voice_chat_manager.h"
#include "tests/app/composed_game.h"

namespace pawnstride::test {
namespace {

// Both prefixes end in a slash and are plain C strings, so one of them has to be wrapped in
// `std::string` before another literal is added.
constexpr const char* kForm = "LobbyCanvas/CreateJoinRoomScreen/";
constexpr const char* kVoice = "VoiceCanvas/";

// Coordinates are cut to whole pixels, so 10.9 reads pixel 10. The bounds are not checked here;
// callers pass points inside the frame.
ps::Rgba8 PixelAt(const ps::Image& frame, float x, float y) {
  return frame.At(static_cast<int>(x), static_cast<int>(y));
}

// Each channel may differ by up to 3, which leaves room for rounding: 200 matches 203 but not 204.
// Alpha is not compared.
bool Near(ps::Rgba8 a, ps::ui::Color b) {
  const ps::Rgba8 c = b.ToRgba8();
  auto close = [](int u, int v) { return u - v <= 3 && v - u <= 3; };
  return close(a.r, c.r) && close(a.g, c.g) && close(a.b, c.b);
}

// Types into a field as a player does: a tap to focus it, then the keys.
void TypeInto(ComposedGame& game, const std::string& path, const std::string& text) {
  // A failed assertion here leaves this helper and not the test, so the caller runs on. The field
  // is not cleared first: a second call adds to what is there, which the older registration test
  // uses to complete its e-mail.
  ASSERT_TRUE(game.Tap(path)) << path;
  game.client().input().TypeText(text);
  game.Step();
}

// True needs a button that is both interactable and visible. A wrong path gives false as well, so
// a check for false is worth more beside one that expects true for the same path.
bool ButtonUsable(ComposedGame& game, const std::string& path) {
  ps::GameObject* o = game.Find(path);
  auto* b = o ? o->GetComponent<ps::ui::Button>() : nullptr;
  return b && b->interactable && o->activeInHierarchy();
}

// There is no null check: the path must name an object with an image. The colour is returned as a
// copy, so a value taken before a pulse stays as it was.
ps::ui::Color FaceOf(ComposedGame& game, const std::string& path) {
  return game.Find(path)->GetComponent<ps::ui::Image>()->color;
}

TEST(ComposedScreens, TheVoiceAndTextPanelsOpenAndCloseByTheirButtons) {
  GameHosts hosts("panels");
  ComposedGame game(hosts, "panels");
  ASSERT_TRUE(game.ReadyToPlay());
  ASSERT_TRUE(Register(game, "Ann"));
  // In a room of a campaign with voice, the login shows the chat menu.
  ASSERT_TRUE(game.RunUntil([&] { return game.Active(std::string(kVoice) + "ChatMenu"); }, 60.0));
  const std::string voiceBtn = std::string(kVoice) + "ChatMenu/VoiceChatBtn";
  const std::string textBtn = std::string(kVoice) + "ChatMenu/TextChatBtn";

  ASSERT_TRUE(game.Tap(voiceBtn));
  ASSERT_TRUE(game.Tap(textBtn));
  EXPECT_TRUE(game.Active(std::string(kVoice) + "VoiceChatScreen"));
  EXPECT_TRUE(game.Active(std::string(kVoice) + "TextChatScreen"));
  // The two buttons behave differently while their panels are open. The voice button is only
  // required to be unusable, whereas the text button must be gone from the screen.
  EXPECT_FALSE(ButtonUsable(game, voiceBtn));
  EXPECT_FALSE(game.Active(textBtn));
  game.Screenshot("screens_voice_panels_open.png");

  ASSERT_TRUE(game.Tap(std::string(kVoice) + "VoiceChatScreen/CloseBtn"));
  EXPECT_FALSE(game.Active(std::string(kVoice) + "VoiceChatScreen"));
  EXPECT_TRUE(ButtonUsable(game, voiceBtn));
  ASSERT_TRUE(game.Tap(std::string(kVoice) + "TextChatScreen/CloseBtn"));
  EXPECT_FALSE(game.Active(std::string(kVoice) + "TextChatScreen"));
  EXPECT_TRUE(game.Active(textBtn));
  game.Screenshot("screens_voice_panels_closed.png");

  // Open again after closing: the buttons work as before.
  ASSERT_TRUE(game.Tap(voiceBtn));
  EXPECT_TRUE(game.Active(std::string(kVoice) + "VoiceChatScreen"));
}

// The resting colours are read before any message, and the same buttons are read again after the
// pulses have run out. Two messages close together are the hard case, since the second arrives
// while the button may be in its pulse colour.
TEST(ComposedScreens, BothChatButtonsReturnToTheirOwnColourAfterNewMessages) {
  GameHosts hosts("pulse");
  ComposedGame game(hosts, "pulse");
  ASSERT_TRUE(game.ReadyToPlay());
  ASSERT_TRUE(Register(game, "Ann"));
  const std::string chatBtn = "ChatCanvas/OpenChatBtn";
  const std::string textBtn = std::string(kVoice) + "ChatMenu/TextChatBtn";
  ASSERT_TRUE(game.RunUntil(
      [&] {
        // The chat manager may not exist yet and connects in its own time, so both are polled,
        // along with the two buttons that the test needs.
        ChatManager* chat = game.device().Instance<ChatManager>();
        return chat && chat->isConnectd && game.Active(chatBtn) &&
               game.Active(std::string(kVoice) + "ChatMenu");
      },
      60.0));
  const ps::ui::Color chatFace = FaceOf(game, chatBtn);
  const ps::ui::Color textFace = FaceOf(game, textBtn);
  // If the button's own colour were white, a pulse that ended on plain white would pass for a
  // return to it.
  ASSERT_FALSE(Near(chatFace.ToRgba8(), ps::ui::Color::White()));

  // Two messages in the room chat, the second while the first one's pulse
  // still runs.
  ASSERT_TRUE(game.Tap(chatBtn));
  for (const char* line : {"hello", "again"}) {
    TypeInto(game, "ChatCanvas/MsgPanel/Input", line);
    ASSERT_TRUE(game.Tap("ChatCanvas/MsgPanel/SendBtn"));
    ASSERT_TRUE(game.RunUntil(
        [&] {
          // The two lines share no text, so finding "again" cannot be satisfied by the first
          // message.
          return game.device().Instance<ChatManager>()->transcript().find(line) !=
                 std::string::npos;
        },
        60.0));
    // Of the 1.0 s that five pulses take, 0.3 s pass here.
    game.RunFor(0.3);
  }
  ASSERT_TRUE(game.Tap("ChatCanvas/CloseChatBtn"));
  // And one on the voice channel's text panel.
  ASSERT_TRUE(game.Tap(textBtn));
  TypeInto(game, std::string(kVoice) + "TextChatScreen/Input", "voice hello");
  ASSERT_TRUE(game.Tap(std::string(kVoice) + "TextChatScreen/EnterBtn"));
  ASSERT_TRUE(game.RunUntil(
      [&] {
        // The log alone does not prove that the message was drawn, so the panel's list must also
        // have received an entry.
        return game.log().Contains("voice hello") &&
               game.Find(std::string(kVoice) + "TextChatScreen/Messages/Content")->childCount() > 0;
      },
      60.0));
  ASSERT_TRUE(game.Tap(std::string(kVoice) + "TextChatScreen/CloseBtn"));
  // The wait of 1.5 s leaves half a second beyond the pulses' 1.0 s.
  game.RunFor(1.5);  // five pulses of 0.2 s

  const ps::ui::Color chatAfter = FaceOf(game, chatBtn);
  const ps::ui::Color textAfter = FaceOf(game, textBtn);
  EXPECT_TRUE(Near(chatAfter.ToRgba8(), chatFace))
      << "chat button " << chatAfter.r << "," << chatAfter.g << "," << chatAfter.b;
  EXPECT_TRUE(Near(textAfter.ToRgba8(), textFace))
      << "text button " << textAfter.r << "," << textAfter.g << "," << textAfter.b;
  game.Screenshot("screens_chat_buttons_after_messages.png");
}

// The steps go through the form in order: an unfinished e-mail, a complete one, the consent, an
// age that is refused and one that is taken. The last part uses the same manager to carry the end
// of the video to the tutorial panel.
TEST(ComposedScreens, TheOlderRegistrationScreenStartsThePlayerAndHearsTheTutorialEnd) {
  GameHosts hosts("older");
  ComposedGame game(hosts, "older");
  ASSERT_TRUE(game.ReadyToPlay());
  RegistrationMngr* mngr = RegistrationMngr::Instance(game.device());
  ASSERT_NE(mngr, nullptr) << "no older registration screen in the main scene";
  // The tutorial looks up its registration through this second type, so both lookups must lead to
  // the same object. The end of the video, tested below, travels that way.
  EXPECT_EQ(TutorialRegistration::Instance(game.device()), mngr);
  ASSERT_TRUE(mngr->tutorialMngrRef);
  EXPECT_FALSE(game.Active("RegistrationMngr/OldRegistrationCanvas"));
  EXPECT_NE(game.FindNamed("PhotonReference"), nullptr);

  // Shown as its mode setting asks (none stored: the registration view).
  mngr->SetupGameMode();
  game.Step();
  const std::string view = "RegistrationMngr/OldRegistrationCanvas/RegistrationView/";
  ASSERT_TRUE(game.Active(view + "SubmitBtn"));
  TypeInto(game, view + "NameInput", "Bea");
  // The address is typed in two parts. The first is incomplete and brings up the warning, and the
  // second is added to it and clears the warning.
  TypeInto(game, view + "EmailInput", "bea@example");
  EXPECT_TRUE(game.Active(view + "InvalidTxt"));
  TypeInto(game, view + "EmailInput", ".org");
  TypeInto(game, view + "AgeInput", "3x4");  // the field takes digits only
  EXPECT_EQ(mngr->ageInput->text(), "34");
  EXPECT_FALSE(game.Active(view + "InvalidTxt"));
  EXPECT_FALSE(ButtonUsable(game, view + "SubmitBtn")) << "no consent given yet";
  // The consent toggle sits on the lobby's form and not on this screen, so the older screen has to
  // follow a choice made elsewhere.
  auto* toggle =
      game.Find(std::string(kForm) + "GdprHolder/Toggle")->GetComponent<ps::ui::Toggle>();
  toggle->SetIsOn(true);
  // The submit button does not change within the toggle's call, so the game runs for a moment
  // before the button is checked.
  game.RunFor(0.1);
  ASSERT_TRUE(ButtonUsable(game, view + "SubmitBtn"));
  game.Screenshot("screens_older_registration.png");

  // A lone minus is no age: nothing is submitted.
  mngr->ageInput->SetText("-");
  game.RunFor(0.1);
  ASSERT_TRUE(game.Tap(view + "SubmitBtn"));
  EXPECT_TRUE(game.Logged("Registration: the age is not a whole number; nothing submitted"));
  EXPECT_TRUE(game.Active(view + "SubmitBtn"));
  mngr->ageInput->SetText("34");
  game.RunFor(0.1);
  ASSERT_TRUE(game.Tap(view + "SubmitBtn"));
  EXPECT_FALSE(game.Active("RegistrationMngr/OldRegistrationCanvas"));
  QuizMngr* quiz = game.device().Instance<QuizMngr>();
  ASSERT_NE(quiz, nullptr);
  ASSERT_TRUE(quiz->userInGameDetails);
  // This compares the pointers, so the quiz must hold the very record of the screen and not a copy
  // with equal fields.
  EXPECT_EQ(quiz->userInGameDetails, mngr->user) << "the quiz took the screen's record";
  EXPECT_EQ(quiz->userInGameDetails->username.value_or(""), "Bea");
  EXPECT_EQ(quiz->userInGameDetails->userAge, 34);
  EXPECT_FALSE(ButtonUsable(game, view + "SubmitBtn"));

  // The tutorial panel closes at the end of its video: the end reaches it
  // through the registration screen.
  TutorialMngr* panel = mngr->tutorialMngrRef.get();
  RXMsg::Publish(game.device(), RXMsg::Create(MSG_ID::REQUEST_TO_PLAY_TUTORIAL_VIDEO_ON_CLIENT));
  game.Step();
  // The panel has to be seen open first; otherwise a panel that did not open would pass the wait
  // for its closing.
  ASSERT_TRUE(panel->tutorialVideoHolder->activeInHierarchy());
  EXPECT_TRUE(
      game.RunUntil([&] { return !panel->tutorialVideoHolder->activeInHierarchy(); }, 120.0))
      << "the tutorial panel stayed open after its video";
}

// The registration screen lives in the kept scene while the tutorial panel belongs to the one
// reloaded. After a reload the old screen must remain, a second copy must not stay beside it, and
// its reference must point to the new panel.
TEST(ComposedScreens, TheOlderRegistrationScreenIsKeptOnceAcrossAReloadWithTheNewTutorialPanel) {
  GameHosts hosts("older_reload");
  ComposedGame game(hosts, "older_reload");
  ASSERT_TRUE(game.ReadyToPlay());
  RegistrationMngr* first = RegistrationMngr::Instance(game.device());
  ASSERT_NE(first, nullptr);
  // Kept as an address to compare with later. It is not dereferenced after the reload, when the
  // object behind it may be gone.
  TutorialMngr* firstPanel = first->tutorialMngrRef.get();
  game.device().ReloadActiveScene();
  game.Step();
  ASSERT_TRUE(game.PassSplash());
  EXPECT_EQ(RegistrationMngr::Instance(game.device()), first);
  // Both scenes are searched, since a surplus copy could sit in either. Roots already marked
  // destroyed are passed over, because they can still be listed.
  int copies = 0;
  for (const auto& root : game.device().keptScene().roots())
    if (root->name() == "RegistrationMngr" && !root->destroyed()) ++copies;
  if (const ps::Scene* active = game.device().activeScene())
    for (const auto& root : active->roots())
      if (root->name() == "RegistrationMngr" && !root->destroyed()) ++copies;
  EXPECT_EQ(copies, 1);
  ASSERT_TRUE(first->tutorialMngrRef) << "the kept screen lost its tutorial panel";
  EXPECT_NE(first->tutorialMngrRef.get(), firstPanel);

  // Its words still come from the interface texts of the selection.
  const std::string view = "RegistrationMngr/OldRegistrationCanvas/RegistrationView/";
  EXPECT_EQ(game.TextOf(view + "NameInputLabel"), "Your name");
  ASSERT_TRUE(game.SwitchLanguage("ro"));
  // The change of texts is waited for on one label. The others are read straight afterwards, so
  // they have to change together with it.
  EXPECT_TRUE(
      game.RunUntil([&] { return game.TextOf(view + "NameInputLabel") == "Numele tău"; }, 10.0))
      << game.TextOf(view + "NameInputLabel");
  EXPECT_EQ(game.TextOf(view + "SubmitBtn/Text"), "Începe");
  EXPECT_EQ(game.TextOf("RegistrationMngr/ServerWaitingCanvas/Text"),
            "Se așteaptă răspunsul serverului...");
  first->ShowRegistrationView();
  game.Step();
  game.Screenshot("screens_older_registration_ro.png");
}

// The same call is made twice, first with the interface texts loaded and then with them taken
// away, and the wording tells which source was used.
TEST(ComposedScreens, TheFallbackAdReadsTheTableTextOrWaitingForServer) {
  GameHosts hosts("fallback");
  ComposedGame game(hosts, "fallback");
  ASSERT_TRUE(game.ReadyToPlay());
  InternalAdsCtrl* ads = InternalAdsCtrl::Instance(game.device());
  UITextHolder* texts = UITextHolder::Instance(game.device());
  ASSERT_TRUE(ads && texts);
  ads->ShowDummyTextAd();
  EXPECT_EQ(game.TextOf("AdCanvas/AdFrame/AdText"), "Waiting for the server to respond...");
  ads->DeactivateAdElenemts();
  // No table loaded (a table that failed to load): the built-in wording.
  texts->uIInterfaceText.textContent.reset();
  ads->ShowDummyTextAd();
  game.Step();
  EXPECT_EQ(game.TextOf("AdCanvas/AdFrame/AdText"), "Waiting for server...");
  EXPECT_TRUE(game.Active("AdCanvas/AdFrame/AdText"));
  game.Screenshot("screens_fallback_ad.png");
}

TEST(ComposedScreens, AVideoAdShowsOnlyWithItsFirstFrame) {
  GameHosts hosts("video_ad");
  ComposedGameOptions options;
  // The check on the video's texture needs a backend that delivers frames, so this test picks one
  // instead of taking the default.
  options.scenes.videoBackend = ps::VideoBackendKind::Decoding;
  ComposedGame game(hosts, "video_ad", options);
  ASSERT_TRUE(game.ReadyToPlay());
  InternalAdsCtrl* ads = InternalAdsCtrl::Instance(game.device());
  ASSERT_TRUE(game.RunUntil([&] { return ads->IsAdsReady(); }, 40.0));
  // The text ads come first; as if each had been shown, the video is next.
  // The ads' own check of the stored catalogue may build the list anew while
  // the video downloads, with every count back at 0: then again.
  auto videoNext = [&] {
    // Text and image ads below 100 impressions are raised to 100, which leaves the video as the
    // least shown. `LoadAd` is called only when a count was changed, so repeated polling does not
    // restart a load in progress. Once the list is rebuilt with zeros, the next call marks it
    // again.
    bool marked = false;
    for (AdsData& ad : ads->adsDataContainer.adsList)
      if (ad.type != AdType::VIDEO_AD && ad.impressionsNum < 100) {
        ad.impressionsNum = 100;
        marked = true;
      }
    if (marked) ads->LoadAd();
  };
  // Without a video in the list the wait below could not succeed, so the test fails here at once
  // and not after the full limit.
  bool hasVideo = false;
  for (const AdsData& ad : ads->adsDataContainer.adsList)
    hasVideo = hasVideo || ad.type == AdType::VIDEO_AD;
  ASSERT_TRUE(hasVideo);
  videoNext();
  const bool ready = game.RunUntil(
      [&] {
        // Runs on every poll, since the list may be rebuilt at any time during the wait.
        videoNext();
        return ads->IsAdsReady() && ads->adToShow && ads->adToShow->type == AdType::VIDEO_AD;
      },
      60.0);
  // The video comes over HTTP in real time: on a miss, what the game logged.
  if (!ready)
    for (const auto& line : game.log().lines()) std::cerr << line.text << "\n";
  ASSERT_TRUE(ready);
  ads->ShowAd();
  ps::GameObject* video = game.Find("AdCanvas/AdFrame/AdVideo");
  ASSERT_NE(video, nullptr);
  auto* surface = video->GetComponent<ps::ui::RawImage>();
  // Steps one frame at a time, so the texture is checked on the first frame in which the element
  // is visible. A longer run could let a late frame arrive and hide the fault.
  for (int frame = 0; frame < 30 && !video->activeInHierarchy(); ++frame) game.Step();
  ASSERT_TRUE(video->activeInHierarchy());
  EXPECT_TRUE(surface->texture) << "the video element showed before the video had a frame";
  game.Screenshot("screens_video_ad.png");
}

TEST(ComposedScreens, AFocusedTextFieldIsFramedAndDrawsABlinkingCaret) {
  GameHosts hosts("caret");
  ComposedGame game(hosts, "caret");
  ASSERT_TRUE(game.ReadyToPlay());
  const std::string path = std::string(kForm) + "RegInputFieldHolder/NameInput";
  auto* field = game.Find(path)->GetComponent<ps::ui::InputField>();
  // The picture without focus is the control. The frame and caret colours must be absent here and
  // present after the tap, which rules out a field that has those colours anyway.
  const ps::Image before = game.Capture();
  ASSERT_TRUE(game.Tap(path));
  ASSERT_TRUE(field->isFocused());
  auto* caret = game.Find(path)->GetComponent<ps::ui::InputCaret>();
  ASSERT_NE(caret, nullptr);
  ps::ui::UiSystem& ui = game.client().ui();
  // Layout rectangles are in the interface's own units, and `ToFrame` turns them into pixels of
  // the captured picture. Sampling with unconverted values would read the wrong place.
  const ps::RectF box = ui.ToFrame(field->GetComponent<ps::ui::RectTransform>()->worldRect());
  ps::ui::Rect bar;
  ASSERT_TRUE(caret->CaretRect(&bar));
  const ps::RectF caretPixels = ui.ToFrame(bar);
  // The caret is a thin bar, so its centre is sampled; at an edge, cutting to whole pixels could
  // land beside it.
  const float caretX = caretPixels.x + caretPixels.width / 2;
  const float caretY = caretPixels.y + caretPixels.height / 2;
  const ps::Image focused = game.Capture();
  // One pixel in from the left edge, at half height, lies on the focus frame and away from the
  // text.
  EXPECT_TRUE(Near(PixelAt(focused, box.x + 1, box.y + box.height / 2), field->focusColor));
  EXPECT_FALSE(Near(PixelAt(before, box.x + 1, box.y + box.height / 2), field->focusColor));
  EXPECT_TRUE(Near(PixelAt(focused, caretX, caretY), field->caretColor)) << "no caret";
  EXPECT_FALSE(Near(PixelAt(before, caretX, caretY), field->caretColor));
  game.Screenshot("screens_caret_empty.png");

  // Typed text: the caret stands after it.
  game.client().input().TypeText("Ann");
  game.Step();
  ps::ui::Rect typed;
  ASSERT_TRUE(caret->CaretRect(&typed));
  // The two positions are compared in interface units, before conversion. Three letters have to
  // move the caret by more than 20.
  EXPECT_GT(typed.x, bar.x + 20);
  const ps::RectF typedPixels = ui.ToFrame(typed);
  EXPECT_TRUE(Near(PixelAt(game.Capture(), typedPixels.x + typedPixels.width / 2,
                           typedPixels.y + typedPixels.height / 2),
                   field->caretColor));
  game.Screenshot("screens_caret_typed.png");
  // It blinks: hidden for the second half of each period, the frame stays.
  game.RunFor(field->caretBlinkSeconds + 0.05);
  const ps::Image blink = game.Capture();
  EXPECT_FALSE(Near(
      PixelAt(blink, typedPixels.x + typedPixels.width / 2, typedPixels.y + typedPixels.height / 2),
      field->caretColor));
  EXPECT_TRUE(Near(PixelAt(blink, box.x + 1, box.y + box.height / 2), field->focusColor));
}

// Ann registers first and is the one who is asked; Bob must not see the question. His leaving then
// changes the text and the button on a screen that is already open.
TEST(ComposedScreens, TheStartOrWaitQuestionFitsTheRoom) {
  GameHosts hosts("ask");
  ComposedGame master(hosts, "ask_master");
  ComposedGame guest(hosts, "ask_guest");
  ASSERT_TRUE(master.ReadyToPlay());
  ASSERT_TRUE(guest.ReadyToPlay());
  ASSERT_TRUE(Register(master, "Ann"));
  // Both games take a step before the second registration, so what Ann's registration started can
  // get under way before Bob's.
  guest.Step();
  master.Step();
  ASSERT_TRUE(Register(guest, "Bob"));
  ASSERT_TRUE(RunBoth(master, guest, [&] {
    return SessionNet::Of(master.device())->room().CurrentRoom()->playerCount() == 2;
  }));
  const std::string ask = "LobbyCanvas/AskStartGame";
  ASSERT_TRUE(RunBoth(
      master, guest, [&] { return master.Active(ask); }, 100.0));
  EXPECT_EQ(master.TextOf(ask + "/Box/Text"), "2 players are here. Start now, or wait for more?");
  EXPECT_FALSE(guest.Active(ask));
  master.Screenshot("screens_start_or_wait_two.png");
  EXPECT_TRUE(ButtonUsable(master, ask + "/Box/StartBtn"));
  // Alone again: the question follows the room, and a match needs two.
  SessionNet::Of(guest.device())->room().LeaveRoom();
  // Bob's game goes on running after he leaves, since his departure still has to reach the server
  // and then Ann's room.
  ASSERT_TRUE(RunBoth(master, guest, [&] {
    return SessionNet::Of(master.device())->room().CurrentRoom()->playerCount() == 1;
  }));
  // The room has changed, but the screen follows on the next frame.
  master.Step();
  EXPECT_EQ(master.TextOf(ask + "/Box/Text"), "Nobody else came yet. Wait for more players?");
  EXPECT_FALSE(ButtonUsable(master, ask + "/Box/StartBtn"));
  master.Screenshot("screens_start_or_wait_alone.png");
}

TEST(ComposedScreens, AnAdEndsWithTheSessionAndShareSaysWhereItsPictureWent) {
  GameHosts hosts("session_end");
  ComposedGame master(hosts, "end_master");
  // Held by pointer so that the test can destroy the whole game in the middle of a match, which is
  // how the second player disappears.
  auto guest = std::make_unique<ComposedGame>(hosts, "end_guest");
  ASSERT_TRUE(master.ReadyToPlay());
  ASSERT_TRUE(guest->ReadyToPlay());
  ASSERT_TRUE(Register(master, "Ann"));
  ASSERT_TRUE(Register(*guest, "Bob"));
  const std::string start = "LobbyCanvas/PlayersListScreen/StartGameBtn";
  ASSERT_TRUE(RunBoth(master, *guest, [&] { return ButtonUsable(master, start); }));
  InternalAdsCtrl* ads = InternalAdsCtrl::Instance(master.device());
  // An ad has to be loaded before the match, because `ShowAd` is called later without another
  // wait.
  ASSERT_TRUE(RunBoth(master, *guest, [&] { return ads->IsAdsReady(); }));
  ASSERT_TRUE(master.Tap(start));
  ASSERT_TRUE(RunBoth(
      master, *guest, [&] { return master.Active("MyLudoCanvas"); }, 30.0));
  Game* board = master.Find("MyLudoCanvas")->GetComponent<Game>();
  ASSERT_NE(board, nullptr);

  master.RunFor(1.0);
  master.Screenshot("screens_board.png");
  // The turn engine's ad, and then the other player goes: the match ends
  // for the one left. (Shown for long here, so that only the session's end
  // can close it, however long the server takes to see the player go.)
  ads->timeToShow = 600.0f;
  ads->ShowAd();
  master.Step();
  ASSERT_TRUE(ads->IsAdActive());
  master.Screenshot("screens_ad_on_board.png");
  const double shown = master.now();
  guest.reset();
  // With the guest gone, only the master is advanced. `endGameSession` turns true once the server
  // has noticed the loss and the board has acted on it.
  ASSERT_TRUE(master.RunUntil([&] { return board->endGameSession; }, 120.0));
  const double ended = master.now();
  master.Step();
  EXPECT_FALSE(ads->IsAdActive()) << "the ad stayed over the session end, shown " << ended - shown
                                  << " s before it";
  const std::string share = "MyLudoCanvas/EndSessionPanel/ShareButton";
  ASSERT_TRUE(master.RunUntil([&] { return master.Active(share); }, 5.0));
  // A second ad is requested over the end panel. It has to stay inactive, and the log line shows
  // that the request was refused and not merely late.
  ads->ShowAd();
  master.Step();
  EXPECT_FALSE(ads->IsAdActive()) << "no ad starts over the session end";
  EXPECT_TRUE(master.Logged("Can't to show a new interstitial: the session has ended"));

  ASSERT_TRUE(master.Tap(share));
  // The notice is looked up anew on each call and may be absent, so the same lambda serves for its
  // appearance and for its disappearance.
  auto noticeShown = [&] {
    ps::GameObject* notice = master.FindNamed("ShareNotice");
    return notice && notice->activeInHierarchy();
  };
  ASSERT_TRUE(master.RunUntil(noticeShown, 5.0));
  const std::string notice =
      master.FindNamed("ShareNotice")->Find("Text")->GetComponent<ps::ui::Text>()->text;
  const std::string prefix = "Picture saved to ";
  // `rfind` with position 0 can match only at the start, so this is a test for a prefix. What
  // follows the prefix is taken whole as the path.
  ASSERT_EQ(notice.rfind(prefix, 0), 0u) << notice;
  const std::string picture = notice.substr(prefix.size());
  EXPECT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
  EXPECT_EQ(picture.rfind(master.dataRoot(), 0), 0u) << "in the player's data folder";
  master.Screenshot("screens_share_notice.png");
  // After 5.5 s the notice must have gone by itself, leaving the end panel and its button in
  // place.
  master.RunFor(5.5);
  EXPECT_FALSE(noticeShown());
  EXPECT_TRUE(master.Active(share));
}

// The accepted form is an optional minus, then ASCII digits, then at most one newline. Leading
// zeros are allowed, while a plus, a space or a fraction is refused. The value must fit 32 signed
// bits: 2147483647 is the last that does, and one more gives no age. Negative numbers do parse, so
// a limit on sensible ages is not this function's task. An empty `{}` in the table means no age.
TEST(RegistrationAge, IsADecimalWholeNumberOfThirtyTwoBits) {
  const struct {
    const char* text;
    std::optional<std::int32_t> age;
  } cases[] = {
      {"34", 34},
      {"0", 0},
      {"007", 7},
      {"-3", -3},
      {"12\n", 12},
      {"", {}},
      {"-", {}},
      {"\n", {}},
      {"3 4", {}},
      {"+5", {}},
      {"1.5", {}},
      {"12\n\n", {}},
      {"2147483647", 2147483647},
      {"2147483648", {}},
      {"\xD9\xA3", {}},  // an Arabic-Indic three: digits are ASCII only
  };
  for (const auto& c : cases) EXPECT_EQ(ParseAge(c.text), c.age) << '"' << c.text << '"';
}

// The arguments are the players present and the room's size. One player gets the waiting text, a
// number in between gets the choice, and 4 of 4 gets the text for a full room, which no longer
// offers to wait.
TEST(StartOrWaitText, SaysWhoIsThere) {
  EXPECT_EQ(StartOrWaitText(1, 4), "Nobody else came yet. Wait for more players?");
  EXPECT_EQ(StartOrWaitText(3, 4), "3 players are here. Start now, or wait for more?");
  EXPECT_EQ(StartOrWaitText(4, 4), "4 players are here. The room is full: start the match!");
}
}  // namespace
}  // namespace pawnstride::test
