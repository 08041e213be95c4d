#pragma once
// Two players' final records as the master's relay hands them over, and a
// content client stand-in for the report's look-ups.

#include <string>
#include <vector>

#include "match/records/user.h"
#include "quiz/report/session_report_sink.h"

namespace pawnstride::test {

inline StatisticsAnswer Answer(int questionID, int category, const char* name, bool correct) {
  return StatisticsAnswer(0, category, questionID, category, NullableText(name), correct);
}

// Ana answered four (three right), Bo three (one right, one of them in a
// category the master's set does not have, one without a category).
inline std::vector<User> TwoPlayers() {
  User ana;
  ana.username = "Ana";
  ana.userEmail = "ana@example.com";
  ana.division = "North";
  ana.scores = 120;
  ana.playTime = "04:10";
  ana.totalAttemptedQuestions = 4;
  ana.totalCorrectAnswers = 3;
  ana.totalWrongAnswers = 1;
  ana.answersResponseStats = {Answer(11, 1, "Science", true), Answer(12, 2, "History", false),
                              Answer(13, 1, "Science", true), Answer(14, 2, "History", true)};
  User bo;
  bo.username = "Bo";
  bo.userEmail = "bo@example.com";
  bo.division = "South";
  bo.scores = 80;
  bo.totalAttemptedQuestions = 3;
  bo.totalCorrectAnswers = 1;
  bo.totalWrongAnswers = 2;
  bo.answersResponseStats = {Answer(11, 1, "Science", false), Answer(31, 9, "Istorie", true),
                             Answer(32, 0, "", false)};
  return {ana, bo};
}

inline const std::vector<std::string> kCategories = {"Science", "History", "Art"};

class FakeContent : public ReportContentSource {
 public:
  std::vector<std::string> CampaignNames() const override { return names; }
  std::int32_t GetCampaignIDByName(const std::string& name) override {
    return name == "Velkarion" ? 6 : -1;
  }
  std::optional<std::string> GameNameText() const override { return gameName; }

  std::vector<std::string> names = {"Velkarion"};
  std::optional<std::string> gameName = "Pawnstride Quiz";
};

}  // namespace pawnstride::test
