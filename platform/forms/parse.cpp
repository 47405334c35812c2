/*
 * Turns form text into typed elements in two passes. parse_raw cuts the text into names and
 * arguments that keep their escapes; typed then picks the element by name and reads its arguments
 * through the small helpers. Those helpers unescape only after the last split, because an escaped
 * separator would otherwise split its text. Arguments that do not fit throw BadElement, which
 * parse_form catches for each element, so one bad element does not stop the rest. parse_form also
 * carries table columns forward to the table that follows.
 */
#include <cctype>

#include "platform/core/text.hpp"
#include "platform/forms/escape.hpp"
#include "platform/forms/form.hpp"

namespace kel::forms {

namespace {

using Args = std::vector<std::string>;

struct BadElement {};  // arguments that do not fit the element

double number(const std::string& text) {
  // An empty argument is no number, so it makes the whole element unfit.
  const auto v = parse_number(unescape(text));
  if (!v) throw BadElement{};
  return *v;
}

// "X,Y" as two numbers.
std::pair<double, double> pair_of(const std::string& arg) {
  const auto parts = split_unescaped(arg, ',');
  // Further sub-values are accepted and ignored: "1,2,3" reads as 1 and 2.
  if (parts.size() < 2) throw BadElement{};
  return {number(parts[0]), number(parts[1])};
}

Pos pos_of(const std::string& arg) {
  const auto [x, y] = pair_of(arg);
  return {x, y};
}

Geom geom_of(const std::string& arg) {
  const auto [w, h] = pair_of(arg);
  return {w, h};
}

std::string text_of(const std::string& arg) { return unescape(arg); }

std::vector<std::string> items_of(const std::string& arg) {
  std::vector<std::string> items;
  // Splitting an empty text would give one empty item; an empty argument means no items. Empty
  // items between commas are kept.
  if (arg.empty()) return items;
  for (const auto& part : split_unescaped(arg, ',')) items.push_back(unescape(part));
  return items;
}

bool flag_of(const std::string& arg) {
  // Anything else, an empty text included, counts as false.
  const std::string t = to_lower_ascii(trim(unescape(arg)));
  return t == "true" || t == "1";
}

int whole_of(const std::string& arg) {
  const double v = number(arg);
  // Checked before the cast, because converting a double outside int's range is undefined.
  // Fractions are cut toward zero: "2.7" gives 2.
  if (v < -2147483648.0 || v > 2147483647.0) throw BadElement{};
  return int(v);
}

const std::string& arg(const Args& a, size_t i) {
  // Static because a reference is returned and must outlive the call.
  static const std::string none;
  return i < a.size() ? a[i] : none;
}

void need(const Args& a, size_t lo, size_t hi) {
  if (a.size() < lo || a.size() > hi) throw BadElement{};
}

TableColumn column_of(const std::string& arg_text) {
  const auto parts = split_unescaped(arg_text, ',');
  TableColumn col;
  // split_unescaped gives at least one part, so parts[0] exists even for an empty argument.
  col.type = trim(unescape(parts[0]));
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string opt = parts[i];
    // Only the first "=" divides, so "tooltip=a=b" has the value "a=b". The key is trimmed, the
    // value keeps its blanks, and a repeated key takes the later value.
    const size_t eq = opt.find('=');
    if (eq == std::string::npos) {
      col.options[trim(unescape(opt))] = "";
    } else {
      col.options[trim(unescape(opt.substr(0, eq)))] = unescape(opt.substr(eq + 1));
    }
  }
  return col;
}

// Each branch checks the argument count before it indexes; the helpers throw for contents that do
// not fit. Names must match exactly, and columns matters only to a table.
Element typed(const RawElement& r, const std::vector<TableColumn>& columns) {
  const Args& a = r.args;
  const std::string& n = r.name;
  if (n == "size") {
    need(a, 1, 2);
    const auto parts = split_unescaped(a[0], ',');
    if (parts.size() < 2) throw BadElement{};
    Size s{{number(parts[0]), number(parts[1])}, false};
    if (parts.size() > 2) s.fixed = flag_of(parts[2]);
    // The fixed flag may stand as a third sub-value or as a second argument; the argument wins
    // when both are given.
    if (a.size() > 1) s.fixed = flag_of(a[1]);
    return s;
  }
  if (n == "label" || n == "vertlabel") {
    need(a, 2, 2);
    return Label{pos_of(a[0]), text_of(a[1]), n == "vertlabel"};
  }
  if (n == "button" || n == "button_exit") {
    need(a, 4, 4);
    return Button{pos_of(a[0]), geom_of(a[1]), text_of(a[2]), text_of(a[3]), n == "button_exit"};
  }
  if (n == "image_button" || n == "image_button_exit") {
    need(a, 5, 8);
    ImageButton b{pos_of(a[0]), geom_of(a[1]), text_of(a[2]), text_of(a[3]), text_of(a[4])};
    if (a.size() > 5) b.noclip = flag_of(a[5]);
    // The count is tested because drawborder defaults to true; arg() would read a missing argument
    // as false.
    if (a.size() > 6) b.drawborder = flag_of(a[6]);
    return b;
  }
  if (n == "item_image_button") {
    need(a, 5, 5);
    return ItemImageButton{pos_of(a[0]), geom_of(a[1]), text_of(a[2]), text_of(a[3]),
                           text_of(a[4])};
  }
  if (n == "image") {
    need(a, 3, 3);
    return Image{pos_of(a[0]), geom_of(a[1]), text_of(a[2])};
  }
  if (n == "item_image") {
    need(a, 3, 3);
    return ItemImage{pos_of(a[0]), geom_of(a[1]), text_of(a[2])};
  }
  if (n == "background") {
    need(a, 3, 4);
    return Background{pos_of(a[0]), geom_of(a[1]), text_of(a[2]), flag_of(arg(a, 3))};
  }
  if (n == "checkbox") {
    need(a, 3, 4);
    return Checkbox{pos_of(a[0]), text_of(a[1]), text_of(a[2]), flag_of(arg(a, 3))};
  }
  // The argument count tells the two forms apart. This one has no position and must come before
  // the general branch, which demands five arguments.
  if (n == "field" && a.size() == 3) {
    return Field{Field::Kind::text, std::nullopt, {}, text_of(a[0]), text_of(a[1]), text_of(a[2])};
  }
  if (n == "field" || n == "textarea") {
    need(a, 5, 5);
    return Field{n == "field" ? Field::Kind::text : Field::Kind::area,
                 pos_of(a[0]),
                 geom_of(a[1]),
                 text_of(a[2]),
                 text_of(a[3]),
                 text_of(a[4])};
  }
  if (n == "pwdfield" && a.size() == 2) {
    return Field{Field::Kind::password, std::nullopt, {}, text_of(a[0]), text_of(a[1]), ""};
  }
  if (n == "pwdfield") {
    need(a, 4, 4);
    return Field{Field::Kind::password, pos_of(a[0]),  geom_of(a[1]),
                 text_of(a[2]),         text_of(a[3]), ""};
  }
  if (n == "textlist") {
    need(a, 4, 6);
    TextList t{pos_of(a[0]), geom_of(a[1]), text_of(a[2]), items_of(a[3])};
    // A blank argument keeps the default, 0 here and 1 for a dropdown, where whole_of would reject
    // the element.
    if (a.size() > 4 && !trim(a[4]).empty()) t.selected = whole_of(a[4]);
    if (a.size() > 5) t.transparent = flag_of(a[5]);
    return t;
  }
  if (n == "dropdown") {
    need(a, 4, 5);
    // Only the first sub-value is the width, so "3,1" gives 3.
    const auto width = split_unescaped(a[1], ',');
    Dropdown d{pos_of(a[0]), number(width[0]), text_of(a[2]), items_of(a[3])};
    if (a.size() > 4 && !trim(a[4]).empty()) d.selected = whole_of(a[4]);
    return d;
  }
  if (n == "tablecolumns") {
    TableColumns t;
    for (const auto& c : a) t.columns.push_back(column_of(c));
    return t;
  }
  if (n == "tableoptions") {
    TableOptions t;
    for (const auto& o : a) {
      const size_t eq = o.find('=');
      // Without "=", eq is npos and substr takes the whole text as the key. Order and repeated
      // keys are kept, unlike in a column's options.
      t.options.emplace_back(trim(unescape(o.substr(0, eq))),
                             eq == std::string::npos ? "" : unescape(o.substr(eq + 1)));
    }
    return t;
  }
  if (n == "table") {
    need(a, 4, 5);
    Table t{pos_of(a[0]), geom_of(a[1]), text_of(a[2]), items_of(a[3]), columns};
    if (a.size() > 4 && !trim(a[4]).empty()) t.selected = whole_of(a[4]);
    return t;
  }
  if (n == "tooltip") {
    need(a, 2, 4);
    return Tooltip{text_of(a[0]), text_of(a[1])};
  }
  if (n == "list") {
    need(a, 4, 5);
    InventoryList l{text_of(a[0]), text_of(a[1]), pos_of(a[2]), geom_of(a[3])};
    if (a.size() > 4 && !trim(a[4]).empty()) l.start = whole_of(a[4]);
    return l;
  }
  if (n == "listring") {
    // Splitting empty brackets gives one empty argument, not zero, so "listring[]" is caught here.
    if (a.size() == 1 && a[0].empty()) return ListRing{};
    need(a, 2, 2);
    return ListRing{text_of(a[0]), text_of(a[1])};
  }
  if (n == "bgcolor") {
    need(a, 1, 3);
    return BgColor{text_of(a[0]), flag_of(arg(a, 1))};
  }
  if (n == "listcolors") {
    ListColors l;
    for (const auto& c : a) l.colors.push_back(text_of(c));
    return l;
  }
  if (n == "box") {
    need(a, 3, 3);
    return Box{pos_of(a[0]), geom_of(a[1]), text_of(a[2])};
  }
  if (n == "container") {
    need(a, 1, 1);
    return Container{pos_of(a[0])};
  }
  if (n == "container_end") return ContainerEnd{};
  // An unknown name takes the same way out as bad arguments, and parse_form keeps both as Unknown.
  throw BadElement{};
}

}  // namespace

