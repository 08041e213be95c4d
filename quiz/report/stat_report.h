#pragma once
// The session report's records and their builder. JSON keys are the field
// names in declaration order; every dictionary keeps the category list's
// order; rates are floats with a fractional part (67 is written 67.0).
// Thread: any; plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "match/records/user.h"
#include "platform/core/log.h"
#include "platform/json/json.h"
#include "platform/system/wall_clock.h"

namespace pawnstride {

struct UserScoreData {
  UserScoreData() = default;
  UserScoreData(NullableText name, NullableText mail, std::int32_t value)
      : userName(std::move(name)), email(std::move(mail)), score(value) {}
  NullableText userName;
  NullableText email;
  std::int32_t score = 0;
};
PS_JSON_RECORD(UserScoreData, userName, email, score);

template <class T>
using CategoryDict = ps::json::OrderedDict<T>;

struct UserStatReport {
  NullableText userName;
  NullableText email;
  std::int32_t age = 0;
  NullableText division;
  NullableText playTime;
  std::int32_t playedNumOfRounds = 0;
  std::int32_t placeInLeaderboard = 0;
  std::int32_t numOfAskedQuestions = 0;
  std::int32_t numOfCorrectAnswers = 0;
  float successRatePercentage = 0.0f;
  CategoryDict<std::int32_t> numOfAskedQuestionsByCategory;
  CategoryDict<std::int32_t> numOfCorrectAnswersByCategory;
  CategoryDict<float> successRatePercentageByCategory;
  std::optional<std::vector<StatisticsAnswer>> answerList;
};
PS_JSON_RECORD(UserStatReport, userName, email, age, division, playTime, playedNumOfRounds,
               placeInLeaderboard, numOfAskedQuestions, numOfCorrectAnswers, successRatePercentage,
               numOfAskedQuestionsByCategory, numOfCorrectAnswersByCategory,
               successRatePercentageByCategory, answerList);

struct GeneralStatReport {
  NullableText reportLanguage;
  NullableText date;
  NullableText startTime;
  NullableText campaign;
  std::int32_t campaignID = 0;
  NullableText gameName;
  NullableText language;
  NullableText teamName;
  std::int32_t totalNumOfQuestions = 0;
  std::int32_t totalNumOfAskedQuestions = 0;
  std::int32_t totalNumOfCorrectAnswers = 0;
  float totalSuccessRatePercentage = 0.0f;
  CategoryDict<std::int32_t> totalNumOfAskedQuestionsByCategory;
  CategoryDict<std::int32_t> totalNumOfCorrectAnswersByCategory;
  CategoryDict<float> totalSuccessRatePercentageByCategory;
  std::vector<UserScoreData> topKnowlegeablePlayers;
  std::vector<UserScoreData> topStrategistPlayers;
  std::vector<UserScoreData> leaderboard;
  std::int32_t totalNumOfRounds = 0;
  NullableText totalPlayTime;
  std::int32_t numOfUsers = 0;
  std::vector<UserStatReport> users;
};
PS_JSON_RECORD(GeneralStatReport, reportLanguage, date, startTime, campaign, campaignID, gameName,
               language, teamName, totalNumOfQuestions, totalNumOfAskedQuestions,
               totalNumOfCorrectAnswers, totalSuccessRatePercentage,
               totalNumOfAskedQuestionsByCategory, totalNumOfCorrectAnswersByCategory,
               totalSuccessRatePercentageByCategory, topKnowlegeablePlayers, topStrategistPlayers,
               leaderboard, totalNumOfRounds, totalPlayTime, numOfUsers, users);

// Everything the builder reads, gathered by PostDataCtrl from the device.
struct ReportInputs {
  std::string language;  // "SelectedLanguagePrefs", "en" when missing or empty
  std::string campaign;  // "SelectedCampaignPrefs"
  std::int32_t campaignID = -1;
  std::optional<std::string> gameName;
  // The master's question set's non-empty category names in order of first
  // occurrence, each once.
  std::vector<std::string> categoryList;
  bool relayPresent = true;          // ServerManager.Instance
  bool clientRelayPresent = true;    // ClientManager.Instance
  std::vector<User> records;         // ServerManager.AllUsersDataList
  ps::LocalDateTime today;           // the local date of the report
  ps::LocalDateTime gameStart;       // QuizMngr.gameStartTime, local
  std::int64_t durationSeconds = 0;  // gameEndTime - gameStartTime (whole seconds)
};

// c / a * 100 in single precision, rounded half to even; 0 when a < 1.
float Rate(std::int32_t correct, std::int32_t asked);
// "hh:mm" on the 12-hour clock (14:05 -> 02:05, 00:30 -> 12:30).
std::string TwelveHourClock(const ps::LocalDateTime& time);
// "mm:ss" of a duration; hours and days dropped (3723 s -> 02:03).
std::string MinutesSeconds(std::int64_t seconds);
// The category list of a question set: non-empty names in order of first
// occurrence, each once.
std::vector<std::string> CategoryListOf(const std::vector<NullableText>& questionCategoryNames);

// Fields 1 to 22 from the inputs, with the builder's log lines (no e-mail
// address in them). An answer's category outside the list gets its own key
// after the listed ones, so the report never loses it.
GeneralStatReport BuildReport(const ReportInputs& in, ps::Log& log);

}  // namespace pawnstride
