// The answer panel of the quiz screen: the question's media, the answers
// typed into the buttons in one fitted size, the buttons' order and letters,
// and the category progress grid.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "platform/resources/local_files.h"
#include "platform/resources/resources.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/sound/sound.h"
#include "platform/text/utf8.h"
#include "platform/ui/layout.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "quiz/round/quiz_mngr.h"
#include "quiz/round/scene_lookup.h"

namespace pawnstride {

namespace {

using round_detail::ChildText;
using round_detail::TextOf;

// Indexed by button position, so callers must keep the index within 0 to 3.
constexpr const char* kLetters[] = {"A", "B", "C", "D"};
// Frames the fitting waits for the texts to be laid out before it gives up.
constexpr int kFitWaitFrames = 10;

// A uniformly random order of `items`: each gets a fresh random key and the
// list is sorted by the keys.
template <class T>
std::vector<T> RandomOrder(std::vector<T> items, ps::Random& random) {
  std::vector<std::pair<std::uint64_t, T>> keyed;
  keyed.reserve(items.size());
  for (auto& item : items) keyed.emplace_back(random.Next(), std::move(item));
  // Compares the keys alone, so T needs no ordering of its own; equal keys would keep the input
  // order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> out;
  out.reserve(keyed.size());
  for (auto& [key, item] : keyed) out.push_back(std::move(item));
  return out;
}

}  // namespace

// Buttons without an answer text are left out, so a position in the result need not match one in
// answerBtnList. The pointers are raw: a coroutine that waits must wrap them in Ref first, as
// CheckAnswerTextSize does.
std::vector<ps::ui::Text*> QuizMngr::AnswersBtnsTextsList() const {
  std::vector<ps::ui::Text*> texts;
  for (const auto& button : answerBtnList)
    if (auto* text = ChildText(button.get(), quiz_names::kAnswerText)) texts.push_back(text);
  return texts;
}

// ---- media -----------------------------------------------------------------

void QuizMngr::CheckQuestionImageVideo() {
  // The video takes precedence and the picture is the fallback. When TryPlayVideo returns false it
  // has already hidden the video surface, so the picture can be shown straight away.
  if (!currentAskedQuestion) return;
  const std::string video = TextOf(currentAskedQuestion->videoPath);
  if (video.empty()) {
    if (auto* surface = quizVideoViewer.get()) surface->SetActive(false);
  } else if (TryPlayVideo(video)) {
    return;
  }
  ShowQuestionPicture();
}

ps::LocalFileCheck QuizMngr::CheckVideoFile(const std::string& path) const {
  // Folders set in videoFolders replace the defaults entirely; the data folder and the resource
  // roots are used only when none are set.
  std::vector<std::string> folders = videoFolders;
  if (folders.empty()) {
    folders.push_back(device().dataFolder().root());
    for (const std::string& root : ps::Resources::DefaultRoots()) folders.push_back(root);
  }
  return ps::CheckLocalFile(path, device().dataFolder().root(), folders);
}

// False tells the caller to show the picture instead. Each failing path hides the surface first,
// so that a previous question's video does not stay in view.
bool QuizMngr::TryPlayVideo(const std::string& path) {
  auto* surface = quizVideoViewer.get();
  auto hide = [surface] {
    if (surface) surface->SetActive(false);
  };
  // Links and ".." are resolved before the folder check, so a link inside
  // the store that points elsewhere is not played.
  const ps::LocalFileCheck check = CheckVideoFile(path);
  // Handled apart from the other refusals so that the log can name the path that lies outside the
  // allowed folders.
  if (check.refusal == ps::LocalFileCheck::Refusal::Outside) {
    hide();
    log().Error("Video Not Avaialable");
    log().Error(
        "CheckQuestionImageVideo: the video is not under the data folder or the built-in "
        "assets; showing the picture: " +
        path);
    return false;
  }
  if (!check.ok()) {
    hide();
    log().Error("Video Not Avaialable");
    return false;
  }
  log().Error("Video Avaialable");
  // Created for the first playable video and then kept; later questions open their file in the
  // same player.
  if (!_quizMediaPlayer) _quizMediaPlayer = std::make_unique<ps::VideoPlayer>(videoBackend, log());
  // Opens the path the check returned, not the caller's text, so the file played is the one that
  // was checked.
  const auto status = _quizMediaPlayer->Open(check.path);
  if (!status.ok()) {
    hide();
    log().Error("Something wrong happend in CheckQuestionImageVideo() while assign videos: " +
                status.reason);
    return false;
  }
  _quizMediaPlayer->Play();
  // Links the sound at once instead of waiting for the next Update.
  FollowQuizVideoSound();
  if (surface) {
    surface->SetActive(true);
    if (auto* raw = surface->GetComponent<ps::ui::RawImage>())
      raw->texture = _quizMediaPlayer->texture();
  }
  return true;
}

// Tries three sources in turn: the question's own sprite, the sprite of its category, then the
// default sprite.
void QuizMngr::ShowQuestionPicture() {
  auto* image = questionImage.get();
  if (!image || !currentAskedQuestion) return;
  const Question& q = *currentAskedQuestion;
  const bool hasPath = !TextOf(q.spritePath).empty();
  // Both are needed: a sprite without a path is passed over, and a path without a sprite is logged
  // and falls through to the category.
  if (hasPath && q.quest_sprite) {
    image->sprite = *q.quest_sprite.value;
    log().Error(
        "Question Sprite Path And Sprite Available -> Load Downloaded Question Sprite ID : " +
        std::to_string(q.id));
    return;
  }
  // A picture whose file was missing at load time falls back like a question
  // without one.
  if (hasPath)
    log().Error("Question Sprite Path Set But Sprite Missing -> Load Category Sprite ID : " +
                std::to_string(q.id));
  // An index outside categoryList, negative ones included, leaves `category` null and leads to the
  // default sprite. The sign is tested before the cast, since a negative number would turn into a
  // huge unsigned one.
  const int slot = catIDForCatHolderRef;
  const Picture* category = nullptr;
  if (slot >= 0 && static_cast<std::size_t>(slot) < categoryList.size())
    category = &categoryList[static_cast<std::size_t>(slot)].textureDetails.categorySprite;
  if (category && *category) {
    image->sprite = *category->value;
    log().Error("Question Sprite Path Empty -> Load Category Sprite");
    return;
  }
  log().Error("Question Sprite Path Empty And Category Sprite Empty -> Load Default Question Mark");
  image->sprite = defaultQuestionSprite;
  log().Error("Loading Default Question Sprite");
}

// Does nothing until a first video has created the player. Frames advance only while it plays, but
// the sound is followed in either case, so it also gets to see a player that has stopped.
void QuizMngr::Update() {
  auto* player = _quizMediaPlayer.get();
  if (!player) return;
  if (player->isPlaying()) {
    player->Advance(time().delta);
    if (auto* surface = quizVideoViewer.get())
      if (auto* raw = surface->GetComponent<ps::ui::RawImage>()) raw->texture = player->texture();
  }
  FollowQuizVideoSound();
}

void QuizMngr::FollowQuizVideoSound() {
  if (!_quizMediaPlayer) return;
  // The sound link is made on first use and reused for later videos.
  if (!quizVideoSound_)
    quizVideoSound_ = std::make_unique<ps::VideoSound>(ps::DeviceAudio::Of(device()).backend());
  quizVideoSound_->Follow(*_quizMediaPlayer);
}

void QuizMngr::EnlargeQuestionImage() {
  // The flag flips even when there is no image to scale, so the next call still alternates between
  // double and normal size.
  enlargeSprite = !enlargeSprite;
  auto* image = questionImage.get();
  auto* rt = image ? image->GetComponent<ps::ui::RectTransform>() : nullptr;
  if (rt) rt->localScale = enlargeSprite ? ps::ui::Vec3{2.0f, 2.0f, 2.0f} : ps::ui::Vec3::One();
}

// ---- answers ---------------------------------------------------------------

void QuizMngr::ChooseShownAnswers() {
  shownAnswers_.clear();
  if (!currentAskedQuestion) return;
  const auto& answers = currentAskedQuestion->answers;
  auto* holder = answerButtonHolder.get();
  // The holder's children decide how many answers fit; the button list stands in when there is no
  // holder.
  const std::size_t slots = holder ? holder->childCount() : answerBtnList.size();
  // Everything fits, so the answers are taken whole in the question's order; AssignAnswers does
  // the shuffling.
  if (answers.size() <= slots) {
    shownAnswers_ = answers;
    return;
  }
  // More answers than buttons: a random choice that always holds a correct
  // answer, shown in the question's order.
  std::vector<std::size_t> all(answers.size());
  // Indices are shuffled instead of answers, so that sorting them later restores the question's
  // order. With 6 answers and 4 slots, the order 5, 0, 3, 1, 2, 4 picks 5, 0, 3, 1.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  auto order = RandomOrder(all, device().random());
  std::vector<std::size_t> picked(order.begin(),
                                  order.begin() + static_cast<std::ptrdiff_t>(slots));
  const auto isCorrect = [&](std::size_t i) { return answers[i].isCorrect; };
  // Steps in only when the draw missed every correct answer, which also means the one put in
  // cannot already be among the picks. If only 2 is correct and it replaces the 0 in 5, 0, 3, 1,
  // the sorted result is 1, 2, 3, 5. Zero slots are excluded because there would be no position to
  // replace.
  if (slots > 0 && std::none_of(picked.begin(), picked.end(), isCorrect)) {
    std::vector<std::size_t> correct;
    for (std::size_t i = 0; i < answers.size(); ++i)
      if (answers[i].isCorrect) correct.push_back(i);
    // A question with no answer marked correct keeps the plain random choice.
    if (!correct.empty()) {
      const auto slot =
          static_cast<std::size_t>(device().random().Range(0, static_cast<int>(slots)));
      picked[slot] = correct[static_cast<std::size_t>(
          device().random().Range(0, static_cast<int>(correct.size())))];
    }
  }
  std::sort(picked.begin(), picked.end());
  for (std::size_t i : picked) shownAnswers_.push_back(answers[i]);
}

// Fills the buttons in one of two ways. With canTypeText it types a shuffled order, one button
// after another; without it, it enables the buttons and sets the full texts at once in the
// question's order. ChooseShownAnswers must have run before, as shownAnswers_ is the source for
// both.
ps::Seq QuizMngr::AssignAnswers(bool canTypeText) {
  const std::size_t n = shownAnswers_.size();
  totalAnswerLength = 0.0f;
  for (const auto& answer : shownAnswers_)
    totalAnswerLength += static_cast<float>(ps::CodePointCount(TextOf(answer.answer)));
  // Seconds per character, chosen so that typing takes about one second per answer: 4 answers with
  // 40 characters in all give 0.1 s each, about 4 s together. Longer answers are therefore typed
  // faster. With no characters it is 0, which TyperText takes as "show at once".
  ansTypeSpeed = totalAnswerLength > 0.0f ? static_cast<float>(n) / totalAnswerLength : 0.0f;

  ps::Ref<ps::GameObject> holder = answerButtonHolder;
  if (!holder) co_return;
  if (canTypeText)
    for (std::size_t i = 0; i < n && i < holder->childCount(); ++i)
      holder->GetChild(i)->SetActive(true);
  // The shuffle is stored as well as shown: in typing mode, button i carries myAnswers[i].
  myAnswers = RandomOrder(shownAnswers_, device().random());
  // Local copies keep the texts steady: the members could be given new contents while this
  // coroutine is suspended in TyperText.
  const std::vector<Answer> typed = myAnswers;
  const std::vector<Answer> inOrder = shownAnswers_;
  const double speed = ansTypeSpeed;

  // The holder is tested again on each round because it may have gone while a text was being
  // typed.
  for (std::size_t i = 0; holder && i < holder->childCount(); ++i) {
    auto* child = holder->GetChild(i);
    auto* text = ChildText(child, quiz_names::kAnswerText);
    if (i < n) {
      if (canTypeText) {
        // Waits for this answer to finish before the next button starts.
        co_await TyperText(ps::Ref<ps::ui::Text>(text), TextOf(typed[i].answer), speed);
      } else {
        if (auto* button = child->GetComponent<ps::ui::Button>()) {
          button->SetEnabled(true);
          button->interactable = true;
        }
        if (text) text->text = TextOf(inOrder[i].answer);
      }
    } else {
      // Buttons beyond the number of answers are emptied and hidden. In typing mode this comes
      // after the last answer has been typed.
      if (text) text->text.clear();
      child->SetActive(false);
    }
  }
}

// Gives all answer texts one common size: lets each be fitted, measures them, and applies the
// smallest result, so 40, 32 and 36 become 32 everywhere. The texts must already hold the full
// answers, since they are what is measured; they are cleared at the end, ready for typing.
ps::Seq QuizMngr::CheckAnswerTextSize() {
  std::vector<ps::Ref<ps::ui::Text>> texts;
  for (auto* text : AnswersBtnsTextsList()) texts.emplace_back(text);
  if (texts.empty()) co_return;
  // ShowAnswersWithDelay waits for as long as this is set, so every exit from here on has to clear
  // it, or the answers would never appear.
  fitting_ = true;
  int frames = 0;
  // The first text stands for all of them: a positive best-fit size shows that layout has run. If
  // that text has gone, the wait runs into the frame limit instead of lasting forever.
  while (!texts.front() || texts.front()->fontSizeUsedForBestFit() <= 0) {
    if (++frames > kFitWaitFrames) {
      log().Error(
          "CheckAnswerTextSize: the answer texts were not laid out; sizes left as they are");
      fitting_ = false;
      co_return;
    }
    co_await ps::NextFrame();
  }
  for (auto& text : texts)
    if (text) text->resizeTextForBestFit = true;
  co_await ps::EndOfFrame();

  int smallest = 0;
  for (auto& text : texts) {
    if (!text) continue;
    auto* rt = text->GetComponent<ps::ui::RectTransform>();
    const auto layout = text->LayoutIn(rt ? rt->size() : ps::ui::Vec2{});
    // One failed measurement abandons the whole fitting, because a size taken from the others
    // might not suit this text.
    if (!layout.ok) {
      log().Error(
          "CheckAnswerTextSize: an answer text could not be laid out; sizes left as they are");
      fitting_ = false;
      co_return;
    }
    // 0 stands for "nothing measured yet", so the first size is taken as it is.
    smallest = smallest == 0 ? layout.fontSize : std::min(smallest, layout.fontSize);
  }
  co_await ps::EndOfFrame();
  for (auto& text : texts) {
    if (!text) continue;
    if (smallest > 0) text->fontSize = smallest;
    // Best fit goes off so that the common size holds; otherwise each text would be fitted on its
    // own again as characters are typed in.
    text->resizeTextForBestFit = false;
    text->text.clear();
  }
  fitting_ = false;
}

// Starts the typing once the size is settled. A fitting that begins during the first quarter
// second is waited for too; typing before its end would lose text, because the fitting clears the
// texts last.
ps::Seq QuizMngr::ShowAnswersWithDelay() {
  co_await ps::WaitSeconds(0.25);
  co_await ps::WaitWhile([this] { return fitting_; });
  // The buttons stay disabled while the answers are being typed.
  EnableDisableAnswerBtns(false);
  EmptyText();
  co_await AssignAnswers(true);
  // Buttons come back only if no answer was registered as pressed meanwhile.
  if (!answerBtnPressed) EnableDisableAnswerBtns(true);
}

ps::Seq QuizMngr::TyperText(ps::Ref<ps::ui::Text> textBox, std::string textToWrite,
                            double timeOffsetToWriteAnswer) {
  if (!textBox) co_return;
  textBox->text.clear();
  const int length = ps::CodePointCount(textToWrite);
  if (length == 0) co_return;
  // Character k is due at start + (k - 1) × offset of logical time; a frame
  // longer than the offset shows every character due by then, so the rate
  // does not depend on the frame rate.
  const double start = time().time();
  int shown = 0;
  while (true) {
    // The text can disappear during any wait, so it is tested again before each use.
    if (!textBox) co_return;
    // With an offset of 0.1 s, 0.25 s elapsed makes 1 + floor(2.5) = 3 characters due. The result
    // is capped at the length while still a double, so a very long pause cannot overflow the int.
    const double elapsed = time().time() - start;
    // One microsecond of slack (the clock's unit) absorbs the rounding of the
    // single-precision rate.
    const int due = timeOffsetToWriteAnswer > 0.0
                        ? static_cast<int>(std::min<double>(
                              length, 1.0 + std::floor((elapsed + 1e-6) / timeOffsetToWriteAnswer)))
                        : length;
    if (due > shown) {
      shown = due;
      // Rewrites the whole prefix, cut by code points, so a multi-byte character is never shown in
      // part.
      textBox->text = ps::Utf8Slice(textToWrite, 0, shown);
    }
    if (shown >= length) break;
    // Sleeps until the next character is due, measured from the start so that delays do not add
    // up: with 3 shown at 0.25 s and an offset of 0.1 s, the next is due at 0.3 s, so the wait is
    // 0.05 s. An offset of 0 never gets here, as the full text is shown in the first round.
    co_await ps::WaitSeconds(start + shown * timeOffsetToWriteAnswer - time().time() - 1e-6);
  }
  // Leaves the finished text up for a frame before the caller goes on.
  co_await ps::NextFrame();
}

void QuizMngr::EmptyText() {
  for (auto* text : AnswersBtnsTextsList()) text->text.clear();
}

// Switches the Button component, not the object, so a disabled answer remains visible.
void QuizMngr::EnableDisableAnswerBtns(bool enable) {
  for (const auto& ref : answerBtnList)
    if (auto* object = ref.get())
      if (auto* button = object->GetComponent<ps::ui::Button>()) button->SetEnabled(enable);
}

// ---- buttons ---------------------------------------------------------------

void QuizMngr::ResetShuffledAnswerBtns() {
  // Undoes a shuffle with the help of the object names, which must be a plain number from 0 to 3:
  // the button named "2" returns to index 2 and letter C.
  for (const auto& ref : answerBtnList) {
    auto* button = ref.get();
    if (!button) continue;
    button->SetActive(true);
    const std::string& name = button->name();
    int position = -1;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), position);
    // The whole name has to be the number. Names such as "2b" or "7" leave the button switched on
    // but with its present place and letter.
    if (ec != std::errc() || end != name.data() + name.size() || position < 0 || position > 3)
      continue;
    button->SetSiblingIndex(position);
    if (auto* letter = ChildText(button, quiz_names::kImgCircleText))
      letter->text = kLetters[position];
  }
}

