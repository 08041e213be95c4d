#pragma once
// QuizMngr: the quiz round of one device. It takes the board's question
// request from the bus (SEND_SELECTED_QUESTION_DETAILS, a QuestionRecvFormat),
// draws a random question of the requested category from QuizLoader::quiz,
// shows it with its picture or video and its answers typed into the four
// buttons A to D in one fitted font size, runs the QuestionTimer countdown,
// judges the tapped answer or the time-out into userInGameDetails, shows the
// explanation popup and closes the screen, publishing
// CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER after a correct answer and
// WRONG_ANSWER_DONT_MOVE with "Wrong Answer" otherwise. Every request ends
// with exactly one of the two, also a request that cannot be asked (unknown
// category, no question), which closes at once as a wrong answer.
//
// It also keeps the round-wide state other components read: the local
// player's record, the category list and the board's category draw order.
//
// One per device: the first QuizMngr to wake becomes the device's instance
// (of QuizMngr and of QuizRoundCategories, through which the question-set
// loader hands over the categories); a later one destroys its own object.
// Put it on an object that stays active: its step sequences end when its
// object is switched off. The scene references are filled by
// BuildQuizCanvas (quiz_canvas.h) or by hand; every missing one is skipped.
//
// Time: logical time of the device's loop; draws and shuffles use the
// device's seeded random source. Thread: main thread only.
//
// Sections of the sources: quiz_mngr.cpp (bus, asking, judging, recording,
// explanation, closing), answer_panel.cpp (media, answers, font fitting,
// typing, buttons, progress grid).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "match/records/records.h"
#include "match/records/user.h"
#include "platform/resources/local_files.h"
#include "platform/scene/component.h"
#include "platform/scene/device.h"
#include "platform/scene/handle.h"
#include "platform/sound/video_sound.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"
#include "platform/video/video_player.h"
#include "quiz/round/question_timer.h"
#include "quiz/round/quiz_turn_manager.h"
#include "quiz/set/question_set.h"
#include "quiz/set/quiz_loader.h"

namespace pawnstride {

// Names of the round's timed steps and delayed calls, started and stopped by
// name.
namespace quiz_names {
inline constexpr const char* kShowQuestionExplanation = "ShowQuestionExplanation";
inline constexpr const char* kCloseQuizStep = "ResetButtons_CloseQuizCanvasQuestion";
inline constexpr const char* kAssignAnswers = "AssignAnswers";
inline constexpr const char* kCheckAnswerTextSize = "CheckAnswerTextSize";
inline constexpr const char* kShowAnswersWithDelay = "ShowAnswersWithDelay";
inline constexpr const char* kSetCatgrySavingDataList = "SetCatgrySavingDataList";
// Children of the scene objects.
inline constexpr const char* kAnswerText = "AnswerText";
inline constexpr const char* kImgCircleText = "ImgCircleText";
inline constexpr const char* kCorrectAnswerSprite = "correctAnswerSprite";
inline constexpr const char* kSmallTickImg = "smallTickImg";
inline constexpr const char* kSmallCrossImg = "smallCrossImg";
inline constexpr const char* kQuestExpText = "QuestExpText";
inline constexpr const char* kCharacterImg = "characterImg";
inline constexpr const char* kQuestCounterTxt = "questCounterTxt";
}  // namespace quiz_names

inline constexpr const char* kWrongAnswerText = "Wrong Answer";

class QuizMngr : public QuizRoundCategories {
 public:
  enum class GameMode { Registration = 0, Quiz = 1, QuizOver = 2, Bonus = 3, BonusOver = 4 };

  // Raised on the device's bus once per judged question.
  struct SetAnswerState {
    bool isAnswerCorrect = false;
  };
  // Subscribes `subscriber` to the judged results of its device; the
  // subscription ends with the subscriber.
  static ps::SubscriptionId OnSetAnswerState(ps::Component& subscriber,
                                             std::function<void(bool isAnswerCorrect)> handler);

  QuizMngr();

  // The single instance of the device whose frame runs.
  static QuizMngr* Instance() { return ps::Instance<QuizMngr>(); }

  // ---- round-wide state read by other components ----
  // The local player's record; an empty one until registration replaces it.
  std::shared_ptr<User> userInGameDetails;
  // The categories of the current set and the board's draw order (category
  // indices), both in the order of QuizLoader::categoryTexturesList.
  std::vector<Category> categoryList;
  std::vector<std::int32_t> shuffledID;
  // Match start and the local game's end, set by the board.
  std::chrono::system_clock::time_point gameStartTime{};
  std::chrono::system_clock::time_point gameEndTime{};
  std::optional<Question> currentAskedQuestion;
  std::vector<Question> currentCategoryQuestionList;
  GameMode currentGameMode = GameMode::Registration;
  // True from the judgement until the quiz screen closes.
  bool answerBtnPressed = false;
  // The result of the current question; false after each close.
  bool ansResultStatus = false;

