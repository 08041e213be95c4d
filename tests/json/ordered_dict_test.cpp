/*
 * Checks that a dictionary member keeps its keys in the order they first appeared, both when
 * filled from code and when read from text. Counters only carries two such dictionaries through
 * Write and Read, where a sorted map would reorder the keys.
 */
#include "platform/json/ordered_dict.h"

#include <gtest/gtest.h>

#include "platform/json/json.h"

namespace ps {
namespace {

struct Counters {
  json::OrderedDict<std::int32_t> asked;
  json::OrderedDict<float> rate;
};
PS_JSON_RECORD(Counters, asked, rate);

TEST(OrderedDict, WritesKeysInInsertionOrderNotSorted) {
  Counters c;
  // Deliberately against alphabetical order, with a late addition and an
  // update of an early key that must keep its place.
  c.asked.Set("Zoology", 2);
  c.asked.Set("Art", 0);
  c.asked.Set("Music", 1);
  // Both lines index by key: the first finds Zoology and makes 2 into 3 in place, the second
  // appends the absent Extra with 0.
  c.asked["Zoology"] += 1;
  c.asked["Extra"];
  c.rate.Set("Zoology", 67.0f);
  c.rate.Set("Art", 12.5f);
  EXPECT_EQ(json::Write(c, json::Indent::Pretty),
            "{\n"
            "  \"asked\": {\n"
            "    \"Zoology\": 3,\n"
            "    \"Art\": 0,\n"
            "    \"Music\": 1,\n"
            "    \"Extra\": 0\n"
            "  },\n"
            "  \"rate\": {\n"
            "    \"Zoology\": 67.0,\n"
            "    \"Art\": 12.5\n"
            "  }\n"
            "}");
}

TEST(OrderedDict, ReadsInDocumentOrderAndRoundTrips) {
  auto read = json::Read<Counters>(R"({"asked": {"b": 1, "a": 2, "c": 3}, "rate": {}})");
  ASSERT_TRUE(read.ok()) << read.error;
  std::vector<std::string> keys;
  for (const auto& [k, v] : read.value.asked) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(*read.value.asked.Get("a"), 2);
  EXPECT_EQ(json::Write(read.value), R"({"asked":{"b":1,"a":2,"c":3},"rate":{}})");

  // The missing rate is no error; the place names the key inside the dictionary.
  auto bad = json::Read<Counters>(R"({"asked": {"b": "one"}})");
  EXPECT_EQ(bad.error, "asked.b: expected an integer, found string");
}

}  // namespace
}  // namespace ps
