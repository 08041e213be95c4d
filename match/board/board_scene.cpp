/*
 * Builds the board scene in code: widgets, linked components, sounds and painted pictures.
 * BuildBoardScene hangs the game components on one canvas, points them at each other, fills their
 * fields with the widgets and returns the parts with the canvas switched off. AddMatchCountdowns
 * and PlacePinSet work on that result, so they come after it. Widgets and the painted board take
 * their cells from the same grid functions, which keeps pins and picture aligned. RulesCard
 * watches the match from the rules panel and closes it when play moves on.
 */
#include "match/board/board_scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "match/board/board_rules.h"
#include "platform/audio/audio_clip.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/animator.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

#ifndef PAWNSTRIDE_BOARD_SOUNDS_DIR
#define PAWNSTRIDE_BOARD_SOUNDS_DIR ""
#endif

namespace pawnstride {

using ps::Rgba8;
using ps::ui::Vec2;

namespace {

constexpr float kBoardSide = kBoardCellSize * kGridSize;
constexpr float kPinSize = kBoardCellSize * 0.8f;

// Both anchors sit on one point, so sizeDelta is the full size and the position is an offset from
// that point of the parent: its centre by default, its bottom-left corner where {0, 0} is passed
// together with BoardUnits.
ps::GameObject* Ui(ps::Device& d, const std::string& name, ps::GameObject* parent, Vec2 size,
                   Vec2 at, Vec2 anchor = {0.5f, 0.5f}) {
  ps::GameObject* o = ps::ui::CreateUiObject(d, name, parent);
  auto* rt = o->GetComponent<ps::ui::RectTransform>();
  rt->anchorMin = rt->anchorMax = anchor;
  rt->sizeDelta = size;
  rt->anchoredPosition = at;
  return o;
}

ps::Sprite SpriteOf(ps::Image image, std::string name) {
  return ps::Sprite(ps::Texture::Create(std::move(image), std::move(name)));
}

ps::ui::Image* AddImage(ps::GameObject* o, const ps::Sprite& sprite,
                        ps::ui::Color colour = ps::ui::Color::White()) {
  auto* image = o->AddComponent<ps::ui::Image>();
  image->sprite = sprite;
  image->color = colour;
  return image;
}

ps::ui::Text* AddText(ps::GameObject* o, std::string text, int size, ps::ui::Color colour) {
  auto* t = o->AddComponent<ps::ui::Text>();
  t->text = std::move(text);
  t->fontSize = size;
  t->fontStyle = ps::FontStyle::Bold;
  t->alignment = ps::TextAnchor::MiddleCenter;
  t->color = colour;
  // A label lying on a button must not catch the tap meant for the button.
  t->raycastTarget = false;
  return t;
}

Vec2 BoardUnits(GridCell cell) {
  const BoardPoint p = CellCentre(cell, kBoardCellSize);
  return {p.x, p.y};
}

// A file that cannot be read gives a log line and null, so a missing sound does not stop the scene
// from being built; AddSound then passes the null on to its source.
std::shared_ptr<const ps::AudioClip> LoadClip(ps::Device& d, const char* name) {
  const std::string dir = PAWNSTRIDE_BOARD_SOUNDS_DIR;
  auto result = ps::LoadAudioFile(dir + "/" + name + ".wav");
  if (!result.ok()) {
    d.log().Error(std::string("Board sound ") + name + " not loaded: " + result.error);
    return nullptr;
  }
  return std::make_shared<const ps::AudioClip>(std::move(*result.value));
}

ps::SoundSource* AddSound(ps::Device& d, ps::GameObject* o, const char* clip) {
  auto* source = o->AddComponent<ps::SoundSource>();
  source->SetClip(LoadClip(d, clip));
  return source;
}

ps::ui::Color Tint(Rgba8 c, float alpha = 1.0f) {
  return ps::ui::Color::FromRgba8(c).WithAlpha(alpha);
}

// The board's text colour, shared by the labels.
constexpr ps::ui::Color kInk{0.12f, 0.12f, 0.16f, 1.0f};

// Builds the hidden original of one seat's pin set, which PlacePinSet copies. The pins have to
// stay the set's first children in the order 0 to 3, because the copy is read back by child index.
ps::GameObject* BuildPinSetTemplate(ps::Device& d, ps::GameObject* parent, int seat,
                                    const ps::Sprite& ring, const ps::Sprite& hand) {
  ps::GameObject* set = Ui(d, "Pins_Player" + std::to_string(seat), parent, {0, 0}, {0, 0});
  const ps::Sprite pinSprite =
      SpriteOf(DrawPinPicture(64, ColourOfSeat(seat)), "pin_" + PinLetterOfSeat(seat));
  for (int k = 0; k < kPinsPerSeat; ++k) {
    ps::GameObject* pin =
        Ui(d, PinLetterOfSeat(seat) + std::to_string(k), set, {kPinSize, kPinSize}, {0, 0});
    AddImage(pin, pinSprite);
    pin->AddComponent<ps::ui::Button>();
    // At 0.8 x 1.5 = 1.2 cells the highlighter reaches over neighbouring squares, so it takes no
    // raycasts and cannot cover a pin standing there.
    ps::GameObject* highlighter =
        Ui(d, "highlighter", pin, {kPinSize * 1.5f, kPinSize * 1.5f}, {0, 0});
    AddImage(highlighter, ring, {1.0f, 1.0f, 1.0f, 0.95f})->raycastTarget = false;
    highlighter->SetActive(false);
    if (k == 0) {
      ps::GameObject* pointer = Ui(d, "handPointer", pin, {kPinSize, kPinSize}, {0, kPinSize});
      AddImage(pointer, hand)->raycastTarget = false;
      pointer->SetActive(false);
    }
  }
  set->SetActive(false);
  return set;
}

void BuildFinishParts(ps::Device& d, BoardScene& s, ps::GameObject* board);
ps::GameObject* AddButton(ps::Device& d, ps::GameObject* parent, const std::string& name,
                          const std::string& label, Vec2 at, ps::ui::Color colour);

}  // namespace

Rgba8 ColourOfSeat(int seat) {
  static constexpr std::array<Rgba8, 4> colours = {
      Rgba8{46, 160, 67, 255}, Rgba8{242, 196, 15, 255}, Rgba8{41, 110, 215, 255},
      Rgba8{222, 56, 48, 255}};
  // Clamped before the lookup, so seat 0 gives green and seat 5 gives red instead of reading
  // outside the table.
  return colours[static_cast<std::size_t>(std::clamp(seat, 1, 4) - 1)];
}

// The order matters: all five components exist before they are linked to each other and before
// widgets are stored in them, the dice faces are made before the dice, and BuildFinishParts needs
// the canvas and the game already set in the struct.
BoardScene BuildBoardScene(ps::Device& d) {
  BoardScene s;
  s.canvas = ps::ui::CreateUiObject(d, "MyLudoCanvas");
  s.canvas->AddComponent<ps::ui::Canvas>();
  ps::GameObject* c = s.canvas;

  const ps::Sprite ring = SpriteOf(DrawRingPicture(96, 10), "ring");
  const ps::Sprite hand = SpriteOf(DrawHandPicture(64), "hand");

  ps::GameObject* holder = Ui(d, "Board_Holder", c, {kBoardSide, kBoardSide}, {0, 0});
  ps::GameObject* board = Ui(d, "BoardImg", holder, {kBoardSide, kBoardSide}, {0, 0});
  AddImage(board, SpriteOf(DrawBoardPicture(static_cast<int>(kBoardCellSize)), "board"))
      ->raycastTarget = false;

  // The countdown rings lie under the pins, around each yard.
  for (int seat = 1; seat <= kSeats; ++seat) {
    // A yard is six cells wide, so its middle lies 3.0 cells in; CellCentre already adds 0.5,
    // hence + 2.5. The ring's 5.6 cells leave 0.2 of a cell free on each side.
    const GridCell yard = YardCorner(seat - 1);
    ps::GameObject* fillObject = Ui(d, "TurnTimer_" + std::to_string(seat), board,
                                    {kBoardCellSize * 5.6f, kBoardCellSize * 5.6f},
                                    BoardUnits({yard.col + 2.5f, yard.row + 2.5f}), {0, 0});
    auto* fill = AddImage(fillObject, ring, Tint(ColourOfSeat(seat)));
    fill->type = ps::ui::Image::Type::Filled;
    fill->fillMethod = ps::ui::Image::FillMethod::Radial360;
    fill->raycastTarget = false;
    fillObject->SetActive(false);
    s.countdownFills[static_cast<std::size_t>(seat - 1)] = fill;
  }

  s.game = c->AddComponent<Game>();
  s.manager = c->AddComponent<Manager>();
  s.player = c->AddComponent<Player>();
  s.kill = c->AddComponent<Kill>();
  s.win = c->AddComponent<Win>();
  Game& g = *s.game;
  g.manager = s.manager;
  g.player = s.player;
  g.kill = s.kill;
  g.win = s.win;
  s.manager->game = s.game;
  s.manager->player = s.player;
  s.manager->win = s.win;
  s.player->game = s.game;
  s.player->manager = s.manager;
  s.kill->gameRef = s.game;
  s.win->game = s.game;
  s.win->manager = s.manager;

  for (int colour = 0; colour < kSeats; ++colour) {
    ps::GameObject* slots =
        Ui(d, "initPos_" + std::to_string(colour + 1), board, {0, 0}, {0, 0}, {0, 0});
    for (int k = 0; k < kPinsPerSeat; ++k)
      Ui(d, "slot" + std::to_string(k), slots, {kPinSize, kPinSize},
         BoardUnits(HomeSlotCell(colour, k)) - Vec2{0, 0}, {0, 0});
    ps::GameObject* path =
        Ui(d, "wayPoints_" + PinLetterOfSeat(colour + 1), board, {0, 0}, {0, 0}, {0, 0});
    // Squares are created in walking order, so square k is child k - 1 of the path: position 1 is
    // child 0 and position 57 is child 56.
    for (int k = 1; k <= kPathLength; ++k)
      Ui(d, "square" + std::to_string(k), path, {kBoardCellSize, kBoardCellSize},
         BoardUnits(SquareCell(colour, k)), {0, 0});
    g.wayPointList[static_cast<std::size_t>(colour)] = path;
  }
  // Slots and squares are placed relative to the board's bottom-left corner.
  for (int colour = 0; colour < kSeats; ++colour) {
    // The slot group is found again by name, so this text must match the one it was created with.
    for (ps::GameObject* group : {board->Find("initPos_" + std::to_string(colour + 1)),
                                  g.wayPointList[static_cast<std::size_t>(colour)].get()}) {
      auto* rt = group->GetComponent<ps::ui::RectTransform>();
      // Anchors from 0 to 1 with no extra size give the group the board's own rectangle, and the
      // pivot puts its origin at the corner. A child offset by BoardUnits then lands on its
      // painted cell.
      rt->anchorMin = {0, 0};
      rt->anchorMax = {1, 1};
      rt->sizeDelta = {0, 0};
      rt->pivot = {0, 0};
      rt->anchoredPosition = {0, 0};
    }
  }

  // Dice spots: the centre of each yard.
  for (int seat = 1; seat <= kSeats; ++seat) {
    const GridCell yard = YardCorner(seat - 1);
    g.postour[static_cast<std::size_t>(seat - 1)] =
        Ui(d, "DicePos_" + std::to_string(seat), board, {1, 1},
           BoardUnits({yard.col + 2.5f, yard.row + 2.5f}), {0, 0});
  }
  for (int f = 1; f <= 6; ++f)
    g.im[static_cast<std::size_t>(f - 1)] =
        SpriteOf(DrawDiceFace(64, f), "dice" + std::to_string(f));
  ps::GameObject* dice =
      Ui(d, "Dice", holder, {kBoardCellSize * 1.2f, kBoardCellSize * 1.2f}, {0, 0});
  // Dereferences a face stored by the loop above, so the faces must be made first; index 3 is the
  // four.
  AddImage(dice, *g.im[3])->raycastTarget = false;
  dice->AddComponent<ps::ui::Animator>();
  g.Dice = dice;
  ps::GameObject* diceButton =
      Ui(d, "buttonBounceDice", dice, {kBoardCellSize * 1.2f, kBoardCellSize * 1.2f}, {0, 0});
  // The clear colour hides this image, yet it gives the button an area to tap; the dice picture
  // itself takes no raycasts.
  AddImage(diceButton, ps::Sprite(), ps::ui::Color::Clear());
  diceButton->AddComponent<ps::ui::Animator>();
  // The component pointer is captured by value: the struct it comes from is a local that is gone
  // by the time of a click.
  diceButton->AddComponent<ps::ui::Button>()->onClick.AddListener(
      s.game, [game = s.game] { game->buttondice(); });
  s.player->buttonBounceDice = diceButton;

  // Names and left markers: above the top yards, below the bottom ones.
  for (int seat = 1; seat <= kSeats; ++seat) {
    const GridCell yard = YardCorner(seat - 1);
    const bool top = yard.row < 7.0f;
    // The name box hangs on the canvas centre while BoardUnits counts from the board's left edge,
    // so half the side is subtracted. For a left yard this gives 3 - 7.5 = -4.5 cells; y lies 30
    // units beyond the board's edge.
    const Vec2 at = {BoardUnits({yard.col + 2.5f, 0}).x - kBoardSide * 0.5f,
                     (top ? 1.0f : -1.0f) * (kBoardSide * 0.5f + 30.0f)};
    ps::GameObject* name = Ui(d, "PlayerName_" + std::to_string(seat), c, {260, 44}, at);
    g.playernamesTextbox[static_cast<std::size_t>(seat - 1)] =
        AddText(name, "", 30, Tint(ColourOfSeat(seat)));
    ps::GameObject* left =
        Ui(d, "LeftMarker_" + std::to_string(seat), board, {kBoardCellSize * 4, 40},
           BoardUnits({yard.col + 2.5f, yard.row + 2.5f}), {0, 0});
    AddText(left, "LEFT", 30, kInk);
    left->SetActive(false);
    g.gameLeftImgList.push_back(left);
  }

  ps::GameObject* status = Ui(d, "TurnStatusText", c, {640, 56}, {0, kBoardSide * 0.5f + 90.0f});
  s.manager->turnStatusText = AddText(status, " ", 34, kInk);
  // "<name> is answering a question." outgrows the line with a longer name:
  // the line shrinks to fit instead of losing its end.
  s.manager->turnStatusText->resizeTextForBestFit = true;
  s.manager->turnStatusText->resizeTextMinSize = 18;
  s.manager->turnStatusText->resizeTextMaxSize = 34;

  // The rules card: an opaque card over the middle of the board, no taller
  // than the band between the home slots, with the picture on its left and
  // the text and OK on its right.
  constexpr ps::ui::Color kRulesButton{0.18f, 0.33f, 0.62f, 1.0f};
  ps::GameObject* rules = Ui(d, "RulesPanel", c, {580, 240}, {0, 0});
  AddImage(rules, ps::Sprite(), kRulesButton);
  ps::GameObject* face = Ui(d, "Card", rules, {0, 0}, {0, 0});
  auto* faceRect = face->GetComponent<ps::ui::RectTransform>();
  faceRect->anchorMin = {0, 0};
  faceRect->anchorMax = {1, 1};
  // With stretched anchors the size is the parent's minus 12, which leaves a border of 6 units in
  // the panel's colour on every side.
  faceRect->sizeDelta = {-12, -12};
  AddImage(face, ps::Sprite(), {0.99f, 0.97f, 0.92f, 1.0f})->raycastTarget = false;
  ps::GameObject* picture = Ui(d, "TutorialPicture", rules, {116, 116}, {-205, 0});
  s.rulesPicture = AddImage(picture, SpriteOf(DrawRulesPicture(116), "tutorial"));
  s.rulesPicture->raycastTarget = false;
  s.rulesPicture->preserveAspect = true;
  auto* rulesText =
      AddText(Ui(d, "RulesText", rules, {390, 124}, {70, 44}),
              "Roll the dice, answer the question, move a pin.\nA six moves out and rolls again.",
              24, kInk);
  rulesText->resizeTextForBestFit = true;
  rulesText->resizeTextMinSize = 16;
  rulesText->resizeTextMaxSize = 24;
  ps::GameObject* ok = AddButton(d, rules, "CloseRulesButton", "OK", {70, -72}, kRulesButton);
  ok->GetComponent<ps::ui::RectTransform>()->sizeDelta = {190, 64};
  ok->GetComponent<ps::ui::Button>()->onClick.AddListener(
      s.game, [game = s.game] { game->ShowHideRules(false); });
  AddButton(d, c, "RulesButton", "Rules", {-kBoardSide * 0.5f + 95.0f, -kBoardSide * 0.5f - 120.0f},
            kRulesButton)
      ->GetComponent<ps::ui::Button>()
      ->onClick.AddListener(s.game, [game = s.game] {
        // Passes the wanted state, not the current one: a hidden or missing panel asks to be
        // shown, a visible one to be hidden.
        game->ShowHideRules(!game->rulesTutorialHolder || !game->rulesTutorialHolder->activeSelf());
      });
  s.rules = rules->AddComponent<RulesCard>();
  s.rules->game = s.game;
  s.rules->picture = s.rulesPicture;
  rules->SetActive(false);
  g.rulesTutorialHolder = rules;

  g.audioDICE = AddSound(d, c, "dice");
  g.audioJump = AddSound(d, c, "jump");
  g.audioJump1 = AddSound(d, c, "jump1");
  g.gameWinAudio = AddSound(d, c, "win");
  s.kill->audioKill = AddSound(d, c, "kill");

  for (int seat = 1; seat <= kSeats; ++seat)
    s.pinTemplates[static_cast<std::size_t>(seat - 1)] =
        BuildPinSetTemplate(d, c, seat, ring, hand);
  BuildFinishParts(d, s, board);

  c->SetActive(false);
  return s;
}

// Takes the roll count at each opening, so only later rolls close the card: opened after 7 rolls,
// it goes when the count reaches 8.
void RulesCard::OnEnable() {
  rollsAtOpening_ = game ? game->stats().rolls : 0;
  ownTurnSeen_ = false;
}

// Closes the card when the match has ended, when dice were rolled since the opening, or when the
// local player's turn has come and gone. Opened during seat 2's turn, it stays for a player in
// seat 1 while the turn moves to 1, and closes when the turn moves on from there.
void RulesCard::Update() {
  if (!game) return;
  bool away = game->endGameSession || game->isMyGameOver || game->stats().rolls > rollsAtOpening_;
  // Without a valid local seat the turn test is left out and the other conditions decide alone.
  if (game->manager && game->player && IsValidSeat(game->player->pl_ID)) {
    const bool ownTurn = game->manager->playerTurnID == game->player->pl_ID;
    away = away || (ownTurnSeen_ && !ownTurn);
    ownTurnSeen_ = ownTurnSeen_ || ownTurn;
  }
  if (away) game->ShowHideRules(false);
}

// Fits the picture into its box with one factor for both axes, so it is not distorted: 232 x 116
// in a box of 116 x 116 gives min(0.5, 1) = 0.5. It reads sizeDelta and writes only localScale, so
// repeated runs do not shrink the picture further.
void RulesCard::LateUpdate() {
  if (!picture) return;
  auto* rt = picture->GetComponent<ps::ui::RectTransform>();
  // Keeps a zero or negative side out of the divisions below.
  if (!rt || rt->sizeDelta.x <= 0.0f || rt->sizeDelta.y <= 0.0f) return;
  const float scale = std::min(pictureBox.x / rt->sizeDelta.x, pictureBox.y / rt->sizeDelta.y);
  rt->localScale = {scale, scale, 1.0f};
}

// Hands the rings over in seat order, seat 1 at index 0, so the board has to be built first. Both
// timers go on the relay object, not on the canvas.
void AddMatchCountdowns(ps::GameObject& relayObject, const BoardScene& board) {
  auto* turn = relayObject.AddComponent<PlayerTurnTimer>();
  for (std::size_t i = 0; i < board.countdownFills.size(); ++i)
    turn->playerTimerImgList[i] = board.countdownFills[i];
  relayObject.AddComponent<Timer>();
}

// Copies the seat's hidden template under Board_Holder and registers the pins with the game.
// Returns null for a seat outside 1 to 4 or a scene without a canvas. It sets pinAddedUnderChild
// but does not test it: a second call for the same seat adds another copy and points the game at
// that one, so callers have to place each seat once.
ps::GameObject* PlacePinSet(BoardScene& board, int seat) {
  if (!IsValidSeat(seat) || !board.canvas) return nullptr;
  ps::Device& d = board.canvas->device();
  ps::GameObject* holder = board.canvas->Find("Board_Holder");
  ps::GameObject* copy =
      d.Instantiate(*board.pinTemplates[static_cast<std::size_t>(seat - 1)], holder);
  copy->SetActive(true);
  Game& g = *board.game;
  for (int k = 0; k < kPinsPerSeat; ++k) {
    ps::GameObject* pin = copy->GetChild(static_cast<std::size_t>(k));
    g.pins(seat)[static_cast<std::size_t>(k)] = pin;
    g.scal(seat)[static_cast<std::size_t>(k)] = pin;
    // The position comes from the game, so a pin goes to where the game has it standing, not
    // necessarily to its home slot.
    g.PlacePin(pin, seat - 1, g.pp(seat)[static_cast<std::size_t>(k)], k);
  }
  g.pinAddedUnderChild[static_cast<std::size_t>(seat - 1)] = true;
  return copy;
}

// ---- the end of the match ---------------------------------------------------------

namespace {

constexpr ps::ui::Color kPanelInk{0.96f, 0.95f, 0.90f, 1.0f};

ps::GameObject* AddButton(ps::Device& d, ps::GameObject* parent, const std::string& name,
                          const std::string& label, Vec2 at, ps::ui::Color colour) {
  ps::GameObject* o = Ui(d, name, parent, {190, 70}, at);
  AddImage(o, ps::Sprite(), colour);
  o->AddComponent<ps::ui::Button>();
  AddText(Ui(d, "Label", o, {180, 60}, {0, 0}), label, 28, kPanelInk);
  return o;
}

// Creates what the end of the match shows and stores it in the game, with texts empty and the
// panel, medals and result rows switched off. The canvas and the game must already be set in the
// struct.
void BuildFinishParts(ps::Device& d, BoardScene& s, ps::GameObject* board) {
  ps::GameObject* c = s.canvas;
  Game& g = *s.game;

  // Place counters beside each name box.
  ps::GameObject* winpanel = Ui(d, "winpanel", c, {0, 0}, {0, 0});
  for (int seat = 1; seat <= kSeats; ++seat) {
    const GridCell yard = YardCorner(seat - 1);
    const bool top = yard.row < 7.0f;
    const Vec2 at = {BoardUnits({yard.col + 2.5f, 0}).x - kBoardSide * 0.5f + 150.0f,
                     (top ? 1.0f : -1.0f) * (kBoardSide * 0.5f + 30.0f)};
    AddText(Ui(d, std::to_string(seat - 1), winpanel, {60, 44}, at), "", 30, kInk);
  }

  // Index place - 1 holds the medal of that place. The podium below dereferences these sprites, so
  // this loop must run before it.
  for (int place = 1; place <= kSeats; ++place)
    g.winPosMedalSprite[static_cast<std::size_t>(place - 1)] =
        SpriteOf(DrawMedalPicture(96, place), "medal" + std::to_string(place));
  for (int seat = 1; seat <= kSeats; ++seat) {
    const GridCell yard = YardCorner(seat - 1);
    ps::GameObject* medal = Ui(d, "Medal_" + std::to_string(seat), board,
                               {kBoardCellSize * 2.2f, kBoardCellSize * 2.2f},
                               BoardUnits({yard.col + 2.5f, yard.row + 2.5f}), {0, 0});
    // Which medal a seat gets depends on its final place, so the image starts without a picture
    // and hidden.
    auto* image = AddImage(medal, ps::Sprite());
    image->raycastTarget = false;
    medal->SetActive(false);
    g.winMedalPosObj[static_cast<std::size_t>(seat - 1)] = image;
  }

  ps::GameObject* stars = Ui(d, "StarSheet", c, {720, 1000}, {0, 0});
  AddImage(stars, SpriteOf(DrawStarSheet(360, 500), "stars"))->raycastTarget = false;
  stars->SetActive(false);
  g.starSheetObj = stars;

  ps::GameObject* panel = Ui(d, "EndSessionPanel", c, {680, 940}, {0, 0});
  AddImage(panel, ps::Sprite(), {0.13f, 0.15f, 0.22f, 1.0f});
  g.endSessionUIObj = panel;

  // The podium: first in the middle and highest, second left, third right.
  ps::GameObject* stage = Ui(d, "Stage", panel, {680, 420}, {0, 200});
  static constexpr std::array<float, 3> kStageX = {0.0f, -210.0f, 210.0f};
  static constexpr std::array<float, 3> kStageHeight = {170.0f, 120.0f, 90.0f};
  static constexpr std::array<ps::ui::Color, 3> kStageColour = {
      ps::ui::Color{0.85f, 0.68f, 0.18f, 1.0f}, ps::ui::Color{0.66f, 0.69f, 0.74f, 1.0f},
      ps::ui::Color{0.72f, 0.45f, 0.24f, 1.0f}};
  const float base = -190.0f;
  for (std::size_t j = 0; j < kStageX.size(); ++j) {
    // Each column is stacked upwards from the base. For first place (h = 170) the block spans -190
    // to -20, the name slot -16 to 64 and the medal 68 to 152, so 4 units separate them and all
    // stay below the stage's top at 210.
    const float x = kStageX[j], h = kStageHeight[j];
    ps::GameObject* block =
        Ui(d, "Block" + std::to_string(j), stage, {180, h}, {x, base + h * 0.5f});
    AddImage(block, ps::Sprite(), kStageColour[j])->raycastTarget = false;
    AddText(Ui(d, "Place", block, {180, h}, {0, 0}), std::to_string(j + 1), 54,
            {0.13f, 0.15f, 0.22f, 0.55f});
    ps::GameObject* slot =
        Ui(d, "Slot" + std::to_string(j), stage, {210, 80}, {x, base + h + 44.0f});
    AddText(slot, "", 26, kPanelInk);
    slot->SetActive(false);
    g.miniLeadereboardStagePlayerScores.push_back(slot);
    ps::GameObject* medal =
        Ui(d, "Medal" + std::to_string(j), stage, {84, 84}, {x, base + h + 130.0f});
    AddImage(medal, *g.winPosMedalSprite[j])->raycastTarget = false;
    medal->SetActive(false);
    g.miniLeadereboardStageMedalsObj.push_back(medal);
  }

  // The leaderboard: one row per finisher, name left, score right.
  ps::GameObject* board2 = Ui(d, "Leaderboard", panel, {600, 260}, {-0, -150});
  AddImage(board2, ps::Sprite(), {1.0f, 1.0f, 1.0f, 0.07f})->raycastTarget = false;
  ps::GameObject* names = Ui(d, "Names", board2, {600, 260}, {0, 0});
  ps::GameObject* scores = Ui(d, "Scores", board2, {600, 260}, {0, 0});
  for (int j = 0; j < kSeats; ++j) {
    // Four rows of 65 fill the height of 260: y is 97.5, 32.5, -32.5 and -97.5.
    const float y = 97.5f - 65.0f * static_cast<float>(j);
    // The name box spans -280 to 100 and the score box 120 to 280, which leaves 20 units between
    // them.
    ps::GameObject* name = Ui(d, std::to_string(j), names, {380, 56}, {-90, y});
    AddText(name, "", 30, kPanelInk)->alignment = ps::TextAnchor::MiddleLeft;
    name->SetActive(false);
    ps::GameObject* score = Ui(d, std::to_string(j), scores, {160, 56}, {200, y});
    AddText(score, "", 30, {0.98f, 0.82f, 0.30f, 1.0f})->alignment = ps::TextAnchor::MiddleRight;
    score->SetActive(false);
  }
  g.miniLeaderboardNamesHolder = names;
  g.miniLeaderboardScoresHolder = scores;

  ps::GameObject* leave =
      AddButton(d, panel, "LeaveButton", "Play again", {-220, -380}, {0.18f, 0.55f, 0.30f, 1.0f});
  leave->GetComponent<ps::ui::Button>()->onClick.AddListener(
      s.game, [game = s.game] { game->GoBackToRegistration(); });
  ps::GameObject* quit =
      AddButton(d, panel, "QuitButton", "Quit", {0, -380}, {0.70f, 0.22f, 0.20f, 1.0f});
  quit->GetComponent<ps::ui::Button>()->onClick.AddListener(
      s.game, [game = s.game] { game->QuitApplicationBtnClick(); });
  quit->SetActive(false);
  g.gameQuitBtn = quit;
  ps::GameObject* share =
      AddButton(d, panel, "ShareButton", "Share", {220, -380}, {0.20f, 0.42f, 0.75f, 1.0f});
  share->SetActive(false);
  g.shareBtn = share;
  panel->SetActive(false);
}

}  // namespace

// ---- pictures ------------------------------------------------------------------

namespace {

// Clips the rectangle to the image, so callers may pass one that reaches over an edge; a width or
// height of zero or less paints nothing.
void Fill(ps::Image& img, int x0, int y0, int w, int h, Rgba8 c) {
  for (int y = std::max(0, y0); y < std::min(img.height(), y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(img.width(), x0 + w); ++x) img.Set(x, y, c);
}

// Tests pixel centres, hence the + 0.5, so a disc centred on half the size comes out symmetric.
// The loops run one pixel wider than the radius because the casts to int drop fractions; the
// distance test decides.
void Disc(ps::Image& img, float cx, float cy, float r, Rgba8 c) {
  for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y)
    for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
      if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      if (dx * dx + dy * dy <= r * r) img.Set(x, y, c);
    }
}

// Moves each channel three fifths of the way to white: 46 becomes 46 + 209 * 3 / 5 = 171. The sum
// is done in int and cannot pass 255 before the cast.
Rgba8 Lighter(Rgba8 c) {
  auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(v + (255 - v) * 3 / 5); };
  return {up(c.r), up(c.g), up(c.b), 255};
}

}  // namespace