  // ---- scene references ----
  ps::Ref<QuizTurnManager> managerRef;  // empty: the device's instance
  ps::Ref<QuestionTimer> timerRef;
  ps::Ref<ps::GameObject> quizCanvas;
  ps::Ref<ps::ui::Text> questTxtBox;
  ps::Ref<ps::GameObject> questionExplanationPopupGO;  // child text "QuestExpText"
  // Buttons named "0" to "3", children "AnswerText", "ImgCircleText",
  // "correctAnswerSprite", "smallTickImg", "smallCrossImg".
  std::vector<ps::Ref<ps::GameObject>> answerBtnList;
  ps::Ref<ps::GameObject> answerButtonHolder;  // child i receives the i-th answer
  std::optional<ps::Sprite> correctAnswerHighlightedSprite, wrongAnswerHighlightedSprite,
      answerbtnNormalSprite;
  int dummyCategoryId = 1;
  ps::Ref<ps::ui::Image> questionImage;
  std::optional<ps::Sprite> defaultQuestionSprite;
  ps::Ref<ps::GameObject> quizVideoViewer;  // shows the video frame on its RawImage
  // Slots in category order with children "characterImg" and "questCounterTxt",
  // sharing one grid-layout parent.
  std::vector<ps::Ref<ps::GameObject>> catgryProgressImages;
  ps::ui::Vec2 gridCellSmallSize{100.0f, 100.0f};
  ps::ui::Vec2 gridCellBigSize{120.0f, 120.0f};

  // Question videos: the decoding backend draws frames; the headless one
  // keeps time only. Made on first use.
  ps::VideoBackendKind videoBackend = ps::VideoBackendKind::Decoding;
  // Folders a question video may come from; empty: the device's data folder
  // and the built-in assets.
  std::vector<std::string> videoFolders;

  // ---- answer panel working state ----
  std::vector<Answer> myAnswers;   // the shown answers in typing order
  float totalAnswerLength = 0.0f;  // code points of the shown answers
  float ansTypeSpeed = 0.0f;       // seconds per typed character
  std::vector<ps::Ref<ps::GameObject>> activeAnswerBtns;
  bool enlargeSprite = false;
  // The "AnswerText" texts of answerBtnList, in list order (a new list on
  // each read).
  std::vector<ps::ui::Text*> AnswersBtnsTextsList() const;

  // ---- the round ----
  void ReceiveSelectedQuestionDetails(const QuestionRecvFormat& request);
  void SetUserStatsAtStart(std::shared_ptr<User> user);
  void SetCatgrySavingDataList();
  void UpdateUserCatgryData();
  void ShowQuestion(const QuestionRecvFormat& request);
  void ShowDummyRandomQuestion();
  // A tapped answer button's object, or null for a time-out.
  void SelectAnswer(ps::GameObject* tappedButton);
  void QuestionTimeUp() { SelectAnswer(nullptr); }
  void HideQuestionExplanationBtnClick();
  void CloseAllQuizProcesses();
  void ShowCorrectAnswer();

  // ---- the answer panel ----
  void CheckQuestionImageVideo();
  void EnlargeQuestionImage();
  ps::Seq AssignAnswers(bool canTypeText);
  ps::Seq CheckAnswerTextSize();
  ps::Seq ShowAnswersWithDelay();
  ps::Seq TyperText(ps::Ref<ps::ui::Text> textBox, std::string textToWrite,
                    double timeOffsetToWriteAnswer);
  void EmptyText();
  void EnableDisableAnswerBtns(bool enable);
  void ResetShuffledAnswerBtns();
  void ShuffleRandomAnswerButtons();
  void SetProgressCatgryImages() override;
  void UpdateProgressCatgryCount(int categoryIndex, int count);

  // The question video player (null until a video was asked for).
  ps::VideoPlayer* quizMediaPlayer() const { return _quizMediaPlayer.get(); }
  // The question video's sound (null until a video was played).
  const ps::VideoSound* quizVideoSound() const { return quizVideoSound_.get(); }
  // True while the answer texts are being measured for the common size.
  bool fittingAnswerTexts() const { return fitting_; }

  void ReplaceCategories(std::vector<Category> list, std::vector<std::int32_t> order) override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  ps::Seq ShowQuestionExplanation();
  ps::Seq ResetButtons_CloseQuizCanvasQuestion();
  void StartCloseStep();
  // Closes a request that cannot be asked: the turn passes as after a wrong
  // answer, nothing is recorded.
  void CloseAtOnce();
  void StopQuestionSteps();
  void JudgeTap(ps::GameObject& tappedButton);
  void JudgeTimeOut();
  void SetScoreAndSendToClientNetwork(bool isCorrect);
  void ReadAllQuestionsOfCurrentCategoryScanned(std::int32_t number);
  bool RequestFitsLists(const QuestionRecvFormat& request) const;
  void StartPopupHideAnimation();
  QuizTurnManager* TurnManager() const;
  QuizLoader* Loader() const;
  void StopQuestionTimer();
  void ResetAnswerButtons();
  void ChooseShownAnswers();
  bool TryPlayVideo(const std::string& path);
  ps::LocalFileCheck CheckVideoFile(const std::string& path) const;
  void ShowQuestionPicture();

  int catIDForCatHolderRef = -1;
  int categoryTopicVisitedIndex = -1;
  int answerSelectedIndex = -1;
  bool explanationPopupClosedManually = false;
  bool isAllProcessDone = true;
  double _delay = 2.0;
  int randPickedQuestionNum = -1;

  std::vector<int> poolPositions_;  // position in the set of each pool entry
  int askedQuestionPosition_ = -1;
  std::vector<Answer> shownAnswers_;  // the answers on the buttons, in question order
  bool fitting_ = false;
  bool instance_ = false;
  std::unique_ptr<ps::VideoPlayer> _quizMediaPlayer;
  std::unique_ptr<ps::VideoSound> quizVideoSound_;
  void FollowQuizVideoSound();
};

}  // namespace pawnstride
