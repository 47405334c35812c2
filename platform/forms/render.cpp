/*
 * Turns a parsed form into terminal lines, with spans that tie byte ranges of a line back to
 * element indices. The Renderer constructor runs place over the whole form before run draws
 * anything, because a later element can change how an earlier one looks. place leaves its
 * decisions by element index in hidden_, marked_ and label_of_; run then visits the elements in
 * form order and picks a draw overload by type. The overloads append through line, element_line or
 * button, which share lines_ and the button_row_ flag and pass text through shown.
 */
#include "platform/forms/render.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "platform/core/text.hpp"

namespace kel::forms {

namespace {

// Control characters would steer the terminal.
std::string shown(std::string_view text) {
  std::string out(text);
  // Works byte for byte, so the length never changes and bytes from 0x80 up, as in UTF-8
  // sequences, stay as they are. A second pass over the same text changes nothing.
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = u == '\t' ? ' ' : '?';
  }
  return out;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  for (auto& line : split(text, "\n")) {
    // The carriage return of a CRLF ending has to go before shown runs, which would turn it into a
    // visible "?".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(shown(line));
  }
  return out;
}

std::string file_name(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string stem(std::string_view path) {
  std::string name = file_name(path);
  const size_t dot = name.rfind('.');
  // A dot in first place is part of the name, so ".png" stays whole; "a/b.tar.gz" gives "b.tar".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The requires test is made at compile time for each element type: one without a pos member yields
// nullopt instead of failing to compile.
std::optional<Pos> pos_of(const Element& e) {
  return std::visit(
      [](const auto& el) -> std::optional<Pos> {
        if constexpr (requires { el.pos; }) {
          return el.pos;
        } else {
          return std::nullopt;
        }
      },
      e);
}

bool is_button(const Element& e) {
  return std::holds_alternative<Button>(e) || std::holds_alternative<ImageButton>(e) ||
         std::holds_alternative<ItemImageButton>(e);
}

// Keeps references to the form and the options, so both must outlive it.
class Renderer {
 public:
  Renderer(const Form& form, const RenderOptions& options) : form_(form), options_(options) {
    place();
  }

  // Moves the lines out, so an instance is good for one run.
  std::vector<RenderedLine> run() {
    for (size_t i = 0; i < form_.elements.size(); ++i) {
      if (hidden_.count(i)) continue;
      std::visit([&](const auto& el) { draw(i, el); }, form_.elements[i]);
    }
    return std::move(lines_);
  }

 private:
  // Absolute positions (containers shift what they hold), then labels under label-less
  // image buttons and images over buttons.
  void place() {
    // A stack of container origins: the back is the sum of the open containers. A container at
    // (1,2) holding one at (3,1) puts an element at (0.5,0) inside both at (4.5,3).
    std::vector<Pos> offsets{{0, 0}};
    std::vector<std::optional<Pos>> at(form_.elements.size());
    for (size_t i = 0; i < form_.elements.size(); ++i) {
      const Element& e = form_.elements[i];
      if (const auto* c = std::get_if<Container>(&e)) {
        offsets.push_back({offsets.back().x + c->pos.x, offsets.back().y + c->pos.y});
      } else if (std::holds_alternative<ContainerEnd>(e)) {
        // The base origin is never popped, so a surplus container end leaves back() valid.
        if (offsets.size() > 1) offsets.pop_back();
      } else if (const auto p = pos_of(e)) {
        at[i] = Pos{offsets.back().x + p->x, offsets.back().y + p->y};
      }
    }
    for (size_t i = 0; i < form_.elements.size(); ++i) {
      const auto* ib = std::get_if<ImageButton>(&form_.elements[i]);
      if (!ib || !ib->label.empty()) continue;
      for (size_t j = 0; j < form_.elements.size(); ++j) {
        // Skipping hidden labels gives each label to one button at most: with two label-less
        // buttons and two labels on one spot, each button gets its own.
        if (!std::holds_alternative<Label>(form_.elements[j]) || hidden_.count(j)) continue;
        // Absolute positions are compared exactly, so a label outside a container can pair with a
        // button inside it, while a slight offset keeps them apart.
        if (at[j] == at[i]) {
          hidden_.insert(j);
          label_of_[i] = std::get<Label>(form_.elements[j]).text;
          break;
        }
      }
    }
    for (size_t i = 0; i < form_.elements.size(); ++i) {
      if (!std::holds_alternative<Image>(form_.elements[i])) continue;
      for (size_t j = 0; j < form_.elements.size(); ++j) {
        // Only the first button at the spot is marked. The image is hidden, as the mark now stands
        // for it.
        if (is_button(form_.elements[j]) && at[j] == at[i]) {
          hidden_.insert(i);
          marked_.insert(j);
          break;
        }
      }
    }
  }

  // Adds a line without spans, so it maps to no element, and ends the current button row.
  void line(std::string text) {
    lines_.push_back({shown(text), {}});
    button_row_ = false;
  }
  // The one span covers the whole line and is measured on the text as shown. An element with
  // several lines calls this once for each.
  void element_line(size_t i, std::string text, int row = 0) {
    text = shown(text);
    lines_.push_back({text, {{0, text.size(), i, row, false}}});
    button_row_ = false;
  }
  // Appends to the last line while button_row_ is set, otherwise starts a new one. Labels "OK" and
  // "Cancel" give "[ OK ] [ Cancel ]" with spans 0 to 6 and 7 to 17.
  void button(size_t i, const std::string& label) {
    const bool marked = marked_.count(i) > 0;
    const std::string text = marked ? "[*" + shown(label) + "*]" : "[ " + shown(label) + " ]";
    if (!button_row_ || lines_.empty()) {
      lines_.push_back({});
    } else {
      lines_.back().text += ' ';
    }
    RenderedLine& l = lines_.back();
    // Taken after the separating space is added, so that space belongs to no span.
    const size_t begin = l.text.size();
    l.text += text;
    l.spans.push_back({begin, l.text.size(), i, 0, marked});
    button_row_ = true;
  }

  // std::visit needs an overload for every element type, also those that draw nothing. These leave
  // button_row_ alone, so two buttons with only a tooltip between them still share a line.
  void draw(size_t, const Size&) {}
  void draw(size_t, const Background&) {}
  void draw(size_t, const TableColumns&) {}
  void draw(size_t, const TableOptions&) {}
  void draw(size_t, const Tooltip&) {}
  void draw(size_t, const ListRing&) {}
  void draw(size_t, const BgColor&) {}
  void draw(size_t, const ListColors&) {}
  void draw(size_t, const Box&) {}
  void draw(size_t, const Container&) {}
  void draw(size_t, const ContainerEnd&) {}

  void draw(size_t, const Label& l) {
    for (auto& t : lines_of(l.text)) line(t);
  }
  void draw(size_t i, const Button& b) { button(i, b.label); }
  // An adopted label comes first, then the button's own, and if that text is empty the image's
  // name without directory or extension.
  void draw(size_t i, const ImageButton& b) {
    const auto it = label_of_.find(i);
    const std::string label = it != label_of_.end() ? it->second : b.label;
    button(i, label.empty() ? stem(b.image) : label);
  }
  void draw(size_t i, const ItemImageButton& b) { button(i, b.label.empty() ? b.item : b.label); }
  void draw(size_t, const Image& im) { line("[" + file_name(im.image) + "]"); }
  void draw(size_t, const ItemImage& im) { line("[" + im.item + "]"); }
  void draw(size_t i, const Checkbox& c) {
    element_line(i, std::string(c.selected ? "[x] " : "[ ] ") + c.label);
  }
  void draw(size_t i, const Field& f) {
    // A text area without a name is drawn as plain text: its lines carry no span.
    if (f.kind == Field::Kind::area && f.name.empty()) {
      if (!f.label.empty()) line(f.label);
      for (auto& t : lines_of(f.value)) line(t);
      return;
    }
    const std::string caption = f.label.empty() ? f.name : f.label;
    const std::string prefix = caption.empty() ? "" : caption + ": ";
    if (f.kind == Field::Kind::password) {
      // One star per byte of the value, so a character of two bytes shows as two.
      element_line(i, prefix + "[" + std::string(f.value.size(), '*') + "]");
      return;
    }
    const auto parts = lines_of(f.value);
    for (size_t k = 0; k < parts.size(); ++k) {
      // The brackets enclose the value across its lines: caption "Text" and value "a\nb" give
      // "Text: [a" and "b]".
      std::string t = (k == 0 ? prefix + "[" : "") + parts[k] + (k + 1 == parts.size() ? "]" : "");
      element_line(i, t);
    }
  }
  void draw(size_t i, const Dropdown& d) {
    // selected counts from 1, and the lower bound is tested before the cast to size_t. A value
    // outside the list draws "<>".
    const bool in_range = d.selected >= 1 && size_t(d.selected) <= d.items.size();
    element_line(i, "<" + (in_range ? d.items[size_t(d.selected) - 1] : std::string()) + ">");
  }
  void draw(size_t i, const TextList& t) {
    if (t.items.empty()) element_line(i, "  (empty)");
    for (size_t r = 0; r < t.items.size(); ++r)
      element_line(i, (int(r) + 1 == t.selected ? "> " : "  ") + t.items[r], int(r) + 1);
  }
  // Works in two passes, since a column's width is known only after all its cells have been read;
  // widths count bytes.
  void draw(size_t i, const Table& t) {
    const size_t rows = t.row_count(), cols = t.column_count();
    if (rows == 0) element_line(i, "  (empty)");
    std::vector<std::vector<std::string>> cells(rows, std::vector<std::string>(cols));
    std::vector<size_t> width(cols, 0);
    for (size_t r = 0; r < rows; ++r) {
      for (size_t c = 0; c < cols; ++c) {
        std::string v = shown(t.cell(r + 1, c + 1));
        // The column list may be shorter than the number of cells in a row; cells beyond it are
        // plain text.
        if (c < t.columns.size() && t.columns[c].type == "image") {
          const auto it = t.columns[c].options.find(v);
          // An image cell holds a key into the column's options; without an entry for it the cell
          // stays blank.
          v = it != t.columns[c].options.end() && !it->second.empty() ? stem(it->second) : "";
        } else if (c < t.columns.size() &&
                   (t.columns[c].type == "color" || t.columns[c].type == "indent" ||
                    t.columns[c].type == "tree")) {
          v.clear();
        }
        width[c] = std::max(width[c], v.size());
        cells[r][c] = std::move(v);
      }
    }
    for (size_t r = 0; r < rows; ++r) {
      std::string text = int(r) + 1 == t.selected ? "> " : "  ";
      for (size_t c = 0; c < cols; ++c) {
        // Width 0 means that no row has text here, as in colour, indent and tree columns, so not
        // even the separating space is written.
        if (width[c] == 0) continue;
        // Pads to the column width plus one space: "ab" in a column of width 3, then "x", gives
        // "ab  x". Trailing spaces are cut afterwards, but not the two-character selection prefix.
        text += cells[r][c] + std::string(width[c] - cells[r][c].size(), ' ') + ' ';
      }
      while (text.size() > 2 && text.back() == ' ') text.pop_back();
      element_line(i, text, int(r) + 1);
    }
  }
  void draw(size_t, const InventoryList& l) {
    std::vector<std::string> items;
    if (options_.inventory) items = options_.inventory(l.location, l.listname);
    const int w = std::max(1, int(l.geom.w)), h = std::max(1, int(l.geom.h));
    for (int y = 0; y < h; ++y) {
      std::string text;
      for (int x = 0; x < w; ++x) {
        // Slots run row by row from start: with start 2 and width 4, the last cell of the second
        // row is slot 9. Slots past the end of the returned items show "[]".
        const size_t slot = size_t(std::max(0, l.start)) + size_t(y * w + x);
        if (x > 0) text += ' ';
        text += "[" + (slot < items.size() ? items[slot] : std::string()) + "]";
      }
      line(text);
    }
  }
  void draw(size_t, const Unknown& u) { line("?" + u.name + "[" + u.raw + "]"); }

  const Form& form_;
  const RenderOptions& options_;
  // Indices into form_.elements, filled by place and only read while drawing, as are marked_ and
  // label_of_.
  std::set<size_t> hidden_;
  std::set<size_t> marked_;
  std::map<size_t, std::string> label_of_;
  std::vector<RenderedLine> lines_;
  // True while the last line consists of buttons and may take another.
  bool button_row_ = false;
};

}  // namespace

std::vector<RenderedLine> render(const Form& form, const RenderOptions& options) {
  return Renderer(form, options).run();
}

std::string render_text(const Form& form, const RenderOptions& options) {
  std::string out;
  for (const auto& l : render(form, options)) {
    if (!out.empty()) out += '\n';
    out += l.text;
  }
  return out;
}

}  // namespace kel::forms
