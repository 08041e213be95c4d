// The session's rules as plain values: room names, the e-mail test, chat
// lines and the mini popup's cut.

#include <gtest/gtest.h>

#include "session/chat/chat_lines.h"
#include "session/lobby/lobby_rules.h"

namespace pawnstride {
namespace {

// An empty campaignProperty leaves the property out altogether instead of storing an empty text,
// so rows with one argument test the name alone.
ps::net::RoomInfo Room(std::string name, std::string campaignProperty = "") {
  ps::net::RoomInfo r;
  r.name = std::move(name);
  if (!campaignProperty.empty()) r.customProperties["campaign"] = campaignProperty;
  return r;
}

// The largest number read is 2^64 - 1; one more must give no number instead of wrapping to 0. The
// distinction matters because 0 is itself a valid room number, as "Pawnstride__0" shows.
TEST(RoomNames, NumbersAreReadInSixtyFourBitsAndOthersSkipped) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> number;
  };
  const Case cases[] = {
      {"Pawnstride_Wildlife_7", 7},
      {"Pawnstride__0", 0},
      {"a_18446744073709551615", 18446744073709551615ull},
      {"a_18446744073709551616", std::nullopt},  // does not fit
      {"a_7b", std::nullopt},
      {"a_-7", std::nullopt},
      {"a_", std::nullopt},
      {"plain", std::nullopt},
      {"a_3_x", std::nullopt},  // only the part after the last "_" counts
  };
  for (const auto& c : cases) EXPECT_EQ(RoomNumberOf(c.name), c.number) << c.name;
}

// Either match is enough: a fitting name wins even with property "9", and property "7" wins under
// a foreign name. "Pawnstride_Oceans_3" with "8" fails both.
TEST(RoomNames, ARoomBelongsToTheCampaignByExactNameOrByItsProperty) {
  struct Case {
    ps::net::RoomInfo room;
    bool belongs;
  };
  const Case cases[] = {
      {Room("Pawnstride_Wildlife_3"), true},
      {Room("Pawnstride_Wildlife_3", "9"), true},
      {Room("Other_name", "7"), true},            // the property alone
      {Room("Pawnstride_WildlifeTwo_3"), false},  // a longer campaign name
      {Room("Pawnstride_Wild_3"), false},         // a shorter one
      {Room("XPawnstride_Wildlife_3"), false},    // another game
      {Room("Pawnstride_Wildlife_3_4"), false},   // more after the number
      {Room("Pawnstride_Wildlife_x"), false},     // no number
      {Room("Pawnstride_Wildlife_"), false},
      {Room("pawnstride_wildlife_3"), false},  // case counts
      {Room("Pawnstride_Oceans_3", "8"), false},
  };
  // The game name is passed with blanks around it, so the rows also require that it is trimmed
  // before it is compared.
  for (const auto& c : cases)
    EXPECT_EQ(RoomOfCampaign(c.room, " Pawnstride ", "Wildlife", 7), c.belongs) << c.room.name;
}

// Gaps are not filled: with rooms 3 and 7 listed the next is 8, not 4. An empty list starts at 1.
TEST(RoomNames, TheNextRoomIsOneAboveTheLargestListedNumberOfAnyRoom) {
  EXPECT_EQ(NextRoomName({}, "Pawnstride", "Wildlife"), "Pawnstride_Wildlife_1");
  EXPECT_EQ(NextRoomName({Room("Pawnstride_Wildlife_3"), Room("Pawnstride_Wildlife_7")},
                         "Pawnstride", "Wildlife"),
            "Pawnstride_Wildlife_8");
  // Rooms of other campaigns and games count; names without a number do not.
  EXPECT_EQ(NextRoomName({Room("Pawnstride_Oceans_5"), Room("lobby_x")}, "Pawnstride", "Wildlife"),
            "Pawnstride_Wildlife_6");
  // No campaign selected: an empty middle part; names are trimmed.
  EXPECT_EQ(NextRoomName({}, " Pawnstride ", ""), "Pawnstride__1");
  // 4294967296 is 2^32, so a number held in 32 bits would be cut to 0 and give "G_C_1" here.
  EXPECT_EQ(NextRoomName({Room("a_4294967296")}, "G", "C"), "G_C_4294967297");
}

// "why" serves as the row's reason and as the name of its test, so it must be unique and made of
// letters and digits only.
struct EmailCase {
  const char* address;
  bool valid;
  const char* why;
};

class EmailPattern : public testing::TestWithParam<EmailCase> {};

TEST_P(EmailPattern, Decides) {
  EXPECT_EQ(ValidateEmailAddress(GetParam().address), GetParam().valid) << GetParam().address;
}