// Paints in layers, later over earlier: yards, white track, coloured start squares and home
// columns, centre, last squares. Image rows run down like grid rows, so cells are used without the
// flip that CellCentre makes.
ps::Image DrawBoardPicture(int cell) {
  const int side = cell * kGridSize;
  ps::Image img(side, side, Rgba8{250, 247, 240, 255});
  const Rgba8 line{70, 70, 80, 255};
  auto cellRect = [&](GridCell g, Rgba8 colour) {
    const int x = static_cast<int>(g.col) * cell, y = static_cast<int>(g.row) * cell;
    Fill(img, x, y, cell, cell, line);
    Fill(img, x + 1, y + 1, cell - 2, cell - 2, colour);
  };
  for (int colour = 0; colour < kSeats; ++colour) {
    const Rgba8 c = ColourOfSeat(colour + 1);
    const GridCell yard = YardCorner(colour);
    const int x = static_cast<int>(yard.col) * cell, y = static_cast<int>(yard.row) * cell;
    Fill(img, x, y, 6 * cell, 6 * cell, c);
    Fill(img, x + cell / 2, y + cell / 2, 5 * cell, 5 * cell, Rgba8{255, 255, 255, 255});
    for (int k = 0; k < kPinsPerSeat; ++k) {
      const GridCell slot = HomeSlotCell(colour, k);
      // A radius of 0.55 cells against a pin's 0.4 leaves a rim of the slot visible around a pin.
      Disc(img, (slot.col + 0.5f) * static_cast<float>(cell),
           (slot.row + 0.5f) * static_cast<float>(cell), static_cast<float>(cell) * 0.55f,
           Lighter(c));
    }
  }
  for (int i = 0; i < kTrackLength; ++i) cellRect(TrackCell(i), Rgba8{255, 255, 255, 255});
  for (int colour = 0; colour < kSeats; ++colour) {
    const Rgba8 c = ColourOfSeat(colour + 1);
    cellRect(SquareCell(colour, 1), c);
    // Stops at 56: square 57 lies in the centre block, where the triangles would paint over it, so
    // it is drawn at the end.
    for (int k = 52; k < kPathLength; ++k) cellRect(SquareCell(colour, k), Lighter(c));
    // Square 9 of each colour gets a dot; with the four coloured start squares that marks all
    // eight entries of kSafeSquares.
    for (int safe : {9}) {
      const GridCell g = SquareCell(colour, safe);
      Disc(img, (g.col + 0.5f) * static_cast<float>(cell),
           (g.row + 0.5f) * static_cast<float>(cell), static_cast<float>(cell) * 0.25f,
           Rgba8{150, 150, 160, 255});
    }
  }
  // The centre: four triangles, each towards its colour's home column.
  const int c0 = 6 * cell, c1 = 9 * cell;
  const float mid = 7.5f * static_cast<float>(cell);
  for (int y = c0; y < c1; ++y)
    for (int x = c0; x < c1; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - mid, dy = static_cast<float>(y) + 0.5f - mid;
      int colour = 0;  // green's home column comes from the left
      // The larger offset picks the axis and its sign the side. y grows downwards, so dy < 0 is
      // the top, where colour 1's home column enters; a pixel exactly on a diagonal goes to the
      // left or right triangle.
      if (std::abs(dy) > std::abs(dx))
        colour = dy < 0 ? 1 : 3;
      else
        colour = dx < 0 ? 0 : 2;
      img.Set(x, y, ColourOfSeat(colour + 1));
    }
  for (int colour = 0; colour < kSeats; ++colour)
    cellRect(SquareCell(colour, kPathLength), Lighter(ColourOfSeat(colour + 1)));
  return img;
}

