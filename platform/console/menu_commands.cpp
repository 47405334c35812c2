// The ":" commands that drive the menu's form exactly, by element names.
#include <charconv>

#include "platform/console/menu_front.hpp"

namespace kel::console {

namespace {

// The word up to the next blank, and the rest after that one blank.
std::pair<std::string_view, std::string_view> word(std::string_view text) {
  // Only one blank is taken away, so "a  b" gives "a" and " b". This keeps leading blanks in the
  // TEXT of :type, but it also means a second blank before the N of :select makes the number
  // unreadable.
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

std::optional<int> row_of(std::string_view text) {
  int v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must fill the whole text: "3x" stops at the x and is refused, as are an empty text
  // and a value too large for int.
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

constexpr const char* kUsage =
    "menu commands: :click NAME, :check NAME, :type NAME [TEXT], :select LIST N, "
    ":dclick LIST N, :choose NAME TEXT, :key enter|up|down|esc, :refresh, :dump, :quit";

}  // namespace

// Returns nothing on success and otherwise the message to show. Each branch calls state() anew,
// because an earlier event may have replaced the form.
std::optional<std::string> MenuClient::command(std::string_view line,
                                               const std::function<void(const std::string&)>& print,
                                               bool& quit) {
  if (line.empty() || line.front() != ':') return std::string(kUsage);
  const auto [name, rest] = word(line.substr(1));
  try {
    if (name == "click" && !rest.empty()) {
      submit(state().press(rest));
    } else if (name == "check" && !rest.empty()) {
      submit(state().toggle(rest));
    } else if (name == "type" && !rest.empty()) {
      // Typing changes only the form state and submits nothing. Without TEXT the field is given an
      // empty text.
      const auto [field, text] = word(rest);
      state().type(field, std::string(text));
    } else if ((name == "select" || name == "dclick") && !rest.empty()) {
      const auto [list, number] = word(rest);
      const auto row = row_of(number);
      if (!row) return "usage: :" + std::string(name) + " LIST N (N counts rows from 1)";
      submit(state().click(list, *row, name == "dclick"));
    } else if (name == "choose" && !rest.empty()) {
      const auto [dropdown, entry] = word(rest);
      state().choose(dropdown, entry);
    } else if (name == "key" && rest == "enter") {
      submit(state().key(forms::Key::enter));
    } else if (name == "key" && rest == "up") {
      submit(state().key(forms::Key::up));
    } else if (name == "key" && rest == "down") {
      submit(state().key(forms::Key::down));
    } else if (name == "key" && rest == "esc") {
      // Escape goes straight to the host as an event, without passing through the form state.
      host_.event("MenuQuit");
    } else if (name == "refresh" && rest.empty()) {
      host_.event("Refresh");
    } else if (name == "dump" && rest.empty()) {
      print(state().text());
    } else if (name == "quit" && rest.empty()) {
      // Only raises the caller's flag; ending the menu is left to the caller.
      quit = true;
    } else {
      return std::string(kUsage);
    }
  } catch (const forms::FormError& e) {
    // Form errors become the returned message; other exceptions pass through to the caller.
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace kel::console
