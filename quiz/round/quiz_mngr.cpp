// The round: bus, asking, judging, recording, explanation and closing. The
// answer panel is in answer_panel.cpp.
#include "quiz/round/quiz_mngr.h"
#include "quiz/round/scene_lookup.h"

#include <string>

#include "match/audio/sfx_manager.h"
#include "match/bus/rx_msg.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/tween/tween.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "presentation/transitions/ui_anim_controller.h"

namespace pawnstride {

namespace {

using round_detail::ChildText;
using round_detail::TextOf;

// The first descendant named `name`, depth first, inactive ones included.
ps::GameObject* FindDescendant(ps::GameObject* object, const std::string& name) {
  // The start object itself is not tested, and a null start gives null. If a name occurs twice,
  // the first branch that holds it wins.
  if (!object) return nullptr;
  for (const auto& child : object->children()) {
    if (child->name() == name) return child.get();
    if (auto* found = FindDescendant(child.get(), name)) return found;
  }
  return nullptr;
}

// Gives null for a missing popup or text. It works on a hidden popup too, which the close button's
// handler needs.
ps::ui::Text* ExplanationText(ps::GameObject* popup) {
  auto* object = FindDescendant(popup, quiz_names::kQuestExpText);
  return object ? object->GetComponent<ps::ui::Text>() : nullptr;
}

// Without a sound manager the round simply goes on in silence.
void PlaySound(ps::Device& device, SFXManager::SoundTrack track) {
  if (auto* sfx = device.Instance<SFXManager>()) sfx->PlayOneShotSound(track);
}

}  // namespace

// Unwraps the published state into a plain bool for the handler. It fires once for each judged
// question, with false for a wrong tap and for a time-out. The subscription is made on the
// subscriber's own component, not on the round.
ps::SubscriptionId QuizMngr::OnSetAnswerState(ps::Component& subscriber,
                                              std::function<void(bool)> handler) {
  return subscriber.Subscribe<SetAnswerState>(
      [h = std::move(handler)](const SetAnswerState& s) { h(s.isAnswerCorrect); });
}

// The record starts as an empty user, so there is something to count into before a real one
// arrives on the bus.
QuizMngr::QuizMngr() : userInGameDetails(std::make_shared<User>()) {
  RegisterSequence(quiz_names::kShowQuestionExplanation, &QuizMngr::ShowQuestionExplanation);
  RegisterSequence(quiz_names::kCloseQuizStep, &QuizMngr::ResetButtons_CloseQuizCanvasQuestion);
  RegisterSequence(quiz_names::kCheckAnswerTextSize, &QuizMngr::CheckAnswerTextSize);
  RegisterSequence(quiz_names::kShowAnswersWithDelay, &QuizMngr::ShowAnswersWithDelay);
  // AssignAnswers takes an argument, so only its name is registered and ShowQuestion passes in the
  // sequence it has made.
  RegisterSequenceName(quiz_names::kAssignAnswers);
  RegisterMethod(quiz_names::kSetCatgrySavingDataList, &QuizMngr::SetCatgrySavingDataList);
}

// The first round in the scene wins. A later one destroys its own object and returns before
// instance_ is set, so its OnDestroy leaves the first one's registrations alone.
void QuizMngr::Awake() {
  if (device().Instance<QuizMngr>()) {
    device().Destroy(&gameObject());
    return;
  }
  instance_ = true;
  device().SetInstance<QuizMngr>(this);
  // The same object also answers for the category interface, so both registrations are made and
  // cleared together.
  device().SetInstance<QuizRoundCategories>(this);
}

void QuizMngr::OnDestroy() {
  if (!instance_) return;
  device().ClearInstance<QuizMngr>(this);
  device().ClearInstance<QuizRoundCategories>(this);
}

// Listens for question requests and for the player's record. A payload of another type than the
// message calls for is ignored, and so is an empty shared record.
void QuizMngr::Start() {
  Subscribe<RXMsg>([this](const RXMsg& msg) {
    switch (msg.msgID()) {
      case MSG_ID::SEND_SELECTED_QUESTION_DETAILS:
        if (const auto* request = msg.data().As<QuestionRecvFormat>())
          ReceiveSelectedQuestionDetails(*request);
        break;
      case MSG_ID::SET_USER_STATS_ATSTART:
        // The bus carries the record itself; a plain value is taken as a copy.
        if (const auto* shared = msg.data().As<std::shared_ptr<User>>()) {
          // The pointer is passed on as it is, so the counters are written into the very record
          // the sender shares; the plain value below is counted in a private copy.
          if (*shared) SetUserStatsAtStart(*shared);
        } else if (const auto* value = msg.data().As<User>()) {
          SetUserStatsAtStart(std::make_shared<User>(*value));
        }
        break;
      default:
        break;
    }
  });
  // After two seconds the per-category counters are rebuilt from the categories held at that
  // moment.
  Invoke(quiz_names::kSetCatgrySavingDataList, 2.0);
}

// A manager assigned in the scene comes before the device's instance. The lookup is repeated on
// each call and may give null.
QuizTurnManager* QuizMngr::TurnManager() const {
  if (auto* m = managerRef.get()) return m;
  return device().Instance<QuizTurnManager>();
}

QuizLoader* QuizMngr::Loader() const {
  return device().Instance<QuizLoader>();
}

// Only the categories change here; the player's counters keep their old length until
// UpdateUserCatgryData is called. That is why code using a category index checks both lists.
void QuizMngr::ReplaceCategories(std::vector<Category> list, std::vector<std::int32_t> order) {
  categoryList = std::move(list);
  shuffledID = std::move(order);
}

// ---- the player's record ---------------------------------------------------

void QuizMngr::SetUserStatsAtStart(std::shared_ptr<User> user) {
  // A null user leaves the present record, mode and music as they are.
  if (!user) return;
  userInGameDetails = std::move(user);
  SetCatgrySavingDataList();
  currentGameMode = GameMode::Quiz;
  if (auto* sfx = device().Instance<SFXManager>()) sfx->PlayBGSFX(SFXManager::SoundTrack::QuizBG);
}

// Makes one entry per category in the same order, so a single index serves both lists. The old
// entries are dropped, and the counts in them with them.
void QuizMngr::SetCatgrySavingDataList() {
  if (!userInGameDetails) userInGameDetails = std::make_shared<User>();
  auto& stats = userInGameDetails->characterCategoryStats;
  stats.clear();
  for (const auto& category : categoryList) {
    CategoryStats entry;
    entry.categoryName = category.categoryName;
    stats.push_back(entry);
  }
}

// Unlike the call it makes, this does not create a record when there is none.
void QuizMngr::UpdateUserCatgryData() {
  if (userInGameDetails) SetCatgrySavingDataList();
}

// ---- asking ----------------------------------------------------------------

void QuizMngr::ReceiveSelectedQuestionDetails(const QuestionRecvFormat& request) {
  log().Error("Received Question Data Here");
  ShowQuestion(request);
}

void QuizMngr::ShowDummyRandomQuestion() {
  if (auto* canvas = quizCanvas.get()) canvas->SetActive(true);
  QuestionRecvFormat request;
  // Takes the index as the number minus one: a dummy id of 3 asks for index 2. RequestFitsLists
  // refuses it if the category there has another number.
  request.categoryID = dummyCategoryId - 1;
  request.categoryCode = dummyCategoryId;
  ShowQuestion(request);
}

bool QuizMngr::RequestFitsLists(const QuestionRecvFormat& request) const {
  // Counters, categories and progress slots are kept at the index; the
  // category there must be the one of the requested number (numbers may
  // have gaps, so the number is never taken as index + 1).
  const auto stats =
      userInGameDetails
          ? static_cast<std::int64_t>(userInGameDetails->characterCategoryStats.size())
          : 0;
  const auto categories = static_cast<std::int64_t>(categoryList.size());
  // The range is tested before the index is used below. The sizes are widened to signed 64 bits,
  // so a negative index compares correctly.
  if (request.categoryCode < 1 || request.categoryID < 0 || request.categoryID >= stats ||
      request.categoryID >= categories)
    return false;
  const auto& code =
      categoryList[static_cast<std::size_t>(request.categoryID)].textureDetails.categoryCode;
  // A code that does not parse gives an empty result, which equals no number, so the request is
  // refused. Index 2 with number 4 is accepted when the third category's code reads as 4.
  return ParseCategoryNumber(code) == request.categoryCode;
}

// Takes a request from check to running question: finish a judged question, check the request,
// draw a question at random, fill the screen, start the answer sequences and then the timer. A
// request that fails on the way is closed through CloseAtOnce, so its sender still gets a
// wrong-answer message.
void QuizMngr::ShowQuestion(const QuestionRecvFormat& request) {
  if (!quizCanvas) {
    log().Error("ShowQuestion: no quiz screen in the scene; question request dropped");
    return;
  }
  // A judged question that is still closing gives its result first, so that
  // every judged request is answered on the bus.
  if (answerBtnPressed) {
    // The pending close step is stopped before closing by hand, or it would run later and close
    // the new question.
    StopQuestionSteps();
    if (auto* popup = questionExplanationPopupGO.get()) popup->SetActive(false);
    CloseAllQuizProcesses();
  }
  // An open question that was not judged is just replaced; its sequences end here and no result is
  // sent for it.
  StopQuestionSteps();
  catIDForCatHolderRef = request.categoryID;
  categoryTopicVisitedIndex = request.categoryCode;
  log().Error("Category ID Scanned -> " + std::to_string(request.categoryID));

  if (!RequestFitsLists(request)) {
    log().Error("Invalid Category ID Scanned... Scan Valid Image");
    CloseAtOnce();
    return;
  }
  if (enlargeSprite) EnlargeQuestionImage();

  ReadAllQuestionsOfCurrentCategoryScanned(request.categoryCode);
  if (currentCategoryQuestionList.empty()) {
    log().Error("No question of category " + std::to_string(request.categoryCode) +
                " and no \"General\" question: closing the quiz as a wrong answer");
    CloseAtOnce();
    return;
  }
  // The upper bound must be exclusive, as the result is used as an index: a pool of 5 gives 0 to
  // 4.
  randPickedQuestionNum =
      device().random().Range(0, static_cast<int>(currentCategoryQuestionList.size()));
  currentAskedQuestion =
      currentCategoryQuestionList[static_cast<std::size_t>(randPickedQuestionNum)];
  // The record stores the question's place in the loader's full list, not in the pool drawn from.
  askedQuestionPosition_ = poolPositions_[static_cast<std::size_t>(randPickedQuestionNum)];

  // Left set from the last question, this flag would keep the explanation sequence from starting
  // the close step.
  explanationPopupClosedManually = false;
  CheckQuestionImageVideo();
  quizCanvas->SetActive(true);
  log().Error("Disabling Quiz Canvas!!!");
  if (auto* text = questTxtBox.get()) text->text = TextOf(currentAskedQuestion->question);
  const auto& stats = userInGameDetails->characterCategoryStats;
  log().Error("Category ID : " + std::to_string(request.categoryCode) + "\tCategory Name : " +
              TextOf(stats[static_cast<std::size_t>(request.categoryID)].categoryName));

  // The sequences below were stopped further up, so no copy from the last question runs beside
  // them.
  ChooseShownAnswers();
  StartSequence(quiz_names::kAssignAnswers, AssignAnswers(false));
  StartSequence(quiz_names::kCheckAnswerTextSize);
  StartSequence(quiz_names::kShowAnswersWithDelay);

  // The countdown starts last, so that a request refused above never runs a timer.
  if (auto* timer = timerRef.get()) {
    timer->Reset_Start_QuestionTimer();
  } else {
    log().Error("ShowQuestion: no question timer; the question has no time limit");
  }
}

// Copies the questions of one category into the pool and keeps each one's position in the full
// list in poolPositions_, entry for entry. The two lists must be changed together. Without a
// loader or a quiz both stay empty, which ShowQuestion treats as no question found.
void QuizMngr::ReadAllQuestionsOfCurrentCategoryScanned(std::int32_t number) {
  currentCategoryQuestionList.clear();
  poolPositions_.clear();
  auto* loader = Loader();
  const auto quiz = loader ? loader->quiz : nullptr;
  if (!quiz) return;
  const auto& list = quiz->questionList;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& code = list[i].catgryCode;
    // Questions without a code belong to no category here, but may still be picked by name in the
    // second pass.
    if (!code || code->empty()) continue;
    const auto parsed = ParseCategoryNumber(code);
    if (!parsed) {
      log().Error(
          "Something wrong happend in ReadAllQuestionsOfCurrentCategoryScanned() while adding "
          "current category Questions category: " +
          std::to_string(number) + " -> not a category number: \"" + *code + "\"");
      break;
    }
    if (*parsed == number) {
      currentCategoryQuestionList.push_back(list[i]);
      poolPositions_.push_back(static_cast<int>(i));
    }
  }
  // The second pass runs only if the category has no question at all. It looks for "General"
  // anywhere in the name, so "General Knowledge" counts too.
  if (!currentCategoryQuestionList.empty()) return;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (TextOf(list[i].categoryName).find("General") == std::string::npos) continue;
    currentCategoryQuestionList.push_back(list[i]);
    poolPositions_.push_back(static_cast<int>(i));
  }
}

