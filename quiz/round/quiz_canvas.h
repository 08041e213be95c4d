#pragma once
// The quiz screen as scene objects: builds the quiz canvas under `parent`
// (null: a root canvas of its own, scaled from a 1080 x 1920 portrait
// reference) and fills the scene references of `mngr` with it. Names are the
// ones the round and other components look up:
//
//   QuizCanvas
//     Background, ProgressGrid (GridLayoutGroup, one row)
//       Slot0..SlotN-1 / characterImg, questCounterTxt
//     TimerBar / TimerFill (Image, horizontal fill)
//     QuestionMedia / QuestionImage (Button: enlarge), QuizVideoViewer (RawImage)
//     QuestionText
//     AnswerButtonHolder (GridLayoutGroup, one column)
//       0..3 (Image + Button) / ImgCircle / ImgCircleText, AnswerText,
//                                correctAnswerSprite, smallTickImg, smallCrossImg
//     QuestionExplanationPopup (dims the screen; UIAnimController) /
//       Panel / QuestExpText, CloseButton
//
// The answer buttons call mngr.SelectAnswer with their own object, the close
// button HideQuestionExplanationBtnClick, the picture EnlargeQuestionImage;
// all of those listeners end with `mngr`. The highlight, default and letter
// pictures are drawn here. The canvas and the popup start hidden. When mngr
// has a timer, its fill bar is the screen's TimerFill.
// Thread: main thread only.

#include "platform/scene/object.h"
#include "quiz/round/quiz_mngr.h"

namespace pawnstride {

struct QuizCanvasLayout {
  int progressSlots = 8;
  ps::ui::Vec2 referenceResolution{1080.0f, 1920.0f};
};

ps::GameObject* BuildQuizCanvas(QuizMngr& mngr, ps::GameObject* parent,
                                const QuizCanvasLayout& layout = {});

}  // namespace pawnstride
