/*
 * Checks WorldMeta, a set of key and value lines, in memory and on disk. Text is parsed into
 * values, typed getters read them on demand, and text() writes them back in key order. Bad lines
 * are skipped when parsing, whereas set() refuses bad input and returns false.
 */
#include "platform/world/world_meta.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace kel {
namespace {

TEST(WorldMeta, ParsesKeepsUnknownKeysAndSkipsBadLines) {
  const WorldMeta meta = WorldMeta::parse(
      "# made by hand\r\ngameid = default\r\n  mg_name=v6  \nseed = 1234\nno equals\n"
      "bad key = x\nbackend = sqlite3\n");
  EXPECT_EQ(meta.gameid(), "default");
  EXPECT_EQ(meta.mg_name(), "v6");
  EXPECT_EQ(meta.seed(), 1234u);
  EXPECT_EQ(meta.get("backend"), "sqlite3");
  // Four of seven lines remain: the remark, the line without "=" and the key with a space are
  // dropped.
  EXPECT_EQ(meta.values().size(), 4u);
  EXPECT_EQ(meta.text(), "backend = sqlite3\ngameid = default\nmg_name = v6\nseed = 1234\n");
}

TEST(WorldMeta, SeedIsAWholeNumberOrNothing) {
  // The second case is the largest 64-bit value; one more must give no seed instead of wrapping to
  // 0.
  const struct {
    std::string text;
    std::optional<uint64_t> seed;
  } cases[] = {{"0", 0},
               {"18446744073709551615", 18446744073709551615u},
               {"18446744073709551616", std::nullopt},
               {"-1", std::nullopt},
               {"12abc", std::nullopt},
               {"", std::nullopt}};
  for (const auto& c : cases) {
    WorldMeta meta;
    // set() takes any one-line text; the number is judged later, in seed().
    ASSERT_TRUE(meta.set("seed", c.text));
    EXPECT_EQ(meta.seed(), c.seed) << c.text;
  }
}

TEST(WorldMeta, RefusesWhatWouldMakeAnotherLine) {
  WorldMeta meta;
  EXPECT_FALSE(meta.set("gameid", "a\nmg_name = evil"));
  // The explicit length keeps the NUL, where a plain literal would end at "a".
  EXPECT_FALSE(meta.set("gameid", std::string("a\0b", 3)));
  EXPECT_FALSE(meta.set("game id", "x"));
  EXPECT_TRUE(meta.values().empty());
}

TEST(WorldMeta, WrittenAndReadBack) {
  // mkdtemp replaces the X characters in place, so the template must be a writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "kel-meta-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(tmpl.data()));
  const std::filesystem::path dir = tmpl;
  EXPECT_FALSE(read_world_meta(dir));
  WorldMeta meta;
  meta.set("gameid", "default");
  meta.set("seed", "7");
  // The result is an error, so false means the write succeeded.
  ASSERT_FALSE(write_world_meta(dir, meta));
  const auto back = read_world_meta(dir);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->values(), meta.values());
  EXPECT_FALSE(std::filesystem::exists(dir / "world.mt.tmp"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kel
