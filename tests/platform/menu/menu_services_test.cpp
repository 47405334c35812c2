/*
 * Checks the helpers behind the menu: turning server list JSON into uniform text and flags,
 * wrapping and translating text, running background jobs and parsing setting descriptions. Most
 * are plain calls from input to result; the job runner instead keeps state between run, wait and
 * deliver.
 */
#include <gtest/gtest.h>

#include "platform/menu/async_jobs.hpp"
#include "platform/menu/menu_host.hpp"
#include "platform/menu/server_entry.hpp"
#include "platform/menu/setting_types.hpp"
#include "platform/menu/translate.hpp"

namespace kel::menu {
namespace {

// Numbers become text and a whole 30000.0 loses its fraction. The last argument decides whether
// playername is kept.
TEST(ServerEntry, NormalisedOrDropped) {
  const auto e = server_entry_from_json(
      Value::parse(R"({"name": 5, "port": 30000.0, "clients": 2, "password": 0, "creative": null,
                       "damage": false, "pvp": "no", "playername": "ann"})"),
      true);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "5");
  EXPECT_EQ(e->port, "30000");
  EXPECT_EQ(e->clients, "2");
  EXPECT_FALSE(e->address);
  EXPECT_TRUE(e->password);  // present and not false
  EXPECT_FALSE(e->creative);
  EXPECT_FALSE(e->damage);
  // Flags go by presence, so even the text "no" counts as true; null and false don't.
  EXPECT_TRUE(e->pvp);
  EXPECT_EQ(e->playername, "ann");
  EXPECT_FALSE(server_entry_from_json(Value::parse(R"({"playername": "x"})"), false)->playername);
  // One bad field drops the whole entry: a control character, a port that is too long, negative or
  // fractional, or JSON that isn't an object.
  for (const char* bad : {R"({"address": "a\u001bb"})", R"({"port": "123456"})",
                          R"({"port": "-1"})", R"({"port": 1.5})", R"([1])"})
    EXPECT_FALSE(server_entry_from_json(Value::parse(bad), true)) << bad;
}

TEST(MenuText, WrapAndTranslate) {
  // "aaa bbb" is exactly 7 wide and fits; the space at the break becomes the newline.
  EXPECT_EQ(MenuHost::wrap_text("aaa bbb ccc", 7), "aaa bbb\nccc");
  // A word without spaces is cut at the width.
  EXPECT_EQ(MenuHost::wrap_text("abcdefgh", 3), "abc\ndef\ngh");
  EXPECT_EQ(MenuHost::wrap_text("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2),
            "\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9");  // characters, not bytes
  EXPECT_EQ(MenuHost::wrap_text("ab\ncd", 5), "ab\ncd");
  // Arguments are put in once: the "$2" that came in through $1 is not replaced again, and $3
  // without an argument stays.
  EXPECT_EQ(translate("A \"$1\" and $2, $3", {"$2", "x"}), "A \"$2\" and x, $3");
  // ";" and "]" are escaped because they are separators in a formspec.
  EXPECT_EQ(fgettext("Delete \"$1\"?", {"a;b]"}), "Delete \"a\\;b\\]\"?");
}

TEST(AsyncJobs, CompletionsRunOnlyWhenDelivered) {
  AsyncJobs jobs;
  std::vector<int> got;
  jobs.run<int>([] { return 7; }, [&got](int v) { got.push_back(v); });
  jobs.run<int>([]() -> int { throw std::runtime_error("x"); },
                [&got](int v) { got.push_back(v); });
  // wait() lets the work finish but runs no completion, so got is changed only inside deliver().
  jobs.wait();
  EXPECT_TRUE(got.empty());
  // The job that threw has no result to hand over, so one completion runs, not two.
  EXPECT_EQ(jobs.deliver(), 1u);
  EXPECT_EQ(got, std::vector<int>{7});
  EXPECT_FALSE(jobs.busy());
}

TEST(SettingTypes, ParsesEntriesAndNamesBadLines) {
  // Values are split at commas and trimmed. Comment lines are joined by a newline, so an empty
  // second one leaves "one\n".
  const auto entries = parse_setting_types(
      "category: A\nsetting: k\n  type: int\n  values: a , b\n  comment: one\n  comment:\n", "f");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].level, 0);
  EXPECT_EQ(entries[1].values, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(entries[1].comment, "one\n");
  // Lines count from 1. A missing type is reported at the line that opens the setting, a repeated
  // field at the repetition.
  const struct {
    std::string text, error;
  } bad[] = {
      {"setting: k\n", "f:1: the setting k has no type"},
      {"  type: int\n", "f:1: a field before the first entry"},
      {"setting: k\n  type: int\n  type: bool\n", "f:3: \"type\" given twice"},
      {"setting: k\n  colour: red\n", "f:2: unknown field \"colour\""},
      {"category: c\n  level: x\n", "f:2: the level is a whole number from 0 to 20"},
      {"thing: x\n", "f:1: an entry begins with \"category:\" or \"setting:\", not \"thing:\""},
      {"no colon\n", "f:1: expected \"key: value\""},
  };
  for (const auto& b : bad) {
    try {
      parse_setting_types(b.text, "f");
      ADD_FAILURE() << b.text;
    } catch (const SettingTypesError& e) {
      EXPECT_EQ(std::string(e.what()), b.error);
    }
  }
}

}  // namespace
}  // namespace kel::menu
