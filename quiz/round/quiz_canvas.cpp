/*
 * Builds the whole quiz screen in code, pictures included, and hands the round references to the
 * parts it works with. The pictures come from distance functions that are sampled once per pixel
 * and turned into soft-edged sprites. BuildQuizCanvas paints the shared sprites first, then
 * creates the objects from top to bottom of the screen, since the buttons and the picture frame
 * take sprites already stored in the round. Taps reach the round through listeners tied to it. The
 * finished canvas is left hidden until a question is shown.
 */
#include "quiz/round/quiz_canvas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/scene/device.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layout.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "presentation/transitions/ui_anim_controller.h"

namespace pawnstride {

namespace {

using ps::ui::Color;
using ps::ui::Vec2;

// ---- drawn pictures: shapes by signed distance, edges smoothed over a pixel

using Distance = std::function<float(float x, float y)>;  // < 0 inside

// Samples the shape at each pixel's centre and turns the distance into coverage: -0.5 or less is
// full, 0 is half and 0.5 or more is none. Coverage scales only the alpha, so a colour with alpha
// 40 gets 20 on the exact edge and its red, green and blue stay unmixed.
ps::Sprite Paint(int w, int h, ps::Rgba8 color, const Distance& shape, std::string name) {
  ps::Image image(w, h, ps::kTransparent);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float d = shape(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
      if (coverage <= 0.0f) continue;
      ps::Rgba8 c = color;
      c.a = static_cast<std::uint8_t>(std::lround(static_cast<float>(color.a) * coverage));
      image.Set(x, y, c);
    }
  return ps::Sprite(ps::Texture::Create(std::move(image), std::move(name)));
}

// Signed distance to a box from (0, 0) to (w, h), found by measuring against the box shrunk by r
// and then taking r off. For 960 x 170 with r 36, the centre gives qx -444 and qy -49, so the
// result is -49 - 36 = -85, the distance to the long edges. The radius must not exceed half the
// shorter side.
float RoundedBox(float x, float y, float w, float h, float r) {
  const float qx = std::abs(x - w * 0.5f) - (w * 0.5f - r);
  const float qy = std::abs(y - h * 0.5f) - (h * 0.5f - r);
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

// Projects the point on the line from a to b and clamps it to the two ends, which gives the stroke
// round caps. The ends must differ, or the division is by zero.
float Segment(float x, float y, float ax, float ay, float bx, float by, float halfWidth) {
  const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(px - dx * t, py - dy * t) - halfWidth;
}

float Circle(float x, float y, float cx, float cy, float r) {
  return std::hypot(x - cx, y - cy) - r;
}

// A radius of half the height gives fully round ends, as with the 26 high timer bar and its radius
// of 13.
ps::Sprite RoundedRectSprite(int w, int h, float radius, ps::Rgba8 color, std::string name) {
  return Paint(
      w, h, color,
      [=](float x, float y) {
        return RoundedBox(x, y, static_cast<float>(w), static_cast<float>(h), radius);
      },
      std::move(name));
}

ps::Sprite CircleSprite(int size, ps::Rgba8 color, std::string name) {
  // The disc is drawn one pixel smaller than the picture allows, so the smoothed edge is not cut
  // off at the border: size 110 gives a radius of 54 around the centre 55.
  const float r = static_cast<float>(size) * 0.5f;
  return Paint(
      size, size, color, [=](float x, float y) { return Circle(x, y, r, r, r - 1.0f); },
      std::move(name));
}

// A white tick or cross on a coloured disc.
ps::Sprite MarkSprite(int size, ps::Rgba8 disc, bool tick, std::string name) {
  // All points and widths are fractions of the size, so the mark scales with the picture; at 96
  // the half width of a stroke is 6.72. The points take row 0 as the top, which puts the tick's
  // low corner at 0.69 of the height.
  const float s = static_cast<float>(size);
  const float w = s * 0.07f;
  ps::Image image(size, size, ps::kTransparent);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float inDisc = std::clamp(0.5f - Circle(px, py, s / 2, s / 2, s / 2 - 1), 0.0f, 1.0f);
      if (inDisc <= 0.0f) continue;
      // The smaller of two distances joins the two strokes into one shape, with no seam where they
      // meet.
      const float mark =
          tick ? std::min(Segment(px, py, s * 0.27f, s * 0.52f, s * 0.44f, s * 0.69f, w),
                          Segment(px, py, s * 0.44f, s * 0.69f, s * 0.74f, s * 0.33f, w))
               : std::min(Segment(px, py, s * 0.32f, s * 0.32f, s * 0.68f, s * 0.68f, w),
                          Segment(px, py, s * 0.68f, s * 0.32f, s * 0.32f, s * 0.68f, w));
      const float m = std::clamp(0.5f - mark, 0.0f, 1.0f);
      // Blends from the disc's colour to white by the mark's coverage: a channel of 46 at half
      // coverage becomes 23 + 127.5, rounded to 151.
      auto mix = [m](std::uint8_t a) {
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(a) * (1 - m) + 255.0f * m));
      };
      // The alpha follows the disc's outline alone, as the mark lies wholly inside it.
      image.Set(x, y,
                {mix(disc.r), mix(disc.g), mix(disc.b),
                 static_cast<std::uint8_t>(std::lround(255.0f * inDisc))});
    }
  return ps::Sprite(ps::Texture::Create(std::move(image), std::move(name)));
}

