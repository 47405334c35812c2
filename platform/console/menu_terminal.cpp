// The menu in a terminal: the form drawn from its text (ANSI escapes, raw keys through
// termios), a help line, and a ":" command line for exact control.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "platform/console/menu_front.hpp"
#include "platform/forms/render.hpp"

namespace kel::console {

namespace {

// One row of text: draw() cuts it to the terminal's width, so on a narrow screen the hints at the
// right end vanish first.
constexpr const char* kHelp =
    "Tab/S-Tab focus  Enter press  Space tick/select  j/k move in list  "
    "Left/Right choose  Esc back/quit  F5 refresh  : command";

// `none` stands both for a wait that timed out and for input without a meaning here, such as an
// unknown escape sequence; run() treats the two alike.
enum class KeyKind {
  none,
  text,
  enter,
  tab,
  backtab,
  backspace,
  esc,
  up,
  down,
  left,
  right,
  f5,
  interrupt
};
struct KeyPress {
  KeyKind kind = KeyKind::none;
  std::string text;  // one character (UTF-8) for KeyKind::text
};

// Bytes waiting on standard input within `ms` milliseconds.
bool input_ready(int ms) {
  // poll() also reports a hang-up as ready, so the end of the input is found by the read that
  // follows, not here. A failed poll counts as no input.
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// End of input and a read error both give nothing.
std::optional<unsigned char> read_byte() {
  unsigned char c = 0;
  if (::read(STDIN_FILENO, &c, 1) != 1) return std::nullopt;
  return c;
}

// One key, or KeyKind::none after `ms` milliseconds without input; nothing at the end.
std::optional<KeyPress> read_key(int ms) {
  if (!input_ready(ms)) return KeyPress{};
  const auto c = read_byte();
  if (!c) return std::nullopt;
  switch (*c) {
    case '\r':
    case '\n':
      return KeyPress{KeyKind::enter};
    case '\t':
      return KeyPress{KeyKind::tab};
    case 0x7f:
    case 0x08:
      return KeyPress{KeyKind::backspace};
    case 0x03:
      return KeyPress{KeyKind::interrupt};
    default:
      break;
  }
  // Esc sends one byte, while arrows and function keys send the same byte followed at once by
  // more. The 30 ms wait tells them apart; it is also the delay before a lone Esc takes effect.
  if (*c == 0x1b) {
    // A lone Esc, or the start of a key's sequence that follows at once.
    if (!input_ready(30)) return KeyPress{KeyKind::esc};
    std::string seq;
    while (input_ready(5) && seq.size() < 8) {
      const auto b = read_byte();
      if (!b) break;
      seq += char(*b);
      // A sequence ends at a capital letter or "~". The size test lets the "O" of "OA" through, as
      // it is itself a capital letter. F5 arrives as "[15~" and ends at its fourth byte. The limit
      // of 8 bytes bounds a sequence that has no such end.
      if (seq.size() >= 2 && ((*b >= 'A' && *b <= 'Z') || *b == '~')) break;
    }
    if (seq == "[A" || seq == "OA") return KeyPress{KeyKind::up};
    if (seq == "[B" || seq == "OB") return KeyPress{KeyKind::down};
    if (seq == "[C" || seq == "OC") return KeyPress{KeyKind::right};
    if (seq == "[D" || seq == "OD") return KeyPress{KeyKind::left};
    if (seq == "[Z") return KeyPress{KeyKind::backtab};
    if (seq == "[15~") return KeyPress{KeyKind::f5};
    return KeyPress{};
  }
  if (*c < 0x20) return KeyPress{};
  std::string text(1, char(*c));
  // The first byte of a UTF-8 character tells how many follow: 0xe2 lies in the range from 0xe0,
  // so two more bytes are read and the three form one key press.
  const size_t more = *c >= 0xf0 ? 3 : *c >= 0xe0 ? 2 : *c >= 0xc0 ? 1 : 0;
  for (size_t i = 0; i < more && input_ready(5); ++i)
    if (const auto b = read_byte()) text += char(*b);
  return KeyPress{KeyKind::text, text};
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so "é", two bytes
// long, counts as one.
size_t code_points(std::string_view s) {
  size_t n = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++n;
  return n;
}

// The first `width` code points of s.
std::string clip(std::string_view s, size_t width) {
  size_t n = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) {
      // The cut comes at the start of the next character, after the continuation bytes of the last
      // one kept, so no character is split.
      if (n == width) break;
      ++n;
    }
  }
  return std::string(s.substr(0, i));
}

// Pops continuation bytes up to and including the lead byte: for "é" that is two pops. An empty
// string stays empty.
void drop_last_code_point(std::string& s) {
  while (!s.empty()) {
    const bool continuation = (static_cast<unsigned char>(s.back()) & 0xc0) == 0x80;
    s.pop_back();
    if (!continuation) break;
  }
}

class TerminalFrontEnd final : public MenuFrontEnd {
 public:
  // The terminal is in raw mode from construction to destruction, except between enter_game() and
  // leave_game().
  TerminalFrontEnd() : input_(stdin_lines()) { enter(); }
  ~TerminalFrontEnd() override { leave(); }

