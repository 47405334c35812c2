/*
 * Builds the list of setting entries from text, in the order of the file, and stops with an
 * exception at the first line it cannot accept. An unindented line closes the entry under
 * construction and opens the next, indented lines fill the open entry, and the end of the text
 * closes the last one. Reading from disk only loads the bytes and takes the same path, with the
 * file's path as the name shown in errors.
 */
#include "platform/menu/setting_types.hpp"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/core/text.hpp"

namespace kel::menu {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view file) : file_(file) {}

  std::vector<SettingEntry> run(std::string_view text) {
    const auto lines = split(text, "\n");
    for (size_t i = 0; i < lines.size(); ++i) {
      line_ = i + 1;
      std::string l = lines[i];
      // Lines are cut at "\n" alone, so a CRLF file leaves a '\r' here; comment text is not
      // trimmed later and would keep it.
      if (!l.empty() && l.back() == '\r') l.pop_back();
      const std::string t = trim(l);
      if (t.empty() || t.front() == '#') continue;
      const size_t colon = t.find(':');
      if (colon == std::string::npos) fail("expected \"key: value\"");
      const std::string key = trim(std::string_view(t).substr(0, colon));
      // Keep the text as written, but for the one blank after the colon.
      std::string_view value = std::string_view(l).substr(l.find(':') + 1);
      // This matters for comments only, as the other values are trimmed: three blanks after
      // "comment:" leave two in the text.
      if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      const bool indented = l.front() == ' ' || l.front() == '\t';
      if (!indented) {
        start(key, trim(value));
      } else {
        field(key, value);
      }
    }
    finish();
    return std::move(entries_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw SettingTypesError(std::string(file_) + ":" + std::to_string(line_) + ": " + what);
  }

  // The previous entry is closed first, so its missing type is reported before any error on this
  // line.
  void start(const std::string& key, const std::string& name) {
    finish();
    if (key != "category" && key != "setting")
      fail("an entry begins with \"category:\" or \"setting:\", not \"" + key + ":\"");
    if (name.empty()) fail("the " + key + " needs a name");
    current_ = SettingEntry{};
    current_->type = key == "category" ? "category" : "";
    current_->name = name;
    if (key == "category") current_->level = 0;
    seen_.clear();
    comments_.clear();
    has_comment_ = false;
    start_line_ = line_;
  }

  void field(const std::string& key, std::string_view value) {
    if (!current_) fail("a field before the first entry");
    SettingEntry& e = *current_;
    const bool category = e.type == "category";
    if (key == "comment") {
      if (category) fail("a category has no comment");
      comments_.emplace_back(value);
      has_comment_ = true;
      return;
    }
    // Comments have already returned above, so they may repeat; any other key may appear once per
    // entry.
    if (!seen_.insert(key).second) fail("\"" + key + "\" given twice");
    const std::string v = trim(value);
    if (key == "level") {
      if (!category) fail("only a category has a level");
      int level = 0;
      const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), level);
      // The whole text must be consumed: "2x" parses as 2 but stops at the x, and an empty value
      // or "+1" does not parse, so all three are refused.
      if (ec != std::errc() || p != v.data() + v.size() || level < 0 || level > 20)
        fail("the level is a whole number from 0 to 20");
      e.level = level;
      return;
    }
    if (category) fail("a category has only a level");
    if (key == "type") {
      if (v.empty() || v == "category") fail("a setting's type cannot be \"" + v + "\"");
      e.type = v;
    } else if (key == "readable") {
      e.readable_name = v;
    } else if (key == "default") {
      e.default_value = v;
    } else if (key == "min") {
      e.min = v;
    } else if (key == "max") {
      e.max = v;
    } else if (key == "possible") {
      e.possible = v;
    } else if (key == "values") {
      std::vector<std::string> values;
      for (const auto& part : split(v, ",")) values.push_back(trim(part));
      e.values = std::move(values);
    } else {
      fail("unknown field \"" + key + "\"");
    }
  }

  void finish() {
    if (!current_) return;
    if (current_->type.empty()) {
      // A missing type shows only when the next entry or the end is reached, so the error is moved
      // back to the setting's own first line.
      line_ = start_line_;
      fail("the setting " + current_->name + " has no type");
    }
    if (has_comment_) current_->comment = join(comments_, "\n");
    entries_.push_back(std::move(*current_));
    current_.reset();
  }

  // A view, not a copy: the name must outlive the parser.
  std::string_view file_;
  size_t line_ = 0, start_line_ = 0;
  std::optional<SettingEntry> current_;
  std::set<std::string> seen_;
  std::vector<std::string> comments_;
  bool has_comment_ = false;
  std::vector<SettingEntry> entries_;
};

}  // namespace

std::vector<SettingEntry> parse_setting_types(std::string_view text, std::string_view file_name) {
  return Parser(file_name).run(text);
}

std::vector<SettingEntry> read_setting_types(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SettingTypesError("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return parse_setting_types(text.str(), file.string());
}

}  // namespace kel::menu
