/*
 * Keeps text settings in three maps and looks a key up first among the transient values, then the
 * explicitly set ones, then the defaults. Loading fills the explicit map and also keeps the raw
 * lines of the file; saving walks those lines again, so text that does not parse passes through
 * unchanged. set() and remove() change the map first, save at once when a path is known, and put
 * the old value back when that save fails. The typed getters parse the text anew on each call.
 */
#include "platform/script/settings.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>

#include "platform/core/file_util.hpp"
#include "platform/core/text.hpp"

namespace kel {

namespace {

struct KeyLine {
  std::string key, value;
};

// A "key = value" line; nothing for comments, blank and unreadable lines.
std::optional<KeyLine> parse_line(std::string_view line) {
  const std::string t = trim(line);  // also drops a CR left by another system's line end
  if (t.empty() || t.front() == '#') return std::nullopt;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  // The split is at the first '=', so "a = b=c" gives the key "a" and the value "b=c". An empty
  // value is kept, because it differs from an unset key.
  KeyLine kl{trim(std::string_view(t).substr(0, eq)), trim(std::string_view(t).substr(eq + 1))};
  if (!Settings::valid_key(kl.key) || !Settings::valid_value(kl.value)) return std::nullopt;
  return kl;
}

}  // namespace

// Defaults sit in a map of their own, so save() and values() never see them.
Settings::Settings() {
  defaults_["default_privs"] = "interact, shout";
  defaults_["default_password"] = "";
  defaults_["port"] = "30000";
  defaults_["remote_port"] = "30000";
  // Empty, not unset: a game that stores map-generator parameters only into an empty value
  // then does so on a fresh install too.
  defaults_["mg_params"] = "";
}

void Settings::load_file(const std::filesystem::path& path) {
  ++changes_;
  path_ = path;
  file_lines_.clear();
  new_keys_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    file_lines_.push_back(line);
    // A key that appears twice takes the value of its last line; the next save() rewrites its
    // earlier lines to match.
    if (auto kl = parse_line(line)) values_[std::move(kl->key)] = std::move(kl->value);
  }
}

bool Settings::save() {
  if (path_.empty()) return false;
  std::vector<std::string> lines;
  for (const std::string& line : file_lines_) {
    const auto kl = parse_line(line);
    if (!kl) {
      lines.push_back(line);
      continue;
    }
    const auto it = values_.find(kl->key);
    if (it == values_.end()) continue;  // removed
    // An unchanged value keeps its line exactly as it was, spacing included; only a changed one is
    // rewritten in the plain "key = value" form.
    lines.push_back(kl->value == it->second ? line : kl->key + " = " + it->second);
  }
  // A key set and then removed before a save is still listed here, so each one is looked up again
  // before it is written.
  for (const std::string& key : new_keys_)
    if (const auto it = values_.find(key); it != values_.end())
      lines.push_back(key + " = " + it->second);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // A result that tests true means the write failed. file_lines_ and new_keys_ are replaced only
  // after success, so a later save starts from the same state.
  if (write_file_atomically(path_, text)) return false;
  file_lines_ = std::move(lines);
  new_keys_.clear();
  return true;
}

std::optional<std::string> Settings::get(std::string_view key) const {
  if (const auto it = transient_.find(key); it != transient_.end()) return it->second;
  if (const auto it = values_.find(key); it != values_.end()) return it->second;
  if (const auto it = defaults_.find(key); it != defaults_.end()) return it->second;
  return std::nullopt;
}

std::optional<bool> Settings::get_bool(std::string_view key) const {
  const auto v = get(key);
  if (!v) return std::nullopt;
  // Case and surrounding blanks are dropped first, so " Yes " is true. Text that is no switch word
  // is tried as a number: "3" is true, while "1.5" gives nothing because it is not whole.
  const std::string t = to_lower_ascii(trim(*v));
  if (t == "true" || t == "1" || t == "yes" || t == "on") return true;
  if (t == "false" || t == "0" || t == "no" || t == "off") return false;
  // A switch stored as a number ("farmesh" holds 3 or 0) reads as its truth.
  if (const auto n = parse_number(t); n && std::trunc(*n) == *n) return *n != 0;
  return std::nullopt;
}

bool Settings::get_bool_or(std::string_view key, bool fallback) const {
  return get_bool(key).value_or(fallback);
}

std::optional<double> Settings::get_number(std::string_view key) const {
  const auto v = get(key);
  if (!v) return std::nullopt;
  return parse_number(*v);
}

std::optional<Vec3> Settings::get_pos(std::string_view key) const {
  const auto v = get(key);
  if (!v) return std::nullopt;
  return parse_pos(*v);
}

bool Settings::set_transient(std::string_view key, std::string_view value) {
  if (!valid_key(key) || !valid_value(value)) return false;
  ++changes_;
  // values_ is left alone, so a value explicitly set for the same key is still what save() writes.
  transient_.insert_or_assign(std::string(key), std::string(value));
  return true;
}

bool Settings::set(std::string_view key, std::string_view value) {
  if (!valid_key(key) || !valid_value(value)) return false;
  ++changes_;
  // get() looks at transient values first, so one left here would hide the new value.
  if (const auto t = transient_.find(key); t != transient_.end()) transient_.erase(t);
  const auto it = values_.find(key);
  std::optional<std::string> old;
  if (it != values_.end()) old = it->second;
  values_.insert_or_assign(std::string(key), std::string(value));
  // A key that already has a line in the file, or waits in new_keys_, must not be added again, or
  // save() would write it twice.
  const bool listed =
      std::find(new_keys_.begin(), new_keys_.end(), key) != new_keys_.end() ||
      std::any_of(file_lines_.begin(), file_lines_.end(), [&](const std::string& line) {
        const auto kl = parse_line(line);
        return kl && kl->key == key;
      });
  if (!listed) new_keys_.emplace_back(key);
  if (path_.empty() || save()) return true;
  // The file could not take the change: keep memory and file alike.
  if (!listed) new_keys_.pop_back();
  // A key that had no value before is erased rather than set to empty text, so that get() falls
  // back to the default again.
  if (old) {
    values_.insert_or_assign(std::string(key), std::move(*old));
  } else {
    values_.erase(values_.find(key));
  }
  return false;
}

bool Settings::remove(std::string_view key) {
  ++changes_;
  if (const auto t = transient_.find(key); t != transient_.end()) transient_.erase(t);
  const auto it = values_.find(key);
  if (it == values_.end()) return false;
  // The text is moved out before the erase, which ends the life of the entry; it is needed to
  // restore the key if the save fails.
  std::string old = std::move(it->second);
  values_.erase(it);
  if (path_.empty() || save()) return true;
  values_.emplace(std::string(key), std::move(old));
  return false;
}

bool Settings::valid_key(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool Settings::valid_value(std::string_view value) {
  // No control character: a line of the file holds one key, whatever a value came from.
  for (const char c : value) {
    // Where char is signed, bytes from 0x80 up, as in UTF-8 text, would be negative and count as
    // below 0x20; the cast lets them pass.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

}  // namespace kel