// ---- judging ---------------------------------------------------------------

void QuizMngr::StopQuestionTimer() {
  // Both steps are needed. The flag keeps Update from starting another tick, and the stop ends the
  // tick that is already waiting and could still report a time-out.
  if (auto* timer = timerRef.get()) {
    timer->stopQuestionTimer = true;
    timer->StopQuestionTimerNow();
  }
}

// The single entry for taps and time-outs; null means that time ran out. The first judgement sets
// answerBtnPressed and later calls return here until the question is closed, so a tap and a
// time-out close together count once.
void QuizMngr::SelectAnswer(ps::GameObject* tappedButton) {
  if (answerBtnPressed || !currentAskedQuestion) return;
  if (tappedButton) {
    JudgeTap(*tappedButton);
  } else {
    JudgeTimeOut();
  }
}

// Finds the answer by the text on the button, because the buttons need not stand in the question's
// order. The judgement then locks the round, shows the result, updates the score, tells the
// subscribers and starts the explanation.
void QuizMngr::JudgeTap(ps::GameObject& tappedButton) {
  // While the texts are measured they stand in the question's order and are
  // about to be emptied: a tap then is not an answer.
  if (fitting_) return;
  const auto* shown = ChildText(&tappedButton, quiz_names::kAnswerText);
  const std::string tapped = shown ? shown->text : std::string();
  const auto& answers = currentAskedQuestion->answers;
  int selected = -1;
  // The first answer with this text is taken, so texts should differ within a question.
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (TextOf(answers[i].answer) == tapped) {
      selected = static_cast<int>(i);
      break;
    }
  }
  // Returning before answerBtnPressed is set leaves the question open and its timer running.
  if (selected < 0) {
    log().Warning("SelectAnswer: the tapped button shows no answer of the question: \"" + tapped +
                  "\"; tap ignored");
    return;
  }

  answerBtnPressed = true;
  StopQuestionTimer();
  EnableDisableAnswerBtns(false);
  isAllProcessDone = false;
  // This is an index into the question's answers, not the button's number; the explanation is
  // looked up with it.
  answerSelectedIndex = selected;
  const bool correct = answers[static_cast<std::size_t>(selected)].isCorrect;

  // A button without one of these components loses only that effect; the judgement is the same.
  auto* rt = tappedButton.GetComponent<ps::ui::RectTransform>();
  auto* picture = tappedButton.GetComponent<ps::ui::Image>();
  if (correct) {
    // Kept until the question closes, where it decides which result message goes out.
    ansResultStatus = true;
    PlaySound(device(), SFXManager::SoundTrack::CorrectAns);
    if (rt) ps::tween::PunchScale(*rt, {0.1f, 0.1f, 0.1f}, 0.5, 0, 0.25f);
    if (picture) picture->sprite = correctAnswerHighlightedSprite;
  } else {
    ansResultStatus = false;
    PlaySound(device(), SFXManager::SoundTrack::WrongAns);
    if (rt) ps::tween::ShakePosition(*rt, 0.5, 10.0f, 10, 0.0f, true, false);
    if (picture) picture->sprite = wrongAnswerHighlightedSprite;
    ShowCorrectAnswer();
  }
  // The score is written before the state is published, so subscribers that read the counters see
  // this answer included.
  SetScoreAndSendToClientNetwork(correct);
  device().broker().Publish(SetAnswerState{correct});
  StartSequence(quiz_names::kShowQuestionExplanation);
}