  void attach(menu::MenuHost& host) override {
    // Nothing is drawn from a callback: run() compares form_count() and redraws by itself. The
    // notice callback keeps `this`, so the host must not raise a notice once this object is gone.
    host.on_form = nullptr;
    host.on_notice = [this](const std::string& text) { status_ = text; };
  }

  bool run(menu::MenuHost& host) override {
    MenuClient client(host);
    // The client lives on this stack frame. Each return below clears the pointer first, and the
    // methods that use state() may run only while it is set.
    client_ = &client;
    uint64_t drawn_form = 0;
    bool quit = false;
    while (!host.start_requested() && !host.close_requested()) {
      // The focus list holds element indices of one form, so it is rebuilt before draw() or a key
      // can use it with a newer form.
      if (host.form_count() != drawn_form) {
        drawn_form = host.form_count();
        new_form();
      }
      draw();
      const auto key = read_key(100);
      if (!key) {
        client_ = nullptr;
        return false;
      }
      // Without a key the loop still turns about ten times a second, which brings in finished
      // background work and redraws the screen.
      if (key->kind == KeyKind::none) {
        host.deliver_async();
        continue;
      }
      handle(*key, quit);
      if (quit) host.close();
      host.deliver_async();
    }
    client_ = nullptr;
    return true;
  }

  const LineSource& game_input() override { return input_; }
  // The game console reads whole lines, so it needs the terminal's saved mode back, with echo and
  // line editing.
  void enter_game() override { leave(); }
  void leave_game() override { enter(); }
  void say(const std::string& text) override { std::cout << text << std::endl; }

 private:
  // A stop for the Tab key. `element` indexes the elements of the form the list was built from;
  // `name` is what survives into the next form. `list` marks text lists and tables, whose rows
  // have a cursor.
  struct Focus {
    size_t element;
    std::string name;
    bool list = false;
  };

  void enter() {
    if (raw_) return;
    // When standard input is not a terminal this fails and raw_ stays false, so leave() has
    // nothing to undo. The mode is saved anew on each entry.
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    // Without ICANON and ECHO, keys arrive one by one and unseen. Without ISIG, Ctrl-C arrives as
    // byte 0x03, which read_key() turns into `interrupt`, instead of raising a signal that would
    // skip leave().
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    // Switches to the alternate screen and hides the cursor, so the earlier terminal contents come
    // back when leave() undoes both.
    std::cout << "\x1b[?1049h\x1b[?25l" << std::flush;
    raw_ = true;
  }

  void leave() {
    if (!raw_) return;
    std::cout << "\x1b[?25h\x1b[?1049l" << std::flush;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    raw_ = false;
  }

  forms::FormState& state() { return client_->state(); }

