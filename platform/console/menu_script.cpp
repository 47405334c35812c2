// The menu driven by ":" command lines from a script or a pipe, each form it shows printed.
#include <iostream>

#include "platform/console/menu_front.hpp"
#include "platform/console/printer.hpp"
#include "platform/forms/render.hpp"

namespace kel::console {

namespace {

class ScriptFrontEnd final : public MenuFrontEnd {
 public:
  explicit ScriptFrontEnd(LineSource input) : input_(std::move(input)) {}

  void attach(menu::MenuHost& host) override {
    last_.reset();
    host.on_form = [this](const std::string& text) { show(text); };
    host.on_notice = [this](const std::string& text) { out_.result("menu: " + text); };
  }

  bool run(menu::MenuHost& host) override {
    MenuClient client(host);
    bool quit = false;
    while (!host.start_requested() && !host.close_requested()) {
      const auto line = input_();
      if (!line) return false;
      std::string_view l = *line;
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      if (l.empty() || l.front() == '#') continue;
      const auto error = client.command(
          l, [this](const std::string& text) { out_.result("dump: " + text); }, quit);
      if (error) out_.error(*error);
      if (quit) {
        host.close();
        break;
      }
      // Background work ends before the next line, so a script sees it in a fixed order.
      host.async().wait();
      host.deliver_async();
    }
    return true;
  }

  const LineSource& game_input() override { return input_; }
  void say(const std::string& text) override { out_.result(text); }

 private:
  void show(const std::string& text) {
    if (last_ == text) {
      out_.result("form: unchanged");
      return;
    }
    last_ = text;
    out_.result("form:\n" + forms::render_text(forms::parse_form(text)));
  }

  LineSource input_;
  ConsolePrinter out_{std::cout};
  std::optional<std::string> last_;
};

}  // namespace

std::unique_ptr<MenuFrontEnd> script_front_end(LineSource input) {
  return std::make_unique<ScriptFrontEnd>(std::move(input));
}

}  // namespace kel::console