// Judges as wrong with no button involved. ansResultStatus is not touched, since each close leaves
// it false. The index is set to the first correct answer so that its explanation can be shown, or
// stays -1 if no answer is marked correct.
void QuizMngr::JudgeTimeOut() {
  answerBtnPressed = true;
  StopQuestionTimer();
  const auto& answers = currentAskedQuestion->answers;
  answerSelectedIndex = -1;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (answers[i].isCorrect) {
      answerSelectedIndex = static_cast<int>(i);
      break;
    }
  }
  EnableDisableAnswerBtns(false);
  ShowCorrectAnswer();
  SetScoreAndSendToClientNetwork(false);
  device().broker().Publish(SetAnswerState{false});
  StartSequence(quiz_names::kShowQuestionExplanation);
}

// Compares the text each button shows with the correct answers and switches on the mark of those
// that match. With two correct answers on screen, both are marked.
void QuizMngr::ShowCorrectAnswer() {
  if (!currentAskedQuestion) return;
  for (const auto& button : answerBtnList) {
    auto* object = button.get();
    auto* text = ChildText(object, quiz_names::kAnswerText);
    if (!text) continue;
    bool isCorrect = false;
    for (const auto& answer : currentAskedQuestion->answers)
      if (answer.isCorrect && TextOf(answer.answer) == text->text) isCorrect = true;
    if (!isCorrect) continue;
    if (auto* mark = object->Find(quiz_names::kCorrectAnswerSprite)) mark->SetActive(true);
  }
}