  // The focusable elements in drawing order; focus keeps its element by name.
  void new_form() {
    // A copy, since the list that holds the name is cleared next.
    const std::string keep = focus_ < focusables_.size() ? focusables_[focus_].name : "";
    focusables_.clear();
    const auto& elements = state().form().elements;
    for (const auto& line : forms::render(state().form())) {
      for (const auto& span : line.spans) {
        bool seen = false;
        // An element can have many spans, one for each row of a list for example, but gets a
        // single stop.
        for (const auto& f : focusables_) seen = seen || f.element == span.element;
        if (seen) continue;
        const auto& e = elements[span.element];
        const bool list =
            std::holds_alternative<forms::TextList>(e) || std::holds_alternative<forms::Table>(e);
        const std::string name(forms::element_name(e));
        // Key handling addresses elements by name, so one without a name cannot take the focus.
        if (name.empty()) continue;
        focusables_.push_back({span.element, name, list});
      }
    }
    // The list's size serves as "not found yet" for the searches below; the last step turns it
    // into 0.
    focus_ = focusables_.size();
    for (size_t i = 0; i < focusables_.size(); ++i)
      if (!keep.empty() && focusables_[i].name == keep) focus_ = i;
    // A form without the old focus starts on its first text field, else its first element.
    for (size_t i = 0; focus_ == focusables_.size() && i < focusables_.size(); ++i)
      if (std::holds_alternative<forms::Field>(elements[focusables_[i].element])) focus_ = i;
    if (focus_ == focusables_.size()) focus_ = 0;
    // Row cursors start again from the rows the new form has selected.
    cursors_.clear();
  }

  const Focus* focused() const {
    return focus_ < focusables_.size() ? &focusables_[focus_] : nullptr;
  }

  // The row cursor of a list, counted from 1 and created on first use from the form's selected
  // row; a selection of 0 gives row 1. The reference stays valid until new_form() clears the map.
  int& cursor(const Focus& f) {
    const auto it = cursors_.find(f.name);
    if (it != cursors_.end()) return it->second;
    int selected = 1;
    const auto& e = state().form().elements[f.element];
    if (const auto* t = std::get_if<forms::TextList>(&e)) selected = std::max(1, t->selected);
    if (const auto* t = std::get_if<forms::Table>(&e)) selected = std::max(1, t->selected);
    return cursors_[f.name] = selected;
  }

  int rows_of(const Focus& f) const {
    const auto& e = client_->state().form().elements[f.element];
    if (const auto* t = std::get_if<forms::TextList>(&e)) return int(t->items.size());
    if (const auto* t = std::get_if<forms::Table>(&e)) return int(t->row_count());
    return 0;
  }

  void move_focus(int delta) {
    if (focusables_.empty()) return;
    const int n = int(focusables_.size());
    // Adding n before the second remainder keeps the result from being negative: with three stops,
    // going back from 0 gives (-1 + 3) % 3 = 2. The casts matter, as unsigned arithmetic would not
    // wrap this way.
    focus_ = size_t(((int(focus_) + delta) % n + n) % n);
  }

  void submit(const forms::Submission& s) {
    // Cleared before the submission, so a notice raised during it stays visible.
    status_.clear();
    client_->submit(s);
  }

  void handle(const KeyPress& key, bool& quit) {
    // A refused form action becomes the status line and the menu goes on. Other exceptions pass
    // through.
    try {
      if (command_) {
        command_key(key, quit);
      } else {
        form_key(key, quit);
      }
    } catch (const forms::FormError& e) {
      status_ = e.what();
    }
  }

