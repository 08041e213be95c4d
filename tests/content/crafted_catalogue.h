#pragma once
// Catalogues a content host may send beside the sample, made from the
// sample's own catalogue (as the host serves it) by small edits.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/json/json.h"

namespace pawnstride::test {

using ps::json::Json;

inline Json& CampaignNamed(Json& catalogue, const std::string& name) {
  for (Json& c : catalogue["campaigns"])
    if (c["name"] == name) return c;
  throw std::runtime_error("no campaign " + name);
}

// A copy of a translation in another language, its texts marked (links
// stay, so that a shifted list would still find media).
inline Json Retranslated(Json entry, const std::string& language, const std::string& mark) {
  for (auto& [key, value] : entry.items()) {
    if (key == "language") {
      value = language;
    } else if (value.is_string() && value.get<std::string>().rfind("http", 0) != 0) {
      value = mark + value.get<std::string>();
    }
  }
  return entry;
}

// Every translation list under `node`, the campaign's own among them, gets
// an entry of the unsafe language "../../lx" second and, when it has a "ro"
// entry, a repeated "ro" last: the lists stay in step with each other, as a
// service sends them.
inline void AddStrayLanguages(Json& node) {
  if (node.is_array()) {
    for (Json& child : node) AddStrayLanguages(child);
    return;
  }
  if (!node.is_object()) return;
  for (auto& [key, value] : node.items()) {
    if (key == "translations" && value.is_array() && !value.empty()) {
      Json repeated;
      for (const Json& t : value)
        if (t.value("language", "") == "ro") repeated = Retranslated(t, "ro", "RO AGAIN ");
      value.insert(value.begin() + 1, Retranslated(value[0], "../../lx", "LX "));
      if (!repeated.is_null()) value.push_back(repeated);
    } else {
      AddStrayLanguages(value);
    }
  }
}

// A catalogue of about `bytes` bytes: the sample with a long description in
// the campaign that the app drops.
inline std::string CatalogueOfSize(Json catalogue, std::size_t bytes) {
  const std::size_t base = ps::json::Dump(catalogue).size();
  Json& home = CampaignNamed(catalogue, "Velkarion Home");
  home["translations"][0]["description"] = std::string(bytes - base, 'd');
  return ps::json::Dump(catalogue);
}

// A campaign named by 300 "V" placed first (a copy of "Velkarion", id 99),
// and a language of 300 "l" last in "Velkarion": neither fits a file name.
inline void AddLongNames(Json& catalogue) {
  Json longer = CampaignNamed(catalogue, "Velkarion");
  longer["name"] = std::string(300, 'V');
  longer["id"] = 99;
  catalogue["campaigns"].insert(catalogue["campaigns"].begin(), longer);
  Json& kept = CampaignNamed(catalogue, "Velkarion");
  kept["translations"].push_back(
      Retranslated(kept["translations"][0], std::string(300, 'l'), "LONG "));
}

// Character texts of "Velkarion" that the game logs: a line break followed
// by a forged log line, NUL bytes, a right-to-left override, a line
// separator and a C1 control.
inline void AddForgingTexts(Json& catalogue) {
  Json& characters = CampaignNamed(catalogue, "Velkarion")["characters"];
  if (characters.size() < 3) throw std::runtime_error("too few characters");
  characters[0]["code"] = "7\n[I] FORGED line";
  characters[1]["name"] = std::string("Nul\0Name", 8);
  characters[1]["code"] = std::string("x\0y", 3);
  characters[2]["name"] = "Bidi\u202Eeman";
  characters[2]["code"] = "z\u2028\u0085";
}

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every line of a log text is one that the log wrote, with the texts of
// AddForgingTexts escaped in it.
inline void ExpectOnlyLinesOfTheLog(const std::string& text, const std::string& where) {
  EXPECT_EQ(text.find('\0'), std::string::npos) << where;
  for (const char* hidden : {"\u2028", "\u2029", "\u202E", "\u0085"})
    EXPECT_EQ(text.find(hidden), std::string::npos) << where;
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const bool ours =
        line.rfind("[E] ", 0) == 0 || line.rfind("[W] ", 0) == 0 || line.rfind("[I] ", 0) == 0;
    EXPECT_TRUE(ours) << where << ": " << line.substr(0, 120);
    EXPECT_EQ(line.rfind("[I] FORGED", 0), std::string::npos) << where;
  }
  EXPECT_GT(count, 20) << where;
  EXPECT_NE(text.find("\\x0A[I] FORGED line"), std::string::npos) << where;
  EXPECT_NE(text.find("x\\x00y"), std::string::npos) << where;
  EXPECT_NE(text.find("Bidi\\u202Eeman"), std::string::npos) << where;
}

}  // namespace pawnstride::test