// A question mark on a pale card: the picture shown when neither the
// question nor its category has one.
ps::Sprite QuestionMarkSprite(int w, int h) {
  // Apart from the horizontal centre, the measures follow the height. For 360 x 240 the ring's
  // centre is (180, 81.6) with radius 38.4, and its half stroke is 10.8.
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float cx = fw * 0.5f, r = fh * 0.16f, stroke = fh * 0.045f, top = fh * 0.34f;
  ps::Image image(w, h, ps::kTransparent);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float card = std::clamp(0.5f - RoundedBox(px, py, fw, fh, fh * 0.06f), 0.0f, 1.0f);
      if (card <= 0.0f) continue;
      // The hook: the upper three quarters of a ring, then a stem and a dot.
      float ring = std::abs(Circle(px, py, cx, top, r)) - stroke;
      // A huge distance takes the lower left quarter of the ring out of the minimum below, which
      // leaves the open side of the hook.
      if (py > top && px < cx) ring = 1e9f;
      // At a height of 240 the stem runs from 120 to 150.72 and its cap ends at 161.52. The dot
      // starts at 167.4, so a gap of about 6 pixels stays between them.
      const float stem = Segment(px, py, cx, top + r, cx, top + r * 1.8f, stroke);
      const float dot = Circle(px, py, cx, top + r * 2.6f, stroke * 1.3f);
      const float mark = std::clamp(0.5f - std::min({ring, stem, dot}), 0.0f, 1.0f);
      // The two arguments are one channel of the card and of the mark; the mark's coverage picks
      // the blend between them.
      auto mix = [mark](float pale, float ink) {
        return static_cast<std::uint8_t>(std::lround(pale * (1 - mark) + ink * mark));
      };
      image.Set(x, y,
                {mix(226, 92), mix(232, 70), mix(245, 160),
                 static_cast<std::uint8_t>(std::lround(255.0f * card))});
    }
  return ps::Sprite(ps::Texture::Create(std::move(image), "defaultQuestionSprite"));
}

// ---- layout helpers ----------------------------------------------------------

ps::GameObject* Ui(ps::GameObject* parent, std::string name) {
  // The new object goes to the parent's device, so the parent must not be null.
  return ps::ui::CreateUiObject(parent->device(), std::move(name), parent);
}

ps::ui::RectTransform& Rt(ps::GameObject* object) {
  // The result is used unchecked, so the object must carry a RectTransform; the layout helpers
  // here all depend on that.
  return *object->GetComponent<ps::ui::RectTransform>();
}