  void command_key(const KeyPress& key, bool& quit) {
    switch (key.kind) {
      case KeyKind::esc:
        command_.reset();
        break;
      case KeyKind::backspace:
        if (command_->empty()) {
          command_.reset();
        } else {
          drop_last_code_point(*command_);
        }
        break;
      case KeyKind::enter: {
        // The colon that opened the command line was not stored, so it is put back here. Command
        // mode ends before the command runs, and thus also when the command throws.
        const std::string line = ":" + *command_;
        command_.reset();
        status_.clear();
        const auto error = client_->command(
            line, [this](const std::string& text) { status_ = "dump: " + text; }, quit);
        // Set last, so an error replaces any dump text the same command printed.
        if (error) status_ = *error;
        break;
      }
      case KeyKind::text:
        *command_ += key.text;
        break;
      default:
        break;
    }
  }

  void form_key(const KeyPress& key, bool& quit) {
    const Focus* f = focused();
    const forms::Element* e = f ? &state().form().elements[f->element] : nullptr;
    const auto* field = e ? std::get_if<forms::Field>(e) : nullptr;
    switch (key.kind) {
      case KeyKind::interrupt:
        quit = true;
        return;
      case KeyKind::esc:
        status_.clear();
        client_->host().event("MenuQuit");
        return;
      case KeyKind::f5:
        client_->host().event("Refresh");
        return;
      case KeyKind::tab:
        move_focus(1);
        return;
      case KeyKind::backtab:
        move_focus(-1);
        return;
      default:
        break;
    }
    if (!f) {
      if (key.kind == KeyKind::text && key.text == ":") command_ = "";
      return;
    }
    // Fields come before the test for ":", so a colon typed in a field is text. Commands open from
    // any other focus, or from none.
    if (field) {
      // A copy to edit: type() takes the whole new value, and changes are made at its end.
      std::string text = field->value;
      if (key.kind == KeyKind::text) {
        state().type(f->name, text + key.text);
      } else if (key.kind == KeyKind::backspace) {
        drop_last_code_point(text);
        state().type(f->name, text);
      } else if (key.kind == KeyKind::enter) {
        submit(state().key(forms::Key::enter));
      } else if (key.kind == KeyKind::up) {
        move_focus(-1);
      } else if (key.kind == KeyKind::down) {
        move_focus(1);
      }
      return;
    }
    if (key.kind == KeyKind::text && key.text == ":") {
      command_ = "";
      return;
    }
    // j and k move the cursor here without telling the host. Space and Enter submit a click on
    // that row and differ in click()'s last argument. Up and Down go to the form state, so Tab is
    // what leaves a list.
    if (f->list) {
      int& row = cursor(*f);
      const int rows = rows_of(*f);
      if (key.kind == KeyKind::text && key.text == "j" && row < rows) ++row;
      if (key.kind == KeyKind::text && key.text == "k" && row > 1) --row;
      if (key.kind == KeyKind::text && key.text == " " && rows > 0) {
        // The cursor starts from the form's selection, which may exceed the row count: 5 with
        // three rows clicks row 3.
        submit(state().click(f->name, std::min(row, rows), false));
      } else if (key.kind == KeyKind::enter && rows > 0) {
        submit(state().click(f->name, std::min(row, rows), true));
      } else if (key.kind == KeyKind::up) {
        submit(state().key(forms::Key::up));
      } else if (key.kind == KeyKind::down) {
        submit(state().key(forms::Key::down));
      }
      return;
    }
    if (std::holds_alternative<forms::Checkbox>(*e)) {
      if ((key.kind == KeyKind::text && key.text == " ") || key.kind == KeyKind::enter)
        submit(state().toggle(f->name));
    } else if (const auto* d = std::get_if<forms::Dropdown>(e)) {
      // Choices count from 1 and stop at both ends. Left and Right change the form state alone;
      // Enter submits.
      const int n = int(d->items.size());
      if (key.kind == KeyKind::left && d->selected > 1)
        state().choose_index(f->name, d->selected - 1);
      if (key.kind == KeyKind::right && d->selected < n)
        state().choose_index(f->name, d->selected + 1);
      if (key.kind == KeyKind::enter) submit(state().key(forms::Key::enter));
    } else if ((key.kind == KeyKind::text && key.text == " ") || key.kind == KeyKind::enter) {
      submit(state().press(f->name));
    }
    if (key.kind == KeyKind::up) move_focus(-1);
    if (key.kind == KeyKind::down) move_focus(1);
  }

