/*
 * Turns the readable campaign sources of the sample folder into complete catalogue texts, one per
 * variant. AssembleCatalogues loads sample.json and the campaign files once, assembles the base
 * text from them unedited and the other variants from edited copies. Assemble builds each campaign
 * with a fresh Assembler and then puts the base link into the result. Helpers report a bad source
 * by throwing SampleError with its place; AssembleCatalogues catches it and returns false with
 * that text. Within one campaign the characters must be built before the questions, because a
 * question takes its category from them.
 */
#include "devhost/catalogue.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace devhost {

using ps::json::Json;

namespace {

// Errors inside assembly unwind to AssembleCatalogues with a place.
struct SampleError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Json LoadJson(const std::string& dir, const std::string& name) {
  // Sources name files beside them; nothing may point elsewhere.
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
    throw SampleError("bad source file name \"" + name + "\"");
  std::string text;
  const std::string path = dir + "/" + name;
  if (!ReadWholeFile(path, text)) throw SampleError(path + ": cannot read");
  auto parsed = ps::json::Parse(text);
  if (!parsed.ok()) throw SampleError(path + ": " + parsed.error);
  return std::move(parsed.value);
}

// Returns a reference into `object`, not a copy, so the object passed in must outlive the result.
// A value that is no object at all is reported in the same way as a missing key.
const Json& Member(const Json& object, const char* key, const std::string& where) {
  if (!object.is_object() || !object.contains(key))
    throw SampleError(where + ": missing \"" + key + "\"");
  return object.at(key);
}

std::string Text(const Json& object, const char* key, const std::string& where) {
  const Json& value = Member(object, key, where);
  if (!value.is_string()) throw SampleError(where + "." + key + ": expected a text");
  return value.get<std::string>();
}

// For fields a source may leave out: a missing key, a non-text value and a non-object parent all
// give "" and no error. Use Text instead where the source must be refused.
std::string OptionalText(const Json& object, const char* key) {
  if (object.is_object() && object.contains(key) && object.at(key).is_string())
    return object.at(key).get<std::string>();
  return "";
}

// The text of a per-language object in `lang`, or null when it lacks one.
const Json* InLanguage(const Json& perLanguage, const std::string& lang) {
  if (!perLanguage.is_object() || !perLanguage.contains(lang)) return nullptr;
  return &perLanguage.at(lang);
}

// Builds one campaign of the catalogue from one source. The order of languages_ decides the order
// of the translations lists, and its first entry supplies the untranslated main texts of tips and
// characters. The object is meant for a single campaign, as characters_ collects that campaign's
// characters.
class Assembler {
 public:
  Assembler(const Json& source, std::string where) : source_(source), where_(std::move(where)) {
    for (const Json& lang : Member(source_, "languages", where_)) {
      if (!lang.is_string()) throw SampleError(where_ + ".languages: expected texts");
      languages_.push_back(lang.get<std::string>());
    }
    // first() takes the front of this list without a check, so an empty list has to be refused
    // here.
    if (languages_.empty()) throw SampleError(where_ + ".languages: empty");
  }

  Json Campaign() {
    Json c = Json::object();
    // The id is copied with whatever JSON type the source gives it; only its presence is checked.
    c["id"] = Member(source_, "id", where_);
    c["name"] = Text(source_, "name", where_);
    // An absent flag counts as false. A value of another type makes the JSON library throw, which
    // AssembleCatalogues reports as a failure.
    c["adsActive"] = source_.value("adsActive", false);
    c["voicesBundleLink"] = OptionalText(source_, "voicesBundleLink");
    c["isVoiceChatAvailable"] = source_.value("isVoiceChatAvailable", false);
    c["distributionModel"] = Text(source_, "distributionModel", where_);
    // An absent list stays absent: the filter must drop such a campaign.
    if (source_.contains("compatibleGames")) c["compatibleGames"] = source_.at("compatibleGames");
    c["translations"] = Translations();
    // Characters() also fills characters_, which Questions() reads through Category(). Moving this
    // line below the questions would make each question fail with "no character of code".
    c["characters"] = Characters();
    // Text tips have no name of their own, so the null makes Tips take the main text from the
    // first language. Video and image tips carry a "name" in the source that is copied as it
    // stands.
    c["textTips"] = Tips("textTips", "text", "text", nullptr);
    c["videoTips"] = Tips("videoTips", "name", "video", "video");
    c["imageTips"] = Tips("imageTips", "name", "image", "image");
    c["userInterfaceTexts"] = InterfaceTexts();
    c["questions"] = Questions();
    return c;
  }

