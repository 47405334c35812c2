/*
 * Exercises a key-value store kept in one file, where each key lives in a named database and the
 * default name is empty. The fixture gives every test its own temporary folder and removes it
 * afterwards. The tests go from plain put, get and remove through reopening the file to odd names,
 * raw bytes and paths that cannot hold a store. Writes are checked by reading back, on the same
 * object or on a second one opened later.
 */
#include "platform/script/kv_store.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace kel {
namespace {

namespace fs = std::filesystem;

class KvStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs this writable copy, which
    // afterwards holds the real path.
    std::string tmpl = (fs::temp_directory_path() / "kel-kv-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The "world" folder is left uncreated, so the first put has to make it.
    file_ = dir_ / "world" / "kv.sqlite";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_, file_;
};

TEST_F(KvStoreTest, PutGetReplaceRemove) {
  KvStore kv(file_);
  EXPECT_FALSE(kv.get("k").has_value());
  ASSERT_TRUE(kv.put("k", "one"));
  EXPECT_EQ(kv.get("k"), "one");
  ASSERT_TRUE(kv.put("k", "two"));
  EXPECT_EQ(kv.get("k"), "two");
  ASSERT_TRUE(kv.put("empty", ""));
  EXPECT_EQ(kv.get("empty"), "");  // stored empty text, not absent
  EXPECT_TRUE(kv.remove("k"));
  EXPECT_FALSE(kv.get("k").has_value());
  EXPECT_TRUE(kv.remove("k"));  // already gone is no failure
  EXPECT_TRUE(kv.remove("k", "never used"));
}

TEST_F(KvStoreTest, OpensLazilyAndCreatesTheFolder) {
  {
    KvStore kv(file_);
    EXPECT_FALSE(kv.get("k").has_value());
    EXPECT_TRUE(kv.remove("k"));
  }
  // Reading or removing must not create even the folder.
  EXPECT_FALSE(fs::exists(file_.parent_path()));
  {
    KvStore kv(file_);
    ASSERT_TRUE(kv.put("k", "v", "db"));
  }
  EXPECT_TRUE(fs::exists(file_));
  KvStore reopened(file_);
  EXPECT_EQ(reopened.get("k", "db"), "v");
  EXPECT_FALSE(reopened.get("k").has_value());
}

TEST_F(KvStoreTest, DatabasesAreSeparate) {
  KvStore kv(file_);
  const std::string databases[] = {"", "players_auth", "players auth", "kv_",
                                   "\"; DROP TABLE kv_; --"};
  // All writes come before the first read, so two names mapped to one database, such as
  // "players_auth" and "players auth", would show as an overwritten value.
  for (const auto& db : databases) ASSERT_TRUE(kv.put("auth_bob", "in " + db, db)) << db;
  for (const auto& db : databases) EXPECT_EQ(kv.get("auth_bob", db), "in " + db) << db;
  ASSERT_TRUE(kv.remove("auth_bob", "players_auth"));
  EXPECT_FALSE(kv.get("auth_bob", "players_auth").has_value());
  EXPECT_EQ(kv.get("auth_bob"), "in ");
}

TEST_F(KvStoreTest, KeysAndValuesHoldAnyBytes) {
  KvStore kv(file_);
  using namespace std::string_literals;
  // The s suffix keeps the zero byte: "a\0b"s is three bytes, while the bare literal would stop at
  // "a" and repeat the next key.
  const std::string keys[] = {
      "", "auth_bob smith", "x'; DROP TABLE kv_; --", "a\0b"s, "a", "\xff\xfe\n", "%_*",
  };
  for (const auto& key : keys) ASSERT_TRUE(kv.put(key, "v:" + key + "\0end"s, "players_auth"));
  for (const auto& key : keys) EXPECT_EQ(kv.get(key, "players_auth"), "v:" + key + "\0end"s);
  EXPECT_FALSE(kv.get("a\0c"s, "players_auth").has_value());
  // "%" would match stored keys if the lookup treated it as a pattern.
  EXPECT_FALSE(kv.get("%", "players_auth").has_value());
}

TEST_F(KvStoreTest, StoreFailureIsReported) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "plain-file") << "x";
  KvStore kv(dir_ / "plain-file" / "kv.sqlite");  // the folder is a file
  EXPECT_FALSE(kv.put("k", "v"));
  EXPECT_FALSE(kv.get("k").has_value());

  std::ofstream(dir_ / "not-a-db.sqlite") << std::string(4096, 'x');
  KvStore broken(dir_ / "not-a-db.sqlite");
  EXPECT_FALSE(broken.put("k", "v"));
  EXPECT_FALSE(broken.remove("k"));
}

}  // namespace
}  // namespace kel
