/*
 * Turns the gathered inputs into the finished report, working from session-wide figures down to
 * one block per user. BuildReport fills the heading fields, totals the answers, splits them by
 * category through CountByCategory and Rate, ranks the players, and then writes the user blocks.
 * The leaderboard has to be built before those blocks, because each block searches it for its
 * player's place. Nothing is kept between calls: the helpers work on their arguments alone, and
 * the log is the one outside object written to.
 */
#include "quiz/report/stat_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pawnstride {

namespace {

// Null and empty count as the same "no text" throughout the builder.
bool Filled(const NullableText& text) {
  return text && !text->empty();
}

std::string Num(std::int64_t v) {
  return std::to_string(v);
}

// Pads to at least two digits and never cuts: 7 gives "07", 123 stays "123". The buffer holds any
// 64-bit value with its sign.
std::string TwoDigits(std::int64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(v));
  return text;
}

// Counts the answer log itself, not the record's totalCorrectAnswers counter; the choice of top
// players relies on this difference.
std::int32_t CorrectEntries(const User& u) {
  return static_cast<std::int32_t>(
      std::count_if(u.answersResponseStats.begin(), u.answersResponseStats.end(),
                    [](const StatisticsAnswer& a) { return a.isCorrect; }));
}

// Asked and correct counts per category name (list names first, with 0),
// then the rate per name, for the given answer entries.
struct CategoryCounts {
  // After CountByCategory all three dictionaries hold the same keys in the same order.
  CategoryDict<std::int32_t> asked;
  CategoryDict<std::int32_t> correct;
  CategoryDict<float> rate;
};

CategoryCounts CountByCategory(const std::vector<std::string>& list,
                               const std::vector<const StatisticsAnswer*>& entries) {
  CategoryCounts out;
  // Seeding with zeros first fixes the key order and keeps a listed category in the report even
  // when nobody was asked about it.
  for (const auto& name : list) {
    out.asked.Set(name, 0);
    out.correct.Set(name, 0);
    out.rate.Set(name, 0.0f);
  }
  for (const StatisticsAnswer* a : entries) {
    if (!Filled(a->categoryName)) continue;
    ++out.asked[*a->categoryName];
    // Taken before the isCorrect test so that a category outside the list gets its 0 entry even if
    // it was only answered wrongly. BuildReport reads the correct count of each asked name without
    // a check.
    std::int32_t& correct = out.correct[*a->categoryName];
    if (a->isCorrect) ++correct;
  }
  // Rates wait until the counting is over; 2 correct of 3 asked becomes 67.
  for (const auto& [name, asked] : out.asked) out.rate.Set(name, Rate(out.correct[name], asked));
  return out;
}

std::string DictText(const CategoryDict<float>& dict) {
  return ps::json::Write(dict);
}

}  // namespace

// Halves go to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. The
// guard keeps a zero count from dividing.
float Rate(std::int32_t correct, std::int32_t asked) {
  if (asked < 1) return 0.0f;
  const float x = static_cast<float>(correct) / static_cast<float>(asked) * 100.0f;
  return std::nearbyint(x);  // the default rounding mode: halves to even
}

std::string TwelveHourClock(const ps::LocalDateTime& time) {
  // Both midnight (0) and noon (12) leave remainder 0 and are shown as 12.
  int hour = time.hour % 12;
  if (hour == 0) hour = 12;
  return TwoDigits(hour) + ":" + TwoDigits(time.minute);
}

std::string MinutesSeconds(std::int64_t seconds) {
  // Only the length of the span matters, so -75 s reads 01:15.
  if (seconds < 0) seconds = -seconds;
  return TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
}

// Keeps the first sighting of a name, so "B", null, "A", "B" gives "B", "A". This order becomes
// the key order of every category dictionary in the report.
std::vector<std::string> CategoryListOf(const std::vector<NullableText>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) {
    if (!Filled(n)) continue;
    if (std::find(out.begin(), out.end(), *n) == out.end()) out.push_back(*n);
  }
  return out;
}

