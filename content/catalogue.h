#pragma once
// The campaign catalogue: the one document through which all campaign
// content arrives (the service's response body and the stored "api_json"),
// and the rules on it that need no scene: the filter, the names file, the
// explanation split, the category number of a question, and the builders of
// the question-set, text-tips and interface-text files.
//
// JSON keys are the field names in declaration order. An absent list reads
// as empty, an absent text as null, an absent int as 0, an absent bool as
// false; a value of the wrong type (a null where a list stands, a text where
// a number stands) makes the whole document unreadable. Names and language
// codes are compared exactly and case-sensitively.
// Thread: any; no shared state.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "platform/json/json.h"
#include "quiz/set/question_set.h"

namespace pawnstride {

struct CampaignTranslations {
  NullableText language;
  NullableText name;
  NullableText description;
  NullableText logo;
  NullableText backgroundImage;
  NullableText splashScreenImage;
  NullableText tutorBonusGameImage;
  NullableText backgroundVideo;
  NullableText serverTutorialVideo;
  NullableText clientTutorialVideo;
};
PS_JSON_RECORD(CampaignTranslations, language, name, description, logo, backgroundImage,
               splashScreenImage, tutorBonusGameImage, backgroundVideo, serverTutorialVideo,
               clientTutorialVideo);

struct CharacterTranslations {
  NullableText language;
  NullableText name;
  NullableText description;
};
PS_JSON_RECORD(CharacterTranslations, language, name, description);

struct CharacterUpdateData {
  NullableText name;
  NullableText code;  // category number from 1, as decimal text
  NullableText image;
  std::vector<CharacterTranslations> translations;
};
PS_JSON_RECORD(CharacterUpdateData, name, code, image, translations);

struct QuestionTranslations {
  NullableText language;
  NullableText text;
  NullableText image;
  NullableText video;
};
PS_JSON_RECORD(QuestionTranslations, language, text, image, video);

struct NameTranslation {
  NullableText language;
  NullableText name;
};
PS_JSON_RECORD(NameTranslation, language, name);

struct CategoryAPI {
  std::int32_t id = 0;
  NullableText name;
  std::vector<NameTranslation> translations;
};
PS_JSON_RECORD(CategoryAPI, id, name, translations);

struct AnswerTranslations {
  NullableText language;
  NullableText answer;
};
PS_JSON_RECORD(AnswerTranslations, language, answer);

struct AnswerUpdateData {
  NullableText answer;
  bool isCorrect = false;
  std::vector<AnswerTranslations> translations;
};
PS_JSON_RECORD(AnswerUpdateData, answer, isCorrect, translations);

struct QuestionsUpdateData {
  std::int32_t id = 0;
  NullableText question;
  std::vector<QuestionTranslations> translations;
  CategoryAPI category;
  std::vector<AnswerUpdateData> answers;
};
PS_JSON_RECORD(QuestionsUpdateData, id, question, translations, category, answers);

struct TextTipsTranslations {
  NullableText language;
  NullableText text;
};
PS_JSON_RECORD(TextTipsTranslations, language, text);
struct TextTipsUpdateData {
  NullableText text;
  std::vector<TextTipsTranslations> translations;
};
PS_JSON_RECORD(TextTipsUpdateData, text, translations);

struct VideoTipsTranslations {
  NullableText language;
  NullableText video;
};
PS_JSON_RECORD(VideoTipsTranslations, language, video);
struct VideoTipsUpdateData {
  NullableText name;
  std::vector<VideoTipsTranslations> translations;
};
PS_JSON_RECORD(VideoTipsUpdateData, name, translations);

struct ImageTipsTranslations {
  NullableText language;
  NullableText image;
};
PS_JSON_RECORD(ImageTipsTranslations, language, image);
struct ImageTipsUpdateData {
  NullableText name;
  std::vector<ImageTipsTranslations> translations;
};
PS_JSON_RECORD(ImageTipsUpdateData, name, translations);

struct UITranslations {
  NullableText language;
  NullableText text;
};
PS_JSON_RECORD(UITranslations, language, text);
struct UIUpdateData {
  NullableText identifier;
  std::vector<UITranslations> translations;
};
PS_JSON_RECORD(UIUpdateData, identifier, translations);

struct CampaignData {
  std::int32_t id = 0;
  NullableText name;
  bool adsActive = false;
  NullableText voicesBundleLink;
  bool isVoiceChatAvailable = false;
  NullableText distributionModel;
  std::vector<std::string> compatibleGames;
  std::vector<CampaignTranslations> translations;
  std::vector<CharacterUpdateData> characters;
  std::vector<TextTipsUpdateData> textTips;
  std::vector<VideoTipsUpdateData> videoTips;
  std::vector<ImageTipsUpdateData> imageTips;
  std::vector<UIUpdateData> userInterfaceTexts;
  std::vector<QuestionsUpdateData> questions;
};
PS_JSON_RECORD(CampaignData, id, name, adsActive, voicesBundleLink, isVoiceChatAvailable,
               distributionModel, compatibleGames, translations, characters, textTips, videoTips,
               imageTips, userInterfaceTexts, questions);

struct CampaignsUpdateData {
  std::vector<CampaignData> campaigns;
};
PS_JSON_RECORD(CampaignsUpdateData, campaigns);

// The text of a nullable text, "" for null.
inline const std::string& TextOf(const NullableText& text) {
  static const std::string empty;
  return text ? *text : empty;
}

// Parses a catalogue; the error names where it went wrong ("" on success).
// A document that is not an object (a bare null, a number) is an error too.
ps::json::Result<CampaignsUpdateData> ParseCatalogue(std::string_view text);
// Indented JSON of a catalogue, as it is stored.
std::string WriteCatalogue(const CampaignsUpdateData& catalogue);

// Keeps the campaigns meant for this app, in their order: a campaign stays
// when its distributionModel equals `modelName` and one of its
// compatibleGames equals `gameName`. Beyond that, a campaign whose name is
// not one safe path segment, or repeats the name of an earlier kept
// campaign, is dropped, and so is a translation whose language is not one
// safe path segment or repeats an earlier language of its campaign; each
// drop is logged. Every other translation list of a kept campaign (its
// questions, their categories and answers, characters, tips, interface
// texts) loses the entries of such languages the same way (an unsafe code,
// or a code repeated in that list), so the lists stay in the campaign's
// language order: the writers read some of them by position.
void FilterCatalogue(CampaignsUpdateData& catalogue, std::string_view modelName,
                     std::string_view gameName, ps::Log& log);

// Names of the catalogue's campaigns, in order (null names as "").
std::vector<std::string> CampaignNames(const CampaignsUpdateData& catalogue);
// The names file: a compact JSON object of name to id in catalogue order.
std::string WriteNamesFile(const CampaignsUpdateData& catalogue);
// The id of `name` in a names file's text; nullopt when the text is not a
// name-to-id object or lacks the name.
std::optional<std::int32_t> IdInNamesFile(std::string_view text, std::string_view name);

// The campaign named `name`, or null.
const CampaignData* FindCampaign(const CampaignsUpdateData& catalogue, std::string_view name);

// The explanation split at "(!*" and "*!)": the trimmed text before the
// first "(!*" (explanation false) or the trimmed text between the markers
// (true). A text whose first "*!)" stands before its first "(!*", or lacks
// a marker, has no valid span: the explanation is then "" and the question
// the whole text, trimmed.
std::string DecryptExplanationForQuestionAnswers(std::string_view text, bool extractExplanation);
bool HasExplanationMarkers(std::string_view text);

// The distinct categories (by name) of each campaign's questions, in
// question order, by campaign name.
using CategoriesByCampaign = std::map<std::string, std::vector<CategoryAPI>>;
CategoriesByCampaign CollectCategories(const CampaignsUpdateData& catalogue);

// The category number of a question whose category is `categoryName`: the
// code of the first character of `campaign` whose translation at the
// position of `selectedLanguage` in the campaign's translations (position 0
// when absent) carries that name; -1 (logged) when the campaign lacks the
// category, no character matches, or the code is not a number.
std::int32_t GetQuestTypeIndex(const CategoriesByCampaign& categories, const CampaignData& campaign,
                               const std::string& categoryName, const std::string& selectedLanguage,
                               ps::Log& log);

// One question of campaign language (position k, code L) as the question
// set holds it, without its media paths; nullopt when the question has no
// translation in L.
std::optional<Question> BuildQuestion(const QuestionsUpdateData& data, std::size_t k,
                                      const std::string& language, std::int32_t typeIndex);

// Orders a question list by the integer value of catgryCode, stably; false
// (list unchanged) when a code is not a number.
bool OrderByCategoryCode(std::vector<Question>& questions, std::string* failure);

// The record of a text-tips file.
struct TextTipsHolder {
  std::vector<NullableText> textTipData;
};
PS_JSON_RECORD(TextTipsHolder, textTipData);

// The record of an interface-text file and of the built-in texts; entry j
// is the text of slot j of the scene's slot list.
struct UIInterfaceText {
  std::optional<std::vector<NullableText>> textContent;
};
PS_JSON_RECORD(UIInterfaceText, textContent);

// True when every question of the campaign has a translation in `language`
// (so an empty question list offers every language).
bool DoesCampaignTranslationHaveAnyQuestion(const CampaignData& campaign,
                                            const std::string& language);

}  // namespace pawnstride