  void draw() {
    winsize ws{};
    size_t width = 80, height = 24;
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
      width = ws.ws_col;
      height = ws.ws_row;
    }
    const auto lines = forms::render(state().form());
    const Focus* f = focused();
    // Three rows are kept for status, help and command line: of 24 rows, 21 show the form and the
    // status goes to row 22.
    const size_t body = height > 3 ? height - 3 : 1;
    // Keep the focused line on the screen.
    size_t focus_line = 0;
    for (size_t i = 0; f && i < lines.size(); ++i) {
      for (const auto& s : lines[i].spans) {
        if (s.element != f->element) continue;
        // The break leaves just the inner loop, so the last matching line wins: a list's row 0
        // holds the place until the cursor's row is found further down.
        if (!f->list || s.row == 0 || s.row == cursor(*f)) {
          focus_line = i;
          break;
        }
      }
    }
    if (focus_line < top_) top_ = focus_line;
    if (focus_line >= top_ + body) top_ = focus_line - body + 1;
    if (top_ > lines.size()) top_ = 0;

    std::string out = "\x1b[H\x1b[2J";
    for (size_t i = top_; i < lines.size() && i < top_ + body; ++i) {
      out += styled(lines[i], width, f);
      out += "\x1b[K\r\n";
    }
    for (size_t i = lines.size() > top_ ? lines.size() - top_ : 0; i < body; ++i) out += "\r\n";
    out += "\x1b[" + std::to_string(height - 2) + ";1H" + clip(status_, width) + "\x1b[K\r\n";
    out += "\x1b[2m" + clip(kHelp, width) + "\x1b[0m\x1b[K\r\n";
    if (command_) out += clip(":" + *command_, width);
    // No line break here, since on the last row it would scroll the whole screen.
    out += "\x1b[K";
    std::cout << out << std::flush;
  }

  // A line with the focused element in reverse video and marked buttons in bold.
  std::string styled(const forms::RenderedLine& line, size_t width, const Focus* f) {
    std::string out;
    size_t pos = 0, shown = 0;
    const auto put = [&](std::string_view text, const char* style) {
      // The width is counted in characters before the style codes are added, so these take no
      // room. Once `shown` reaches the width, the rest of the line comes out empty.
      const std::string part = clip(text, width - std::min(width, shown));
      shown += code_points(part);
      if (part.empty()) return;
      if (style) out += style;
      out += part;
      if (style) out += "\x1b[0m";
    };
    for (const auto& s : line.spans) {
      // Offsets are in bytes and unsigned, so spans must come from left to right without overlap.
      put(std::string_view(line.text).substr(pos, s.begin - pos), nullptr);
      // In a list just the cursor's row is lit, or the row 0 span when the list is empty, so that
      // the focus still shows.
      const bool on = f && s.element == f->element &&
                      (!f->list || s.row == cursor(*f) || (s.row == 0 && rows_of(*f) == 0));
      put(std::string_view(line.text).substr(s.begin, s.end - s.begin), on         ? "\x1b[7m"
                                                                        : s.marked ? "\x1b[1m"
                                                                                   : nullptr);
      pos = s.end;
    }
    put(std::string_view(line.text).substr(pos), nullptr);
    return out;
  }

  LineSource input_;
  termios saved_{};
  bool raw_ = false;
  MenuClient* client_ = nullptr;
  std::vector<Focus> focusables_;
  size_t focus_ = 0;
  std::map<std::string, int> cursors_;
  // Set while the command line is open, even when nothing has been typed yet.
  std::optional<std::string> command_;
  std::string status_;
  size_t top_ = 0;
};

}  // namespace

std::unique_ptr<MenuFrontEnd> terminal_front_end() { return std::make_unique<TerminalFrontEnd>(); }

}  // namespace kel::console