void Stretch(ps::GameObject* object, float left = 0, float right = 0, float top = 0,
             float bottom = 0) {
  // Fills the parent apart from the given insets. Right and top are negated so that a positive
  // inset moves all four edges inwards. The offsets are set last, over a zero size and position,
  // because they describe the final edges.
  auto& rt = Rt(object);
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 1};
  rt.pivot = {0.5f, 0.5f};
  rt.anchoredPosition = {0, 0};
  rt.sizeDelta = {0, 0};
  rt.SetOffsetMin({left, bottom});
  rt.SetOffsetMax({-right, -top});
}

// Centred horizontally, `top` units below the parent's top edge.
void FromTop(ps::GameObject* object, Vec2 size, float top) {
  // Anchor and pivot both sit on a top edge, so `top` is the exact gap and a change of height
  // grows the object downwards only.
  auto& rt = Rt(object);
  rt.anchorMin = rt.anchorMax = {0.5f, 1.0f};
  rt.pivot = {0.5f, 1.0f};
  rt.sizeDelta = size;
  rt.anchoredPosition = {0, -top};
}

void At(ps::GameObject* object, Vec2 anchor, Vec2 size, Vec2 position) {
  // The object's centre is placed at `position` from the anchor point, so a negative x or y moves
  // it in from a right or top anchor.
  auto& rt = Rt(object);
  rt.anchorMin = rt.anchorMax = anchor;
  rt.pivot = {0.5f, 0.5f};
  rt.sizeDelta = size;
  rt.anchoredPosition = position;
}

ps::ui::Image* AddImage(ps::GameObject* object, Color color,
                        std::optional<ps::Sprite> sprite = std::nullopt) {
  auto* image = object->AddComponent<ps::ui::Image>();
  image->color = color;
  image->sprite = std::move(sprite);
  return image;
}

ps::ui::Text* AddText(ps::GameObject* object, int size, Color color, ps::TextAnchor alignment,
                      ps::FontStyle style = ps::FontStyle::Normal) {
  // Texts take no raycasts, so a tap on a label reaches the button beneath it.
  auto* text = object->AddComponent<ps::ui::Text>();
  text->fontSize = size;
  text->color = color;
  text->alignment = alignment;
  text->fontStyle = style;
  text->raycastTarget = false;
  return text;
}

constexpr Color kNavy{0.10f, 0.14f, 0.32f, 1.0f};
constexpr Color kInk{0.13f, 0.13f, 0.22f, 1.0f};
constexpr Color kViolet{0.42f, 0.27f, 0.78f, 1.0f};

