#include "app/main_scene.h"
#include "platform/sound/sound.h"
#include "presentation/browser/browser_quiz_layout.h"
#include "presentation/rtl/arabic_translator_ctrl.h"
#include "quiz/streak/voices.h"

#include "app/board_link.h"
#include "app/interface_text_slots.h"
#include "app/session_links.h"
#include "content/consent.h"
#include "content/content_scene.h"
#include "content/services/push.h"
#include "content/services/share.h"
#include "content/update_manager.h"
#include "match/audio/audio_scene.h"
#include "match/audio/sfx_manager.h"
#include "match/board/board_scene.h"
#include "match/shell/start_up.h"
#include "platform/image/texture.h"
#include "platform/scene/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "quiz/report/offline_stores.h"
#include "quiz/round/question_timer.h"
#include "quiz/round/quiz_canvas.h"
#include "quiz/round/quiz_mngr.h"
#include "quiz/set/default_characters.h"
#include "quiz/set/quiz_loader.h"
#include "quiz/tutorial/tutorial_mngr.h"
#include "quiz/tutorial/tutorial_panel.h"
#include "session/chat/chat_manager.h"
#include "session/chat/chat_panel.h"
#include "session/lobby/lobby_manager.h"
#include "session/lobby/registration_mngr.h"
#include "session/relay/relays.h"
#include "session/voice/voice_panel.h"