// Writes one response row and the player's totals for each judged question, and the per-category
// counters only where the index still fits. With index 7 and 6 categories the row and the totals
// are written and the category counters are skipped.
void QuizMngr::SetScoreAndSendToClientNetwork(bool isCorrect) {
  if (!userInGameDetails || !currentAskedQuestion) return;
  User& user = *userInGameDetails;
  const Question& q = *currentAskedQuestion;
  const int index = catIDForCatHolderRef;

  user.answersResponseStats.emplace_back(askedQuestionPosition_, q.categoryID, q.id, q.categoryID,
                                         q.categoryName, isCorrect);
  // The loader may have replaced the categories while the question was open.
  const bool inCategories = index >= 0 && static_cast<std::size_t>(index) < categoryList.size();
  const bool inStats =
      index >= 0 && static_cast<std::size_t>(index) < user.characterCategoryStats.size();
  if (!inCategories || !inStats)
    log().Error("SetScoreAndSendToClientNetwork: category index " + std::to_string(index) +
                " is outside the current categories; its counters are not changed");
  // The scan count goes up for right and wrong answers alike.
  if (inCategories) categoryList[static_cast<std::size_t>(index)].categoryScannedCount += 1;

  if (isCorrect) {
    if (inCategories) categoryList[static_cast<std::size_t>(index)].noOfCorrectAnswers += 1;
    if (inStats) {
      auto& stats = user.characterCategoryStats[static_cast<std::size_t>(index)];
      stats.categoryCorrectAnsCount += 1;
      UpdateProgressCatgryCount(index, stats.categoryCorrectAnsCount);
    }
    user.totalCorrectAnswers += 1;
  } else {
    // With no time left and the flag set, both conditions for a new tick in the timer's Update
    // fail until the next reset.
    if (auto* timer = timerRef.get()) {
      timer->questionTimeLeft = 0.0f;
      timer->stopQuestionTimer = true;
    }
    user.totalWrongAnswers += 1;
    if (inStats)
      user.characterCategoryStats[static_cast<std::size_t>(index)].categoryWrongAnsCount += 1;
  }
  user.totalAttemptedQuestions += 1;
}