size_t Table::row_count() const {
  const size_t n = column_count();
  // Rounds up so that a partly filled last row counts: 7 cells in 3 columns make (7 + 2) / 3 = 3
  // rows. column_count is at least 1, so the division is defined.
  return (cells.size() + n - 1) / n;
}

std::string Table::cell(size_t row, size_t column) const {
  // With 3 columns, row 2 and column 2 give index 1 * 3 + 1 = 4. A zero row or column may wrap the
  // unsigned sum, but the checks below come before the index is used.
  const size_t i = (row - 1) * column_count() + (column - 1);
  return row >= 1 && column >= 1 && i < cells.size() ? cells[i] : std::string();
}

std::string_view element_name(const Element& e) {
  return std::visit(
      [](const auto& el) -> std::string_view {
        using T = std::decay_t<decltype(el)>;
        // The types are listed because having a name member is not enough: Tooltip and Unknown
        // have one too, yet yield "". The view points into the element and is valid only while
        // that name stays unchanged.
        if constexpr (std::is_same_v<T, Button> || std::is_same_v<T, ImageButton> ||
                      std::is_same_v<T, ItemImageButton> || std::is_same_v<T, Checkbox> ||
                      std::is_same_v<T, Field> || std::is_same_v<T, TextList> ||
                      std::is_same_v<T, Dropdown> || std::is_same_v<T, Table>) {
          return el.name;
        } else {
          return {};
        }
      },
      e);
}