void QuizMngr::ShuffleRandomAnswerButtons() {
  auto order = RandomOrder(answerBtnList, device().random());
  activeAnswerBtns.clear();
  // Hidden buttons take no part, so the letters run without gaps over those in view.
  for (auto& ref : order)
    if (ref && ref->activeInHierarchy()) activeAnswerBtns.push_back(ref);
  // Places are given in ascending order, so a later move does not shift the buttons already
  // placed. If the draw is "2", "0", "3", button "2" goes to index 0 and shows A, "0" shows B and
  // "3" shows C. From the fifth button on the letter is blank.
  for (std::size_t i = 0; i < activeAnswerBtns.size(); ++i) {
    auto* button = activeAnswerBtns[i].get();
    button->SetSiblingIndex(static_cast<int>(i));
    if (auto* letter = ChildText(button, quiz_names::kImgCircleText))
      letter->text = i < 4 ? kLetters[i] : "";
  }
}

// ---- progress grid -----------------------------------------------------------

void QuizMngr::SetProgressCatgryImages() {
  auto* loader = Loader();
  static const std::vector<CategoryTextureDetail> kNone;
  // Without a loader the list is empty, and every slot ends up hidden.
  const auto& entries = loader ? loader->categoryTexturesList : kNone;
  for (std::size_t i = 0; i < catgryProgressImages.size(); ++i) {
    auto* slot = catgryProgressImages[i].get();
    if (!slot) continue;
    // There may be more slots than categories: with 4 entries, slots 4 and up are switched off.
    if (i >= entries.size()) {
      slot->SetActive(false);
      continue;
    }
    const auto& entry = entries[i];
    if (auto* picture = slot->Find(quiz_names::kCharacterImg)) {
      if (auto* image = picture->GetComponent<ps::ui::Image>()) {
        if (entry.categorySprite) {
          image->sprite = *entry.categorySprite.value;
        } else {
          // Clears the sprite so that a picture from an earlier fill does not remain under another
          // category.
          image->sprite.reset();
        }
      }
    }
    // Filling the grid also restarts its counters, so any counts must be set again afterwards
    // through UpdateProgressCatgryCount.
    if (auto* count = ChildText(slot, quiz_names::kQuestCounterTxt)) count->text = "0";
    if (auto* parent = slot->parent()) {
      if (auto* grid = parent->GetComponent<ps::ui::GridLayoutGroup>()) {
        // Exactly six categories get the large cells and a horizontal gap of 75; any other number
        // gets the small cells and leaves the grid's spacing as it stands.
        if (entries.size() == 6) {
          grid->cellSize = gridCellBigSize;
          grid->spacing = {75.0f, 0.0f};
        } else {
          grid->cellSize = gridCellSmallSize;
        }
      }
    }
    slot->SetActive(true);
  }
}

void QuizMngr::UpdateProgressCatgryCount(int categoryIndex, int count) {
  // A negative index is ignored without a message, while one past the last slot is logged. `count`
  // replaces the number shown; it is not added to it.
  if (categoryIndex < 0) return;
  if (static_cast<std::size_t>(categoryIndex) >= catgryProgressImages.size()) {
    log().Error("UpdateProgressCatgryCount: no progress slot " + std::to_string(categoryIndex));
    return;
  }
  if (auto* text = ChildText(catgryProgressImages[static_cast<std::size_t>(categoryIndex)].get(),
                             quiz_names::kQuestCounterTxt))
    text->text = std::to_string(count);
}

}  // namespace pawnstride
