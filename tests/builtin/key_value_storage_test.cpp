/*
 * Checks the layer that keeps values as JSON text in the key-value store: kv_put serialises,
 * kv_get parses, and kv_rename moves a record within one database. A missing key, an unparsable
 * text and a refused value all come back as nullopt, not as an exception. No test shares a
 * TestWorld with another, so keys never carry over.
 */
#include "builtin/key_value_storage.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/test_world.hpp"

namespace {

using builtin::kv_get;
using builtin::kv_put;
using builtin::kv_rename;
using kel::Value;
using kel::test::TestWorld;

TEST(KeyValueRecords, RecordRoundTrips) {
  TestWorld w;
  const Value record = {{"password", "h"},
                        {"last_login", 12.5},
                        {"privileges", {{"fly", true}}},
                        {"empty", Value::object()}};
  EXPECT_EQ(kv_put(w.api(), "auth_bob", record, "players_auth"), true);
  EXPECT_EQ(kv_get(w.api(), "auth_bob", "players_auth"), record);
  EXPECT_EQ(kv_get(w.api(), "never", "players_auth"), std::nullopt);
}

TEST(KeyValueRecords, DatabasesAreApart) {
  TestWorld w;
  ASSERT_TRUE(kv_put(w.api(), "k", 1));
  ASSERT_TRUE(kv_put(w.api(), "k", 2, "other"));
  EXPECT_EQ(kv_get(w.api(), "k"), Value(1));
  EXPECT_EQ(kv_get(w.api(), "k", "other"), Value(2));
  ASSERT_TRUE(kv_put(w.api(), "only_here", "x", "other"));
  EXPECT_EQ(kv_get(w.api(), "only_here"), std::nullopt);
}

TEST(KeyValueRecords, RefusedValueLeavesTheOldText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The number JSON cannot hold stands at the top, inside an array and two objects deep, so a
  // check of the outermost value alone would not pass. The last entry is text that is not UTF-8.
  const Value refused[] = {Value(nan), Value::array({1, inf}), Value{{"a", {{"b", -inf}}}},
                           Value("\xff\xfe")};
  for (const auto& v : refused) {
    // A new world for each value keeps the log count below at exactly one.
    TestWorld w;
    ASSERT_TRUE(kv_put(w.api(), "k", "old"));
    EXPECT_EQ(kv_put(w.api(), "k", v), std::nullopt);
    EXPECT_EQ(kv_get(w.api(), "k"), Value("old"));
    ASSERT_EQ(w.logs().size(), 1u);
    EXPECT_EQ(w.logs()[0].level, kel::LogLevel::error);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the rest of the message is left open.
    EXPECT_EQ(w.logs()[0].text.rfind("kv_put: Error in json serialize key=k serialized=return ", 0),
              0u)
        << w.logs()[0].text;
  }
}

TEST(KeyValueRecords, UnparsableTextGivesNothing) {
  TestWorld w;
  // Put in as raw text, since kv_put would store it as a quoted JSON string, which parses.
  ASSERT_TRUE(w.api().kv.put("k", "{not json"));
  EXPECT_EQ(kv_get(w.api(), "k"), std::nullopt);
}

TEST(KeyValueRecords, Rename) {
  TestWorld w;
  const Value v = {{"a", 1}};
  ASSERT_TRUE(kv_put(w.api(), "a", v, "db"));
  // The target key is taken, so the rename has to replace its value.
  ASSERT_TRUE(kv_put(w.api(), "b", "earlier", "db"));
  kv_rename(w.api(), "a", "b", "db");
  EXPECT_EQ(kv_get(w.api(), "a", "db"), std::nullopt);
  EXPECT_EQ(kv_get(w.api(), "b", "db"), v);

  kv_rename(w.api(), "b", "b", "db");  // the same key: nothing moves, nothing is lost
  EXPECT_EQ(kv_get(w.api(), "b", "db"), v);

  ASSERT_TRUE(kv_put(w.api(), "c", "keep", "db"));
  kv_rename(w.api(), "missing", "c", "db");  // a missing old key changes nothing
  EXPECT_EQ(kv_get(w.api(), "c", "db"), Value("keep"));
}

}  // namespace
