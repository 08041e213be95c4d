/*
 * Constructs the answer and player records from loose values; fields that a constructor does not
 * set keep their declared defaults.
 */
#include "match/records/user.h"

namespace pawnstride {

StatisticsAnswer::StatisticsAnswer(std::int32_t questIndex_, std::int32_t categoryID_,
                                   std::int32_t questID, std::int32_t catetegoryServerID,
                                   NullableText categoryName_, bool isCorrect_)
    : questIndex(questIndex_),
      categoryID(categoryID_),
      questionID(questID),
      questionCategory(catetegoryServerID),
      categoryName(std::move(categoryName_)),
      isCorrect(isCorrect_) {}

// playTime starts as the empty text and totalRounds at 1, whereas a default-constructed User has
// null and 0.
User::User(NullableText name, NullableText email, std::int32_t age, const void* /*image*/)
    : username(std::move(name)),
      userEmail(std::move(email)),
      userAge(age),
      playTime(std::string()),
      totalRounds(1) {}

}  // namespace pawnstride
