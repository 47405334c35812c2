/*
 * Turns item stacks into item strings and JSON and back, and does the arithmetic on their count
 * and wear. Item strings are read field by field, with numbers clamped before they are narrowed to
 * 16 bits; from_table hands plain strings to the same parser. Merging and splitting change a stack
 * in place and return the remainder or the part taken, while peek_item and item_fits run the same
 * code on a copy. The registry is passed in per call and may be null where it is a pointer.
 */
#include "platform/items/item_stack.hpp"

#include <algorithm>
#include <charconv>

#include "platform/core/text.hpp"
#include "platform/items/registry.hpp"

namespace kel {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Next blank-separated field starting at i; i moves past it and the blanks after it.
std::string_view next_field(std::string_view s, size_t& i) {
  while (i < s.size() && is_blank(s[i])) ++i;
  const size_t b = i;
  while (i < s.size() && !is_blank(s[i])) ++i;
  const std::string_view f = s.substr(b, i - b);
  while (i < s.size() && is_blank(s[i])) ++i;
  // i now stands on the first character of the next field, which is what lets parse take
  // everything from i on as metadata.
  return f;
}

// Whole number; nullopt when the field is not one. Values are clamped to [lo, hi].
std::optional<int64_t> read_int(std::string_view f) {
  if (f.empty()) return std::nullopt;
  const char* b = f.data();
  const char* e = b + f.size();
  // from_chars reads a minus sign but no plus sign, so the plus is skipped by hand.
  if (*b == '+') ++b;
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(b, e, v);
  if (ec == std::errc::result_out_of_range) {
    // Too large a number is still a number: saturating lets parse cut it to 65535 instead of
    // dropping the stack.
    return (f[0] == '-') ? INT64_MIN : INT64_MAX;
  }
  if (ec != std::errc{} || p != e) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> unquote_q(std::string_view t) {
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    const char c = t[i];
    if (c == '"') return std::nullopt;  // an unescaped quote inside
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 2 >= t.size()) return std::nullopt;  // backslash right before the closing quote
    const char n = t[++i];
    switch (n) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        if (n >= '0' && n <= '9') {
          int v = n - '0';
          // Takes up to three decimal digits in all, so \065 gives byte 65 and a further digit is
          // plain text. The i + 2 bound keeps the closing quote out of reach.
          for (int k = 0; k < 2 && i + 2 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9'; ++k) {
            v = v * 10 + (t[++i] - '0');
          }
          if (v > 255) return std::nullopt;
          out += static_cast<char>(v);
        } else {
          out += n;
        }
    }
  }
  return out;
}

ItemStack::ItemStack(std::string name_, uint16_t count_, uint16_t wear_, std::string meta)
    : name(std::move(name_)), count(count_), wear(wear_), metadata(std::move(meta)) {
  if (name.empty() || count == 0) clear();
}

ItemStack ItemStack::parse(std::string_view text, const ItemRegistry* reg) {
  ItemStack s;
  size_t i = 0;
  const std::string_view name = next_field(text, i);
  if (name.empty()) return s;
  s.name = std::string(name);
  s.count = 1;
  const std::string_view count_f = next_field(text, i);
  if (!count_f.empty()) {
    const auto c = read_int(count_f);
    if (!c || *c <= 0) return ItemStack{};
    // Cut before the cast, which would turn 70000 into 4464.
    s.count = static_cast<uint16_t>(std::min<int64_t>(*c, 65535));
    const std::string_view wear_f = next_field(text, i);
    if (!wear_f.empty()) {
      const auto w = read_int(wear_f);
      s.wear = w ? static_cast<uint16_t>(std::clamp<int64_t>(*w, 0, WEAR_MAX)) : 0;
      // The rest of the text (after the blanks) is the metadata: quoted, or taken as it is.
      std::string_view rest = text.substr(i);
      while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
      if (!rest.empty()) {
        const auto q = unquote_q(rest);
        // Text that is not one well-formed quoted piece is kept raw, so "a 1 0 b c" yields the
        // metadata "b c".
        s.metadata = q ? *q : std::string(rest);
      }
    }
  }
  if (reg) {
    // The alias goes first because the definition is looked up under the resolved name.
    s.name = reg->resolve_alias(s.name);
    if (const ItemDef* d = reg->get(s.name); d && d->type == ItemType::tool) s.count = 1;
  }
  return s;
}

