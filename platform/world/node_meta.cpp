#include "platform/world/node_meta.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/core/text.hpp"

namespace kel {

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
  const std::string& s = it->second;
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
  (void)p;
  return ec == std::errc{} ? v : 0;
}

void NodeMetadata::set_int(const std::string& key, int64_t v) {
  set_string(key, std::to_string(v));
}

double NodeMetadata::get_float(const std::string& key) const {
  const auto it = fields_.find(key);
  if (it == fields_.end()) return 0;
  const std::string& s = it->second;
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  double v = 0;
  const auto [p, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
  (void)p;
  if (ec != std::errc{} || !std::isfinite(v)) return 0;
  return v;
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