namespace {

// Glyphs of the digits 1 to 4, five columns by seven rows.
constexpr std::array<std::array<const char*, 7>, 4> kDigits = {{
    {"00100", "01100", "00100", "00100", "00100", "00100", "01110"},
    {"01110", "10001", "00001", "00010", "00100", "01000", "11111"},
    {"11110", "00001", "00001", "01110", "00001", "00001", "11110"},
    {"00010", "00110", "01010", "10010", "11111", "00010", "00010"},
}};

Rgba8 Darker(Rgba8 c) {
  return {static_cast<std::uint8_t>(c.r * 3 / 5), static_cast<std::uint8_t>(c.g * 3 / 5),
          static_cast<std::uint8_t>(c.b * 3 / 5), 255};
}

// A five-pointed star: inside when the point lies within the polygon of its
// ten outer and inner corners.
void Star(ps::Image& img, float cx, float cy, float outer, Rgba8 c) {
  std::array<std::pair<float, float>, 10> corner{};
  for (int k = 0; k < 10; ++k) {
    // Outer and inner corners alternate every 36 degrees, starting at -90 degrees, which points up
    // because y grows downwards.
    const float r = k % 2 == 0 ? outer : outer * 0.42f;
    const float a = -1.5707964f + static_cast<float>(k) * 0.62831855f;
    corner[static_cast<std::size_t>(k)] = {cx + r * std::cos(a), cy + r * std::sin(a)};
  }
  for (int y = static_cast<int>(cy - outer); y <= static_cast<int>(cy + outer); ++y)
    for (int x = static_cast<int>(cx - outer); x <= static_cast<int>(cx + outer); ++x) {
      if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      bool inside = false;
      for (std::size_t i = 0, j = corner.size() - 1; i < corner.size(); j = i++) {
        const auto [xi, yi] = corner[i];
        const auto [xj, yj] = corner[j];
        // Even-odd test: each edge crossed to the right of the point flips the result, so an odd
        // number means inside. The first comparison also leaves out level edges, so yj - yi is not
        // zero in the division.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
      }
      if (inside) img.Set(x, y, c);
    }
}

}  // namespace

