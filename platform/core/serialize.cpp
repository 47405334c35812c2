/*
 * Turns a Value into table text and parses such text back without running it. Writing is one
 * recursive pass that appends to a single string. Reading is a recursive descent over one
 * position: value picks a parser by the next character, and table calls value again for its keys
 * and entries. A failure at any level comes back as nullopt and ends the whole read. The two
 * halves are not exact mirrors: 3.0 is written as 3 and reads as an integer, and an empty array
 * comes back as an empty record.
 */
#include "platform/core/serialize.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <system_error>

namespace kel {

namespace {

// ---- writer ----

void write_number(std::string& out, double d) {
  // NaN and the infinities become divisions, which the reader refuses: it takes the digits before
  // the slash as a number, then meets the slash where only a separator or an end may follow.
  if (std::isnan(d)) {
    out += "0/0";
    return;
  }
  if (std::isinf(d)) {
    out += d > 0 ? "1/0" : "-1/0";
    return;
  }
  // -0.0 compares equal to 0, so this assignment drops its sign.
  if (d == 0) d = 0;  // no "-0"
  // Shortest text that reads back to the same double.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, res.ptr);
}

void write_string(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    // A plain char may be signed, and bytes from 128 up would then be negative and pass the < 32
    // test. As unsigned they are copied unchanged, which keeps UTF-8 text whole.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Byte 7 becomes \007 (7 / 100 = 0, 7 / 10 % 10 = 0, 7 % 10 = 7). Written as \7 before the
        // character 1, it would read back as byte 71.
        if (u < 32 || u == 127) {
          // Always three digits, so a following digit cannot join the escape.
          const char esc[] = {'\\', char('0' + u / 100), char('0' + u / 10 % 10),
                              char('0' + u % 10)};
          out.append(esc, sizeof esc);
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void write_value(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      out += "nil";
      return;
    case Value::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Value::value_t::number_integer:
      out += std::to_string(v.get<int64_t>());
      return;
    case Value::value_t::number_unsigned:
      out += std::to_string(v.get<uint64_t>());
      return;
    case Value::value_t::number_float:
      write_number(out, v.get<double>());
      return;
    case Value::value_t::string:
      write_string(out, v.get_ref<const std::string&>());
      return;
    case Value::value_t::binary: {
      const auto& b = v.get_binary();
      // Binary data is written as a string, so it also comes back as one.
      write_string(out, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      return;
    }
    case Value::value_t::array: {
      out += '{';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ", ";
        first = false;
        // A null element is written as nil in its place, so the elements after it keep their
        // index.
        write_value(out, e);
      }
      out += '}';
      return;
    }
    case Value::value_t::object: {
      out += '{';
      bool first = true;
      // A null member is written as nil too, but the reader leaves such keys out, so it is lost on
      // the way back. Keys are quoted even when they look like numbers, so a record with the key
      // "1" does not read back as an array.
      for (const auto& [key, e] : v.items()) {  // the object keeps its keys sorted
        if (!first) out += ", ";
        first = false;
        out += '[';
        write_string(out, key);
        out += "] = ";
        write_value(out, e);
      }
      out += '}';
      return;
    }
  }
}

// ---- reader ----

constexpr int kMaxDepth = 64;

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_ident_start(c) || is_digit(c); }

// Words that cannot be bare keys. In a table this passes nil, true and false on to value as
// positional entries, while {end = 1} is refused there.
bool is_keyword(std::string_view w) {
  static constexpr std::string_view kWords[] = {
      "and",      "break",  "do",   "else", "elseif", "end",  "false", "for",
      "function", "goto",   "if",   "in",   "local",  "nil",  "not",   "or",
      "repeat",   "return", "then", "true", "until",  "while"};
  for (const auto k : kWords)
    if (w == k) return true;
  return false;
}

// A key of a table being read: a whole number or a text.
struct Key {
  // Selects the field that counts: index when true, text when false.
  bool is_int = false;
  int64_t index = 0;
  std::string text;
};

// One-shot parser over a borrowed text, which must outlive it; the Values it gives own their
// strings. pos_ never passes the end of the text, and after a failure it stays where parsing
// stopped, so the Reader cannot be used again.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<Value> read_document() {
    skip_space();
    // The whole identifier is compared, so "returned" is refused while "return{}" passes.
    if (word() != "return") return std::nullopt;
    pos_ += 6;
    auto v = value(0);
    if (!v) return std::nullopt;
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == ';') {
      ++pos_;
      skip_space();
    }
    if (pos_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;

  bool at_end() const { return pos_ >= s_.size(); }
  // The '\0' given at the end matches no token, so loops and branches on peek() stop there without
  // a length check of their own.
  char peek() const { return at_end() ? '\0' : s_[pos_]; }

  void skip_space() {
    while (!at_end()) {
      const char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++pos_;
      } else {
        return;
      }
    }
  }