// ---- explanation and closing -------------------------------------------------

void QuizMngr::StartPopupHideAnimation() {
  // Run on the controller itself, so that the animation ends with the popup
  // (which is switched off a second later).
  auto* popup = questionExplanationPopupGO.get();
  // A popup that is missing or switched off gets no animation, and the caller goes on to hide it
  // anyway.
  auto* controller = popup ? popup->GetComponent<UIAnimController>() : nullptr;
  if (controller && controller->isActiveAndEnabled())
    controller->StartSequence(controller->HidePopupAnim());
}

// Shows the explanation, if there is one, and then starts the close step. The question's own
// explanation comes before that of the answer. With a text the order is 2 s of waiting, 20 s on
// screen and 1 s for the hide animation, so closing starts 23 s after the judgement. Without one
// it starts at once.
ps::Seq QuizMngr::ShowQuestionExplanation() {
  auto* popup = questionExplanationPopupGO.get();
  // The text is held by a handle and checked again after each wait, because it may be destroyed in
  // between.
  ps::Ref<ps::ui::Text> text(ExplanationText(popup));
  // A copy, so the texts do not change under the sequence while it waits.
  const Question question = currentAskedQuestion.value_or(Question{});
  bool haveExplanation = false;
  std::string explanation;

  if (question.haveQuestionExplanation) {
    co_await ps::WaitSeconds(2.0);
    explanation = TextOf(question.explanation);
    // A question flagged as having an explanation but with empty text still waits the 2 s, then
    // closes without a popup.
    haveExplanation = !explanation.empty();
  } else if (answerSelectedIndex >= 0 &&
             static_cast<std::size_t>(answerSelectedIndex) < question.answers.size() &&
             question.answers[static_cast<std::size_t>(answerSelectedIndex)]
                 .haveAnswerExplanation) {
    co_await ps::WaitSeconds(2.0);
    explanation =
        TextOf(question.answers[static_cast<std::size_t>(answerSelectedIndex)].explanation);
    haveExplanation = !explanation.empty();
  }

  if (haveExplanation) {
    if (auto* t = text.get()) t->text = explanation;
    if (auto* p = questionExplanationPopupGO.get()) p->SetActive(true);
    co_await ps::WaitSeconds(20.0);
    StartPopupHideAnimation();
    co_await ps::WaitSeconds(1.0);
    if (auto* p = questionExplanationPopupGO.get()) p->SetActive(false);
    if (auto* t = text.get()) t->text.clear();
    // After a manual close the button's handler has started the close step itself.
    if (!explanationPopupClosedManually) StartCloseStep();
    co_return;
  }
  if (auto* p = questionExplanationPopupGO.get(); p && p->activeSelf()) {
    p->SetActive(false);
    if (auto* t = text.get()) t->text.clear();
  }
  if (!explanationPopupClosedManually) StartCloseStep();
}