 private:
  const std::string& first() const { return languages_.front(); }

  // [{language, <field>: value}] in the campaign's language order.
  Json PerLanguage(const Json& perLanguage, const char* field) const {
    Json list = Json::array();
    for (const auto& lang : languages_) {
      const Json* value = InLanguage(perLanguage, lang);
      if (!value) continue;
      Json entry = Json::object();
      entry["language"] = lang;
      entry[field] = *value;
      list.push_back(std::move(entry));
    }
    return list;
  }

  // Stricter than PerLanguage: here each language of the campaign must be present, or assembly
  // fails. The fields inside may be missing, though, and are then written as "", so every entry
  // has the same set of keys.
  Json Translations() const {
    static const char* const kFields[] = {"name",
                                          "description",
                                          "logo",
                                          "backgroundImage",
                                          "splashScreenImage",
                                          "tutorBonusGameImage",
                                          "backgroundVideo",
                                          "serverTutorialVideo",
                                          "clientTutorialVideo"};
    const Json& byLanguage = Member(source_, "translations", where_);
    Json list = Json::array();
    for (const auto& lang : languages_) {
      const Json* t = InLanguage(byLanguage, lang);
      if (!t) throw SampleError(where_ + ".translations: no \"" + lang + "\"");
      Json entry = Json::object();
      entry["language"] = lang;
      for (const char* field : kFields) entry[field] = OptionalText(*t, field);
      list.push_back(std::move(entry));
    }
    return list;
  }

  Json Characters() {
    Json list = Json::array();
    if (!source_.contains("characters")) return list;
    for (const Json& ch : source_.at("characters")) {
      const std::string code = Text(ch, "code", where_ + ".characters");
      const Json& names = Member(ch, "name", where_ + ".characters[" + code + "]");
      Json entry = Json::object();
      // The main name comes from the campaign's first language and is required. In the other
      // languages a character without a name is left out of the translations, and a missing
      // description becomes "".
      entry["name"] = *Required(names, first(), "characters[" + code + "].name");
      entry["code"] = code;
      entry["image"] = OptionalText(ch, "image");
      Json translations = Json::array();
      for (const auto& lang : languages_) {
        const Json* name = InLanguage(names, lang);
        if (!name) continue;
        Json t = Json::object();
        t["language"] = lang;
        t["name"] = *name;
        const Json* description =
            ch.contains("description") ? InLanguage(ch.at("description"), lang) : nullptr;
        t["description"] = description ? *description : Json("");
        translations.push_back(std::move(t));
      }
      entry["translations"] = std::move(translations);
      // Stored as a copy before the entry is moved into the list; in the other order the map would
      // keep a moved-from value. If a code occurs twice, the later character is the one questions
      // find.
      characters_[code] = entry;
      list.push_back(std::move(entry));
    }
    return list;
  }

