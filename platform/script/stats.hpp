#pragma once
// Statistics counters: numbers per player and in total, read by key
// ("player|<counter>|<name>", "total|<counter>"), kept in the world folder as "key value"
// lines (stats.txt).
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kel {

class StatCounters {
 public:
  // Loads the file; a missing file means every counter is 0. A file with lines that are not
  // a valid key, one blank and a finite number, or that cannot be read, throws WorldError
  // naming each bad line, and is left as it is.
  explicit StatCounters(std::filesystem::path file);

  // Adds the amount to the player's counter and to the total of that counter. False,
  // changing nothing, for a counter outside [a-z0-9_]+, a player name outside
  // [A-Za-z0-9_-]+, an amount that is not a finite number, or a sum that would not be one.
  bool add(std::string_view counter, std::string_view player, double amount = 1);
  // The counter's value; 0 for an absent or malformed key.
  double get(std::string_view key) const;

  // Counters change every step (distance travelled), so the file is written only here:
  // the engine saves at shutdown and when it saves the world. Writes a temporary file and
  // renames it over the old one. False when the file could not be written.
  bool save();
  // The file's text as save() writes it.
  std::string text() const;
  // Whether a counter changed since the last save (or mark_saved, when the engine wrote
  // text() itself).
  bool is_dirty() const { return dirty_; }
  void mark_saved() { dirty_ = false; }
  const std::filesystem::path& file() const { return file_; }

  static bool valid_counter(std::string_view counter);
  static bool valid_player(std::string_view player);

 private:
  std::filesystem::path file_;
  std::map<std::string, double, std::less<>> values_;
  bool dirty_ = false;
};

}  // namespace kel