// Many rows sit in pairs on either side of a limit: 255 passes and 256 fails, one final "\n"
// passes and two fail. A local part of a single character must be an ASCII letter, while longer
// ones take letters of other scripts. The other line-ending characters are refused, so trimming
// the input before matching would break these rows.
const EmailCase kEmailCases[] = {
    {"a@example.org", true, "OneAsciiLetterLocalPart"},
    {"7@example.org", false, "OneDigitLocalPart"},
    {"é@example.org", false, "OneNonAsciiLetterLocalPart"},
    {"ab@example.org", true, "TwoLetterLocalPart"},
    {"Jürgen_ß-9@example.org", true, "LettersOfAnyScriptDigitsUnderscoreHyphen"},
    {"名前@example.org", true, "CjkLocalPart"},
    {"first.last.x@example.org", true, "DotSeparatedPieces"},
    {"first..last@example.org", false, "EmptyPiece"},
    {".first@example.org", false, "LeadingDot"},
    {"@example.org", false, "EmptyLocalPart"},
    {"ann@10.0.255.1", true, "FourNumbersUpTo255"},
    {"ann@10.0.256.1", false, "NumberOf256"},
    {"ann@x.org", false, "OneCharacterLabel"},
    {"ann@9x.org", false, "LabelBeginsWithADigit"},
    {"ann@example", false, "NoDot"},
    {"ann@example.abcde", false, "FinalPartOfFiveLetters"},
    {"ann@example.o2g", false, "FinalPartWithADigit"},
    {"ANN@EXAMPLE.ORG", true, "UpperCase"},
    {"ann@mail.example.org", true, "SeveralLabels"},
    {"ann@example.org\n", true, "OneFinalLineBreak"},
    {"ann@example.org\n\n", false, "TwoFinalLineBreaks"},
    {"ann@example.org\r", false, "FinalCarriageReturn"},
    {"ann@example.org\r\n", false, "FinalCarriageReturnLineFeed"},
    {"ann@example.org\v", false, "FinalLineTabulation"},
    {"ann@example.org\f", false, "FinalFormFeed"},
    {"ann@example.org\u0085", false, "FinalNextLine"},
    {"ann@example.org\u2028", false, "FinalLineSeparator"},
    {"ann@example.org\u2029", false, "FinalParagraphSeparator"},
    {"ann@example.org extra", false, "TextAfterTheAddress"},
    {"", false, "Empty"},
};

INSTANTIATE_TEST_SUITE_P(Table, EmailPattern, testing::ValuesIn(kEmailCases),
                         [](const testing::TestParamInfo<EmailCase>& p) { return p.param.why; });

// The limit on length lies between the two long addresses: 212 characters pass and 312 do not.
// Their local parts are plain letters, so length alone separates them.
TEST(EmailPatternLimits, LongInputFailsWithoutBeingMatchedAndHostileInputEndsInTime) {
  const std::string local(300, 'a');
  EXPECT_FALSE(ValidateEmailAddress(local + "@example.org"));
  // Nested repetition on a text that almost matches: bounded, and refused.
  std::string hostile;
  // This builds 120 characters of "aa." pieces, the "@" and 60 more, 181 in all. That is shorter
  // than the 212 accepted below, so the refusal must come from the pattern and not from the
  // length. No clock is read; a match that ran away would show as a test that does not end.
  for (int i = 0; i < 40; ++i) hostile += "aa.";
  hostile += "@";
  for (int i = 0; i < 30; ++i) hostile += "ab";
  EXPECT_FALSE(ValidateEmailAddress(hostile));
  EXPECT_TRUE(ValidateEmailAddress(std::string(200, 'a') + "@example.org"));
}

// Names and texts are paired by position, and every entry ends in ", ", the last one and one with
// an empty text included. Braces and tags in a text must come out unchanged, so it cannot be used
// as a format string.
TEST(ChatLines, SendersAreCutAtTheirFirstUnderscoreAndTextsStayLiteral) {
  EXPECT_EQ(ChatBatchLine({"Ann_12"}, {"hi"}), "Ann: hi, ");
  EXPECT_EQ(ChatBatchLine({"plain"}, {"hi"}), "plain: hi, ");
  EXPECT_EQ(ChatBatchLine({"_12"}, {"hi"}), ": hi, ");
  EXPECT_EQ(ChatBatchLine({"Ann_12"}, {"{0} {1} %s <b>x</b>"}), "Ann: {0} {1} %s <b>x</b>, ");
  EXPECT_EQ(ChatBatchLine({"Ann_1", "Bob_2", "Cyd_3"}, {"one", "two", ""}),
            "Ann: one, Bob: two, Cyd: , ");
  // Unlike the batch line, the status line keeps the full name with its number.
  EXPECT_EQ(ChatStatusLine("Ann_12", 2), "Status change for: Ann_12 to: 2");
}

// The limit counts code points and the dots come on top of it: 26 letters cut at 20 give 23
// characters, while exactly 20 stay as they are. "ééééé" is 10 bytes, and limit 3 keeps the first
// 6. With limit 0 an empty text gets no dots, as nothing was cut.
TEST(ChatLines, TruncateCutsAtCodePoints) {
  struct Case {
    const char* text;
    int limit;
    const char* shown;
  };
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxyz", 20, "abcdefghijklmnopqrst..."},
      {"abcdefghijklmnopqrst", 20, "abcdefghijklmnopqrst"},
      {"short", 20, "short"},
      {"ééééé", 3, "ééé..."},  // two bytes each, never split
      {"日本語のテキスト", 4, "日本語の..."},
      {"abc", 0, "..."},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Truncate(c.text, c.limit), c.shown) << c.text;
}

}  // namespace
}  // namespace pawnstride