// Ends the explanation early. The running sequence is stopped before the popup is hidden, or it
// would go on after its wait and act on the popup again. A popup not visible on screen is ignored,
// so a second tap does nothing.
void QuizMngr::HideQuestionExplanationBtnClick() {
  auto* popup = questionExplanationPopupGO.get();
  if (!popup || !popup->activeInHierarchy()) return;
  explanationPopupClosedManually = true;
  StopSequence(quiz_names::kShowQuestionExplanation);
  popup->SetActive(false);
  if (auto* text = ExplanationText(popup)) text->text.clear();
  StartCloseStep();
}

void QuizMngr::StartCloseStep() {
  // One close per question: a second start replaces the first.
  StopSequence(quiz_names::kCloseQuizStep);
  StartSequence(quiz_names::kCloseQuizStep);
}

ps::Seq QuizMngr::ResetButtons_CloseQuizCanvasQuestion() {
  // answerBtnPressed stays set during this delay, so taps are still refused while the result is on
  // screen.
  co_await ps::WaitSeconds(_delay);
  CloseAllQuizProcesses();
}

// Stops the round's five sequences but not the timer, which has its own stop.
void QuizMngr::StopQuestionSteps() {
  StopSequence(quiz_names::kAssignAnswers);
  StopSequence(quiz_names::kCheckAnswerTextSize);
  StopSequence(quiz_names::kShowAnswersWithDelay);
  StopSequence(quiz_names::kShowQuestionExplanation);
  StopSequence(quiz_names::kCloseQuizStep);
  // A measuring sequence stopped halfway cannot clear this flag itself, and while it is set
  // JudgeTap ignores taps.
  fitting_ = false;
}

