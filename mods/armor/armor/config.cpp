/*
 * Turns lines of NAME = VALUE text into fields of a Config. apply_config_file loads a whole file
 * and passes it to apply_config_text, which strips the comment from each line, splits it at the
 * first "=" and gives the right side to a Reader. apply_line picks the field by name and lets the
 * Reader, or one of the two table functions built on it, take the value apart. A mistake at any
 * depth is thrown as std::invalid_argument and caught per line, so the lines after it are still
 * applied. As each line is parsed alone, a table must be written on one line.
 */
#include "mods/armor/armor/config.hpp"

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/text.hpp"

namespace mods::armor {

namespace {

// A reader over one value text; every failure throws std::invalid_argument with the reason.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // The cast is needed because isspace is undefined for negative values, which bytes above 127
  // give where char is signed.
  void skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool at_end() {
    skip();
    return i_ >= s_.size();
  }
  // Consumes c only on a match. Otherwise just the spaces before it are passed, so callers can try
  // one character and then another.
  bool take(char c) {
    skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) throw std::invalid_argument(std::string("expected '") + c + "'");
  }
  std::string quoted() {
    skip();
    if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\''))
      throw std::invalid_argument("expected a quoted text");
    // The text ends only at the same kind of quote that opened it, so "it's" in double quotes
    // reads whole.
    const char q = s_[i_++];
    std::string out;
    while (i_ < s_.size() && s_[i_] != q) {
      // A backslash is dropped and the next character taken literally: \" gives a quote, and \n
      // gives the letter n, not a line break.
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) ++i_;
      out += s_[i_++];
    }
    if (i_ >= s_.size()) throw std::invalid_argument("a quoted text is not closed");
    ++i_;
    return out;
  }
  // The accepted characters cover keys as well as numbers such as -1.5e+3; the first other
  // character ends the word.
  std::string word() {
    skip();
    const size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' ||
                              s_[i_] == '.' || s_[i_] == '-' || s_[i_] == '+'))
      ++i_;
    if (start == i_) throw std::invalid_argument("expected a value");
    return std::string(s_.substr(start, i_ - start));
  }
  double number() {
    const std::string w = word();
    const auto v = kel::parse_number(w);
    // Infinity and NaN are refused too, so the fields hold finite numbers only.
    if (!v || !std::isfinite(*v)) throw std::invalid_argument("'" + w + "' is not a number");
    return *v;
  }
  bool boolean() {
    const std::string w = word();
    if (w == "true") return true;
    if (w == "false") return false;
    throw std::invalid_argument("'" + w + "' is not true or false");
  }
  void done() {
    if (!at_end()) throw std::invalid_argument("unexpected text after the value");
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

// A repeated key keeps its first place but takes the last value: {a = "x", b = "y", a = "z"} gives
// a = z, then b = y.
std::vector<std::pair<std::string, std::string>> read_materials(Reader& r) {
  std::vector<std::pair<std::string, std::string>> out;
  r.expect('{');
  // Testing for the brace at the top of the loop accepts both an empty table and a comma after the
  // last entry.
  while (!r.take('}')) {
    const std::string key = r.word();
    r.expect('=');
    const std::string item = r.quoted();
    bool replaced = false;
    for (auto& [k, v] : out)
      if (k == key) v = item, replaced = true;
    if (!replaced) out.emplace_back(key, item);
    // Without a comma the table has to end here; two entries side by side are an error.
    if (!r.take(',')) {
      r.expect('}');
      break;
    }
  }
  return out;
}

// Each row needs name, protection and damage in that order. Duplicates are kept, and the order of
// rows matters, as armor_step stops at the first one that hurts the player.
std::vector<FireNode> read_fire_nodes(Reader& r) {
  std::vector<FireNode> out;
  r.expect('{');
  while (!r.take('}')) {
    r.expect('{');
    FireNode n;
    n.name = r.quoted();
    r.expect(',');
    n.protection = r.number();
    r.expect(',');
    n.damage = r.number();
    r.expect('}');
    out.push_back(std::move(n));
    if (!r.take(',')) {
      r.expect('}');
      break;
    }
  }
  return out;
}

// Quotes are tracked so that "#" or "--" within a quoted text is not taken for a comment.
std::string strip_comment(const std::string& line) {
  bool in_quote = false;
  char q = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_quote) {
      // Skips the escaped character, as Reader::quoted does; otherwise an escaped quote would seem
      // to end the text.
      if (c == '\\')
        ++i;
      else if (c == q)
        in_quote = false;
    } else if (c == '"' || c == '\'') {
      in_quote = true;
      q = c;
    } else if (c == '#' || (c == '-' && i + 1 < line.size() && line[i + 1] == '-')) {
      // One minus sign is no comment, so "-5 -- note" is cut to "-5 " and keeps its sign.
      return line.substr(0, i);
    }
  }
  return line;
}