ps::Image DrawMedalPicture(int size, int place) {
  static constexpr std::array<Rgba8, 4> metals = {
      Rgba8{236, 186, 38, 255}, Rgba8{196, 202, 210, 255}, Rgba8{205, 127, 60, 255},
      Rgba8{110, 140, 170, 255}};
  const std::size_t k = static_cast<std::size_t>(std::clamp(place, 1, 4) - 1);
  ps::Image img(size, size, ps::kTransparent);
  const float s = static_cast<float>(size);
  // The ribbon: two bands from the top corners to the disc.
  for (int y = 0; y < size / 2; ++y) {
    const float t = static_cast<float>(y) / (s * 0.5f);
    const int half = size / 9;
    // The bands lean inwards, from 18% and 82% of the width at the top to about 40% and 60% at
    // half height; the disc is drawn afterwards and covers those ends.
    const int left = static_cast<int>(s * (0.18f + 0.22f * t));
    const int right = static_cast<int>(s * (0.82f - 0.22f * t));
    Fill(img, left - half, y, 2 * half, 1, Rgba8{200, 40, 52, 255});
    Fill(img, right - half, y, 2 * half, 1, Rgba8{40, 80, 190, 255});
  }
  const float cx = s * 0.5f, cy = s * 0.62f, r = s * 0.36f;
  Disc(img, cx, cy, r, Darker(metals[k]));
  Disc(img, cx, cy, r * 0.84f, metals[k]);
  // At size 96 a glyph dot is 4 pixels, so the digit is 20 x 28 and starts 10 left of and 14 above
  // the disc's centre; the lower limit of 1 keeps a digit on small pictures.
  const int unit = std::max(1, size / 24);
  const int gx = static_cast<int>(cx) - unit * 5 / 2, gy = static_cast<int>(cy) - unit * 7 / 2;
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 5; ++col)
      if (kDigits[k][static_cast<std::size_t>(row)][col] == '1')
        Fill(img, gx + col * unit, gy + row * unit, unit, unit, Darker(metals[k]));
  return img;
}

