#pragma once
// A parsed form as lines of text for a terminal, in form order: labels as their text,
// buttons as "[ Label ]" (buttons that follow each other share a line), checkboxes as
// "[x] Label", fields as "Label: [text]" (a password masked), dropdowns as "<entry>", text
// lists and tables as one row per line ("> " before the selected row), images as
// "[file.png]", inventory lists as their slots' item strings, unknown elements as
// "?name[...]". Sizes, backgrounds, colours, tooltips and table options draw nothing.
// An image button without a label that lies where a label lies is that label made
// clickable; an image that lies where a button lies marks the button: "[*Label*]".
// Control characters in texts are shown as "?", so no text can steer the terminal.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/form.hpp"

namespace kel::forms {

// A part of a line that stands for an element (a row of it for lists and tables).
struct Span {
  size_t begin = 0, end = 0;  // byte offsets in the line's text
  size_t element = 0;         // index in form.elements
  int row = 0;                // row from 1 for list and table rows, else 0
  bool marked = false;
};

struct RenderedLine {
  std::string text;
  std::vector<Span> spans;
};

struct RenderOptions {
  // The item strings of an inventory list's slots; absent: every slot shows empty.
  std::function<std::vector<std::string>(const std::string& location, const std::string& list)>
      inventory;
};

std::vector<RenderedLine> render(const Form& form, const RenderOptions& options = {});
// The lines' texts joined by line feeds.
std::string render_text(const Form& form, const RenderOptions& options = {});

}  // namespace kel::forms
