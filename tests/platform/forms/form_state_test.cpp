/*
 * Drives a form as a user would and checks what each action submits. Typing and choosing only
 * change the stored state; press, toggle, click and key return a Submission with the current
 * fields, the one trigger and the row selected in each list. An action the form cannot hold throws
 * FormError and leaves the state as it was.
 */
#include "platform/forms/form_state.hpp"

#include <gtest/gtest.h>

namespace kel::forms {
namespace {

// The servers table has two columns, so its four cells make two rows. The last button has no name.
const char* const kForm =
    "field[1,1;3,1;te_name;Name;bob]pwdfield[1,2;3,1;te_pwd;Password]"
    "dropdown[1,3;3;dd;v6,v7;2]checkbox[1,4;cb;Tick;false]"
    "textlist[1,5;3,3;worlds;a,b,c;2]textlist[1,5;3,3;other;x;0]"
    "tablecolumns[text;text]table[1,1;3,3;servers;1,2,3,4;0]"
    "button[1,6;2,1;play;Play]label[0,0;not sent]button[0,0;1,1;;Unnamed]";

TEST(FormState, SubmissionsCarryEveryFieldAndOneTrigger) {
  FormState s(kForm);
  s.type("te_name", "ann; ]x");
  s.type("te_pwd", "pw");
  s.choose("dd", "v6");
  const Submission press = s.press("play");
  // The checkbox is absent because it did not trigger, and the list selections travel apart from
  // the fields.
  EXPECT_EQ(press.fields.map(),
            (std::map<std::string, std::string, std::less<>>{
                {"te_name", "ann; ]x"}, {"te_pwd", "pw"}, {"dd", "v6"}, {"play", "Play"}}));
  EXPECT_EQ(press.selections,
            (std::map<std::string, int, std::less<>>{{"worlds", 2}, {"other", 0}, {"servers", 0}}));

  const Submission tick = s.toggle("cb");
  EXPECT_EQ(tick.fields.value("cb"), "true");
  EXPECT_FALSE(tick.fields.has("play"));
  EXPECT_EQ(s.toggle("cb").fields.value("cb"), "false");

  const Submission click = s.click("worlds", 3, false);
  EXPECT_EQ(click.fields.value("worlds"), "CHG:3");
  EXPECT_EQ(click.selections.at("worlds"), 3);
  const Submission dcl = s.click("servers", 2, true);
  EXPECT_EQ(dcl.fields.value("servers"), "DCL:2:1");
  EXPECT_EQ(dcl.selections.at("servers"), 2);

  const Submission enter = s.key(Key::enter);
  EXPECT_EQ(enter.fields.value("key_enter"), "true");
  EXPECT_EQ(s.key(Key::up).fields.value("key_up"), "true");
  EXPECT_EQ(s.key(Key::down).selections.at("worlds"), 3);  // keys move no selection
}

TEST(FormState, RefusesWhatTheFormDoesNotHold) {
  FormState s(kForm);
  EXPECT_THROW(s.press("nothing"), FormError);
  // An empty name is refused although the form does hold an unnamed button.
  EXPECT_THROW(s.press(""), FormError);
  EXPECT_THROW(s.press("te_name"), FormError);
  EXPECT_THROW(s.toggle("play"), FormError);
  // Rows count from 1 to 3 here, so both 4 and 0 are out of range, even though 0 can stand for no
  // selection in a form.
  EXPECT_THROW(s.click("worlds", 4, false), FormError);
  EXPECT_THROW(s.click("worlds", 0, false), FormError);
  EXPECT_THROW(s.click("servers", 3, false), FormError);
  EXPECT_THROW(s.type("play", "x"), FormError);
  EXPECT_THROW(s.choose("dd", "v5"), FormError);
  EXPECT_THROW(s.choose_index("dd", 3), FormError);
  EXPECT_EQ(s.press("play").selections.at("worlds"), 2);  // nothing changed
}

}  // namespace
}  // namespace kel::forms