// Builds one answer button with its letter, text and result marks. The index names the object and
// picks the letter, so it must be 0 to 3. The round's normal sprite has to be set before the call,
// because the button takes it here.
ps::GameObject* AnswerButton(QuizMngr& mngr, ps::GameObject* holder, int index,
                             const ps::Sprite& circle, const ps::Sprite& tick,
                             const ps::Sprite& cross) {
  auto* button = Ui(holder, std::to_string(index));
  auto* picture = AddImage(button, Color::White(), mngr.answerbtnNormalSprite);
  auto* b = button->AddComponent<ps::ui::Button>();
  b->targetGraphic = ps::Ref<ps::ui::Graphic>(picture);
  // The button starts disabled, the same state ResetAnswerButtons restores between questions.
  b->SetEnabled(false);
  // The listener holds a handle and not the raw pointer, so a call after the button is gone does
  // nothing.
  ps::Ref<ps::GameObject> self(button);
  b->onClick.AddListener(&mngr, [&mngr, self] {
    if (auto* object = self.get()) mngr.SelectAnswer(object);
  });

  auto* disc = Ui(button, "ImgCircle");
  // The disc covers 35 to 145 from the left edge, and the answer text starts at 175, clear of it.
  At(disc, {0, 0.5f}, {110, 110}, {90, 0});
  AddImage(disc, kViolet, circle)->raycastTarget = false;
  auto* letter = Ui(disc, quiz_names::kImgCircleText);
  Stretch(letter);
  static constexpr const char* kLetters[] = {"A", "B", "C", "D"};
  AddText(letter, 56, Color::White(), ps::TextAnchor::MiddleCenter, ps::FontStyle::Bold)->text =
      kLetters[index];

  auto* answer = Ui(button, quiz_names::kAnswerText);
  // The inset of 130 on the right keeps the text off the correct mark, which covers 22 to 118 from
  // that edge.
  Stretch(answer, 175, 130, 14, 14);
  auto* text = AddText(answer, 40, kInk, ps::TextAnchor::MiddleLeft);
  text->resizeTextMinSize = 18;
  text->resizeTextMaxSize = 48;

  auto* correct = Ui(button, quiz_names::kCorrectAnswerSprite);
  At(correct, {1, 0.5f}, {96, 96}, {-70, 0});
  AddImage(correct, Color::White(), tick)->raycastTarget = false;
  auto* smallTick = Ui(button, quiz_names::kSmallTickImg);
  // The small tick and the small cross share this corner, so showing both would draw one over the
  // other.
  At(smallTick, {1, 1}, {48, 48}, {-30, -30});
  AddImage(smallTick, Color::White(), tick)->raycastTarget = false;
  auto* smallCross = Ui(button, quiz_names::kSmallCrossImg);
  At(smallCross, {1, 1}, {48, 48}, {-30, -30});
  AddImage(smallCross, Color::White(), cross)->raycastTarget = false;
  // Hidden children remain in the tree, where the round finds them by name and switches them on.
  for (auto* hidden : {correct, smallTick, smallCross}) hidden->SetActive(false);
  return button;
}

}  // namespace

