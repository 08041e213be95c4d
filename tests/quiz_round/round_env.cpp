/*
 * Builds a one-device world with a working quiz round and gives tests the means to drive and
 * observe it. The constructor creates the services, then the scene objects, then categories and
 * counters, subscribes to the bus and runs one frame. Ask publishes a request, RunUntilTyped steps
 * the world until answers can be tapped, and Tap clicks a button found by its text. What the round
 * sends back collects in results_ and answerStates, while board calls collect in the turn manager.
 */
#include "tests/quiz_round/round_env.h"

#include <gtest/gtest.h>

namespace pawnstride::test {

void GiveNumberedCategories(QuizLoader& loader, QuizMngr& mngr, int count) {
  std::vector<int> numbers;
  for (int n = 1; n <= count; ++n) numbers.push_back(n);
  GiveNumberedCategories(loader, mngr, numbers);
}

void GiveNumberedCategories(QuizLoader& loader, QuizMngr& mngr, const std::vector<int>& numbers) {
  std::vector<Category> list;
  std::vector<std::int32_t> order;
  // The list is replaced, not extended, so a test can call this again on an environment that
  // already has categories.
  loader.categoryTexturesList.clear();
  for (int n : numbers) {
    CategoryTextureDetail detail;
    detail.categoryName = "Category " + std::to_string(n);
    detail.categoryCode = std::to_string(n);
    loader.categoryTexturesList.push_back(detail);
    Category c;
    c.categoryName = detail.categoryName;
    c.textureDetails = detail;
    list.push_back(c);
    // The size before the push is the index of the new entry, so numbers 1, 2, 4 give the order 0,
    // 1, 2.
    order.push_back(static_cast<std::int32_t>(order.size()));
  }
  mngr.ReplaceCategories(list, order);
}

namespace {

// One second of silence. SoundsPlayed tells clips apart by pointer, so equal samples do not
// matter.
std::shared_ptr<const ps::AudioClip> MarkerClip(std::string name) {
  auto clip = std::make_shared<ps::AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = 22050;
  clip->channels = 1;
  clip->samples.assign(22050, 0);
  return clip;
}

}  // namespace

// device refers into world, which is declared first and so exists by then.
RoundEnv::RoundEnv(std::vector<Question> questions, int categories, std::uint64_t seed)
    : world(1, seed), device(world.device(0)) {
  fonts = std::make_unique<ps::TtfFontCache>(device.log());
  fonts->RegisterSystemFonts();
  input = std::make_unique<ps::InputSystem>(device);
  // The UI system receives raw pointers to the fonts and the input, so both are created first; as
  // earlier members they are also destroyed after it.
  ui = std::make_unique<ps::ui::UiSystem>(device,
                                          ps::ui::UiBackends{fonts.get(), nullptr, input.get()});
  ui->screen().SetSize(1080, 1920);
  tweens = std::make_unique<ps::tween::TweenSystem>(device);

  auto* audio = device.CreateObject("SFX");
  sfx = audio->AddComponent<SFXManager>();
  buttonsSource = audio->AddComponent<ps::SoundSource>();
  sfx->btnsAudioSource = ps::Ref<ps::SoundSource>(buttonsSource);
  correctClip = MarkerClip("correct");
  wrongClip = MarkerClip("wrong");
  sfx->correctAnsSFX = correctClip;
  sfx->wrongAnsSFX = wrongClip;

  // Its Awake registers it as the device's QuizTurnManager, which is how the round's board calls
  // reach its list.
  turn = device.CreateObject("Board")->AddComponent<RecordingTurnManager>();
  loader = device.CreateObject("QuizLoader")->AddComponent<QuizLoader>();
  auto quiz = std::make_shared<Quiz>();
  quiz->questionList = std::move(questions);
  loader->quiz = quiz;

  auto* round = device.CreateObject("QuizMngr");
  mngr = round->AddComponent<QuizMngr>();
  timer = round->AddComponent<QuestionTimer>();
  mngr->timerRef = ps::Ref<QuestionTimer>(timer);
  mngr->videoBackend = ps::VideoBackendKind::Headless;
  BuildQuizCanvas(*mngr, nullptr);

  // The counters and progress slots follow the category list, so the list is set before them.
  GiveNumberedCategories(*loader, *mngr, categories);
  mngr->SetCatgrySavingDataList();
  mngr->SetProgressCatgryImages();

  resultsSub_ = device.broker().Subscribe<RXMsg>(nullptr, [this](const RXMsg& m) {
    if (m.msgID() != MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER &&
        m.msgID() != MSG_ID::WRONG_ANSWER_DONT_MOVE)
      return;
    // A payload that is not a string is recorded as empty text.
    const auto* text = m.data().As<std::string>();
    results_.push_back({m.msgID(), text ? *text : std::string(), now()});
  });
  statesSub_ = device.broker().Subscribe<QuizMngr::SetAnswerState>(
      nullptr,
      [this](const QuizMngr::SetAnswerState& s) { answerStates.push_back(s.isAnswerCorrect); });
  world.Step(kFrame);  // Start: the round subscribes to the bus
}

// Both handlers capture this and write to vectors that are destroyed before world, so they must be
// gone before the members are.
RoundEnv::~RoundEnv() {
  device.broker().Unsubscribe(resultsSub_);
  device.broker().Unsubscribe(statesSub_);
}

// Category numbers start at 1 and indexes at 0: number 2 becomes index 1. Numbers with gaps need
// the other overload.
void RoundEnv::Ask(int number) {
  QuestionRecvFormat request;
  request.categoryID = number - 1;
  request.categoryCode = number;
  Ask(request);
}

void RoundEnv::Ask(const QuestionRecvFormat& request) {
  ps::Device::CurrentScope scope(device);
  // Handlers run inside Publish, so a refused request has its result recorded when Ask returns.
  RXMsg::Publish(device, RXMsg::Create(MSG_ID::SEND_SELECTED_QUESTION_DETAILS, request));
}

bool RoundEnv::RunUntilTyped(double limit, double frame) {
  const double end = now() + limit;
  auto typed = [this] {
    // Fitting is checked first because the buttons are enabled during it and would look ready.
    if (mngr->fittingAnswerTexts()) return false;
    for (auto* text : mngr->AnswersBtnsTextsList()) {
      auto* button = text->gameObject().parent()->GetComponent<ps::ui::Button>();
      // Hidden buttons are skipped; with two answers the other two need not become enabled.
      if (button->gameObject().activeSelf() && !button->enabled()) return false;
    }
    return !mngr->IsSequenceRunning(quiz_names::kShowAnswersWithDelay);
  };
  while (!typed()) {
    // The limit is checked before a step, so the clock can pass it by up to one frame.
    if (now() > end) return false;
    world.Step(frame);
  }
  return true;
}

// Hidden buttons do not count, and of several with the same text the first in answerBtnList is
// returned.
ps::GameObject* RoundEnv::ButtonShowing(const std::string& text) const {
  for (const auto& ref : mngr->answerBtnList) {
    auto* button = ref.get();
    if (!button || !button->activeSelf()) continue;
    auto* t = button->Find(quiz_names::kAnswerText)->GetComponent<ps::ui::Text>();
    if (t->text == text) return button;
  }
  return nullptr;
}

// Looks up by place under the holder, hidden buttons included.
ps::ui::Text* RoundEnv::AnswerTextOf(int child) const {
  auto* holder = mngr->answerButtonHolder.get();
  return holder->GetChild(static_cast<std::size_t>(child))
      ->Find(quiz_names::kAnswerText)
      ->GetComponent<ps::ui::Text>();
}

bool RoundEnv::Tap(const std::string& text) {
  auto* button = ButtonShowing(text);
  if (!button) return false;
  ps::Device::CurrentScope scope(device);
  // True means the button took the click, not that the round judged an answer.
  return button->GetComponent<ps::ui::Button>()->Click();
}

bool RoundEnv::IsMarkedCorrect(const std::string& text) const {
  auto* button = ButtonShowing(text);
  return button && button->Find(quiz_names::kCorrectAnswerSprite)->activeSelf();
}

int RoundEnv::SoundsPlayed(const std::shared_ptr<const ps::AudioClip>& clip) const {
  int n = 0;
  for (const auto& shot : buttonsSource->source()->oneShots())
    if (shot.clip == clip) ++n;
  return n;
}

}  // namespace pawnstride::test