namespace pawnstride::app {
namespace {

// Sorting orders: the board above the lobby (5) and below the quiz (10);
// the room's chats (their bars and buttons) over the board but under the
// quiz's screen, whose category row and answers they would cover; the
// splash in front of the game's canvases.
constexpr int kBoardOrder = 8;
constexpr int kChatsOrder = 9;
constexpr int kSplashOrder = 50;

ps::GameObject* FullScreenCanvas(ps::Device& d, const char* name, int order) {
  ps::GameObject* o = ps::ui::CreateUiObject(d, name);
  o->AddComponent<ps::ui::Canvas>()->sortingOrder = order;
  auto* scaler = o->AddComponent<ps::ui::CanvasScaler>();
  scaler->scaleMode = ps::ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {720.0f, 1280.0f};
  scaler->matchWidthOrHeight = 0.5f;
  return o;
}

ps::ui::RectTransform* Stretch(ps::GameObject* o, ps::ui::Vec2 min = {0, 0},
                               ps::ui::Vec2 max = {1, 1}) {
  auto* rt = o->GetComponent<ps::ui::RectTransform>();
  rt->anchorMin = min;
  rt->anchorMax = max;
  rt->sizeDelta = {0, 0};
  rt->anchoredPosition = {0, 0};
  return rt;
}

ps::ui::Text* Label(ps::Device& d, ps::GameObject* parent, const char* name, std::string text,
                    int size, ps::ui::Vec2 min, ps::ui::Vec2 max) {
  ps::GameObject* o = ps::ui::CreateUiObject(d, name, parent);
  Stretch(o, min, max);
  auto* t = o->AddComponent<ps::ui::Text>();
  t->text = std::move(text);
  t->fontSize = size;
  t->color = ps::ui::Color::White();
  t->alignment = ps::TextAnchor::MiddleCenter;
  t->raycastTarget = false;
  return t;
}

// The four seat colours around a white disc, the game's emblem.
std::shared_ptr<ps::Texture> Emblem(int size) {
  ps::Image image(size, size);
  const int half = size / 2;
  const int disc = size * 3 / 16;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int seat = (y < half ? (x < half ? 1 : 2) : (x < half ? 4 : 3));
      const int dx = x - half, dy = y - half;
      image.Set(x, y, dx * dx + dy * dy < disc * disc ? ps::kWhite : ColourOfSeat(seat));
    }
  return ps::Texture::Create(std::move(image), "emblem");
}

// The first object named `name` below `root`, inactive ones included.
ps::GameObject* FindBelow(ps::GameObject& root, const std::string& name) {
  for (const auto& child : root.children()) {
    if (child->name() == name) return child.get();
    if (ps::GameObject* found = FindBelow(*child, name)) return found;
  }
  return nullptr;
}

// A picture of one colour: the scene picture of an image that a stored
// campaign picture may replace (the image itself stays untinted).
ps::Sprite PlainPicture(ps::ui::Color colour, const char* name) {
  return ps::Sprite(ps::Texture::Create(ps::Image(4, 4, colour.ToRgba8()), name));
}

ps::ui::Image* PictureOf(ps::GameObject* root, const char* name) {
  ps::GameObject* o = root ? FindBelow(*root, name) : nullptr;
  return o ? o->GetComponent<ps::ui::Image>() : nullptr;
}

ps::GameObject* BuildSplashCanvas(ps::Device& d) {
  ps::GameObject* canvas = FullScreenCanvas(d, "SplashCanvas", kSplashOrder);
  ps::GameObject* background = ps::ui::CreateUiObject(d, "Background", canvas);
  Stretch(background);
  background->AddComponent<ps::ui::Image>()->sprite =
      PlainPicture({0.07f, 0.09f, 0.16f, 1}, "splash");
  // The logo keeps a size of its own: a stored campaign logo brings its size.
  ps::GameObject* emblem = ps::ui::CreateUiObject(d, "Logo", canvas);
  auto* emblemRect = Stretch(emblem, {0.5f, 0.59f}, {0.5f, 0.59f});
  emblemRect->sizeDelta = {360, 360};
  auto* picture = emblem->AddComponent<ps::ui::Image>();
  picture->sprite = ps::Sprite(Emblem(256));
  picture->preserveAspect = true;
  auto* title = Label(d, canvas, "Title", "Pawnstride", 96, {0.05f, 0.3f}, {0.95f, 0.42f});
  title->fontStyle = ps::FontStyle::Bold;
  Label(d, canvas, "Tagline", "Answer right, move ahead", 36, {0.05f, 0.22f}, {0.95f, 0.3f})
      ->color = {0.75f, 0.8f, 0.92f, 1};
  return canvas;
}

// The browser build's quiz relayout on the quiz screen: a tall window keeps
// the layout the screen is built with; a wide one puts the answers in two
// columns under a lower question box.
void AddBrowserQuizLayout(ps::GameObject& quizCanvas) {
  auto* layout = quizCanvas.AddComponent<CheckWebGLQuizUI>();
  auto grid = [&](const char* name) {
    ps::GameObject* o = quizCanvas.Find(name);
    return ps::Ref<ps::ui::GridLayoutGroup>(o ? o->GetComponent<ps::ui::GridLayoutGroup>()
                                              : nullptr);
  };
  auto rect = [&](const char* name) {
    ps::GameObject* o = quizCanvas.Find(name);
    return ps::Ref<ps::ui::RectTransform>(o ? o->GetComponent<ps::ui::RectTransform>() : nullptr);
  };
  layout->characterProgressGridHolder = grid("ProgressGrid");
  layout->answersGridHolder = grid("AnswerButtonHolder");
  layout->questionTextBoxHolder = rect("QuestionText");
  layout->questionImgBoxHolder = rect("QuestionMedia");
  if (!layout->characterProgressGridHolder || !layout->answersGridHolder) return;
  const ps::ui::GridLayoutGroup& progress = *layout->characterProgressGridHolder;
  const ps::ui::GridLayoutGroup& answers = *layout->answersGridHolder;
  auto details = [](const ps::ui::GridLayoutGroup& g) {
    GridDetails d;
    d.padding = {g.padding.left, g.padding.right, g.padding.top, g.padding.bottom};
    d.cellSize = g.cellSize;
    d.cellSpacing = g.spacing;
    d.startCorner = g.startCorner;
    d.startAxis = g.startAxis;
    d.gridConstraintCount = g.constraintCount;
    return d;
  };
  WebGLQuizScreenUIData portrait;
  portrait.orientationType = webGLScreenOrientationTypes::Portrait;
  portrait.questionTxtboxWidthHeight = layout->questionTextBoxHolder->sizeDelta;
  portrait.questionImageHolderScale = layout->questionImgBoxHolder->localScale;
  portrait.answersGridDetails = details(answers);
  portrait.characterProgressGridDetails.gridDetails = details(progress);
  portrait.characterProgressGridDetails.charVisitCountTxtFontSize = 28;
  portrait.characterProgressGridDetails.charVisitTxtboxWidthHeight = {48, 48};
  WebGLQuizScreenUIData landscape = portrait;
  landscape.orientationType = webGLScreenOrientationTypes::Landscape;
  landscape.questionTxtboxWidthHeight = {960, 200};
  landscape.questionImageHolderScale = {0.7f, 0.7f, 1.0f};
  landscape.answersGridDetails.cellSize = {answers.cellSize.x * 0.5f - 11.0f, answers.cellSize.y};
  landscape.answersGridDetails.cellSpacing = {22, 22};
  landscape.answersGridDetails.gridConstraintCount = 2;
  layout->quizScreenSetting = {portrait, landscape};
}

}  // namespace

