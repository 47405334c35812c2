#pragma once
// What a client holds of a shown form: the parsed form with the current text of every
// field, the choice of every dropdown and the selection of every list, and the submissions
// it sends. A submission carries every field and dropdown of the form and exactly one
// trigger: a pressed button (name = label), a clicked checkbox (name = "true" or "false",
// its new state), a clicked list or table (an event text, see list_event.hpp), or a key
// ("key_enter", "key_up", "key_down" = "true"). Elements without a name never appear.
// Typing and choosing change nothing until the next submission; the arrow keys do not move
// a list's selection (the receiver moves it and sends a new form).
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/forms/form.hpp"

namespace kel::forms {

class FormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fields of a submission, by name.
class Fields {
 public:
  Fields() = default;
  Fields(std::initializer_list<std::pair<const std::string, std::string>> init) : map_(init) {}

  bool has(std::string_view name) const { return map_.find(name) != map_.end(); }
  std::optional<std::string> get(std::string_view name) const {
    const auto it = map_.find(name);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  // The text, or "" when absent.
  std::string value(std::string_view name) const { return get(name).value_or(""); }
  void set(std::string name, std::string text) { map_.insert_or_assign(std::move(name), text); }
  const std::map<std::string, std::string, std::less<>>& map() const { return map_; }

 private:
  std::map<std::string, std::string, std::less<>> map_;
};

struct Submission {
  Fields fields;
  // Every named text list and table of the form with its selected row after the click
  // (0: none).
  std::map<std::string, int, std::less<>> selections;
};

enum class Key { enter, up, down };

class FormState {
 public:
  explicit FormState(std::string_view text);

  const std::string& text() const { return text_; }
  // The form with the current values (texts, choices, selections, ticks).
  const Form& form() const { return form_; }

  // Local changes. Throw FormError when the form has no such element.
  void type(std::string_view field, std::string text);
  void choose(std::string_view dropdown, std::string_view entry);
  void choose_index(std::string_view dropdown, int entry);  // from 1

  // Submissions. Throw FormError when the form has no such element or row.
  Submission press(std::string_view button);
  Submission toggle(std::string_view checkbox);
  Submission click(std::string_view list, int row, bool double_click);
  Submission key(Key key) const;

 private:
  Submission base() const;

  std::string text_;
  Form form_;
};

}  // namespace kel::forms
