#pragma once
// One device with the quiz round on its built quiz screen, a question set in
// the loader, fonts (no renderer unless a test sets one), tweens, the audio
// manager with marker clips and a turn manager that records its calls.

#include <memory>
#include <string>
#include <vector>

#include "match/audio/sfx_manager.h"
#include "match/bus/rx_msg.h"
#include "platform/audio/audio_clip.h"
#include "platform/input/input.h"
#include "platform/scene/object.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/tween/tween.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_system.h"
#include "quiz/round/quiz_canvas.h"
#include "quiz/round/quiz_mngr.h"
#include "tests/support/world.h"

namespace pawnstride::test {

// Gives the loader and the round `count` categories "Category 1".."Category
// count", numbered 1 to count, in that order.
void GiveNumberedCategories(QuizLoader& loader, QuizMngr& mngr, int count);
// The same with the given numbers, in that order ("Category <number>").
void GiveNumberedCategories(QuizLoader& loader, QuizMngr& mngr, const std::vector<int>& numbers);

class RecordingTurnManager : public QuizTurnManager {
 public:
  void Awake() override { device().SetInstance<QuizTurnManager>(this); }
  int localSeat() const override { return seat; }
  int playerTurnID() const override { return turn; }
  void EnableHandAnim(int s) override { calls.push_back("hand" + std::to_string(s)); }
  void EnableHighLighter(int s) override { calls.push_back("highlight" + std::to_string(s)); }
  void DisablePinHighlighter(int s) override { calls.push_back("hide" + std::to_string(s)); }

  int seat = 1;
  int turn = 1;
  std::vector<std::string> calls;
};

// The round's results on the bus, with the logical time each arrived at.
struct ResultRecord {
  MSG_ID id;
  std::string text;
  double at;
};

inline Answer MakeAnswer(std::string text, bool correct,
                         std::optional<std::string> explanation = {}) {
  Answer a;
  a.answer = std::move(text);
  a.isCorrect = correct;
  a.haveAnswerExplanation = explanation.has_value();
  a.explanation = std::move(explanation);
  return a;
}

inline Question MakeQuestion(int id, int number, std::string category, std::string text,
                             std::vector<Answer> answers) {
  Question q;
  q.id = id;
  q.question = std::move(text);
  q.categoryID = 100 + number;
  q.categoryName = std::move(category);
  q.typeIndex = number;
  q.catgryCode = std::to_string(number);
  q.answers = std::move(answers);
  return q;
}

class RoundEnv {
 public:
  static constexpr double kFrame = 0.05;  // whole microseconds: waits end exactly

  explicit RoundEnv(std::vector<Question> questions, int categories = 3, std::uint64_t seed = 1);
  ~RoundEnv();

  // The request the board sends for category number `number`.
  void Ask(int number);
  void Ask(const QuestionRecvFormat& request);
  void Run(double seconds) { world.RunFor(seconds, kFrame); }
  // Frames of `frame` seconds until every shown answer is typed and the
  // buttons take taps; false when that takes longer than `limit` seconds.
  bool RunUntilTyped(double limit = 10.0, double frame = kFrame);
  double now() const { return world.time().time(); }

  ps::GameObject* ButtonShowing(const std::string& text) const;
  ps::ui::Text* AnswerTextOf(int child) const;
  // Clicks the button showing `text` as a tap would; false when none does.
  bool Tap(const std::string& text);
  bool IsMarkedCorrect(const std::string& text) const;
  std::vector<ResultRecord> results() const { return results_; }
  int SoundsPlayed(const std::shared_ptr<const ps::AudioClip>& clip) const;
  ps::CaptureSink& log() { return world.logOf(0); }

  ps::test::World world;
  ps::Device& device;
  std::unique_ptr<ps::TtfFontCache> fonts;
  std::unique_ptr<ps::InputSystem> input;
  std::unique_ptr<ps::ui::UiSystem> ui;
  std::unique_ptr<ps::tween::TweenSystem> tweens;
  QuizLoader* loader = nullptr;
  QuizMngr* mngr = nullptr;
  QuestionTimer* timer = nullptr;
  RecordingTurnManager* turn = nullptr;
  SFXManager* sfx = nullptr;
  ps::SoundSource* buttonsSource = nullptr;
  std::shared_ptr<const ps::AudioClip> correctClip, wrongClip;
  std::vector<bool> answerStates;

 private:
  ps::SubscriptionId resultsSub_ = 0;
  ps::SubscriptionId statesSub_ = 0;
  std::vector<ResultRecord> results_;
};

}  // namespace pawnstride::test