void BuildBootScene(ps::Device& d) {
  // The frames before the first physics step show the splash picture too,
  // so that the first frame on screen is the splash.
  BuildSplashCanvas(d);
  d.CreateObject("Boot")->AddComponent<ReloadMainScene>();
}

void BuildMainScene(ps::Device& d, const GameSceneOptions& options) {
  ps::GameObject* splash = BuildSplashCanvas(d);

  // The content: client (kept across loads), interface texts, settings
  // menu, update screen, consent screen and ads; it starts the question
  // loader at the end of the first frame.
  // The loader's built-in category pictures stand for the built-in set's
  // categories while no campaign is stored.
  d.CreateObject("QuizLoader")->AddComponent<QuizLoader>()->defaultCategoryData =
      BuildDefaultCategoryPictures();
  ContentScene content =
      BuildContentScene(d, options.videoBackend == ps::VideoBackendKind::Decoding);

  // The quiz round on its screen, joined to the board.
  ps::GameObject* round = d.CreateObject("QuizMngr");
  auto* mngr = round->AddComponent<QuizMngr>();
  auto* timer = round->AddComponent<QuestionTimer>();
  mngr->timerRef = ps::Ref<QuestionTimer>(timer);
  mngr->videoBackend = options.videoBackend;
  round->AddComponent<QuizBoardLink>();
  round->AddComponent<BoardTurnLink>();
  if (ps::GameObject* quizCanvas = BuildQuizCanvas(*mngr, nullptr))
    AddBrowserQuizLayout(*quizCanvas);

  // The spoken comments on the answer streak.
  d.CreateObject("PlayerAnswersOngoingStatistics")->AddComponent<PlayerAnswersOngoingStatistics>();
  ps::GameObject* voicesObject = d.CreateObject("VoicesCtrl");
  auto* voices = voicesObject->AddComponent<VoicesCtrl>();
  voices->audioSource = ps::Ref<ps::SoundSource>(voicesObject->AddComponent<ps::SoundSource>());
  voices->voicesStorageURL = options.session.voicesStorageURL;
  // The music and the one-shots; the voice chat's music signal reaches it
  // on the device's bus.
  SFXManager* sfx = BuildAudioManager(d, voices->audioSource.get());

  // The offline stores: stored reports listed, pending records replayed.
  ps::GameObject* stores = d.CreateObject("OfflineStores");
  stores->AddComponent<PostOfflineDataCtrl>();
  stores->AddComponent<SaveStatsOffline>();

  // The room's voice chat (off while the device has no voice service); its
  // screens are switched on 3 s after start.
  VoiceChatScene voiceChat = BuildVoiceChat(d);
  voiceChat.canvas->GetComponent<ps::ui::Canvas>()->sortingOrder = kChatsOrder;
  voiceChat.canvas->SetActive(false);
  d.CreateObject("VivoxChatActivator")->AddComponent<VivoxChatActivator>()->vivoxChatGO =
      ps::Ref<ps::GameObject>(voiceChat.canvas);
  // Both chats' new-message sound.
  const std::shared_ptr<const ps::AudioClip> notify =
      SFXManager::LoadBuiltInClip("notify", d.log());
  voiceChat.chat->notifySound = notify;

  // The session's links that the board, the splash and the report read.
  ps::GameObject* links = d.CreateObject("SessionLinks");
  links->AddComponent<SessionRoomLink>();
  links->AddComponent<LobbyFormOffer>();
  links->AddComponent<RoomReport>();

  // The relays and the board; the countdowns stand on the client relay.
  d.CreateObject("ServerManager")->AddComponent<ServerManager>();
  ps::GameObject* clientObject = d.CreateObject("ClientManager");
  auto* client = clientObject->AddComponent<ClientManager>();
  BoardScene board = BuildBoardScene(d);
  client->board = board;
  // The board covers the lobby while it is on, and fits the screen's width.
  board.canvas->GetComponent<ps::ui::Canvas>()->sortingOrder = kBoardOrder;
  auto* boardScaler = board.canvas->AddComponent<ps::ui::CanvasScaler>();
  boardScaler->scaleMode = ps::ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  boardScaler->referenceResolution = {720.0f, 1000.0f};
  boardScaler->matchWidthOrHeight = 0.0f;
  ps::GameObject* boardBackground = ps::ui::CreateUiObject(d, "Background", board.canvas);
  Stretch(boardBackground);
  boardBackground->SetAsFirstSibling();
  auto* backdrop = boardBackground->AddComponent<ps::ui::Image>();
  backdrop->sprite = PlainPicture({0.85f, 0.88f, 0.94f, 1}, "board_background");
  backdrop->raycastTarget = false;
  AddMatchCountdowns(*clientObject, board);
  // The session-end board's share button shares the screen.
  if (ps::GameObject* share = FindBelow(*board.canvas, "ShareButton")) AttachShareButton(*share);

  // Push start-up with this build's app id.
  auto* push = d.CreateObject("OneSignalInit")->AddComponent<OneSignalInit>();
  push->appIdsList = {AppIDS{GameName::Pawnstride, options.pushAppId, options.pushAppId}};

  // The room's text chat and the lobby with the registration form.
  auto* chat = d.CreateObject("ChatManager")->AddComponent<ChatManager>();
  chat->gameObject().AddComponent<ps::SoundSource>();
  chat->notifySound = notify;
  chat->gameNameForRoom = options.session.gameNameForRoom;
  chat->chatAppId = options.session.chatAppId;
  BuildChatCanvas(*chat)->GetComponent<ps::ui::Canvas>()->sortingOrder = kChatsOrder;
  auto* lobby = d.CreateObject("LobbyManager")->AddComponent<LobbyManager>();
  lobby->gameNameForRoom = options.session.gameNameForRoom;
  lobby->gameVersion = options.session.gameVersion;
  lobby->distributionModelValue = options.session.distributionModel;
  lobby->internetReachable = options.session.reachable;
  ps::Ref<ps::ui::Text> timerText;
  ps::GameObject* lobbyCanvas = BuildLobbyCanvas(*lobby, &client->askStartGameGO, &timerText);
  if (Timer* lobbyTimer = clientObject->GetComponent<Timer>()) lobbyTimer->timerText = timerText;
  lobbyCanvas->SetActive(false);
  // The music buttons: on the form, and on the board while in a room (the
  // lobby shows its holder).
  if (ps::GameObject* form = FindBelow(*lobbyCanvas, "CreateJoinRoomScreen"))
    sfx->bgMusicChangeBtn_Registratn =
        ps::Ref<ps::ui::Image>(BuildMusicButton(*sfx, form, "MusicButton", {0, 1}, {76, -76}));
  // The board's stays in the corner above the voice bar.
  ps::GameObject* musicHolder = ps::ui::CreateUiObject(d, "MusicButtonHolder", board.canvas);
  Stretch(musicHolder);
  sfx->bgMusicChangeBtn_Ingame = ps::Ref<ps::ui::Image>(
      BuildMusicButton(*sfx, musicHolder, "MusicButton", {0, 1}, {40, -40}, 64.0f));
  musicHolder->SetActive(false);
  lobby->inGameMusicBtn = ps::Ref<ps::GameObject>(musicHolder);
  // The form's consent toggle is the consent screen's check mark.
  if (ps::ui::Toggle* toggle = lobby->consentToggle.get(); toggle && content.consent) {
    GDRPScreenCtrl* consent = content.consent;
    toggle->onValueChanged.AddListener(consent,
                                       [consent](bool) { consent->SelectGDRPCheckMark(); });
    // What the player accepts is a tap away, under the check mark.
    if (ps::GameObject* holder = FindBelow(*lobbyCanvas, "GdprHolder"))
      AddConsentLinks(*consent, holder, 4.0f);
  }

  TutorialPanelOptions tutorial;
  tutorial.backend = options.videoBackend;
  TutorialMngr* tutorialPanel =
      BuildTutorialPanel(d, FullScreenCanvas(d, "TutorialCanvas", kSplashOrder - 1), tutorial);
  // The older registration screen (hidden), which the tutorial player
  // reports the end of a tutorial to.
  BuildRegistrationScreen(d, ps::Ref<TutorialMngr>(tutorialPanel), ps::Ref<ps::GameObject>(splash));

  // Right to left: every canvas of the scene gets its translators; the
  // download pipeline applies the language again once it has new texts.
  auto* rtl = d.CreateObject("ArabicTranslatorCtrl")->AddComponent<ArabicTranslatorCtrl>();
  // (The older registration screen holds its canvases under a plain root.)
  for (const auto& root : d.activeScene()->roots()) {
    if (root.get() == splash) continue;
    if (root->GetComponent<ps::ui::Canvas>())
      rtl->UIRoots.emplace_back(root.get());
    else
      for (const auto& child : root->children())
        if (child->GetComponent<ps::ui::Canvas>()) rtl->UIRoots.emplace_back(child.get());
  }
  // The splash is gone before the controller applies the language, so in
  // Arabic its texts get their translators now, switched on.
  if (d.settings().GetString(kSelectedLanguagePrefs) == "ar") {
    std::vector<ps::ui::Text*> splashTexts;
    splash->GetComponentsInChildren(splashTexts, true);
    for (ps::ui::Text* text : splashTexts) rtl->AttachAutoUpd(*text, false);
  }

  // The scene's worded texts take their words from the interface texts.
  if (content.texts) BindInterfaceTexts(d, *content.texts);

  // The stored campaign's pictures go onto these images (the start-up load
  // of a stored catalogue applies them): the splash's picture and logo, the
  // board's background, and the tutorial picture on the rules card (which
  // fits it into its place there).
  if (UpdateAPIManager* manager = content.manager) {
    if (ps::ui::Image* logo = PictureOf(splash, "Logo")) manager->APILogoImgList.emplace_back(logo);
    manager->splashScreenBackground = ps::Ref<ps::ui::Image>(PictureOf(splash, "Background"));
    manager->APIBackgroundImgList.emplace_back(backdrop);
    manager->tutorGameImageBackground = ps::Ref<ps::ui::Image>(board.rulesPicture);
  }

  auto* loader = d.CreateObject("SplashLoader")->AddComponent<SplashLoader>();
  loader->splashCanvas = ps::Ref<ps::GameObject>(splash);
  loader->registrationCanvas = ps::Ref<ps::GameObject>(lobbyCanvas);
  loader->splashActiveDelay = options.splashActiveDelay;
}

void RegisterGameScenes(ps::Device& device, const GameSceneOptions& options) {
  device.RegisterScene(std::string(kBootSceneName), BuildBootScene);
  device.RegisterScene(std::string(kMainSceneName),
                       [options](ps::Device& d) { BuildMainScene(d, options); });
}

}  // namespace pawnstride::app
