/*
 * Checks the privilege registry: the built-in entries, the defaults for omitted fields,
 * replacement and refused names. Each test starts a fresh world, because init fills the registry
 * that the test then reads or changes.
 */
#include "builtin/game/privileges.hpp"

#include <gtest/gtest.h>

#include "platform/core/text.hpp"
#include "tests/support/test_world.hpp"

namespace {

using builtin::game::register_privilege;
using kel::test::TestWorld;

TEST(Privileges, BuiltInRegistry) {
  TestWorld w;
  w.init();
  const auto& reg = w.api().registered_privileges;
  ASSERT_EQ(reg.size(), 18u);
  std::set<std::string> not_given;
  for (const auto& [name, def] : reg)
    if (!def.give_to_singleplayer.value()) not_given.insert(name);
  EXPECT_EQ(not_given, (std::set<std::string>{"protection_bypass", "fly", "fast", "noclip"}));
  EXPECT_EQ(reg.at("basic_privs").description, "Can modify 'shout' and 'interact' privileges");
}

TEST(Privileges, DefaultsAndReplacement) {
  TestWorld w;
  w.init();
  auto& reg = w.api().registered_privileges;
  register_privilege(w.api(), "x");
  EXPECT_EQ(reg.at("x").description, "(no description)");
  EXPECT_EQ(reg.at("x").give_to_singleplayer, true);

  kel::PrivilegeDef def;
  def.description = "d";
  def.give_to_singleplayer = false;
  // Fields the engine does not know must be kept with the definition.
  def.extra["colour"] = "red";
  register_privilege(w.api(), "y", def);
  EXPECT_EQ(reg.at("y").give_to_singleplayer, false);
  EXPECT_EQ(reg.at("y").extra["colour"], "red");

  // A plain string stands for the description, and registering an existing name replaces its
  // entry.
  register_privilege(w.api(), "interact", std::string("mine"));
  EXPECT_EQ(reg.at("interact").description, "mine");
}

TEST(Privileges, RefusesNamesTheAccountFileCannotHold) {
  TestWorld w;
  w.init();
  // The last name holds a zero byte, so its length is given; otherwise the string would end at
  // "a".
  const std::string refused[] = {"",   "a,b",  "a:b",  " a",
                                 "a ", "a\nb", "a\tb", std::string("a\0b", 3)};
  for (const auto& bad : refused)
    EXPECT_THROW(register_privilege(w.api(), bad), kel::ScriptError) << kel::quote_q(bad);
  EXPECT_NO_THROW(register_privilege(w.api(), "two words"));
  // The 18 built-in entries plus "two words": no refused name left an entry behind.
  EXPECT_EQ(w.api().registered_privileges.size(), 19u);
}

}  // namespace
