// The board as a player sees it in the composed game: the rules card is a
// card that hides what lies under it, it and the board's pictures and
// buttons keep clear of what the player needs on the board, and the card
// never stays over the board for the match.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "platform/image/image.h"
#include "platform/image/texture.h"
#include "platform/input/input.h"
#include "platform/scene/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_system.h"
#include "session/net/session_net.h"
#include "tests/app/composed_game.h"

namespace pawnstride::test {
namespace {

constexpr const char* kCard = "MyLudoCanvas/RulesPanel";

// The object's drawn rect in frame pixels (its scale included).
ps::RectF PixelsOf(ComposedGame& game, std::string_view path) {
  ps::GameObject* o = game.Find(path);
  EXPECT_NE(o, nullptr) << path;
  if (!o) return {};
  return game.client().ui().ToFrame(o->GetComponent<ps::ui::RectTransform>()->worldRect());
}

bool Overlap(const ps::RectF& a, const ps::RectF& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Inside(const ps::RectF& inner, const ps::RectF& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

std::string Describe(const ps::RectF& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
         " x " + std::to_string(r.height) + ")";
}

// A two-player room on the sample campaign, at the board's start.
struct Match {
  explicit Match(const std::string& name)
      : hosts(name), master(hosts, name + "_master"), guest(hosts, name + "_guest") {}
  bool Start() {
    if (!master.ReadyToPlay() || !guest.ReadyToPlay()) return false;
    if (!Register(master, "Ann") || !Register(guest, "Bob")) return false;
    const std::string start = "LobbyCanvas/PlayersListScreen/StartGameBtn";
    if (!RunBoth(master, guest, [&] {
          ps::GameObject* o = master.Find(start);
          return o && o->activeInHierarchy() && o->GetComponent<ps::ui::Button>()->interactable;
        }))
      return false;
    if (!master.Tap(start)) return false;
    return RunBoth(
        master, guest,
        [&] { return master.Active("MyLudoCanvas") && guest.Active("MyLudoCanvas"); }, 30.0);
  }
  Game& board(ComposedGame& game) { return *game.Find("MyLudoCanvas")->GetComponent<Game>(); }

  GameHosts hosts;
  ComposedGame master;
  ComposedGame guest;
};

TEST(ComposedBoard, TheRulesCardIsOpaqueAndNothingOnTheBoardCoversWhatThePlayerNeeds) {
  Match m("board_layout");
  ASSERT_TRUE(m.Start());
  ComposedGame& game = m.master;
  // The voice bar shows once the voice login is through.
  ASSERT_TRUE(RunBoth(m.master, m.guest, [&] { return game.Active("VoiceCanvas/ChatMenu"); }));
  ASSERT_TRUE(game.Active(kCard)) << "the rules card shows when the board starts";
  game.Step();
  const ps::Image frame = game.Capture();
  game.Screenshot("composed_board_start.png");

  // A card, not text on the squares: every point of its face away from its
  // text, picture and button has the face's colour, whatever lies under it.
  // (The face is the card's own image where the card has no face of its own.)
  ps::GameObject* faceObject = game.Find(std::string(kCard) + "/Card");
  if (!faceObject) faceObject = game.Find(kCard);
  const ps::ui::Color face = faceObject->GetComponent<ps::ui::Image>()->color;
  EXPECT_EQ(face.a, 1.0f);
  const ps::RectF card = PixelsOf(game, faceObject->path());
  for (float fx : {0.03f, 0.5f, 0.97f})
    for (float fy : {0.04f, 0.96f}) {
      const ps::Rgba8 p = frame.At(static_cast<int>(card.x + fx * card.width),
                                   static_cast<int>(card.y + fy * card.height));
      const ps::Rgba8 want = face.ToRgba8();
      EXPECT_TRUE(std::abs(p.r - want.r) <= 2 && std::abs(p.g - want.g) <= 2 &&
                  std::abs(p.b - want.b) <= 2)
          << "the board shows through the card at " << fx << ", " << fy << ": " << int(p.r) << ","
          << int(p.g) << "," << int(p.b);
    }

  // What the player needs to see and tap.
  const ps::RectF board = PixelsOf(game, "MyLudoCanvas/Board_Holder/BoardImg");
  const float yard = board.width * 6.0f / 15.0f;
  struct Need {
    std::string what;
    ps::RectF rect;
  };
  std::vector<Need> yards, controls;
  for (float x : {board.x, board.x + board.width - yard})
    for (float y : {board.y, board.y + board.height - yard})
      yards.push_back({"a yard", {x, y, yard, yard}});
  for (int seat = 1; seat <= 4; ++seat) {
    const std::string s = std::to_string(seat);
    controls.push_back({"name " + s, PixelsOf(game, "MyLudoCanvas/PlayerName_" + s)});
    for (int k = 0; k < 4; ++k)
      controls.push_back({"home slot " + s + "/" + std::to_string(k),
                          PixelsOf(game, "MyLudoCanvas/Board_Holder/BoardImg/initPos_" + s +
                                             "/slot" + std::to_string(k))});
    // The dice at its spot in this seat's yard.
    const ps::RectF spot = PixelsOf(game, "MyLudoCanvas/Board_Holder/BoardImg/DicePos_" + s);
    const ps::RectF dice = PixelsOf(game, "MyLudoCanvas/Board_Holder/Dice");
    controls.push_back({"dice spot " + s,
                        {spot.x + spot.width / 2 - dice.width / 2,
                         spot.y + spot.height / 2 - dice.height / 2, dice.width, dice.height}});
  }
  controls.push_back({"turn line", PixelsOf(game, "MyLudoCanvas/TurnStatusText")});
  controls.push_back({"Rules button", PixelsOf(game, "MyLudoCanvas/RulesButton")});
  controls.push_back({"voice bar", PixelsOf(game, "VoiceCanvas/ChatMenu")});
  controls.push_back({"Chat button", PixelsOf(game, "ChatCanvas/OpenChatBtn")});

  const ps::RectF picture = PixelsOf(game, std::string(kCard) + "/TutorialPicture");
  const ps::RectF music = PixelsOf(game, "MyLudoCanvas/MusicButtonHolder/MusicButton");
  ASSERT_TRUE(game.Active("MyLudoCanvas/MusicButtonHolder/MusicButton"));
  const struct {
    const char* what;
    ps::RectF rect;
    bool yardsToo;
  } items[] = {
      {"the tutorial picture", picture, true},
      {"the rules card", PixelsOf(game, kCard), false},
      {"the music button", music, true},
  };
  for (const auto& item : items) {
    for (const Need& need : controls)
      EXPECT_FALSE(Overlap(item.rect, need.rect))
          << item.what << " " << Describe(item.rect) << " covers the " << need.what << " "
          << Describe(need.rect);
    if (item.yardsToo) {
      for (const Need& need : yards)
        EXPECT_FALSE(Overlap(item.rect, need.rect))
            << item.what << " " << Describe(item.rect) << " covers " << need.what << " "
            << Describe(need.rect);
    }
  }
  EXPECT_TRUE(Inside(picture, card)) << "the picture " << Describe(picture) << " is off the card";
  EXPECT_FALSE(Overlap(music, board)) << "the music button is on the board";
  for (const char* button : {"VoiceChatBtn", "TextChatBtn"})
    EXPECT_FALSE(Overlap(music, PixelsOf(game, std::string("VoiceCanvas/ChatMenu/") + button)))
        << button;

  // The picture on the card is the stored one.
  const std::string media = game.dataRoot() + "/PawnstrideUpdateData/CampaignsCommonMedia/" +
                            game.device().settings().GetString("SelectedCampaignPrefs") + "/" +
                            game.device().settings().GetString("SelectedLanguagePrefs") +
                            "/tutorial.png";
  const ps::ImageResult stored = ps::LoadImageFile(media);
  ASSERT_TRUE(stored.ok()) << media;
  auto* shown = game.Find(std::string(kCard) + "/TutorialPicture")->GetComponent<ps::ui::Image>();
  ASSERT_TRUE(shown->sprite && shown->sprite->texture());
  EXPECT_TRUE(*shown->sprite->texture()->image() == *stored.value);
}

TEST(ComposedBoard, TheRulesCardClosesByItsButtonsTheOwnRollTheOwnTurnsEndAndTheSessionEnd) {
  Match m("board_rules");
  ASSERT_TRUE(m.Start());
  ComposedGame& master = m.master;  // seat 1, whose turn opens the match
  ComposedGame& guest = m.guest;    // seat 3
  const std::string rulesButton = "MyLudoCanvas/RulesButton";
  ASSERT_TRUE(master.Active(kCard));
  ASSERT_TRUE(guest.Active(kCard));

  // OK puts it away; the Rules button brings it back and puts it away.
  ASSERT_TRUE(master.Tap(std::string(kCard) + "/CloseRulesButton"));
  EXPECT_FALSE(master.Active(kCard));
  ASSERT_TRUE(master.Tap(rulesButton));
  EXPECT_TRUE(master.Active(kCard));
  ASSERT_TRUE(master.Tap(rulesButton));
  EXPECT_FALSE(master.Active(kCard));
  ASSERT_TRUE(master.Tap(rulesButton));
  ASSERT_TRUE(master.Active(kCard));

  // The player's own roll puts it away.
  Game& masterBoard = m.board(master);
  const std::string dice = "MyLudoCanvas/Board_Holder/Dice/buttonBounceDice";
  ASSERT_TRUE(RunBoth(master, guest, [&] { return master.Active(dice); }));
  ASSERT_TRUE(master.Tap(dice));
  EXPECT_EQ(masterBoard.stats().rolls, 1);
  EXPECT_FALSE(master.Active(kCard)) << "the card stayed over the board at the player's roll";

  // The guest never taps: its card goes when its own first turn has ended.
  Game& guestBoard = m.board(guest);
  Manager& turns = *guest.Find("MyLudoCanvas")->GetComponent<Manager>();
  ASSERT_TRUE(RunBoth(
      master, guest, [&] { return turns.playerTurnID == 3; }, 120.0));
  EXPECT_TRUE(guest.Active(kCard)) << "open until the guest's own turn has ended";
  guest.Screenshot("composed_board_guest_turn.png");
  ASSERT_TRUE(RunBoth(
      master, guest, [&] { return turns.playerTurnID != 3 || !guest.Active(kCard); }, 120.0));
  guest.Step();
  EXPECT_EQ(guestBoard.stats().rolls, 0);
  EXPECT_FALSE(guest.Active(kCard)) << "the card outlived the guest's first turn";
  guest.Screenshot("composed_board_mid_match.png");

  // Opened again, it goes with the session's end (the guest leaves).
  ASSERT_TRUE(master.Tap(rulesButton));
  ASSERT_TRUE(master.Active(kCard));
  SessionNet::Of(guest.device())->room().LeaveRoom();
  ASSERT_TRUE(RunBoth(
      master, guest, [&] { return masterBoard.endGameSession; }, 120.0));
  ASSERT_TRUE(master.RunUntil(
      [&] { return master.Active("MyLudoCanvas/EndSessionPanel/LeaveButton"); }, 10.0));
  EXPECT_FALSE(master.Active(kCard)) << "the card shows through the session-end board";
  master.Screenshot("composed_board_session_end.png");
}

}  // namespace
}  // namespace pawnstride::test
