/*
 * Turns "key = value" text into a sorted map and back, and reads or writes that text in a world
 * folder. Parsing goes through set, so a line from disk meets the same trimming and checks as a
 * value set by code. Comments and skipped lines are not kept, so reading a file and writing it
 * again drops them.
 */
#include "platform/world/world_meta.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/core/file_util.hpp"
#include "platform/core/text.hpp"

namespace kel {

namespace {

bool valid_key(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// An empty value passes. The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as
// negative and being refused as below 0x20.
bool valid_value(std::string_view value) {
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> WorldMeta::get(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool WorldMeta::set(std::string_view key, std::string_view value) {
  const std::string v = trim(value);
  if (!valid_key(key) || !valid_value(v)) return false;
  values_.insert_or_assign(std::string(key), v);
  return true;
}

std::optional<uint64_t> WorldMeta::seed() const {
  const auto text = get("seed");
  if (!text || text->empty()) return std::nullopt;
  uint64_t v = 0;
  // The number must reach the end of the text: "12abc" stops at 'a' and gives nothing, as does a
  // value too large for 64 bits.
  const auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || p != text->data() + text->size()) return std::nullopt;
  return v;
}

WorldMeta WorldMeta::parse(std::string_view text) {
  WorldMeta meta;
  for (const auto& line : split(text, "\n")) {
    const std::string t = trim(line);
    if (t.empty() || t.front() == '#') continue;
    // The first '=' splits, so "a = b=c" gives key "a" and value "b=c". For a repeated key the
    // last valid line wins.
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    meta.set(trim(std::string_view(t).substr(0, eq)), std::string_view(t).substr(eq + 1));
  }
  return meta;
}

std::string WorldMeta::text() const {
  std::string out;
  for (const auto& [key, value] : values_) out += key + " = " + value + "\n";
  return out;
}

std::optional<WorldMeta> read_world_meta(const std::filesystem::path& world_dir) {
  std::ifstream in(world_dir / WorldMeta::file_name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return WorldMeta::parse(text.str());
}

std::error_code write_world_meta(const std::filesystem::path& world_dir, const WorldMeta& meta) {
  return write_file_atomically(world_dir / WorldMeta::file_name, meta.text());
}

}  // namespace kel