ps::Image DrawStarSheet(int width, int height) {
  ps::Image img(width, height, ps::kTransparent);
  // A fixed scatter, so that the sheet is the same on every device.
  std::uint32_t state = 0x9E3779B9u;
  // A xorshift step on unsigned 32-bit values. The state has to start non-zero, since zero maps to
  // itself and would put every star in one place.
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int i = 0; i < 40; ++i) {
    // Separate statements fix the order of the draws; as arguments of one call they could be
    // evaluated in any order, and the scatter could change with the compiler. Width and height
    // must be above 0 for the modulo.
    const float x = static_cast<float>(next() % static_cast<std::uint32_t>(width));
    const float y = static_cast<float>(next() % static_cast<std::uint32_t>(height));
    const float r = 6.0f + static_cast<float>(next() % 14u);
    Star(img, x, y, r, i % 3 == 0 ? Rgba8{255, 255, 255, 230} : Rgba8{255, 205, 40, 240});
  }
  return img;
}

ps::Image DrawPinPicture(int size, Rgba8 colour) {
  ps::Image img(size, size, ps::kTransparent);
  const float r = static_cast<float>(size) * 0.5f;
  Disc(img, r, r, r - 1.0f, Rgba8{40, 40, 48, 255});
  Disc(img, r, r, r - 5.0f, colour);
  Disc(img, r - r * 0.25f, r - r * 0.25f, r * 0.22f, Lighter(colour));
  return img;
}

