/*
 * Joins a TestWorld in main menu mode to a MenuHost whose home folder lies inside that world.
 * Settings and games go in at construction, worlds and other files may follow, and start() then
 * runs the menu on all of it. From there the acting methods submit to the host and the reading
 * methods inspect its form, both by way of state(), which parses again only when the host has a
 * newer form.
 */
#pragma once
// A desktop menu on a fresh home, driven as a client would: the form the host shows is
// parsed, and submissions are built from it.
#include <fstream>
#include <string>
#include <vector>

#include "builtin/mainmenu/menu.hpp"
#include "platform/forms/form_state.hpp"
#include "platform/menu/menu_host.hpp"
#include "tests/support/test_world.hpp"

namespace builtin::mainmenu::test {

class MenuFixture {
 public:
  using Setting = std::pair<std::string, std::string>;
  MenuFixture(std::initializer_list<Setting> settings = {},
              const std::vector<std::string>& games = {})
      : MenuFixture(std::vector<Setting>(settings), games) {}
  MenuFixture(const std::vector<Setting>& settings, const std::vector<std::string>& games) {
    // Set before the host is made and before init(), so the menu finds them when it starts.
    for (const auto& [k, v] : settings) w.set(k, v);
    host = std::make_unique<kel::menu::MenuHost>(home(), w.api());  // makes the home
    for (const auto& g : games) add_game(g);
  }
  void start() {
    // Must come before init(), which brings up the menu on this host.
    w.api().menu_host = host.get();
    w.init();
  }

  std::filesystem::path home() const { return w.dir() / "home"; }
  void add_game(const std::string& id) {
    std::filesystem::create_directories(home() / "games" / id);
    std::ofstream(home() / "games" / id / "game.conf") << "name = Game " << id << "\n";
  }
  // A world folder made by hand, with its game.
  void add_world(const std::string& name, const std::string& gameid) {
    std::filesystem::create_directories(home() / "worlds" / name);
    std::ofstream(home() / "worlds" / name / "world.mt") << "gameid = " << gameid << "\n";
  }
  void write(const std::string& file, const std::string& text) {
    std::ofstream(home() / file) << text;
  }

  // The table is dereferenced unchecked, so call this only after start().
  MainMenu& menu() { return *w.api().find_table<MainMenu>(); }
  kel::forms::FormState& state() {
    // The count tells a new form from the one already parsed. Between forms the same state is
    // kept, and with it any typed text; a new form discards both.
    if (!state_ || seen_ != host->form_count()) {
      state_.emplace(host->form());
      seen_ = host->form_count();
    }
    return *state_;
  }
  // The reference lasts until state() parses a newer form, so fetch it again after a submission.
  const kel::forms::Form& form() { return state().form(); }
  // The named elements of the form, in order.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : form().elements)
      if (const auto n = kel::forms::element_name(e); !n.empty()) out.emplace_back(n);
    return out;
  }
  bool has(const std::string& name) {
    for (const auto& n : names())
      if (n == name) return true;
    return false;
  }

  void click(std::string_view name) { host->submit(state().press(name)); }
  void check(std::string_view name) { host->submit(state().toggle(name)); }
  // Rows count from 1, and dcl makes it a double click.
  void select(std::string_view list, int row, bool dcl = false) {
    host->submit(state().click(list, row, dcl));
  }
  // Submits nothing. The text waits in the state and goes out with the next click, check, select
  // or key.
  void type(std::string_view field, std::string text) { state().type(field, std::move(text)); }
  void key(kel::forms::Key k) { host->submit(state().key(k)); }
  void tab(const std::string& caption) {
    // The strip's image button lies over its caption label.
    const auto& els = form().elements;
    // Written as i + 1 < size so that an empty form ends the loop at once; size() - 1 would wrap
    // around.
    for (size_t i = 0; i + 1 < els.size(); ++i) {
      const auto* l = std::get_if<kel::forms::Label>(&els[i]);
      const auto* b = std::get_if<kel::forms::ImageButton>(&els[i + 1]);
      // Returns at once, because the click can replace the form that els refers to.
      if (l && b && l->text == caption) return click(b->name);
    }
    throw std::runtime_error("no tab " + caption);
  }
  std::vector<std::string> list(std::string_view name) {
    if (const auto* t = form().find<kel::forms::TextList>(name)) return t->items;
    // A missing list looks like an empty one here; has() tells them apart.
    return {};
  }
  int selected(std::string_view name) {
    if (const auto* t = form().find<kel::forms::TextList>(name)) return t->selected;
    if (const auto* t = form().find<kel::forms::Table>(name)) return t->selected;
    // No such list or table. An element without a selected row gives 0 instead.
    return -1;
  }
  std::string setting(const std::string& key) {
    // Keeps a setting that was never made apart from one set to an empty text.
    return w.api().settings.get(key).value_or("<unset>");
  }
  std::string error_text() {
    // Takes the first text area without a name, whatever it holds: an error, a server description
    // or the notes of a texture pack.
    for (const auto* f : form().all<kel::forms::Field>())
      if (f->kind == kel::forms::Field::Kind::area && f->name.empty()) return f->value;
    return "";
  }

  // Declared before host, so the host, which is built on this world's API, is destroyed first.
  kel::test::TestWorld w{{.start_mode = "mainmenu"}};
  std::unique_ptr<kel::menu::MenuHost> host;

 private:
  std::optional<kel::forms::FormState> state_;
  // The form count at the last parse; it means nothing while state_ is empty, which state() tests
  // first.
  uint64_t seen_ = 0;
};

}  // namespace builtin::mainmenu::test