// Fills the round's sprites, lists and handles as it goes. Both lists are cleared before they are
// filled, so after a second build they hold only the new screen's objects. The round's timer must
// be set beforehand if it is to get the fill bar.
ps::GameObject* BuildQuizCanvas(QuizMngr& mngr, ps::GameObject* parent,
                                const QuizCanvasLayout& layout) {
  ps::Device& device = mngr.device();
  auto* canvas = ps::ui::CreateUiObject(device, "QuizCanvas", parent);
  auto* c = canvas->AddComponent<ps::ui::Canvas>();
  c->sortingOrder = 10;
  // Only a root canvas scales itself; under a parent it stretches to the parent's area and takes
  // over its scale.
  if (!parent) {
    auto* scaler = canvas->AddComponent<ps::ui::CanvasScaler>();
    scaler->scaleMode = ps::ui::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = layout.referenceResolution;
    scaler->matchWidthOrHeight = 0.5f;
  } else {
    Stretch(canvas);
  }

  constexpr float kButtonW = 960, kButtonH = 170;
  // The three button pictures have the size of a button cell, 960 x 170, so their round corners
  // are not distorted.
  mngr.answerbtnNormalSprite =
      RoundedRectSprite(960, 170, 36, {250, 250, 252, 255}, "answerbtnNormal");
  mngr.correctAnswerHighlightedSprite =
      RoundedRectSprite(960, 170, 36, {138, 222, 150, 255}, "correctAnswerHighlighted");
  mngr.wrongAnswerHighlightedSprite =
      RoundedRectSprite(960, 170, 36, {244, 140, 140, 255}, "wrongAnswerHighlighted");
  mngr.defaultQuestionSprite = QuestionMarkSprite(360, 240);
  // These three sprites are painted once and shared by the four buttons; the close button uses the
  // cross as well.
  const auto circle = CircleSprite(110, ps::kWhite, "circle");
  const auto tick = MarkSprite(96, {46, 160, 67, 255}, true, "tick");
  const auto cross = MarkSprite(96, {214, 60, 60, 255}, false, "cross");

  auto* background = Ui(canvas, "Background");
  Stretch(background);
  AddImage(background, kNavy);

  // Progress grid: one slot per category, in category order.
  auto* grid = Ui(canvas, "ProgressGrid");
  // With its pivot on the top edge, the grid shrinks towards that edge: scaled by 0.92 it is 956.8
  // wide and ends near 165, above the timer bar at 196.
  FromTop(grid, {1040, 140}, 36);
  // Six big cells with their wide spacing are a little wider than the screen.
  Rt(grid).localScale = {0.92f, 0.92f, 1.0f};
  auto* gl = grid->AddComponent<ps::ui::GridLayoutGroup>();
  gl->constraint = ps::ui::GridLayoutGroup::Constraint::FixedRowCount;
  gl->constraintCount = 1;
  gl->childAlignment = ps::TextAnchor::MiddleCenter;
  gl->cellSize = mngr.gridCellSmallSize;
  gl->spacing = {24, 0};
  const auto slotDisc = CircleSprite(120, {236, 238, 250, 255}, "slot");
  const auto badge = CircleSprite(48, {255, 196, 60, 255}, "badge");
  mngr.catgryProgressImages.clear();
  // The slot number is the index into the round's category list. Slots start inactive, so those
  // beyond the number of categories need not show.
  for (int i = 0; i < layout.progressSlots; ++i) {
    auto* slot = Ui(grid, "Slot" + std::to_string(i));
    AddImage(slot, Color::White(), slotDisc)->raycastTarget = false;
    auto* character = Ui(slot, quiz_names::kCharacterImg);
    Stretch(character, 10, 10, 10, 10);
    auto* picture = AddImage(character, Color::White());
    picture->preserveAspect = true;
    picture->raycastTarget = false;
    auto* counterBack = Ui(slot, "questCounterBadge");
    // The badge and the number use the same rectangle; the badge is created first so that the
    // number is drawn over it.
    At(counterBack, {1, 0}, {48, 48}, {-10, 10});
    AddImage(counterBack, Color::White(), badge)->raycastTarget = false;
    auto* counter = Ui(slot, quiz_names::kQuestCounterTxt);
    At(counter, {1, 0}, {48, 48}, {-10, 10});
    AddText(counter, 28, kInk, ps::TextAnchor::MiddleCenter, ps::FontStyle::Bold)->text = "0";
    slot->SetActive(false);
    mngr.catgryProgressImages.emplace_back(slot);
  }

  auto* timerBar = Ui(canvas, "TimerBar");
  FromTop(timerBar, {960, 26}, 196);
  AddImage(timerBar, {0.05f, 0.07f, 0.18f, 1.0f},
           RoundedRectSprite(960, 26, 13, ps::kWhite, "bar"));
  auto* fill = Ui(timerBar, "TimerFill");
  Stretch(fill);
  auto* fillImage = AddImage(fill, {1.0f, 0.74f, 0.22f, 1.0f},
                             RoundedRectSprite(960, 26, 13, ps::kWhite, "fill"));
  // The timer writes only fillAmount, which has an effect just on a filled image; the horizontal
  // method makes the bar shorten sideways.
  fillImage->type = ps::ui::Image::Type::Filled;
  fillImage->fillMethod = ps::ui::Image::FillMethod::Horizontal;
  // A round without a timer still gets the bar, but nothing moves it.
  if (auto* timer = mngr.timerRef.get())
    timer->questTimerImgFiller = ps::Ref<ps::ui::Image>(fillImage);

  auto* media = Ui(canvas, "QuestionMedia");
  FromTop(media, {760, 500}, 250);
  AddImage(media, Color::White(), RoundedRectSprite(760, 500, 28, {255, 255, 255, 40}, "frame"))
      ->raycastTarget = false;
  auto* picture = Ui(media, "QuestionImage");
  Stretch(picture, 16, 16, 16, 16);
  // The default picture stands in until a question sets its own.
  auto* questionImage = AddImage(picture, Color::White(), mngr.defaultQuestionSprite);
  questionImage->preserveAspect = true;
  picture->AddComponent<ps::ui::Button>()->onClick.AddListener(
      &mngr, [&mngr] { mngr.EnlargeQuestionImage(); });
  mngr.questionImage = ps::Ref<ps::ui::Image>(questionImage);
  auto* video = Ui(media, "QuizVideoViewer");
  // The video view covers the same area as the picture. Its raycasts are off so that it takes no
  // taps itself.
  Stretch(video, 16, 16, 16, 16);
  video->AddComponent<ps::ui::RawImage>()->raycastTarget = false;
  video->SetActive(false);
  mngr.quizVideoViewer = ps::Ref<ps::GameObject>(video);

  auto* question = Ui(canvas, "QuestionText");
  FromTop(question, {960, 250}, 780);
  auto* questionText =
      AddText(question, 46, Color::White(), ps::TextAnchor::MiddleCenter, ps::FontStyle::Bold);
  questionText->resizeTextForBestFit = true;
  questionText->resizeTextMinSize = 22;
  questionText->resizeTextMaxSize = 52;
  mngr.questTxtBox = ps::Ref<ps::ui::Text>(questionText);

  auto* holder = Ui(canvas, "AnswerButtonHolder");
  // Four buttons of 170 and three gaps of 22 make 746, so the column ends at 1806 of the 1920
  // reference height. Taller buttons or wider gaps must fit in the 114 left.
  FromTop(holder, {kButtonW, 4 * kButtonH + 3 * 22}, 1060);
  auto* column = holder->AddComponent<ps::ui::GridLayoutGroup>();
  column->constraint = ps::ui::GridLayoutGroup::Constraint::FixedColumnCount;
  column->constraintCount = 1;
  column->cellSize = {kButtonW, kButtonH};
  column->spacing = {0, 22};
  mngr.answerButtonHolder = ps::Ref<ps::GameObject>(holder);
  // The round's list holds the buttons in index order, A to D, matching the order of the column.
  mngr.answerBtnList.clear();
  for (int i = 0; i < 4; ++i)
    mngr.answerBtnList.emplace_back(AnswerButton(mngr, holder, i, circle, tick, cross));

  // The popup lies over the whole quiz screen and keeps taps from it.
  auto* popup = Ui(canvas, "QuestionExplanationPopup");
  // The popup is created as the canvas's last child, so it is drawn over the rest of the screen.
  Stretch(popup);
  AddImage(popup, {0.0f, 0.0f, 0.0f, 0.62f});
  // The round looks this component up on the popup object itself to play the hide animation.
  popup->AddComponent<UIAnimController>();
  auto* panel = Ui(popup, "Panel");
  At(panel, {0.5f, 0.5f}, {900, 900}, {0, 0});
  AddImage(panel, Color::White(), RoundedRectSprite(900, 900, 40, {255, 255, 255, 255}, "panel"));
  auto* explanation = Ui(panel, quiz_names::kQuestExpText);
  // The top inset of 150 leaves room for the close button, which reaches 118 below the panel's
  // edge.
  Stretch(explanation, 70, 70, 150, 70);
  auto* explanationText = AddText(explanation, 40, kInk, ps::TextAnchor::MiddleCenter);
  explanationText->resizeTextForBestFit = true;
  explanationText->resizeTextMinSize = 20;
  explanationText->resizeTextMaxSize = 44;
  auto* close = Ui(panel, "CloseButton");
  At(close, {1, 1}, {96, 96}, {-70, -70});
  auto* closeImage = AddImage(close, Color::White(), cross);
  close->AddComponent<ps::ui::Button>()->targetGraphic = ps::Ref<ps::ui::Graphic>(closeImage);
  close->GetComponent<ps::ui::Button>()->onClick.AddListener(
      &mngr, [&mngr] { mngr.HideQuestionExplanationBtnClick(); });
  // Hidden only after its children are built, and the round's handle goes on pointing to it.
  popup->SetActive(false);
  mngr.questionExplanationPopupGO = ps::Ref<ps::GameObject>(popup);

  canvas->SetActive(false);
  mngr.quizCanvas = ps::Ref<ps::GameObject>(canvas);
  return canvas;
}

}  // namespace pawnstride