GeneralStatReport BuildReport(const ReportInputs& in, ps::Log& log) {
  GeneralStatReport r;
  r.reportLanguage = in.language;
  r.date = Num(in.today.day) + "/" + Num(in.today.month) + "/" + Num(in.today.year);
  r.startTime = TwelveHourClock(in.gameStart);
  r.campaign = in.campaign;
  r.campaignID = in.campaignID;
  log.Info("report.campaignID: " + Num(in.campaignID));
  r.gameName = in.gameName;
  r.language = in.language;
  r.teamName = "";
  // Without the relay only the heading fields are filled; counts stay 0, the lists stay empty and
  // the play time stays null.
  if (!in.relayPresent) return r;

  const auto& records = in.records;
  std::vector<std::int32_t> seen;
  std::vector<const StatisticsAnswer*> allEntries;
  for (const User& u : records) {
    // Asked questions are summed from the records' counters, while correct ones are counted from
    // the answer entries below. Entries without a category count here but not in the category
    // tables.
    r.totalNumOfAskedQuestions += u.totalAttemptedQuestions;
    for (const auto& a : u.answersResponseStats) {
      // Points into in.records, which stays unchanged for the whole call; copying the entries is
      // not needed.
      allEntries.push_back(&a);
      if (a.isCorrect) ++r.totalNumOfCorrectAnswers;
      // A question answered by several players counts once: entries for questions 7, 9 and 7 add
      // 2.
      if (std::find(seen.begin(), seen.end(), a.questionID) == seen.end()) {
        seen.push_back(a.questionID);
        ++r.totalNumOfQuestions;
      }
    }
  }
  log.Info("total Attempted Question : " + Num(r.totalNumOfAskedQuestions));
  log.Info("Correct Answers : " + Num(r.totalNumOfCorrectAnswers));
  log.Info("Unique Answers : " + Num(r.totalNumOfQuestions));
  r.totalSuccessRatePercentage = Rate(r.totalNumOfCorrectAnswers, r.totalNumOfAskedQuestions);

  CategoryCounts total = CountByCategory(in.categoryList, allEntries);
  for (const auto& [name, asked] : total.asked) {
    log.Info(name + ") totalAskedQuestsInCurCategory: " + Num(asked));
    log.Info(name + ") totalNumOfCorrectAnswersInCurCategory: " + Num(*total.correct.Get(name)));
    log.Info(name + ") succRate: " + ps::json::FormatFloat(*total.rate.Get(name)));
  }
  // Moved out only after the log lines above have read them.
  r.totalNumOfAskedQuestionsByCategory = std::move(total.asked);
  r.totalNumOfCorrectAnswersByCategory = std::move(total.correct);
  r.totalSuccessRatePercentageByCategory = std::move(total.rate);

  // Chosen by correct log entries, scored by the record's counters.
  std::vector<const User*> byCorrect;
  for (const User& u : records) byCorrect.push_back(&u);
  // The stable sort leaves players with equal counts in arrival order.
  std::stable_sort(byCorrect.begin(), byCorrect.end(), [](const User* a, const User* b) {
    return CorrectEntries(*a) > CorrectEntries(*b);
  });
  // The cut comes before the scoring, so a player with the fourth most correct entries is left out
  // even with a perfect rate.
  if (byCorrect.size() > 3) byCorrect.resize(3);
  std::vector<UserScoreData> top;
  for (const User* u : byCorrect) {
    float score = 0.0f;
    if (u->totalAttemptedQuestions >= 1) {
      score = static_cast<float>(u->totalCorrectAnswers) /
              static_cast<float>(u->totalAttemptedQuestions) * 100.0f;
      if (!(score > 0.0f)) score = 0.0f;
    }
    if (records.size() <= 3) {
      log.Info("Report Knowlegeable knowlegeableScore: " + ps::json::FormatFloat(score));
    }
    // The cast drops the fraction, unlike Rate: 2 of 3 is stored as 66 here, but as 67 in a user
    // block.
    top.emplace_back(u->username, u->userEmail, static_cast<std::int32_t>(score));
  }
  // Reorders the chosen three by rate: 4 of 4 (100) moves ahead of 5 of 10 (50).
  std::stable_sort(top.begin(), top.end(), [](const UserScoreData& a, const UserScoreData& b) {
    return a.score > b.score;
  });
  r.topKnowlegeablePlayers = std::move(top);

  if (in.clientRelayPresent) {
    std::vector<const User*> byScore;
    for (const User& u : records) byScore.push_back(&u);
    std::stable_sort(byScore.begin(), byScore.end(),
                     [](const User* a, const User* b) { return a->scores > b->scores; });
    std::vector<UserScoreData> board;
    for (std::size_t i = 0; i < byScore.size(); ++i) {
      const User& u = *byScore[i];
      NullableText email = "UNDEFINED";
      // The address is looked up by name and the first match wins, so rows with the same name
      // share the address of the earliest record.
      for (const User& other : records) {
        if (other.username == u.username) {
          email = other.userEmail;
          break;
        }
      }
      // The e-mail address stays out of the log.
      log.Info(Num(static_cast<std::int64_t>(i)) + ") LEADERBOARD: " + u.username.value_or("") +
               ", ***, " + Num(u.scores));
      board.emplace_back(u.username, std::move(email), u.scores);
    }
    if (!board.empty()) r.leaderboard = std::move(board);
  }

  const std::string duration = MinutesSeconds(in.durationSeconds);
  r.totalPlayTime = duration;
  // Counts every record, so it can be larger than the number of user blocks, which need an e-mail
  // address.
  r.numOfUsers = static_cast<std::int32_t>(records.size());

  for (const User& u : records) {
    if (!Filled(u.userEmail)) continue;
    UserStatReport block;
    block.userName = u.username;
    block.email = u.userEmail;
    block.age = u.userAge;
    block.division = u.division;
    // A player without a recorded play time is given the length of the whole session.
    block.playTime = Filled(u.playTime) ? u.playTime : NullableText(duration);
    // Places start at 1; 0 means the name is not on the board, as when the client relay is absent.
    for (std::size_t i = 0; i < r.leaderboard.size(); ++i) {
      if (r.leaderboard[i].userName == u.username) {
        block.placeInLeaderboard = static_cast<std::int32_t>(i) + 1;
        break;
      }
    }
    std::vector<const StatisticsAnswer*> entries;
    for (const auto& a : u.answersResponseStats) {
      // Entries without a category stay out of this player's counts and rate, yet remain in
      // answerList, which is copied whole.
      if (!Filled(a.categoryName)) continue;
      entries.push_back(&a);
      ++block.numOfAskedQuestions;
      if (a.isCorrect) ++block.numOfCorrectAnswers;
    }
    block.successRatePercentage = Rate(block.numOfCorrectAnswers, block.numOfAskedQuestions);
    CategoryCounts mine = CountByCategory(in.categoryList, entries);
    block.numOfAskedQuestionsByCategory = std::move(mine.asked);
    block.numOfCorrectAnswersByCategory = std::move(mine.correct);
    block.successRatePercentageByCategory = std::move(mine.rate);
    log.Info(u.username.value_or("") + ") user.successRatePercentageByCategory: " +
             DictText(block.successRatePercentageByCategory));
    // With no answers the list stays unset instead of becoming an empty list.
    if (!u.answersResponseStats.empty()) {
      block.answerList = u.answersResponseStats;
    } else {
      log.Info("Player Disconnected!!!! So No Answer Stats");
    }
    r.users.push_back(std::move(block));
  }
  return r;
}

}  // namespace pawnstride