  // Tips: the key field (`keyField`, taken from the source as is, or from the
  // first language of `valueField` when `sourceKey` is null) and translations.
  Json Tips(const char* listKey, const char* keyField, const char* valueField,
            const char* sourceKey) const {
    Json list = Json::array();
    if (!source_.contains(listKey)) return list;
    for (const Json& tip : source_.at(listKey)) {
      const Json& values = Member(tip, valueField, where_ + "." + listKey);
      Json entry = Json::object();
      if (sourceKey) {
        entry[keyField] = Text(tip, keyField, where_ + "." + listKey);
      } else {
        // With languages en, ro and a tip {"text": {"en": "Hi", "ro": "Salut"}}, the entry gets
        // "text": "Hi" and both texts in its translations. A tip without the first language is an
        // error here, whereas a missing later language is just left out.
        entry[keyField] = *Required(values, first(), std::string(listKey) + "." + valueField);
      }
      entry["translations"] = PerLanguage(values, valueField);
      list.push_back(std::move(entry));
    }
    return list;
  }

  Json InterfaceTexts() const {
    Json list = Json::array();
    if (!source_.contains("userInterfaceTexts")) return list;
    const Json& texts = source_.at("userInterfaceTexts");
    if (!texts.is_object()) throw SampleError(where_ + ".userInterfaceTexts: expected an object");
    for (const auto& [identifier, byLanguage] : texts.items()) {
      Json entry = Json::object();
      entry["identifier"] = identifier;
      entry["translations"] = PerLanguage(byLanguage, "text");
      list.push_back(std::move(entry));
    }
    return list;
  }

  Json Category(const std::string& code, const std::string& where) const {
    // Codes are compared as text, while the id below is their number: "7" and "07" are two
    // different keys that would both give the id 7.
    auto it = characters_.find(code);
    if (it == characters_.end()) throw SampleError(where + ": no character of code " + code);
    const Json& ch = it->second;
    Json category = Json::object();
    category["id"] = std::stoi(code);
    category["name"] = ch.at("name");
    Json translations = Json::array();
    for (const Json& t : ch.at("translations")) {
      // Only language and name are carried over; the character's description does not belong to
      // the category record.
      Json n = Json::object();
      n["language"] = t.at("language");
      n["name"] = t.at("name");
      translations.push_back(std::move(n));
    }
    category["translations"] = std::move(translations);
    return category;
  }

  // A link may be one text for all languages or an object keyed by language. A missing key, a
  // language the object lacks and a value that is no text all give "", so media never stop the
  // assembly.
  static std::string MediaFor(const Json& question, const char* key, const std::string& lang) {
    if (!question.contains(key)) return "";
    const Json& link = question.at(key);
    if (link.is_string()) return link.get<std::string>();
    const Json* perLanguage = InLanguage(link, lang);
    return perLanguage && perLanguage->is_string() ? perLanguage->get<std::string>() : "";
  }

