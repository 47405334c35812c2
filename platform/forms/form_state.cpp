/*
 * Plays the client's side of a form: the text is parsed once, the parsed elements are then edited
 * in place, and each trigger builds a Submission from them. type, choose and choose_index only
 * store values. press, toggle, click and key call base() to gather the current values and then set
 * the trigger on top. A failed lookup throws before anything has changed.
 */
#include "platform/forms/form_state.hpp"

#include "platform/forms/list_event.hpp"

namespace kel::forms {

FormState::FormState(std::string_view text) : text_(text), form_(parse_form(text)) {}

void FormState::type(std::string_view field, std::string text) {
  Field* f = form_.find<Field>(field);
  if (!f) throw FormError("no field " + std::string(field) + " in the form");
  f->value = std::move(text);
}

void FormState::choose(std::string_view dropdown, std::string_view entry) {
  const Dropdown* d = form_.find<Dropdown>(dropdown);
  if (!d) throw FormError("no dropdown " + std::string(dropdown) + " in the form");
  // Entries are compared in their unescaped form, and the first of several equal ones is taken.
  for (size_t i = 0; i < d->items.size(); ++i) {
    if (d->items[i] == entry) {
      choose_index(dropdown, int(i) + 1);
      return;
    }
  }
  throw FormError("no entry " + std::string(entry) + " in " + std::string(dropdown));
}

void FormState::choose_index(std::string_view dropdown, int entry) {
  Dropdown* d = form_.find<Dropdown>(dropdown);
  if (!d) throw FormError("no dropdown " + std::string(dropdown) + " in the form");
  // The test against 1 comes first, so a negative entry never reaches the cast, where it would
  // become a huge size_t.
  if (entry < 1 || size_t(entry) > d->items.size())
    throw FormError("no entry " + std::to_string(entry) + " in " + std::string(dropdown));
  d->selected = entry;
}

// Checkboxes are left out here; their state is sent only by toggle. When names repeat, the last
// field or dropdown wins because set overwrites, while for selections the first list wins because
// try_emplace keeps it.
Submission FormState::base() const {
  Submission s;
  for (const auto& e : form_.elements) {
    if (const auto* f = std::get_if<Field>(&e); f && !f->name.empty()) {
      s.fields.set(f->name, f->value);
    } else if (const auto* d = std::get_if<Dropdown>(&e); d && !d->name.empty()) {
      // The form itself may name an entry outside the list, such as 0 or 9 of 3; an empty text is
      // then sent.
      const bool in_range = d->selected >= 1 && size_t(d->selected) <= d->items.size();
      s.fields.set(d->name, in_range ? d->items[size_t(d->selected) - 1] : "");
    } else if (const auto* t = std::get_if<TextList>(&e); t && !t->name.empty()) {
      s.selections.try_emplace(t->name, t->selected);
    } else if (const auto* tb = std::get_if<Table>(&e); tb && !tb->name.empty()) {
      s.selections.try_emplace(tb->name, tb->selected);
    }
  }
  return s;
}

Submission FormState::press(std::string_view button) {
  for (const auto& e : form_.elements) {
    // Elements without a name report "", so an empty request would otherwise match a nameless
    // button.
    if (button.empty() || element_name(e) != button) continue;
    std::optional<std::string> label;
    if (const auto* b = std::get_if<Button>(&e)) label = b->label;
    if (const auto* b = std::get_if<ImageButton>(&e)) label = b->label;
    if (const auto* b = std::get_if<ItemImageButton>(&e)) label = b->label;
    // Another kind of element may share the name; the search goes on until a button is found.
    if (!label) continue;
    Submission s = base();
    s.fields.set(std::string(button), *label);
    return s;
  }
  throw FormError("no button " + std::string(button) + " in the form");
}

Submission FormState::toggle(std::string_view checkbox) {
  Checkbox* c = checkbox.empty() ? nullptr : form_.find<Checkbox>(checkbox);
  if (!c) throw FormError("no checkbox " + std::string(checkbox) + " in the form");
  // Flipped before base() and the event, so the submission reports the new state.
  c->selected = !c->selected;
  Submission s = base();
  s.fields.set(c->name, c->selected ? "true" : "false");
  return s;
}

Submission FormState::click(std::string_view list, int row, bool double_click) {
  if (!list.empty()) {
    // Text lists are tried before tables, so a text list takes the click when both share a name.
    if (TextList* t = form_.find<TextList>(list)) {
      if (row < 1 || size_t(row) > t->items.size())
        throw FormError("no row " + std::to_string(row) + " in " + std::string(list));
      t->selected = row;
      Submission s = base();
      s.fields.set(t->name, textlist_event(double_click, row));
      return s;
    }
    if (Table* t = form_.find<Table>(list)) {
      if (row < 1 || size_t(row) > t->row_count())
        throw FormError("no row " + std::to_string(row) + " in " + std::string(list));
      // Set before base(), which copies the selection into the submission.
      t->selected = row;
      Submission s = base();
      // The column sent is always 1: a click on row 3 gives "CHG:3:1".
      s.fields.set(t->name, table_event(double_click, row, 1));
      return s;
    }
  }
  throw FormError("no list " + std::string(list) + " in the form");
}

Submission FormState::key(Key key) const {
  Submission s = base();
  s.fields.set(key == Key::enter ? "key_enter" : key == Key::up ? "key_up" : "key_down", "true");
  return s;
}

}  // namespace kel::forms
