#pragma once
// The board scene, assembled in code: the board canvas "MyLudoCanvas" with
// Game, Manager, Player, Kill and Win, the board picture "Board_Holder/
// BoardImg" with the 57 squares of each colour's path and the home slots
// "initPos_1".."initPos_4", the dice with its four spots and its button, the
// name boxes, countdown fills, left markers, the status line and the rules
// panel, the board's sound sources, and the four pin-set templates
// "Pins_Player1".."Pins_Player4" (inactive; the match start copies them).
// The end of the match: the place counters "winpanel/0..3", a medal per seat
// "Medal_1".."Medal_4", the star sheet "StarSheet" and the session-end board
// "EndSessionPanel" (podium "Stage/Slot0..2" with "Stage/Medal0..2", the
// leaderboard "Leaderboard/Names/0..3" and "Leaderboard/Scores/0..3", the
// buttons "LeaveButton", "QuitButton" and "ShareButton"), all hidden.
// All pictures are drawn in code; the sounds are made at build time.
//
// The canvas is switched off when built: switching it on starts the board.
// Thread: main thread only.

#include <array>
#include <memory>

#include "match/board/countdowns.h"
#include "match/board/game.h"
#include "match/board/kill.h"
#include "match/board/turn_engine.h"
#include "match/board/win.h"
#include "platform/image/image.h"
#include "platform/ui/canvas.h"

namespace pawnstride {

inline constexpr float kBoardCellSize = 40.0f;  // canvas units per grid cell

// The rules card "RulesPanel" (with its OK button "CloseRulesButton", the
// text "RulesText" and the tutorial picture "TutorialPicture"): shown when
// the board starts, put away by OK and by the "Rules" button under the
// board (which also brings it back). So that it never stays over the board,
// it also goes away by itself, each time it shows, when the local player
// rolls, when the local player's turn ends, and when the local game or the
// session is over. It lies over the middle of the board, clear of the home
// slots, the dice spots and the names. The picture is fitted into its place
// on the card, whatever size a stored picture gives it.
class RulesCard : public ps::Component {
 public:
  ps::Ref<Game> game;
  ps::Ref<ps::ui::Image> picture;
  ps::ui::Vec2 pictureBox{116.0f, 116.0f};  // canvas units

  void OnEnable() override;
  void Update() override;
  void LateUpdate() override;

 private:
  int rollsAtOpening_ = 0;
  bool ownTurnSeen_ = false;
};

struct BoardScene {
  ps::GameObject* canvas = nullptr;  // "MyLudoCanvas"
  Game* game = nullptr;
  Manager* manager = nullptr;
  Player* player = nullptr;
  Kill* kill = nullptr;
  Win* win = nullptr;
  std::array<ps::GameObject*, 4> pinTemplates{};  // "Pins_Player1".."Pins_Player4"
  std::array<ps::Ref<ps::ui::Image>, 4> countdownFills;
  RulesCard* rules = nullptr;
  // The tutorial picture on the rules card (a built-in one until a stored
  // campaign picture replaces it).
  ps::ui::Image* rulesPicture = nullptr;
};

// Builds the board under a new root canvas (inactive).
BoardScene BuildBoardScene(ps::Device& device);
// Puts the per-turn and the lobby countdowns on the client relay's object,
// with the board's countdown fills.
void AddMatchCountdowns(ps::GameObject& relayObject, const BoardScene& board);
// Copies the pin-set template of `seat` under the board's holder, binds its
// pins to Game's pin arrays and puts them in their home slots. The match
// start does this for every seat; tests and tools use it as well.
ps::GameObject* PlacePinSet(BoardScene& board, int seat);

// The procedural pictures, `cell` pixels per grid cell.
ps::Image DrawBoardPicture(int cell);
ps::Image DrawPinPicture(int size, ps::Rgba8 colour);
ps::Image DrawRingPicture(int size, int thickness);
ps::Image DrawDiceFace(int size, int face);
ps::Image DrawHandPicture(int size);
// The rules card's built-in picture: a six and a pin.
ps::Image DrawRulesPicture(int size);
ps::Rgba8 ColourOfSeat(int seat);
// The medal of place 1 to 4 (gold, silver, bronze, steel) with its digit.
ps::Image DrawMedalPicture(int size, int place);
// Gold stars scattered on a clear sheet, the same for the same size.
ps::Image DrawStarSheet(int width, int height);

}  // namespace pawnstride