ps::Image DrawRingPicture(int size, int thickness) {
  ps::Image img(size, size, ps::kTransparent);
  const float r = static_cast<float>(size) * 0.5f;
  Disc(img, r, r, r, ps::kWhite);
  // Cuts the hole by writing transparent pixels over the white disc, which relies on Set replacing
  // a pixel and not blending it. With size 96 and thickness 10 the hole's radius is 38.
  Disc(img, r, r, r - static_cast<float>(thickness), ps::kTransparent);
  return img;
}

ps::Image DrawDiceFace(int size, int face) {
  ps::Image img(size, size, Rgba8{40, 40, 48, 255});
  Fill(img, 3, 3, size - 6, size - 6, ps::kWhite);
  const float s = static_cast<float>(size), a = s * 0.27f, b = s * 0.5f, e = s * 0.73f;
  std::vector<std::pair<float, float>> pips;
  // Faces build up from shared pips: odd faces have the centre, 2 and up one diagonal, 4 and up
  // the other, and 6 the middle pair. So 5 is the centre plus both diagonals, and 6 has no centre.
  if (face % 2 == 1) pips.push_back({b, b});
  if (face >= 2) pips.insert(pips.end(), {{a, a}, {e, e}});
  if (face >= 4) pips.insert(pips.end(), {{e, a}, {a, e}});
  if (face == 6) pips.insert(pips.end(), {{a, b}, {e, b}});
  for (auto [x, y] : pips) Disc(img, x, y, s * 0.09f, Rgba8{30, 30, 36, 255});
  return img;
}

