/*
 * Keeps a node's fields as text in a sorted map beside its inventory; numbers are turned into text
 * when set and parsed again when read. Both set_string and from_table drop empty values, so an
 * empty field and a missing one look the same to contains, empty and comparison.
 */
#include "platform/world/node_meta.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/core/text.hpp"

namespace kel {

namespace {

// Reads the leading number of a field the way fields are read: blanks and a "+" before it
// allowed, anything after it ignored; 0 when there is none.
template <class T>
T leading_number(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // from_chars accepts neither blanks nor "+", so they are skipped by hand: " +12abc" gives 12.
  if (i < s.size() && s[i] == '+') ++i;
  T v = 0;
  const auto [p, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
  (void)p;
  // A number too large for T also sets ec and gives 0.
  return ec == std::errc{} ? v : T(0);
}

}  // namespace

std::string NodeMetadata::get_string(const std::string& key) const {
  const auto it = fields_.find(key);
  return it == fields_.end() ? std::string() : it->second;
}

void NodeMetadata::set_string(const std::string& key, const std::string& value) {
  if (value.empty()) {
    fields_.erase(key);
  } else {
    fields_[key] = value;
  }
}

int64_t NodeMetadata::get_int(const std::string& key) const {
  const auto it = fields_.find(key);
  if (it == fields_.end()) return 0;
  return leading_number<int64_t>(it->second);
}

void NodeMetadata::set_int(const std::string& key, int64_t v) {
  // Zero is stored as "0", so the field stays present.
  set_string(key, std::to_string(v));
}

double NodeMetadata::get_float(const std::string& key) const {
  const auto it = fields_.find(key);
  if (it == fields_.end()) return 0;
  const double v = leading_number<double>(it->second);
  // from_chars also reads "inf" and "nan", which become 0 here.
  return std::isfinite(v) ? v : 0;
}

void NodeMetadata::set_float(const std::string& key, double v) { set_string(key, fmt_num(v)); }

void NodeMetadata::clear() {
  fields_.clear();
  inventory_.clear();
}

MetaTable NodeMetadata::to_table() const {
  MetaTable t;
  t.fields = fields_;
  t.inventory = inventory_.to_lists();
  return t;
}

void NodeMetadata::from_table(const MetaTable& t) {
  fields_.clear();
  for (const auto& [k, v] : t.fields) {
    if (!v.empty()) fields_[k] = v;
  }
  inventory_.from_lists(t.inventory);
}

}  // namespace kel
