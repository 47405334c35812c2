#pragma once
// A form description parsed into typed elements. The language: elements `name[arg;arg;...]`
// one after another; arguments split at ";", sub-values at ","; a backslash makes the next
// character plain; only an unescaped "]" ends an element (so "a.png^[brighten" survives).
// An element this parser does not know, or one whose arguments do not fit, is kept as
// `Unknown`, so nothing a form holds is silently lost.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kel::forms {

struct Pos {
  double x = 0, y = 0;
  bool operator==(const Pos&) const = default;
};
struct Geom {
  double w = 0, h = 0;
  bool operator==(const Geom&) const = default;
};

struct Size {
  Geom geom;
  bool fixed = false;
};
struct Label {
  Pos pos;
  std::string text;
  bool vertical = false;  // vertlabel
};
struct Button {
  Pos pos;
  Geom geom;
  std::string name, label;
  bool exit = false;  // button_exit
};
struct ImageButton {
  Pos pos;
  Geom geom;
  std::string image, name, label;
  bool noclip = false, drawborder = true;
};
struct ItemImageButton {
  Pos pos;
  Geom geom;
  std::string item, name, label;
};
struct Image {
  Pos pos;
  Geom geom;
  std::string image;
};
struct ItemImage {
  Pos pos;
  Geom geom;
  std::string item;
};
struct Background {
  Pos pos;
  Geom geom;
  std::string image;
  bool auto_clip = false;
};
struct Checkbox {
  Pos pos;
  std::string name, label;
  bool selected = false;
};
// field (with or without a position), pwdfield and textarea.
struct Field {
  enum class Kind { text, password, area };
  Kind kind = Kind::text;
  std::optional<Pos> pos;
  Geom geom;
  std::string name, label, value;
};
struct TextList {
  Pos pos;
  Geom geom;
  std::string name;
  std::vector<std::string> items;
  int selected = 0;  // row from 1; 0 none
  bool transparent = false;
};
struct Dropdown {
  Pos pos;
  double width = 0;
  std::string name;
  std::vector<std::string> items;
  int selected = 1;  // entry from 1
};
struct TableColumn {
  std::string type;                            // "text", "image", "color", "indent", "tree"
  std::map<std::string, std::string> options;  // "align" = "center", "tooltip", "1" = image, ...
};
struct TableColumns {
  std::vector<TableColumn> columns;
};
struct TableOptions {
  std::vector<std::pair<std::string, std::string>> options;
};
struct Table {
  Pos pos;
  Geom geom;
  std::string name;
  std::vector<std::string> cells;    // row after row
  std::vector<TableColumn> columns;  // from the tablecolumns before it; empty: one text column
  int selected = 0;                  // row from 1; 0 none
  size_t column_count() const { return columns.empty() ? 1 : columns.size(); }
  size_t row_count() const;
  // The cell of row (from 1) and column (from 1); empty past the last cell.
  std::string cell(size_t row, size_t column) const;
};
struct Tooltip {
  std::string name, text;
};
// An inventory list: slots of a location's list, `geom` in slots.
struct InventoryList {
  std::string location, listname;
  Pos pos;
  Geom geom;
  int start = 0;
};
struct ListRing {
  std::string location, listname;  // both empty: the default ring
};
struct BgColor {
  std::string color;
  bool fullscreen = false;
};
struct ListColors {
  std::vector<std::string> colors;
};
struct Box {
  Pos pos;
  Geom geom;
  std::string color;
};
struct Container {
  Pos pos;
};
struct ContainerEnd {};
struct Unknown {
  std::string name;
  std::string raw;  // what stood between the brackets
};

using Element = std::variant<Size, Label, Button, ImageButton, ItemImageButton, Image, ItemImage,
                             Background, Checkbox, Field, TextList, Dropdown, TableColumns,
                             TableOptions, Table, Tooltip, InventoryList, ListRing, BgColor,
                             ListColors, Box, Container, ContainerEnd, Unknown>;

// The element's name in submissions, or "" for an element that has none.
std::string_view element_name(const Element& e);

struct Form {
  std::vector<Element> elements;

  // The first element of that type and name.
  template <class T>
  const T* find(std::string_view name) const {
    for (const auto& e : elements)
      if (const T* t = std::get_if<T>(&e); t && element_name(e) == name) return t;
    return nullptr;
  }
  template <class T>
  T* find(std::string_view name) {
    for (auto& e : elements)
      if (T* t = std::get_if<T>(&e); t && element_name(e) == name) return t;
    return nullptr;
  }
  template <class T>
  std::vector<const T*> all() const {
    std::vector<const T*> out;
    for (const auto& e : elements)
      if (const T* t = std::get_if<T>(&e)) out.push_back(t);
    return out;
  }
};

// One element as written: its name and its arguments, escapes kept.
struct RawElement {
  std::string name;
  std::vector<std::string> args;
  std::string raw;     // the text between the brackets
  bool closed = true;  // false: the text ended before the closing "]"
};
std::vector<RawElement> parse_raw(std::string_view text);

Form parse_form(std::string_view text);

}  // namespace kel::forms