std::vector<RawElement> parse_raw(std::string_view text) {
  std::vector<RawElement> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    const size_t open = text.find('[', i);
    RawElement r;
    // With no bracket left, the remaining text becomes the name of one last, unclosed element.
    if (open == std::string_view::npos) {
      r.name = trim(text.substr(i));
      r.closed = false;
      out.push_back(std::move(r));
      break;
    }
    r.name = trim(text.substr(i, open - i));
    // j looks for the closing bracket and steps over a backslash together with the character after
    // it, so "\]" does not end the element.
    size_t j = open + 1;
    while (j < text.size() && text[j] != ']') j += text[j] == '\\' ? 2 : 1;
    r.closed = j < text.size();
    // A backslash at the very end carries j one past the text, hence the min: "a[b\" gives the raw
    // text "b\".
    r.raw = std::string(text.substr(open + 1, std::min(j, text.size()) - open - 1));
    r.args = split_unescaped(r.raw, ';');
    out.push_back(std::move(r));
    // May pass the end of the text when the element is unclosed, which ends the loop.
    i = j + 1;
  }
  return out;
}

Form parse_form(std::string_view text) {
  Form form;
  std::vector<TableColumn> columns;
  for (const auto& r : parse_raw(text)) {
    // An unclosed element is kept as Unknown even when its name and arguments would fit.
    if (!r.closed) {
      form.elements.push_back(Unknown{r.name, r.raw});
      continue;
    }
    try {
      Element e = typed(r, columns);
      // Columns hold for the next table.
      if (const auto* tc = std::get_if<TableColumns>(&e)) columns = tc->columns;
      // A second table without its own tablecolumns falls back to one text column. A table that
      // fails in typed never gets here, so the columns wait for the next one.
      if (std::holds_alternative<Table>(e)) columns.clear();
      form.elements.push_back(std::move(e));
    } catch (const BadElement&) {
      form.elements.push_back(Unknown{r.name, r.raw});
    }
  }
  return form;
}

}  // namespace kel::forms
