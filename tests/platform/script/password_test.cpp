/*
 * Checks that a password hash is bound to both the name and the password, and that matching copes
 * with stored texts that are not usable hashes. Most tests compare against one shared hash of
 * "alice" and "s3cret", built on first use. Only the salt test makes a second one.
 */
#include "platform/script/password.hpp"

#include <gtest/gtest.h>

namespace kel {
namespace {

// Each hash and each check costs tens of milliseconds, so the tests share one hash.
const std::string& alice_hash() {
  static const std::string hash = hash_password("alice", "s3cret");
  return hash;
}

TEST(Password, HashFitsTheAccountFile) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(alice_hash().rfind("$argon2id$", 0), 0u) << alice_hash();
  EXPECT_EQ(alice_hash().find_first_of(":\n"), std::string::npos);
  EXPECT_EQ(alice_hash().find("s3cret"), std::string::npos);
}

TEST(Password, MatchesOnlyTheSameNameAndPassword) {
  // The last row has the right password under another name, so it fails only because the name is
  // part of what was hashed.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"alice", "s3cret", true},
      {"alice", "s3cre", false},
      {"alice", "", false},
      {"bob", "s3cret", false},
  };
  for (const auto& [name, password, want] : cases)
    EXPECT_EQ(password_matches(alice_hash(), name, password), want) << name << " " << password;
}

TEST(Password, FreshSaltEachTime) {
  const std::string other = hash_password("alice", "s3cret");
  EXPECT_NE(other, alice_hash());
  EXPECT_TRUE(password_matches(other, "alice", "s3cret"));
}

TEST(PasswordStored, EmptyMeansNoPasswordAndGarbageMatchesNothing) {
  EXPECT_TRUE(password_matches("", "alice", ""));
  EXPECT_FALSE(password_matches("", "alice", "x"));
  // The second entry equals the password tried below, so a plain text comparison would wrongly
  // accept it.
  const char* stored[] = {
      "garbage",
      "s3cret",
      // A hand-made hash naming an enormous cost must not be run.
      "$argon2id$v=19$m=4194304,t=4294967295,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaA",
  };
  for (const char* s : stored) EXPECT_FALSE(password_matches(s, "alice", "s3cret")) << s;
  EXPECT_FALSE(password_matches(std::string(200, '$'), "alice", "s3cret"));
}

}  // namespace
}  // namespace kel
