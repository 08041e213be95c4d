/*
 * Pins the exact JSON text of the match records, key order and number format included, and then
 * how the reader treats bad or incomplete input. Records are filled in memory, written, and
 * compared with literal strings, so a renamed key or a moved field fails here. One record is also
 * read back to show that nothing is lost on the way. The last test covers the mapping between
 * seats and pin letters.
 */
#include <gtest/gtest.h>

#include "match/records/records.h"

namespace pawnstride {
namespace {

using ps::json::Read;
using ps::json::Write;

TEST(MatchRecords, GoldenJson) {
  PlayerMove move;
  move.playerID = 2;
  move.playerPinColor = "y";
  move.pinID = 1;
  move.startMoveIndex = 12;
  move.endMoveIndex = 17;

  PlayerPinsData pins;
  pins.playerID = 3;
  pins.pinsID = {0, 14, 57, 1};

  KillPinData kill;
  kill.playerIDToKill = 2;
  kill.pinKilledIndex = 20;
  kill.killedPinName = "y2";
  kill.killedPinWayPointIndex = 1;
  kill.killedPinInitPosHolderName = "YellowHome2";

  WinPlayerData win;
  win.winnnerID = 1;
  win.winnerName = "Ana_17";
  win.scores = 67.0f;

  FinishPlayerData finish;
  // The braces fill the members in declaration order: 3 is playerID and 1 is playerPos, as the
  // JSON below shows.
  finish.playerData.push_back({3, 1, "Bo_4", 3750.0f});
  // A float near 2000 has steps of about 0.00012, so the stored value is roughly 2000.000122. The
  // writer must give the short form 2000.0001, which reads back to the same float.
  finish.playerData.push_back({1, 2, "Ana_17", 2000.0001f});
  finish.IsGameSessionEnded = true;

  ActivePlayerData active{4, "Cy_9"};
  QuestionRecvFormat question{0, 2, 3};

  EXPECT_EQ(
      Write(move),
      R"({"playerID":2,"playerPinColor":"y","pinID":1,"startMoveIndex":12,"endMoveIndex":17})");
  EXPECT_EQ(Write(pins), R"({"playerID":3,"pinsID":[0,14,57,1]})");
  EXPECT_EQ(Write(kill),
            R"({"playerIDToKill":2,"pinKilledIndex":20,"killedPinName":"y2",)"
            R"("killedPinWayPointIndex":1,"killedPinInitPosHolderName":"YellowHome2"})");
  EXPECT_EQ(Write(win),
            R"({"winnnerID":1,"winnerName":"Ana_17","isGameLeft":false,"scores":67.0})");
  EXPECT_EQ(
      Write(finish),
      R"({"playerData":[{"playerID":3,"playerPos":1,"playerName":"Bo_4","playerScores":3750.0},)"
      R"({"playerID":1,"playerPos":2,"playerName":"Ana_17","playerScores":2000.0001}],)"
      R"("IsGameSessionEnded":true})");
  EXPECT_EQ(Write(active), R"({"activePlID":4,"activePlName":"Cy_9"})");
  EXPECT_EQ(Write(question), R"({"questID":0,"categoryID":2,"categoryCode":3})");
  // A record that nobody filled writes its texts as null.
  EXPECT_EQ(Write(WinPlayerData{}),
            R"({"winnnerID":0,"winnerName":null,"isGameLeft":false,"scores":0.0})");

  auto back = Read<FinishPlayerData>(Write(finish));
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.value.playerData[1].playerScores, 2000.0001f);
  EXPECT_EQ(*back.value.playerData[1].playerName, "Ana_17");
}

TEST(MatchRecords, MalformedOrPartialInputIsAnErrorOrKeepsDefaults) {
  EXPECT_FALSE(Read<PlayerMove>("{\"playerID\":").ok());
  EXPECT_FALSE(Read<PlayerMove>(R"({"playerID":"two"})").ok());
  // An unknown key is skipped and absent keys keep their defaults, so playerID stays 0 and the
  // colour stays unset.
  auto partial = Read<PlayerMove>(R"({"pinID":3,"extra":true})");
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(partial.value.pinID, 3);
  EXPECT_EQ(partial.value.playerID, 0);
  EXPECT_FALSE(partial.value.playerPinColor.has_value());
}

TEST(MatchRecords, SeatLetters) {
  EXPECT_EQ(PinLetterOfSeat(1), "g");
  EXPECT_EQ(PinLetterOfSeat(4), "r");
  // Seats run from 1 to 4. Outside that range the letter is empty, and an unknown letter gives
  // seat 0, which is no seat.
  EXPECT_EQ(PinLetterOfSeat(0), "");
  EXPECT_EQ(PinLetterOfSeat(5), "");
  EXPECT_EQ(SeatOfPinLetter("b"), 3);
  EXPECT_EQ(SeatOfPinLetter("x"), 0);
}

}  // namespace
}  // namespace pawnstride
