/*
 * Turns sample quiz results into a report and compares it with expected values, starting with the
 * rounding and clock-text helpers and then the whole of BuildReport. The report tests share one
 * set of two-player inputs, and two of them change it before building, so an edit to those inputs
 * moves the expected values of several tests. Reports are compared partly as complete JSON text,
 * which fixes key order, number format and null handling as well as the values.
 */
#include "quiz/report/stat_report.h"

#include <gtest/gtest.h>

#include "tests/report/report_fixture.h"

namespace pawnstride {
namespace {

TEST(ReportRate, RoundsHalvesToEvenInSinglePrecision) {
  struct Case {
    int correct, asked;
    float rate;
  };
  // 1 of 8 is 12.5 and goes down to the even 12, while 3 of 8 is 37.5 and goes up to the even 38;
  // rounding halves upward would give 13 for the first. With nothing asked the rate is 0 instead
  // of a division by zero, even when the correct count is 5.
  for (const Case& c : {Case{1, 8, 12.0f}, Case{3, 8, 38.0f}, Case{2, 3, 67.0f}, Case{1, 3, 33.0f},
                        Case{0, 0, 0.0f}, Case{5, 0, 0.0f}, Case{7, 7, 100.0f}}) {
    // Exact float comparison works here because the rates are small whole numbers, which a float
    // holds exactly.
    EXPECT_EQ(Rate(c.correct, c.asked), c.rate) << c.correct << " of " << c.asked;
  }
}

TEST(ReportTimes, TwelveHourStartAndMinutesSecondsDuration) {
  // The text carries no morning or afternoon mark, so 14:05 becomes 02:05. Both midnight and noon
  // show as 12, never as 00.
  EXPECT_EQ(TwelveHourClock({2026, 3, 5, 14, 5, 0}), "02:05");
  EXPECT_EQ(TwelveHourClock({2026, 3, 5, 0, 30, 0}), "12:30");
  EXPECT_EQ(TwelveHourClock({2026, 3, 5, 12, 0, 0}), "12:00");
  // Whole hours are dropped rather than carried into the minutes: 3665 seconds is 61 minutes and 5
  // seconds and shows as 01:05.
  EXPECT_EQ(MinutesSeconds(61 * 60 + 5), "01:05");
  EXPECT_EQ(MinutesSeconds(3723), "02:03");
  EXPECT_EQ(MinutesSeconds(0), "00:00");
}

// The relay flags keep their defaults, which give a full report. The duration is set apart from
// the two clock times: they lie 65 minutes apart, which would show as 05:00, so the expected 01:05
// can come only from durationSeconds.
ReportInputs TwoPlayerInputs() {
  ReportInputs in;
  in.language = "ro";
  in.campaign = "Velkarion";
  in.campaignID = 6;
  in.gameName = "Pawnstride Quiz";
  in.categoryList = test::kCategories;
  in.records = test::TwoPlayers();
  in.today = {2026, 3, 5, 15, 10, 0};
  in.gameStart = {2026, 3, 5, 14, 5, 0};
  in.durationSeconds = 61 * 60 + 5;
  return in;
}

TEST(BuildReport, TwoPlayersGiveTheGoldenJson) {
  ps::Log log;
  auto capture = std::make_shared<ps::CaptureSink>();
  log.AddSink(capture);
  const std::string json =
      ps::json::Write(BuildReport(TwoPlayerInputs(), log), ps::json::Indent::Pretty);
  // Bo's third answer has an empty category name. It is missing from the category counts, which
  // add up to 6 against a total of 7 asked, and from Bo's own block, which says 1 of 2 or 50
  // percent, while the top list gives Bo 33, the rate for 1 of 3. Istorie follows the three
  // standing categories and appears only for Bo, who was asked about it, whereas Art is listed
  // with zeros for both players.
  EXPECT_EQ(json, R"GOLDEN({
  "reportLanguage": "ro",
  "date": "5/3/2026",
  "startTime": "02:05",
  "campaign": "Velkarion",
  "campaignID": 6,
  "gameName": "Pawnstride Quiz",
  "language": "ro",
  "teamName": "",
  "totalNumOfQuestions": 6,
  "totalNumOfAskedQuestions": 7,
  "totalNumOfCorrectAnswers": 4,
  "totalSuccessRatePercentage": 57.0,
  "totalNumOfAskedQuestionsByCategory": {
    "Science": 3,
    "History": 2,
    "Art": 0,
    "Istorie": 1
  },
  "totalNumOfCorrectAnswersByCategory": {
    "Science": 2,
    "History": 1,
    "Art": 0,
    "Istorie": 1
  },
  "totalSuccessRatePercentageByCategory": {
    "Science": 67.0,
    "History": 50.0,
    "Art": 0.0,
    "Istorie": 100.0
  },
  "topKnowlegeablePlayers": [
    {
      "userName": "Ana",
      "email": "ana@example.com",
      "score": 75
    },
    {
      "userName": "Bo",
      "email": "bo@example.com",
      "score": 33
    }
  ],
  "topStrategistPlayers": [],
  "leaderboard": [
    {
      "userName": "Ana",
      "email": "ana@example.com",
      "score": 120
    },
    {
      "userName": "Bo",
      "email": "bo@example.com",
      "score": 80
    }
  ],
  "totalNumOfRounds": 0,
  "totalPlayTime": "01:05",
  "numOfUsers": 2,
  "users": [
    {
      "userName": "Ana",
      "email": "ana@example.com",
      "age": 0,
      "division": "North",
      "playTime": "04:10",
      "playedNumOfRounds": 0,
      "placeInLeaderboard": 1,
      "numOfAskedQuestions": 4,
      "numOfCorrectAnswers": 3,
      "successRatePercentage": 75.0,
      "numOfAskedQuestionsByCategory": {
        "Science": 2,
        "History": 2,
        "Art": 0
      },
      "numOfCorrectAnswersByCategory": {
        "Science": 2,
        "History": 1,
        "Art": 0
      },
      "successRatePercentageByCategory": {
        "Science": 100.0,
        "History": 50.0,
        "Art": 0.0
      },
      "answerList": [
        {
          "questionID": 11,
          "questionCategory": 1,
          "categoryName": "Science",
          "isCorrect": true
        },
        {
          "questionID": 12,
          "questionCategory": 2,
          "categoryName": "History",
          "isCorrect": false
        },
        {
          "questionID": 13,
          "questionCategory": 1,
          "categoryName": "Science",
          "isCorrect": true
        },
        {
          "questionID": 14,
          "questionCategory": 2,
          "categoryName": "History",
          "isCorrect": true
        }
      ]
    },
    {
      "userName": "Bo",
      "email": "bo@example.com",
      "age": 0,
      "division": "South",
      "playTime": "01:05",
      "playedNumOfRounds": 0,
      "placeInLeaderboard": 2,
      "numOfAskedQuestions": 2,
      "numOfCorrectAnswers": 1,
      "successRatePercentage": 50.0,
      "numOfAskedQuestionsByCategory": {
        "Science": 1,
        "History": 0,
        "Art": 0,
        "Istorie": 1
      },
      "numOfCorrectAnswersByCategory": {
        "Science": 0,
        "History": 0,
        "Art": 0,
        "Istorie": 1
      },
      "successRatePercentageByCategory": {
        "Science": 0.0,
        "History": 0.0,
        "Art": 0.0,
        "Istorie": 100.0
      },
      "answerList": [
        {
          "questionID": 11,
          "questionCategory": 1,
          "categoryName": "Science",
          "isCorrect": false
        },
        {
          "questionID": 31,
          "questionCategory": 9,
          "categoryName": "Istorie",
          "isCorrect": true
        },
        {
          "questionID": 32,
          "questionCategory": 0,
          "categoryName": "",
          "isCorrect": false
        }
      ]
    }
  ]
})GOLDEN");
  // Player addresses belong in the report but must stay out of the log.
  for (const auto& line : capture->lines()) {
    EXPECT_EQ(line.text.find("@example.com"), std::string::npos) << line.text;
  }
}

// The answer list and the counters are set independently, so a test can make them disagree and
// show which one a result is taken from.
User Player(const char* name, const char* email, int correctEntries, int counterCorrect,
            int counterAsked, int scores) {
  User u;
  u.username = name;
  u.userEmail = email;
  u.scores = scores;
  u.totalCorrectAnswers = counterCorrect;
  u.totalAttemptedQuestions = counterAsked;
  for (int i = 0; i < correctEntries; ++i)
    u.answersResponseStats.push_back(test::Answer(i, 1, "Science", true));
  return u;
}

TEST(BuildReport, TopListIsChosenByCorrectEntriesAndOrderedByCounterScores) {
  ps::Log log;
  ReportInputs in = TwoPlayerInputs();
  // Correct log entries 5, 7, 7, 9; counter scores 90, 10, 50, 20.
  in.records = {Player("A", "a@x", 5, 9, 10, 1), Player("B", "b@x", 7, 1, 10, 2),
                Player("C", "c@x", 7, 5, 10, 3), Player("D", "d@x", 9, 2, 10, 4)};
  // The list holds three of the four players. A has the best counter score, 90, but the fewest
  // correct entries, 5, and so drops out; the other three are then ordered by score as 50, 20, 10
  // and not by their 7, 9, 7 entries.
  GeneralStatReport r = BuildReport(in, log);
  std::vector<std::pair<std::string, int>> top;
  for (const auto& e : r.topKnowlegeablePlayers) top.emplace_back(*e.userName, e.score);
  EXPECT_EQ(top, (std::vector<std::pair<std::string, int>>{{"C", 50}, {"D", 20}, {"B", 10}}));
}

TEST(BuildReport, PlayersWithoutEmailOrAnswersAndMissingRelays) {
  ps::Log log;
  auto capture = std::make_shared<ps::CaptureSink>();
  log.AddSink(capture);
  ReportInputs in = TwoPlayerInputs();
  in.records[1].userEmail = "";                              // counted, but no block
  in.records.push_back(Player("Cy", "cy@x", 0, 0, 0, 300));  // no answers at all
  GeneralStatReport r = BuildReport(in, log);
  EXPECT_EQ(r.numOfUsers, 3);
  EXPECT_EQ(r.leaderboard.size(), 3u);
  // Istorie occurs only in Bo's answers, so finding it shows that a player without an email still
  // counts in the team totals.
  EXPECT_EQ(r.totalNumOfAskedQuestionsByCategory.Get("Istorie") != nullptr, true);
  ASSERT_EQ(r.users.size(), 2u);
  EXPECT_EQ(*r.users[1].userName, "Cy");
  // Cy's 300 points beat Ana's 120, so Cy is first on the leaderboard although the block comes
  // second, in record order.
  EXPECT_EQ(r.users[1].placeInLeaderboard, 1);
  // The list is absent rather than empty for a player with no answers, and the rate of 0 of 0
  // stays 0.
  EXPECT_FALSE(r.users[1].answerList);
  EXPECT_EQ(r.users[1].successRatePercentage, 0.0f);
  EXPECT_EQ(ps::json::Write(r.users[1].numOfAskedQuestionsByCategory),
            R"({"Science":0,"History":0,"Art":0})");
  EXPECT_TRUE(capture->Contains("Player Disconnected!!!! So No Answer Stats"));

  // Without the client relay there are no standings, and a place of 0 means unranked, since real
  // places start at 1.
  in.clientRelayPresent = false;
  r = BuildReport(in, log);
  EXPECT_TRUE(r.leaderboard.empty());
  EXPECT_EQ(r.users[0].placeInLeaderboard, 0);

  in.relayPresent = false;
  // Without the relay the heading fields are still filled, but the counts are zero, the category
  // tables and lists are empty, and the play time is null rather than 00:00.
  EXPECT_EQ(
      ps::json::Write(BuildReport(in, log)),
      R"({"reportLanguage":"ro","date":"5/3/2026","startTime":"02:05","campaign":"Velkarion",)"
      R"("campaignID":6,"gameName":"Pawnstride Quiz","language":"ro","teamName":"",)"
      R"("totalNumOfQuestions":0,"totalNumOfAskedQuestions":0,"totalNumOfCorrectAnswers":0,)"
      R"("totalSuccessRatePercentage":0.0,"totalNumOfAskedQuestionsByCategory":{},)"
      R"("totalNumOfCorrectAnswersByCategory":{},"totalSuccessRatePercentageByCategory":{},)"
      R"("topKnowlegeablePlayers":[],"topStrategistPlayers":[],"leaderboard":[],)"
      R"("totalNumOfRounds":0,"totalPlayTime":null,"numOfUsers":0,"users":[]})");
}

}  // namespace
}  // namespace pawnstride