  Json Questions() const {
    Json list = Json::array();
    if (!source_.contains("questions")) return list;
    std::size_t n = 0;
    for (const Json& q : source_.at("questions")) {
      // The place named in messages counts questions from 0 in source order, not by their "id".
      const std::string where = where_ + ".questions[" + std::to_string(n++) + "]";
      const int correct = Member(q, "correct", where).get<int>();
      Json translations = Json::array();
      // The source lists answers per language, but the catalogue wants languages per answer. This
      // table turns them round: answers[m] collects the text of answer m in each language the
      // question has.
      std::vector<std::vector<std::pair<std::string, std::string>>> answers;  // [m] -> (lang, text)
      std::string firstText;
      std::vector<std::string> firstAnswers;
      for (const auto& lang : languages_) {
        const Json* t = InLanguage(q, lang);
        if (!t) continue;
        std::string text = Text(*t, "text", where + "." + lang);
        const std::string explanation = OptionalText(*t, "explanation");
        // Text "Why?" with explanation "Because" becomes "Why? (!* Because *!)". This happens
        // before firstText is taken, so the main question text carries the explanation as well.
        if (!explanation.empty()) text += " (!* " + explanation + " *!)";
        Json entry = Json::object();
        entry["language"] = lang;
        entry["text"] = text;
        entry["image"] = MediaFor(q, "image", lang);
        entry["video"] = MediaFor(q, "video", lang);
        translations.push_back(std::move(entry));
        const Json& texts = Member(*t, "answers", where + "." + lang);
        // The first language present sets the number of answers, and the check below holds later
        // ones to it. Without equal counts, answers[m] would pair texts of different answers or be
        // indexed past its end.
        if (answers.empty()) answers.resize(texts.size());
        if (texts.size() != answers.size())
          throw SampleError(where + "." + lang + ".answers: a different number of answers");
        for (std::size_t m = 0; m < texts.size(); ++m)
          answers[m].emplace_back(lang, texts[m].get<std::string>());
        if (firstText.empty()) firstText = text;
      }
      if (answers.empty()) throw SampleError(where + ": no language");
      // "correct" counts from 0: with four answers 0 to 3 are valid and 4 is refused. The sign is
      // tested first because the cast would turn a negative number into a huge one.
      if (correct < 0 || static_cast<std::size_t>(correct) >= answers.size())
        throw SampleError(where + ".correct: out of range");
      Json entry = Json::object();
      entry["id"] = Member(q, "id", where);
      entry["question"] = firstText;
      entry["translations"] = std::move(translations);
      entry["category"] = Category(Text(q, "category", where), where);
      Json answerList = Json::array();
      for (std::size_t m = 0; m < answers.size(); ++m) {
        Json a = Json::object();
        // The main answer text is that of the first language the question has, which need not be
        // the campaign's first language.
        a["answer"] = answers[m].front().second;
        a["isCorrect"] = static_cast<int>(m) == correct;
        Json at = Json::array();
        for (const auto& [lang, text] : answers[m]) {
          Json t = Json::object();
          t["language"] = lang;
          t["answer"] = text;
          at.push_back(std::move(t));
        }
        a["translations"] = std::move(at);
        answerList.push_back(std::move(a));
      }
      entry["answers"] = std::move(answerList);
      list.push_back(std::move(entry));
    }
    return list;
  }

  const Json* Required(const Json& perLanguage, const std::string& lang,
                       const std::string& what) const {
    const Json* value = InLanguage(perLanguage, lang);
    if (!value) throw SampleError(where_ + "." + what + ": no \"" + lang + "\"");
    return value;
  }

  // A reference only: the source passed to the constructor must stay alive and unchanged while the
  // Assembler is used. Assemble meets this by keeping its list of campaigns for the whole loop.
  const Json& source_;
  std::string where_;
  std::vector<std::string> languages_;
  std::map<std::string, Json> characters_;  // by code, as written
};

// Walks arrays and objects to any depth and replaces the token in text values; object keys are
// left alone. "{base}/media/a.png" with base "B" becomes "B/media/a.png".
void ReplaceBase(Json& value, const std::string& base) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    static const std::string kToken = "{base}";
    bool changed = false;
    for (auto at = text.find(kToken); at != std::string::npos; at = text.find(kToken, at)) {
      text.replace(at, kToken.size(), base);
      // Continue after the inserted text. Searching it again would never end if the base itself
      // contained the token.
      at += base.size();
      changed = true;
    }
    if (changed) value = text;
  } else if (value.is_structured()) {
    for (auto& child : value) ReplaceBase(child, base);
  }
}

// Applies removals before sets, so setting a value in a campaign removed by the same edit fails
// with "no campaign". Sets run in list order and each sees the results of earlier ones. A name
// under "remove" that matches no campaign is passed over.
void ApplyEdit(std::vector<Json>& campaigns, const Json& edit, const std::string& where) {
  if (edit.contains("remove")) {
    for (const Json& name : edit.at("remove")) {
      std::erase_if(campaigns, [&](const Json& c) { return c.at("name") == name; });
    }
  }
  if (!edit.contains("set")) return;
  for (const Json& set : edit.at("set")) {
    const std::string name = Text(set, "campaign", where);
    const std::string pointer = Text(set, "pointer", where);
    bool found = false;
    for (Json& c : campaigns) {
      if (c.at("name") != name) continue;
      found = true;
      try {
        const Json::json_pointer at(pointer);
        // Writing through a pointer with operator[] can create what is missing, so a mistyped path
        // would add a new member and leave the intended value unchanged. The check allows only
        // existing places to be replaced.
        if (!c.contains(at)) throw SampleError(where + ": " + pointer + " names nothing");
        c[at] = Member(set, "value", where);
      } catch (const nlohmann::json::exception& e) {
        throw SampleError(where + ": " + pointer + ": " + e.what());
      }
    }
    if (!found) throw SampleError(where + ": no campaign \"" + name + "\"");
  }
}

