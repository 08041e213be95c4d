#include "app/main_scene.h"

#include "app/board_link.h"
#include "match/board/board_scene.h"
#include "match/shell/start_up.h"
#include "platform/image/texture.h"
#include "platform/scene/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "quiz/round/question_timer.h"
#include "quiz/round/quiz_canvas.h"
#include "quiz/round/quiz_mngr.h"
#include "quiz/set/quiz_loader.h"
#include "quiz/tutorial/tutorial_panel.h"

namespace pawnstride::app {
namespace {

// Sorting orders of the main scene's root canvases, back to front.
constexpr int kRegistrationOrder = 5;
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

ps::GameObject* BuildSplashCanvas(ps::Device& d) {
  ps::GameObject* canvas = FullScreenCanvas(d, "SplashCanvas", kSplashOrder);
  ps::GameObject* background = ps::ui::CreateUiObject(d, "Background", canvas);
  Stretch(background);
  background->AddComponent<ps::ui::Image>()->color = {0.07f, 0.09f, 0.16f, 1};
  ps::GameObject* emblem = ps::ui::CreateUiObject(d, "Logo", canvas);
  Stretch(emblem, {0.25f, 0.45f}, {0.75f, 0.73f});
  auto* picture = emblem->AddComponent<ps::ui::Image>();
  picture->sprite = ps::Sprite(Emblem(256));
  picture->preserveAspect = true;
  auto* title = Label(d, canvas, "Title", "Pawnstride", 96, {0.05f, 0.3f}, {0.95f, 0.42f});
  title->fontStyle = ps::FontStyle::Bold;
  Label(d, canvas, "Tagline", "Answer right, move ahead", 36, {0.05f, 0.22f}, {0.95f, 0.3f})
      ->color = {0.75f, 0.8f, 0.92f, 1};
  return canvas;
}

// The registration form's canvas; the session's form and lobby fill it.
ps::GameObject* BuildRegistrationCanvas(ps::Device& d) {
  ps::GameObject* canvas = FullScreenCanvas(d, "RegistrationCanvas", kRegistrationOrder);
  ps::GameObject* background = ps::ui::CreateUiObject(d, "Background", canvas);
  Stretch(background);
  background->AddComponent<ps::ui::Image>()->color = {0.1f, 0.13f, 0.24f, 1};
  canvas->SetActive(false);
  return canvas;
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
  ps::GameObject* registration = BuildRegistrationCanvas(d);
  auto* loader = d.CreateObject("SplashLoader")->AddComponent<SplashLoader>();
  loader->splashCanvas = ps::Ref<ps::GameObject>(splash);
  loader->registrationCanvas = ps::Ref<ps::GameObject>(registration);
  loader->splashActiveDelay = options.splashActiveDelay;

  d.CreateObject("QuizLoader")->AddComponent<QuizLoader>();

  ps::GameObject* round = d.CreateObject("QuizMngr");
  auto* mngr = round->AddComponent<QuizMngr>();
  auto* timer = round->AddComponent<QuestionTimer>();
  mngr->timerRef = ps::Ref<QuestionTimer>(timer);
  mngr->videoBackend = options.videoBackend;
  round->AddComponent<QuizBoardLink>()->wallClockAtLoopStart = options.wallClockAtLoopStart;
  round->AddComponent<BoardTurnLink>();
  BuildQuizCanvas(*mngr, nullptr);

  BoardScene board = BuildBoardScene(d);
  AddMatchCountdowns(*d.CreateObject("ClientManager"), board);

  TutorialPanelOptions tutorial;
  tutorial.backend = options.videoBackend;
  BuildTutorialPanel(d, FullScreenCanvas(d, "TutorialCanvas", kSplashOrder - 1), tutorial);
}

void RegisterGameScenes(ps::Device& device, const GameSceneOptions& options) {
  device.RegisterScene(std::string(kBootSceneName), BuildBootScene);
  device.RegisterScene(std::string(kMainSceneName),
                       [options](ps::Device& d) { BuildMainScene(d, options); });
}

}  // namespace pawnstride::app