// The way out for a refused request: all waiting work is stopped first, so that nothing runs on a
// screen already closed.
void QuizMngr::CloseAtOnce() {
  StopQuestionTimer();
  StopQuestionSteps();
  if (auto* popup = questionExplanationPopupGO.get()) popup->SetActive(false);
  CloseAllQuizProcesses();
}

// Brings each button back to a blank, disabled state with its normal picture and no marks, ready
// for the next question. Empty handles are skipped.
void QuizMngr::ResetAnswerButtons() {
  for (const auto& ref : answerBtnList) {
    auto* button = ref.get();
    if (!button) continue;
    button->SetActive(true);
    if (auto* b = button->GetComponent<ps::ui::Button>()) {
      b->SetEnabled(false);
      b->interactable = true;
    }
    if (auto* picture = button->GetComponent<ps::ui::Image>())
      picture->sprite = answerbtnNormalSprite;
    for (const char* child :
         {quiz_names::kSmallTickImg, quiz_names::kSmallCrossImg, quiz_names::kCorrectAnswerSprite})
      if (auto* c = button->Find(child)) c->SetActive(false);
    if (auto* text = ChildText(button, quiz_names::kAnswerText)) text->text.clear();
  }
}

// Each question that ends with a result passes through here. The screen is hidden and reset and
// answerBtnPressed cleared before the result goes out, so the handlers of the message find the
// round closed.
void QuizMngr::CloseAllQuizProcesses() {
  isAllProcessDone = true;
  if (auto* canvas = quizCanvas.get()) canvas->SetActive(false);
  if (_quizMediaPlayer) _quizMediaPlayer->Close();
  FollowQuizVideoSound();
  ResetAnswerButtons();
  answerBtnPressed = false;

  auto* manager = TurnManager();
  if (!manager)
    log().Error("CloseAllQuizProcesses: no turn manager; highlighters left as they are");
  // False covers wrong taps, time-outs and refused requests, so these all send the same message.
  if (ansResultStatus) {
    log().Error("Sending Correct Answer Message");
    if (manager) manager->EnableHandAnim(manager->localSeat());
    RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER));
    // The message's handlers may have moved the turn or removed the manager.
    if ((manager = TurnManager())) {
      // A correct answer leaves the local seat highlighted only if it is still that seat's turn.
      if (manager->playerTurnID() == manager->localSeat()) {
        manager->EnableHighLighter(manager->localSeat());
      } else {
        manager->DisablePinHighlighter(manager->localSeat());
      }
    }
  } else {
    log().Error("Sending Wrong Answer Message");
    RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::WRONG_ANSWER_DONT_MOVE, kWrongAnswerText));
    // The manager is looked up again here too, as the message just sent may have removed it.
    if ((manager = TurnManager())) manager->DisablePinHighlighter(manager->localSeat());
  }
  // JudgeTimeOut and refused requests rely on this reset; otherwise they would report the last
  // correct answer again.
  ansResultStatus = false;
  ResetShuffledAnswerBtns();
}

}  // namespace pawnstride
