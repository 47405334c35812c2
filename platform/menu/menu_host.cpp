/*
 * Prepares the home folder, then passes text and input between a front end and whichever menu has
 * set its handlers. A form goes out through show_form; the answer comes back through submit, which
 * stores it and calls the button handler. List selections are read from that stored submission, so
 * they stay the same until the next submit, even when another form is shown meanwhile.
 */
#include "platform/menu/menu_host.hpp"

#include <stdexcept>

#include "platform/api/engine_api.hpp"
#include "platform/core/file_util.hpp"

namespace kel::menu {

namespace {

// A fresh home gets the game of the compiled-in mods.
void make_home(const std::filesystem::path& home) {
  std::error_code ec;
  // Has to be tested before the loop creates the folders. An existing "games" folder is left as it
  // is, so a default game that was removed does not come back.
  const bool fresh = !std::filesystem::exists(home / "games", ec);
  for (const auto& dir : {fresh ? home / "games" / "default" : home / "games", home / "worlds",
                          home / "textures" / "base" / "pack"}) {
    std::filesystem::create_directories(dir, ec);
    if (ec)
      throw std::runtime_error("cannot make the folder " + dir.string() + ": " + ec.message());
  }
  const auto conf = home / "games" / "default" / "game.conf";
  if (fresh) {
    if (const auto err = write_file_atomically(conf, "name = Default\n"))
      throw std::runtime_error("cannot write " + conf.string() + ": " + err.message());
  }
}

}  // namespace

MenuHost::MenuHost(std::filesystem::path home, EngineApi& api) : home_(std::move(home)), api_(api) {
  make_home(home_);
}

void MenuHost::set_handlers(ButtonHandler buttons, EventHandler events) {
  buttons_ = std::move(buttons);
  events_ = std::move(events);
}

void MenuHost::show_form(std::string text) {
  form_ = std::move(text);
  ++form_count_;
  if (on_form) on_form(form_);
}

void MenuHost::submit(const forms::Submission& submission) {
  // Stored before the handler runs, because the handler asks get_textlist_index about this very
  // submission.
  submitted_ = submission;
  if (buttons_) buttons_(submission.fields);
}

void MenuHost::event(std::string_view name) {
  if (events_) events_(name);
}

std::optional<int> MenuHost::get_textlist_index(std::string_view list) const {
  if (!submitted_) return std::nullopt;
  const auto it = submitted_->selections.find(list);
  // Rows count from 1, so a stored 0 means no selection and is reported like a missing list.
  if (it == submitted_->selections.end() || it->second <= 0) return std::nullopt;
  return it->second;
}

const std::string& MenuHost::dir_sep() const { return api_.dir_sep(); }

std::string MenuHost::get_version() { return "0.1.0"; }

void MenuHost::sound_play(std::string_view name, bool loop) {
  api_.log.info("no sound here: " + std::string(name) + (loop ? " (looped)" : ""));
}

void MenuHost::set_clouds(bool) {}

void MenuHost::show_keys_menu() {
  const std::string text = "key bindings are the engine's: this console has none to change";
  api_.log.info(text);
  if (on_notice) on_notice(text);
}

}  // namespace kel::menu
