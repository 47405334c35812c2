#pragma once
// The main menu in a terminal: menu sessions and, when the menu starts a game, the game
// console on that world, until the menu closes or the input ends.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/console/line_input.hpp"
#include "platform/console/options.hpp"
#include "platform/forms/form_state.hpp"
#include "platform/menu/menu_host.hpp"

namespace kel::console {

int run_main_menu(const Options& opts);
// `kelvane --settings-example TYPES_FILE`: writes the two files into the working folder.
int run_settings_example(const std::filesystem::path& types_file);

// The client side of the menu's form: the form state of what the host shows, rebuilt when
// the host shows a new form, and the ":" commands.
class MenuClient {
 public:
  explicit MenuClient(menu::MenuHost& host) : host_(host) {}

  forms::FormState& state();
  void submit(const forms::Submission& s) { host_.submit(s); }
  menu::MenuHost& host() { return host_; }

  // Runs one ":" command line. Gives the error text of a refused command. `print` gets
  // what :dump shows; `quit` is set by :quit.
  std::optional<std::string> command(std::string_view line,
                                     const std::function<void(const std::string&)>& print,
                                     bool& quit);

 private:
  menu::MenuHost& host_;
  std::optional<forms::FormState> state_;
  uint64_t seen_ = 0;
};

// How a person or a script drives the menu.
class MenuFrontEnd {
 public:
  virtual ~MenuFrontEnd() = default;
  // Before the menu starts: watch what the host shows.
  virtual void attach(menu::MenuHost& host) = 0;
  // Drives the menu until it asks to start or to close. False at the end of the input.
  virtual bool run(menu::MenuHost& host) = 0;
  // The game console's input, and the terminal handed to it and back.
  virtual const LineSource& game_input() = 0;
  virtual void enter_game() {}
  virtual void leave_game() {}
  // A line for the person: the game start and its end.
  virtual void say(const std::string& text) = 0;
};

std::unique_ptr<MenuFrontEnd> script_front_end(LineSource input);
std::unique_ptr<MenuFrontEnd> terminal_front_end();

}  // namespace kel::console