void apply_line(Config& c, const std::string& name, Reader& r) {
  const auto num = [&](double& field) { field = r.number(); };
  const auto flag = [&](bool& field) { field = r.boolean(); };
  if (name == "ARMOR_INIT_DELAY")
    num(c.ARMOR_INIT_DELAY);
  else if (name == "ARMOR_INIT_TIMES") {
    // Read as a double and checked before the cast, so that 2.5 or -1 is refused rather than cut
    // off, and a huge value never reaches the conversion to int.
    const double v = r.number();
    if (v < 0 || v > 1000 || v != std::floor(v))
      throw std::invalid_argument("ARMOR_INIT_TIMES must be a whole number from 0 to 1000");
    c.ARMOR_INIT_TIMES = static_cast<int>(v);
  } else if (name == "ARMOR_BONES_DELAY")
    num(c.ARMOR_BONES_DELAY);
  else if (name == "ARMOR_UPDATE_TIME")
    num(c.ARMOR_UPDATE_TIME);
  else if (name == "ARMOR_DROP")
    flag(c.ARMOR_DROP);
  else if (name == "ARMOR_DESTROY")
    flag(c.ARMOR_DESTROY);
  else if (name == "ARMOR_LEVEL_MULTIPLIER")
    num(c.ARMOR_LEVEL_MULTIPLIER);
  else if (name == "ARMOR_HEAL_MULTIPLIER")
    num(c.ARMOR_HEAL_MULTIPLIER);
  else if (name == "ARMOR_RADIATION_MULTIPLIER")
    num(c.ARMOR_RADIATION_MULTIPLIER);
  else if (name == "ARMOR_MATERIALS")
    c.ARMOR_MATERIALS = read_materials(r);
  else if (name == "ARMOR_FIRE_PROTECT")
    flag(c.ARMOR_FIRE_PROTECT);
  else if (name == "ARMOR_FIRE_NODES")
    c.ARMOR_FIRE_NODES = read_fire_nodes(r);
  else
    throw std::invalid_argument("unknown name " + name);
  // Catches leftovers, as in "1 2". The field is already set by now, so a caller must be ready to
  // discard c when this throws.
  r.done();
}

}  // namespace

void apply_config_text(Config& config, const std::string& text,
                       const std::function<void(int line, const std::string& why)>& report) {
  std::istringstream in(text);
  std::string raw;
  int lineno = 0;
  while (std::getline(in, raw)) {
    // Counted before blank and comment lines are skipped, so reports match the lines of the file.
    ++lineno;
    const std::string line = kel::trim(strip_comment(raw));
    if (line.empty()) continue;
    // The first "=" ends the name; later ones belong to the value, as in the materials table.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      report(lineno, "expected NAME = VALUE");
      continue;
    }
    const std::string name = kel::trim(line.substr(0, eq));
    // Applied on a copy, so a line that fails halfway changes nothing.
    Config next = config;
    try {
      // With nothing after "=" the reader starts on an empty view, and the line fails like any
      // other bad value.
      Reader r(std::string_view(line).substr(eq + 1));
      apply_line(next, name, r);
      config = std::move(next);
    } catch (const std::invalid_argument& e) {
      report(lineno, e.what());
    }
  }
}

bool apply_config_file(Config& config, const std::filesystem::path& path,
                       const std::function<void(int line, const std::string& why)>& report) {
  std::ifstream in(path, std::ios::binary);
  // Leaves config as it was and reports nothing, so the file is optional.
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  apply_config_text(config, text.str(), report);
  return true;
}

}  // namespace mods::armor
