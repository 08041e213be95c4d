/*
 * Reads the catalogue text into records, reduces them to what this app can use, and derives names,
 * categories and question records from them. ParseCatalogue yields the records and FilterCatalogue
 * then edits them in place. GetQuestTypeIndex and BuildQuestion read some translations by
 * position, so they rely on the lists being in the same language order, which the filter helps to
 * keep by removing the same kinds of entries from every list. No state is shared between calls;
 * results go back by value or through the arguments, and problems go to the log passed in.
 */
#include "content/catalogue.h"

#include <algorithm>
#include <set>

#include "platform/storage/data_folder.h"

namespace pawnstride {

namespace {

constexpr std::string_view kOpen = "(!*";
constexpr std::string_view kClose = "*!)";

// The fixed set of ASCII blanks does not depend on the locale and leaves the bytes of multi-byte
// UTF-8 characters alone.
std::string Trim(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// A null text equals nothing, not even "". TextOf differs: it turns null into "", so the two are
// not interchangeable.
bool Equals(const NullableText& text, std::string_view value) {
  return text && *text == value;
}

}  // namespace

ps::json::Result<CampaignsUpdateData> ParseCatalogue(std::string_view text) {
  ps::json::Result<CampaignsUpdateData> result;
  ps::json::Result<ps::json::Json> parsed = ps::json::Parse(text);
  if (!parsed.ok()) {
    result.error = parsed.error;
    return result;
  }
  if (!parsed.value.is_object()) {
    result.error = std::string("the document is ") +
                   std::string(ps::json::detail::KindName(parsed.value)) + ", not an object";
    return result;
  }
  CampaignsUpdateData catalogue;
  result.error = ps::json::FromJson(parsed.value, catalogue);
  // The value is filled only on success; after an error the caller finds an empty catalogue, not a
  // half-read one.
  if (result.ok()) result.value = std::move(catalogue);
  return result;
}

std::string WriteCatalogue(const CampaignsUpdateData& catalogue) {
  return ps::json::Write(catalogue, ps::json::Indent::Pretty);
}

namespace {

// Why a language code cannot stand in a translation list: it is no safe
// folder name, or an earlier entry of the same list has it; empty when it
// can.
std::string LanguageRefusal(const NullableText& language, const std::set<std::string>& earlier) {
  const std::string& code = TextOf(language);
  if (std::string why = ps::CheckPathSegment(code); !why.empty())
    return "its language cannot name a store folder (" + why + ")";
  if (earlier.count(code)) return "the language \"" + code + "\" is offered twice";
  return {};
}

// Drops the entries that LanguageRefusal refuses from one translation list;
// the number dropped.
template <typename Translation>
std::size_t KeepUsableLanguages(std::vector<Translation>& list) {
  // The set is captured by reference, so it persists across the entries and the first entry of a
  // code wins: "en", "fr", "en" becomes "en", "fr" and the result is 1.
  std::set<std::string> seen;
  const std::size_t before = list.size();
  std::erase_if(list, [&](const Translation& t) {
    if (!LanguageRefusal(t.language, seen).empty()) return true;
    seen.insert(TextOf(t.language));
    return false;
  });
  return before - list.size();
}

// The writers read the question media, category names and interface texts
// at the position of a language in the campaign's list, so every list of
// the campaign loses the same languages as the campaign's own list.
std::size_t KeepListsInStep(CampaignData& campaign) {
  std::size_t dropped = 0;
  for (QuestionsUpdateData& q : campaign.questions) {
    dropped += KeepUsableLanguages(q.translations);
    dropped += KeepUsableLanguages(q.category.translations);
    for (AnswerUpdateData& a : q.answers) dropped += KeepUsableLanguages(a.translations);
  }
  for (CharacterUpdateData& c : campaign.characters) dropped += KeepUsableLanguages(c.translations);
  for (TextTipsUpdateData& t : campaign.textTips) dropped += KeepUsableLanguages(t.translations);
  for (VideoTipsUpdateData& t : campaign.videoTips) dropped += KeepUsableLanguages(t.translations);
  for (ImageTipsUpdateData& t : campaign.imageTips) dropped += KeepUsableLanguages(t.translations);
  for (UIUpdateData& u : campaign.userInterfaceTexts)
    dropped += KeepUsableLanguages(u.translations);
  return dropped;
}

}  // namespace

void FilterCatalogue(CampaignsUpdateData& catalogue, std::string_view modelName,
                     std::string_view gameName, ps::Log& log) {
  std::vector<CampaignData> kept;
  std::set<std::string> names;
  for (CampaignData& campaign : catalogue.campaigns) {
    // This refers to text inside the campaign, so it must not be used after the campaign is moved
    // into the kept list.
    const std::string& name = TextOf(campaign.name);
    // Campaigns for another model or game are skipped without a log line, since they are no error;
    // only those meant for this app are reported when dropped.
    if (!Equals(campaign.distributionModel, modelName)) continue;
    if (std::find(campaign.compatibleGames.begin(), campaign.compatibleGames.end(), gameName) ==
        campaign.compatibleGames.end())
      continue;
    if (std::string why = ps::CheckPathSegment(name); !why.empty()) {
      log.Error("Campaign dropped: its name cannot name a store folder (" + why + ")");
      continue;
    }
    // The name is recorded only after the checks above, so a campaign meant for another game does
    // not take the name away from one meant for this app.
    if (!names.insert(name).second) {
      log.Error("Campaign dropped: the name \"" + name + "\" is used by an earlier campaign");
      continue;
    }
    std::set<std::string> languages;
    // Applies the same rule as KeepUsableLanguages, but logs the reason for each dropped entry;
    // the other lists get one total per campaign.
    std::erase_if(campaign.translations, [&](const CampaignTranslations& translation) {
      if (std::string why = LanguageRefusal(translation.language, languages); !why.empty()) {
        log.Error("Translation of campaign \"" + name + "\" dropped: " + why);
        return true;
      }
      languages.insert(TextOf(translation.language));
      return false;
    });
    if (const std::size_t dropped = KeepListsInStep(campaign))
      log.Error("Campaign \"" + name + "\": " + std::to_string(dropped) +
                " translations of its questions, answers, characters, tips and interface texts "
                "dropped with their languages");
    kept.push_back(std::move(campaign));
  }
  catalogue.campaigns = std::move(kept);
}

std::vector<std::string> CampaignNames(const CampaignsUpdateData& catalogue) {
  std::vector<std::string> names;
  for (const CampaignData& campaign : catalogue.campaigns) names.push_back(TextOf(campaign.name));
  return names;
}

std::string WriteNamesFile(const CampaignsUpdateData& catalogue) {
  ps::json::Json names = ps::json::Json::object();
  for (const CampaignData& campaign : catalogue.campaigns) {
    const std::string& name = TextOf(campaign.name);
    // A repeated name keeps the id of its first campaign.
    if (names.find(name) == names.end()) names[name] = static_cast<std::int64_t>(campaign.id);
  }
  return ps::json::Dump(names, ps::json::Indent::Compact);
}

std::optional<std::int32_t> IdInNamesFile(std::string_view text, std::string_view name) {
  ps::json::Result<std::map<std::string, std::int32_t>> parsed =
      ps::json::Read<std::map<std::string, std::int32_t>>(text);
  // Unreadable text and a missing name both give nullopt, so the caller cannot tell them apart.
  if (!parsed.ok()) return std::nullopt;
  auto it = parsed.value.find(std::string(name));
  if (it == parsed.value.end()) return std::nullopt;
  return it->second;
}

// The result points into the catalogue and is valid only while its campaign list is not changed.
// With repeated names the first campaign is returned, and a null name is not found even by "".
const CampaignData* FindCampaign(const CampaignsUpdateData& catalogue, std::string_view name) {
  for (const CampaignData& campaign : catalogue.campaigns)
    if (Equals(campaign.name, name)) return &campaign;
  return nullptr;
}

bool HasExplanationMarkers(std::string_view text) {
  return text.find(kOpen) != std::string_view::npos && text.find(kClose) != std::string_view::npos;
}

std::string DecryptExplanationForQuestionAnswers(std::string_view text, bool extractExplanation) {
  const std::size_t a = text.find(kOpen);
  const std::size_t b = text.find(kClose);
  // The last condition also rejects overlapping markers: in "(!*!)" the opening one is at 0 and
  // the closing one at 2, which is less than 0 + 3. Without it the length computed below would
  // wrap around.
  if (a == std::string_view::npos || b == std::string_view::npos || b < a + kOpen.size())
    return extractExplanation ? std::string() : Trim(text);
  if (!extractExplanation) return Trim(text.substr(0, a));
  // For "Paris (!* capital *!)" a is 6 and b is 18, so 9 characters from position 9 are taken and
  // trimmed to "capital". Text after the closing marker is in neither result.
  return Trim(text.substr(a + kOpen.size(), b - a - kOpen.size()));
}

CategoriesByCampaign CollectCategories(const CampaignsUpdateData& catalogue) {
  CategoriesByCampaign result;
  for (const CampaignData& campaign : catalogue.campaigns) {
    std::vector<CategoryAPI> categories;
    for (const QuestionsUpdateData& question : campaign.questions) {
      // The first question of a category supplies its id and translations; later ones with the
      // same name are not compared further. Null names count as equal to each other, so they form
      // one category.
      const bool known =
          std::any_of(categories.begin(), categories.end(),
                      [&](const CategoryAPI& c) { return c.name == question.category.name; });
      if (!known) categories.push_back(question.category);
    }
    // If two campaigns share a name, the later one replaces the categories of the earlier; after
    // FilterCatalogue names are unique.
    result[TextOf(campaign.name)] = std::move(categories);
  }
  return result;
}

std::int32_t GetQuestTypeIndex(const CategoriesByCampaign& categories, const CampaignData& campaign,
                               const std::string& categoryName, const std::string& selectedLanguage,
                               ps::Log& log) {
  auto it = categories.find(TextOf(campaign.name));
  // The category must occur among the campaign's own questions under this exact name before any
  // character is looked at.
  if (it == categories.end() ||
      std::none_of(it->second.begin(), it->second.end(),
                   [&](const CategoryAPI& c) { return Equals(c.name, categoryName); }))
    return -1;
  // With translations "en", "fr" and "fr" selected, the position is 1, and each character is then
  // judged by its second translation. An unknown language leaves 0, the first one.
  std::size_t position = 0;
  for (std::size_t p = 0; p < campaign.translations.size(); ++p) {
    if (Equals(campaign.translations[p].language, selectedLanguage)) {
      position = p;
      break;
    }
  }
  for (const CharacterUpdateData& character : campaign.characters) {
    // A character with a shorter list has no entry at this position and is passed over, which also
    // keeps the index below in range.
    if (position >= character.translations.size()) continue;
    if (!Equals(character.translations[position].name, categoryName)) continue;
    // The first character with the matching name decides. If its code is no number the search ends
    // with -1 and does not try later characters.
    if (std::optional<std::int32_t> number = ParseCategoryNumber(character.code)) return *number;
    log.Error("Character \"" + TextOf(character.name) + "\" has a code that is not a number: \"" +
              TextOf(character.code) + "\"");
    return -1;
  }
  log.Error(
      "!!!!!!!!!!!! Error: Something wrong with the character translation on API Server "
      "!!!!!!!!!!!!");
  return -1;
}

namespace {

// A catalogue text split into text and explanation, as the question set
// holds them.
void SplitInto(const NullableText& source, NullableText& text, NullableText& explanation,
               bool& haveExplanation) {
  // Only a marked text is trimmed; an unmarked one is copied as it is, and null stays null.
  // Nothing between the markers gives an explanation of "", while an unmarked text gives null.
  if (source && HasExplanationMarkers(*source)) {
    haveExplanation = true;
    text = DecryptExplanationForQuestionAnswers(*source, false);
    explanation = DecryptExplanationForQuestionAnswers(*source, true);
  } else {
    haveExplanation = false;
    text = source;
    explanation = std::nullopt;
  }
}

}  // namespace

// The question and answer texts are found by language code, but the category name is read at
// position k, so k must be the position of that same language.
std::optional<Question> BuildQuestion(const QuestionsUpdateData& data, std::size_t k,
                                      const std::string& language, std::int32_t typeIndex) {
  auto inLanguage =
      std::find_if(data.translations.begin(), data.translations.end(),
                   [&](const QuestionTranslations& t) { return Equals(t.language, language); });
  if (inLanguage == data.translations.end()) return std::nullopt;
  Question q;
  q.id = data.id;
  if (inLanguage->text && !inLanguage->text->empty())
    SplitInto(inLanguage->text, q.question, q.explanation, q.haveQuestionExplanation);
  // A category list too short for k leaves the category fields at their defaults; the question is
  // still built.
  if (k < data.category.translations.size()) {
    q.categoryID = data.category.id;
    q.categoryName = data.category.translations[k].name;
  }
  q.typeIndex = typeIndex;
  // The same number is kept as text because OrderByCategoryCode sorts on this field.
  q.catgryCode = std::to_string(typeIndex);
  for (std::size_t m = 0; m < data.answers.size(); ++m) {
    const AnswerUpdateData& source = data.answers[m];
    Answer a;
    a.isCorrect = source.isCorrect;
    // Index m is also the answer's place in q.answers, since one answer is added per source
    // answer. If several are marked correct, the last one is kept here.
    if (source.isCorrect) q.rightAnswer = static_cast<std::int32_t>(m);
    if (k < source.translations.size()) {
      auto u =
          std::find_if(source.translations.begin(), source.translations.end(),
                       [&](const AnswerTranslations& t) { return Equals(t.language, language); });
      if (u != source.translations.end())
        SplitInto(u->answer, a.answer, a.explanation, a.haveAnswerExplanation);
    }
    // An answer without a text in this language is added all the same; skipping it would shift the
    // later answers away from rightAnswer.
    q.answers.push_back(std::move(a));
  }
  return q;
}

bool OrderByCategoryCode(std::vector<Question>& questions, std::string* failure) {
  // All codes are parsed into pairs of number and old index before any question is moved, so a
  // failure can return with the list untouched.
  std::vector<std::pair<std::int32_t, std::size_t>> keys;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    std::optional<std::int32_t> number = ParseCategoryNumber(questions[i].catgryCode);
    if (!number) {
      if (failure)
        *failure = "the category code \"" + TextOf(questions[i].catgryCode) + "\" of question " +
                   std::to_string(questions[i].id) + " is not a number";
      return false;
    }
    keys.emplace_back(*number, i);
  }
  // Comparing numbers puts "2" before "10", which a text comparison would not. Codes "10", "2",
  // "2" give the old indexes 1, 2, 0, with the two equal ones in their former order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Question> ordered;
  ordered.reserve(questions.size());
  // Each old index occurs once among the keys, so no question is moved from twice.
  for (const auto& key : keys) ordered.push_back(std::move(questions[key.second]));
  questions = std::move(ordered);
  return true;
}

bool DoesCampaignTranslationHaveAnyQuestion(const CampaignData& campaign,
                                            const std::string& language) {
  return std::all_of(
      campaign.questions.begin(), campaign.questions.end(), [&](const QuestionsUpdateData& q) {
        // Only the language code is compared; a translation whose text is null or empty still
        // counts. One question without the language makes the whole result false.
        return std::any_of(
            q.translations.begin(), q.translations.end(),
            [&](const QuestionTranslations& t) { return Equals(t.language, language); });
      });
}

}  // namespace pawnstride