ItemStack ItemStack::from_table(const nlohmann::json& t, const ItemRegistry* reg) {
  if (t.is_string()) return parse(t.get<std::string>(), reg);
  if (!t.is_object()) return {};
  ItemStack s;
  if (auto it = t.find("name"); it != t.end() && it->is_string()) s.name = it->get<std::string>();
  if (s.name.empty()) return {};
  s.count = 1;
  if (auto it = t.find("count"); it != t.end() && it->is_number()) {
    const double c = it->get<double>();
    // Written as a negation so that NaN fails too; 0.5 also gives the empty stack, while 2.7 is
    // cut to 2.
    if (!(c >= 1)) return {};
    s.count = static_cast<uint16_t>(std::min(c, 65535.0));
  }
  if (auto it = t.find("wear"); it != t.end() && it->is_number()) {
    const double w = it->get<double>();
    s.wear = static_cast<uint16_t>(w >= 0 ? std::min(w, double(WEAR_MAX)) : 0);
  }
  if (auto it = t.find("metadata"); it != t.end() && it->is_string()) {
    s.metadata = it->get<std::string>();
  }
  if (reg) s.name = reg->resolve_alias(s.name);
  return s;
}

std::string ItemStack::to_string() const {
  if (empty()) return {};
  std::string out = name;
  const bool with_meta = !metadata.empty();
  // Fields are told apart by position, so a later one forces those before it: metadata x with
  // count 1 and no wear is written as name 1 0 "x".
  const bool with_wear = wear != 0 || with_meta;
  const bool with_count = count != 1 || with_wear;
  if (with_count) out.append(" ").append(std::to_string(count));
  if (with_wear) out.append(" ").append(std::to_string(wear));
  if (with_meta) out.append(" ").append(quote_q(metadata));
  return out;
}

nlohmann::json ItemStack::to_table() const {
  if (empty()) return nlohmann::json::object();
  return {{"name", name}, {"count", count}, {"wear", wear}, {"metadata", metadata}};
}

uint16_t ItemStack::get_stack_max(const ItemRegistry* reg) const {
  if (!reg) return DEFAULT_STACK_MAX;
  const ItemDef* d = reg->get(name);
  if (!d) return DEFAULT_STACK_MAX;
  // A maximum of 0 counts as 1, so that an empty slot can still take an item.
  return d->stack_max == 0 ? 1 : d->stack_max;
}

uint16_t ItemStack::get_free_space(const ItemRegistry* reg) const {
  if (empty()) return get_stack_max(reg);
  const uint16_t m = get_stack_max(reg);
  // Parsing does not check the maximum, so count may exceed it; the plain difference would then
  // wrap around.
  return count >= m ? 0 : static_cast<uint16_t>(m - count);
}

bool ItemStack::is_known(const ItemRegistry& reg) const { return reg.is_known(name); }

ItemStack ItemStack::take_item(uint32_t n) {
  if (n == 0 || empty()) return {};
  ItemStack taken = *this;
  if (n >= count) {
    clear();
  } else {
    taken.count = static_cast<uint16_t>(n);
    count = static_cast<uint16_t>(count - n);
  }
  return taken;
}

ItemStack ItemStack::peek_item(uint32_t n) const {
  ItemStack copy = *this;
  return copy.take_item(n);
}

ItemStack ItemStack::add_item(ItemStack item, const ItemRegistry* reg) {
  if (item.empty()) return {};
  if (empty()) {
    // The limit comes from item, as this stack is still empty. Putting 150 into a slot with
    // maximum 99 keeps 99 and returns 51.
    const uint16_t m = item.get_stack_max(reg);
    *this = item;
    if (count > m) {
      count = m;
      item.count = static_cast<uint16_t>(item.count - m);
      return item;
    }
    return {};
  }
  if (name != item.name || metadata != item.metadata) return item;
  // With 95 of 99 and 10 coming in, free is 4: the slot fills up and 6 go back. A full slot has
  // free 0 and returns the item unchanged.
  const uint16_t free = get_free_space(reg);
  if (item.count <= free) {
    count = static_cast<uint16_t>(count + item.count);
    return {};
  }
  count = static_cast<uint16_t>(count + free);
  item.count = static_cast<uint16_t>(item.count - free);
  return item;
}

bool ItemStack::item_fits(const ItemStack& item, const ItemRegistry* reg,
                          ItemStack* leftover) const {
  ItemStack copy = *this;
  ItemStack rest = copy.add_item(item, reg);
  // Read before rest is moved away. leftover is written even when everything fits, and is then
  // empty.
  const bool fits = rest.empty();
  if (leftover) *leftover = std::move(rest);
  return fits;
}

bool ItemStack::add_wear(int64_t amount) {
  if (empty()) return false;
  // Summed in 64 bits so that passing 65535 shows: 65000 + 535 is kept as 65535, while 65000 + 536
  // reaches 65536 and clears the stack.
  const int64_t w = int64_t(wear) + amount;
  if (w >= int64_t(WEAR_BREAK)) {
    clear();
    return false;
  }
  wear = static_cast<uint16_t>(std::max<int64_t>(w, 0));
  return true;
}

}  // namespace kel
