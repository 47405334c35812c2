#pragma once
// The settings store: text values that tell unset from empty, typed readers, writes that
// refuse what the config file could not hold, and the config file written back atomically
// and in place: comments, blank lines and the order of the keys stay as the user left them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/vector.hpp"

namespace kel {

class Settings {
 public:
  Settings();  // with the engine's defaults for unset keys

  // Reads "key = value" lines ('#' comments and blank lines skipped; bad lines ignored).
  // A missing file is no error. Later saves go to this path.
  void load_file(const std::filesystem::path& path);
  // Writes the config file (through a temporary file beside it, renamed over it): every line
  // of the file as loaded stays, but the lines of a key that changed carry its new value and
  // those of a removed key go; keys new to the file follow at its end, in the order they were
  // first set. The defaults are not written. Returns false on failure.
  bool save();

  // The value, the engine default when unset, or nothing.
  std::optional<std::string> get(std::string_view key) const;
  // "true", "yes", "on" and whole numbers other than 0 are true; "false", "no", "off" and 0
  // are false; anything else, or unset, gives nothing.
  std::optional<bool> get_bool(std::string_view key) const;
  bool get_bool_or(std::string_view key, bool fallback) const;
  // Locale-independent; NaN and infinity are not numbers.
  std::optional<double> get_number(std::string_view key) const;
  // "x,y,z" or "(x,y,z)", blanks allowed around the numbers; anything else gives nothing.
  std::optional<Vec3> get_pos(std::string_view key) const;

  // Refuses (returns false, changes nothing) a key outside [A-Za-z0-9_.-]+ or a value
  // holding a control character. Saves the config file when one was loaded or named; when that
  // save fails the change is undone and false returned, so memory and file agree. The file
  // keeps values trimmed of surrounding blanks.
  bool set(std::string_view key, std::string_view value);
  // False when the key was not set, or the save failed (the key then stays).
  bool remove(std::string_view key);
  // A value given for this run only (a command-line option): read like any other, never
  // written to the config file. A later set of the key replaces it.
  bool set_transient(std::string_view key, std::string_view value);
  static bool valid_key(std::string_view key);
  static bool valid_value(std::string_view value);

  // Grows at every change of a value, so a reader can keep what it parsed until it moves.
  uint64_t changes() const { return changes_; }

  // Keys explicitly set (not defaults), sorted.
  const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, std::string, std::less<>> values_;
  std::map<std::string, std::string, std::less<>> defaults_;
  std::map<std::string, std::string, std::less<>> transient_;
  std::filesystem::path path_;
  // The file's lines as last read or written, and the keys set since that are not in it.
  std::vector<std::string> file_lines_;
  std::vector<std::string> new_keys_;
  uint64_t changes_ = 0;
};

}  // namespace kel