// `names` runs parallel to `campaigns`: names[i] is the source file shown in messages about
// campaigns[i], so it needs at least as many entries. The campaigns are taken by value and serve
// as the sources the assemblers refer to.
std::string Assemble(std::vector<Json> campaigns, const std::vector<std::string>& names,
                     const std::string& base) {
  Json root = Json::object();
  root["campaigns"] = Json::array();
  for (std::size_t i = 0; i < campaigns.size(); ++i) {
    Json c = Assembler(campaigns[i], names[i]).Campaign();
    ReplaceBase(c, base);
    root["campaigns"].push_back(std::move(c));
  }
  return ps::json::Dump(root, ps::json::Indent::Pretty);
}

}  // namespace

// The file is opened in binary mode so media bytes arrive unchanged. An empty file is a success
// with an empty `out`; when the file cannot be opened, `out` keeps its old value.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

bool AssembleCatalogues(const std::string& sampleDir, const std::string& base, Catalogues& out,
                        std::string& error) {
  try {
    const Json sample = LoadJson(sampleDir, "sample.json");
    std::vector<Json> campaigns;
    std::vector<std::string> files;
    for (const Json& file : Member(sample, "campaigns", "sample.json")) {
      const std::string name = file.get<std::string>();
      Json source = LoadJson(sampleDir, name);
      // Long lists live in files of their own beside the source.
      for (const char* key : {"questions", "userInterfaceTexts"}) {
        // Listed files are loaded into the source before any variant is made, so an edit's pointer
        // can reach into them, such as "/questions/0/correct".
        if (source.contains(key) && source.at(key).is_string())
          source[key] = LoadJson(sampleDir, source.at(key).get<std::string>());
      }
      campaigns.push_back(std::move(source));
      files.push_back(name);
    }
    // From here on a failure can leave `out` with only some of the variants, so a caller has to go
    // by the return value.
    out.bodies.clear();
    out.bodies[CatalogueVariant::Base] = Assemble(campaigns, files, base);
    const Json& variants = Member(sample, "variants", "sample.json");
    for (auto variant : {CatalogueVariant::QuestionChanged, CatalogueVariant::DroppedChanged,
                         CatalogueVariant::NoneForApp}) {
      const std::string where = std::string("sample.json variants.") + VariantName(variant);
      // A fresh copy for each variant: edits start from the unedited sources and do not add up
      // from one variant to the next.
      std::vector<Json> edited = campaigns;
      ApplyEdit(edited, Member(variants, VariantName(variant), where), where);
      // Keep each campaign's source name for messages, matched by name.
      std::vector<std::string> names;
      for (const Json& c : edited) {
        for (std::size_t i = 0; i < campaigns.size(); ++i)
          if (campaigns[i].at("name") == c.at("name")) names.push_back(files[i]);
      }
      out.bodies[variant] = Assemble(std::move(edited), names, base);
    }
    return true;
  } catch (const SampleError& e) {
    // SampleError texts already name file and place. The handler below covers values of an
    // unexpected type, where only the JSON library's own message is known.
    error = e.what();
  } catch (const nlohmann::json::exception& e) {
    error = std::string("sample: ") + e.what();
  }
  return false;
}

}  // namespace devhost