  // The identifier starting here, or empty.
  std::string_view word() const {
    if (!is_ident_start(peek())) return {};
    size_t e = pos_;
    while (e < s_.size() && is_ident_char(s_[e])) ++e;
    return s_.substr(pos_, e - pos_);
  }

  // depth counts the tables already open: the document starts at 0, its outermost table is 1, and
  // the limit in table keeps hostile or broken nesting from exhausting the stack.
  std::optional<Value> value(int depth) {
    skip_space();
    const char c = peek();
    if (c == '{') return table(depth + 1);
    if (c == '"' || c == '\'') {
      auto str = string();
      if (!str) return std::nullopt;
      return Value(std::move(*str));
    }
    if (c == '-' || c == '.' || is_digit(c)) return number();
    const auto w = word();
    if (w == "nil") {
      pos_ += 3;
      return Value(nullptr);
    }
    if (w == "true" || w == "false") {
      pos_ += w.size();
      return Value(w == "true");
    }
    return std::nullopt;  // names, calls, operators: code, not data
  }

  std::optional<Value> number() {
    const size_t start = pos_;
    if (peek() == '-') ++pos_;
    const size_t digits = pos_;
    bool integral = true;
    // Counts digits on both sides of the point: ".5" and "5." have one each, while "." and "-"
    // have none and are refused.
    size_t mantissa = 0;
    while (is_digit(peek())) ++pos_, ++mantissa;
    if (peek() == '.') {
      integral = false;
      ++pos_;
      while (is_digit(peek())) ++pos_, ++mantissa;
    }
    if (mantissa == 0) return std::nullopt;
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!is_digit(peek())) return std::nullopt;
      while (is_digit(peek())) ++pos_;
    }
    if (is_ident_char(peek()) || peek() == '.') return std::nullopt;  // "0x1", "5a", "1.2.3"
    const char* b = s_.data() + start;
    const char* e = s_.data() + pos_;
    if (integral) {
      int64_t i = 0;
      const auto [p, ec] = std::from_chars(b, e, i);
      // Overflow is not an error here: 9223372036854775808 is one past the int64_t range, so it
      // falls through and is read as a double.
      if (ec == std::errc{} && p == e) return Value(i);
    }
    // from_chars takes neither a leading '.' nor "-."; give it "0." / "-0." instead.
    std::string text(b, e);
    // For "-.5" digits - start is 1, so the zero goes after the sign and gives "-0.5"; for ".5" it
    // is 0 and gives "0.5".
    if (s_[digits] == '.') text.insert(digits - start, "0");
    double d = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    // A number too large for a double, such as 1e999, is refused rather than read as infinity.
    if (ec != std::errc{} || p != text.data() + text.size() || !std::isfinite(d))
      return std::nullopt;
    return Value(d);
  }

  std::optional<std::string> string() {
    const char quote = s_[pos_++];
    std::string out;
    while (true) {
      if (at_end()) return std::nullopt;
      const char c = s_[pos_++];
      if (c == quote) return out;
      if (c == '\n' || c == '\r') return std::nullopt;  // unfinished text
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return std::nullopt;
      const char e = s_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'v':
          out += '\v';
          break;
        case '\\':
          out += '\\';
          break;
        case '"':
          out += '"';
          break;
        case '\'':
          out += '\'';
          break;
        // An escaped line feed is the one way a string can run on to the next line of the text; a
        // bare one is refused above.
        case '\n':
          out += '\n';
          break;
        // Exactly two hex digits are needed: \x41 gives 4 * 16 + 1 = 65, the letter A.
        case 'x': {
          int v = 0;
          for (int i = 0; i < 2; ++i) {
            const int h = hex_digit(peek());
            if (h < 0) return std::nullopt;
            v = v * 16 + h;
            ++pos_;
          }
          out += char(v);
          break;
        }
        default: {
          if (!is_digit(e)) return std::nullopt;
          int v = e - '0';
          // Takes at most three digits in all, so \0651 is byte 65 followed by the character 1;
          // \256 is over one byte and refused.
          for (int i = 0; i < 2 && is_digit(peek()); ++i) v = v * 10 + (s_[pos_++] - '0');
          if (v > 255) return std::nullopt;
          out += char(v);
        }
      }
    }
  }

  static int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A bracketed key's value as a table key; tables, truth values and nil are refused.
  static std::optional<Key> to_key(const Value& k) {
    if (k.is_string()) return Key{false, 0, k.get<std::string>()};
    if (k.is_number_integer()) return Key{true, k.get<int64_t>(), {}};
    if (k.is_number_float()) {
      const double d = k.get<double>();
      // A whole double joins the integer keys, so [2.0] and [2] are the same key. The bound keeps
      // the cast inside int64_t, whose limit is about 9.22e18; beyond it the cast would be
      // undefined.
      if (d == std::trunc(d) && std::fabs(d) < 9e18) return Key{true, int64_t(d), {}};
      // serialize gives "return 2.5" for 2.5, and dropping the 7 characters of "return " leaves
      // the key "2.5".
      std::string s = serialize(k);
      return Key{false, 0, s.substr(7)};  // the number's text
    }
    return std::nullopt;
  }

  // Entries are gathered by kind: a table is an array when its keys are exactly 1..n.
  // Positional nils are kept (as null) so arrays holding null round-trip; an explicit
  // "k = nil" leaves k out, as an assignment of nil does.
  std::optional<Value> table(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    ++pos_;  // '{'
    // The order of the map matters: the array test below looks at its first and last key, and the
    // elements are then appended in index order.
    std::map<int64_t, Value> ints;
    std::map<std::string, Value> texts;
    // Moves on only for entries without a key, whatever keys were given explicitly. In {[1] = "a",
    // "b"} both land on index 1 and the later "b" stays.
    int64_t next_index = 1;
    while (true) {
      skip_space();
      if (peek() == '}') {
        ++pos_;
        break;
      }
      std::optional<Key> key;
      if (peek() == '[') {
        ++pos_;
        const auto k = value(depth);
        if (!k) return std::nullopt;
        key = to_key(*k);
        if (!key) return std::nullopt;
        skip_space();
        if (peek() != ']') return std::nullopt;
        ++pos_;
        if (!expect_assign()) return std::nullopt;
      } else if (const auto w = word(); !w.empty() && !is_keyword(w)) {
        key = Key{false, 0, std::string(w)};
        pos_ += w.size();
        if (!expect_assign()) return std::nullopt;
      }
      auto v = value(depth);
      if (!v) return std::nullopt;
      if (!key) {
        ints[next_index++] = std::move(*v);
      } else if (v->is_null()) {
        // Erasing, not just skipping, makes {a = 1, a = nil} end without a.
        if (key->is_int)
          ints.erase(key->index);
        else
          texts.erase(key->text);
      } else if (key->is_int) {
        ints[key->index] = std::move(*v);
      } else {
        texts[key->text] = std::move(*v);
      }
      skip_space();
      // A separator may stand before the closing brace but not alone: in {1,,2} value meets the
      // second comma and fails.
      if (peek() == ',' || peek() == ';') {
        ++pos_;
      } else if (peek() != '}') {
        return std::nullopt;
      }
    }
    if (ints.empty() && texts.empty()) return Value::object();
    // Map keys are distinct and sorted, so a first key of 1 and a last key equal to the count
    // leave no room for a gap. Keys 1 and 3 have last key 3 but count 2, so they make a record.
    // ints is not empty here when texts is, because of the return above.
    const bool sequence =
        texts.empty() && ints.begin()->first == 1 && ints.rbegin()->first == int64_t(ints.size());
    if (sequence) {
      Value arr = Value::array();
      for (auto& [i, v] : ints) arr.push_back(std::move(v));
      return arr;
    }
    // A record: whole-number keys become their decimal text; a text key of the same
    // spelling wins.
    Value obj = Value::object();
    // Positional nils kept until now are dropped once the table is a record: {nil, x = 1} gives
    // {"x": 1}.
    for (auto& [i, v] : ints)
      if (!v.is_null()) obj[std::to_string(i)] = std::move(v);
    for (auto& [k, v] : texts) obj[k] = std::move(v);
    return obj;
  }

  // "=" but not "==".
  bool expect_assign() {
    skip_space();
    if (peek() != '=') return false;
    ++pos_;
    return peek() != '=';
  }
};

}  // namespace

// to_key relies on the length of this prefix, so the two must change together.
std::string serialize(const Value& v) {
  std::string out = "return ";
  write_value(out, v);
  return out;
}

std::optional<Value> deserialize(std::string_view text) { return Reader(text).read_document(); }

}  // namespace kel