ps::Image DrawRulesPicture(int size) {
  ps::Image img(size, size, ps::kTransparent);
  // Skips transparent pixels, so a part pasted later does not punch its square outline out of an
  // earlier one. It clips on the right and bottom only, so the offsets must not be negative.
  auto paste = [&img](const ps::Image& part, int x0, int y0) {
    for (int y = 0; y < part.height(); ++y)
      for (int x = 0; x < part.width(); ++x)
        if (part.At(x, y).a > 0 && x0 + x < img.width() && y0 + y < img.height())
          img.Set(x0 + x, y0 + y, part.At(x, y));
  };
  paste(DrawDiceFace(size * 5 / 8, 6), 0, 0);
  const int pin = size / 2;
  // At size 116 the die is 72 wide and the pin covers 58 to 116, so they overlap by 14 pixels; the
  // pin is pasted second to lie on top.
  paste(DrawPinPicture(pin, ColourOfSeat(1)), size - pin, size - pin);
  return img;
}

ps::Image DrawHandPicture(int size) {
  ps::Image img(size, size, ps::kTransparent);
  // A downward arrow pointing at the pin below it.
  for (int y = 0; y < size; ++y) {
    // The upper half is a shaft of constant width; below it the half width shrinks row by row to a
    // tip on the bottom row. At size 64 the shaft reaches 9.6 to each side, the head starts at 16
    // and the last row has 0.5, which is two pixels.
    const float half =
        y < size / 2 ? static_cast<float>(size) * 0.15f : static_cast<float>(size - y) * 0.5f;
    for (int x = 0; x < size; ++x)
      if (std::abs(static_cast<float>(x) + 0.5f - static_cast<float>(size) * 0.5f) <= half)
        img.Set(x, y, Rgba8{255, 140, 0, 255});
  }
  return img;
}

}  // namespace pawnstride
