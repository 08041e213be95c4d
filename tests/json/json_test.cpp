/*
 * Pins down the exact text that Write gives, and the values and error strings that Read gives
 * back, so a change in format or wording fails here. The records nest: a Profile holds Turns and a
 * PlayerMove, and a Turn holds PlayerMoves, so one document exercises lists, optionals, maps and
 * error places at several depths. Values pass through Write and then Read, and the Result is
 * checked with ok() before its value is compared, by the defaulted operator== for records and bit
 * by bit for floats.
 */
#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace ps {
namespace {

struct PlayerMove {
  std::int32_t playerID = -1;
  std::string playerPinColor = "none";
  std::int32_t pinID = 0;
  std::int32_t startMoveIndex = 0;
  std::int32_t endMoveIndex = 0;
  bool operator==(const PlayerMove&) const = default;
};
PS_JSON_RECORD(PlayerMove, playerID, playerPinColor, pinID, startMoveIndex, endMoveIndex);

struct Turn {
  std::int32_t turn = 0;
  std::vector<PlayerMove> moves;
  std::vector<std::int32_t> dice;
  std::optional<std::string> note;
  bool operator==(const Turn&) const = default;
};
PS_JSON_RECORD(Turn, turn, moves, dice, note);

// Fields deliberately not in alphabetical order.
struct Profile {
  std::string zone = "eu";
  bool ready = true;
  std::int64_t score = 7;
  float ratio = 0.5f;
  std::optional<std::string> nickname;
  PlayerMove last;
  std::vector<Turn> turns;
  std::map<std::string, float> bestTimes;
  bool operator==(const Profile&) const = default;
};
// The list names the members in the order they are declared, and the key order test expects the
// text to follow it.
PS_JSON_RECORD(Profile, zone, ready, score, ratio, nickname, last, turns, bestTimes);

using json::Indent;
using json::Read;
using json::Write;

// Comparing bits catches a lost sign, since == holds 0.0f and -0.0f equal.
std::uint32_t Bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

TEST(Json, FloatsAreShortestRoundTripWithAFractionalPart) {
  struct Case {
    float value;
    const char* text;
  };
  // Floats near 2000 lie about 0.000122 apart, so 2000.0001 is enough to pick out the one stored
  // as roughly 2000.000122. In the same way one digit is enough for the smallest denormal, about
  // 1.4e-45, because 1e-45 rounds to it.
  const Case cases[] = {
      {67.0f, "67.0"},
      {2000.0001f, "2000.0001"},
      {0.1f, "0.1"},
      {-3.5f, "-3.5"},
      {1e-7f, "1e-07"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {16777216.0f, "16777216.0"},
      {1e10f, "1e+10"},
      {1.105e9f, "1.105e+09"},  // nlohmann's Grisu2 gives 1.1049999e+09
      {3.4028235e38f, "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Write(c.value), c.text);
    auto back = Read<float>(c.text);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(Bits(back.value), Bits(c.value));
  }
}

TEST(Json, EveryFloatSampleRoundTripsAndReadsAsAFloat) {
  // The step is 0x10001, so both 16-bit halves of a sample are equal and the 65536 samples pass
  // through every sign and exponent. The last one is exactly 0xFFFFFFFF, hence the 64-bit counter:
  // a 32-bit one would wrap and the loop would not end.
  for (std::uint64_t u = 0; u <= 0xFFFFFFFFu; u += 65537) {
    float value = std::bit_cast<float>(static_cast<std::uint32_t>(u));
    if (!std::isfinite(value)) continue;
    std::string text = Write(value);
    // Without a point or an exponent the text would look like an integer to a reader that goes by
    // form.
    ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    auto back = Read<float>(text);
    ASSERT_TRUE(back.ok()) << text;
    ASSERT_EQ(Bits(back.value), Bits(value)) << text;
  }
}

TEST(Json, NanAndInfinityAreWrittenAsNull) {
  EXPECT_EQ(Write(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(Write(-std::numeric_limits<float>::infinity()), "null");
  // A plain float does not accept null, so NaN and infinity can be written but not read back.
  EXPECT_FALSE(Read<float>("null").ok());
}

TEST(Json, KeysComeInDeclarationOrder) {
  EXPECT_EQ(
      Write(PlayerMove{2, "blue", 3, 10, 14}),
      R"({"playerID":2,"playerPinColor":"blue","pinID":3,"startMoveIndex":10,"endMoveIndex":14})");
  Profile p;
  p.bestTimes = {{"b", 2.0f}, {"a", 1.25f}};  // a dictionary writes in its own (sorted) order
  EXPECT_EQ(Write(p),
            R"({"zone":"eu","ready":true,"score":7,"ratio":0.5,"nickname":null,)"
            R"("last":{"playerID":-1,"playerPinColor":"none","pinID":0,"startMoveIndex":0,)"
            R"("endMoveIndex":0},"turns":[],"bestTimes":{"a":1.25,"b":2.0}})");
}

TEST(Json, CompactAndIndentedText) {
  Turn turn{3, {PlayerMove{1, "red", 2, 0, 4}}, {}, std::nullopt};
  EXPECT_EQ(Write(turn, Indent::Compact),
            R"({"turn":3,"moves":[{"playerID":1,"playerPinColor":"red","pinID":2,)"
            R"("startMoveIndex":0,"endMoveIndex":4}],"dice":[],"note":null})");
  const char* pretty = R"({
  "turn": 3,
  "moves": [
    {
      "playerID": 1,
      "playerPinColor": "red",
      "pinID": 2,
      "startMoveIndex": 0,
      "endMoveIndex": 4
    }
  ],
  "dice": [],
  "note": null
})";
  EXPECT_EQ(Write(turn, Indent::Pretty), pretty);
  // Same layout as nlohmann's own dump (which we only avoid for floats).
  EXPECT_EQ(Write(turn, Indent::Pretty), json::ToJson(turn).dump(2));
  EXPECT_EQ(Write(std::vector<int>{}, Indent::Pretty), "[]");
}

TEST(Json, NullOptionalDiffersFromEmptyText) {
  Turn absent, empty;
  empty.note = "";
  EXPECT_NE(Write(absent).find(R"("note":null)"), std::string::npos);
  EXPECT_NE(Write(empty).find(R"("note":"")"), std::string::npos);
  auto readAbsent = Read<Turn>(Write(absent));
  auto readEmpty = Read<Turn>(Write(empty));
  ASSERT_TRUE(readAbsent.ok() && readEmpty.ok());
  EXPECT_EQ(readAbsent.value.note, std::nullopt);
  EXPECT_EQ(readEmpty.value.note, std::optional<std::string>(""));
}

TEST(Json, MissingKeysKeepDefaultsUnknownKeysAreIgnoredIntsReadAsFloats) {
  auto all = Read<Profile>("{}");
  ASSERT_TRUE(all.ok()) << all.error;
  EXPECT_EQ(all.value, Profile{});

  // The integer 2 fills a float, the nested unknown value is skipped whole, and last is merged
  // member by member: pinID becomes 5 while playerID keeps its -1.
  auto some = Read<Profile>(R"({"score":12,"ratio":2,"unknown":{"x":[1]},"last":{"pinID":5}})");
  ASSERT_TRUE(some.ok()) << some.error;
  Profile expected;
  expected.score = 12;
  expected.ratio = 2.0f;
  expected.last.pinID = 5;
  EXPECT_EQ(some.value, expected);
}

TEST(Json, MalformedTextGivesAnErrorNotAnException) {
  // Malformed text is reported ahead of a wrong type: "[1,2" is no object either, yet it counts as
  // malformed. The largest float is about 3.4028235e38, so 1e39 fails in the same way.
  const char* cases[] = {
      "",         "{", R"({"zone":})", "[1,2", "nul", R"({"zone":"eu"} trailing)", R"({'zone':1})",
      "1e39",  // beyond float
      "\"\xff\"",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // Declared outside EXPECT_NO_THROW because the macro puts its statement in a block of its own.
    json::Result<Profile> result;
    EXPECT_NO_THROW(result = Read<Profile>(text));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error.rfind("malformed JSON: ", 0), 0u) << result.error;
    EXPECT_EQ(result.value, Profile{});
  }
  // Deep nesting neither throws nor exhausts the stack.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The brackets balance, so the text parses and only its type is wrong.
  EXPECT_EQ(Read<Profile>(deep).error, "expected an object, found array");
}

TEST(Json, WrongTypeGivesAnErrorNamingThePlace) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Indexes in a place count from 0, so turns[1].moves[1] is the second move of the second turn.
  // 3000000000 is an integer but exceeds 2147483647, the most pinID can hold, and must give an
  // error instead of a wrapped value.
  const Case cases[] = {
      {"[]", "expected an object, found array"},
      {R"({"score":"7"})", "score: expected an integer, found string"},
      {R"({"score":1.5})", "score: expected an integer, found float"},
      {R"({"ready":1})", "ready: expected a boolean, found integer"},
      {R"({"zone":null})", "zone: expected a string, found null"},
      {R"({"ratio":"0.5"})", "ratio: expected a number, found string"},
      {R"({"nickname":5})", "nickname: expected a string, found integer"},
      {R"({"last":{"pinID":3000000000}})", "last.pinID: integer 3000000000 is out of range"},
      {R"({"turns":[{},{"moves":[{},{"pinID":"x"}]}]})",
       "turns[1].moves[1].pinID: expected an integer, found string"},
      {R"({"turns":[{"dice":{}}]})", "turns[0].dice: expected an array, found object"},
      {R"({"bestTimes":{"a":1,"b":[]}})", "bestTimes.b: expected a number, found array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    json::Result<Profile> result;
    EXPECT_NO_THROW(result = Read<Profile>(c.text));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, c.error);
    // A failed read leaves defaults, not a half-filled record: "a" in bestTimes is valid, but it
    // is not kept when "b" fails.
    EXPECT_EQ(result.value, Profile{});
  }
}

TEST(Json, BareIntegerDocument) {
  auto five = Read<std::int32_t>("5");
  ASSERT_TRUE(five.ok());
  EXPECT_EQ(five.value, 5);
  EXPECT_EQ(Write(5), "5");
  // This is -(2^53 + 1), which a double cannot hold, so a detour through double would change the
  // last digit to 2.
  EXPECT_EQ(Write(std::int64_t{-9007199254740993}), "-9007199254740993");
  EXPECT_EQ(Read<std::int64_t>("-9007199254740993").value, -9007199254740993);
  // The written form decides, not the value: 5.0 is refused although it equals 5.
  EXPECT_EQ(Read<std::int32_t>("5.0").error, "expected an integer, found float");
}

TEST(Json, NestedVectorsOfRecordsRoundTrip) {
  Profile p;
  p.zone = "";
  p.nickname = "Ada";
  p.turns = {Turn{1, {PlayerMove{0, "red", 1, 0, 3}, PlayerMove{0, "red", 2, 5, 6}}, {3, 6}, "x"},
             Turn{2, {}, {1}, std::nullopt}};
  p.bestTimes = {{"level one", 12.25f}, {"", 0.1f}};
  for (Indent indent : {Indent::Compact, Indent::Pretty}) {
    auto back = Read<Profile>(Write(p, indent));
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value, p);
  }
}

TEST(Json, TextsAreEscapedAndInvalidUtf8IsReplaced) {
  std::string text = "a\"\\\n\x01\x7f \xC3\xA9 \xF0\x9F\x8E\xB2";
  EXPECT_EQ(Write(text), "\"a\\\"\\\\\\n\\u0001\x7f \xC3\xA9 \xF0\x9F\x8E\xB2\"");
  EXPECT_EQ(Read<std::string>(Write(text)).value, text);
  // A stray byte, a truncated sequence, a surrogate: one U+FFFD each.
  EXPECT_EQ(Write(std::string("x\xff"
                              "y\xF0\x9F\x8E"
                              "z\xED\xA0\x80")),
            "\"x\xEF\xBF\xBDy\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace ps
