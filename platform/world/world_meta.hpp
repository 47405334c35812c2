#pragma once
// world.mt in a world folder: "key = value" lines that say what a world is: its game
// ("gameid"), its map generator ("mg_name") and its seed ("seed"), fixed when the world is
// made. Keys this code does not know are kept as they stand.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kel {

class WorldMeta {
 public:
  static constexpr const char* file_name = "world.mt";

  std::optional<std::string> get(std::string_view key) const;
  // False (nothing changed) for a key outside [A-Za-z0-9_.-]+ or a value with a control
  // character: one line stays one key.
  bool set(std::string_view key, std::string_view value);
  const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

  std::string gameid() const { return get("gameid").value_or(""); }
  std::optional<std::string> mg_name() const { return get("mg_name"); }
  // The seed when it is a whole number from 0 to 2^64-1.
  std::optional<uint64_t> seed() const;

  // Lines that are not "key = value" with a valid key and value are skipped.
  static WorldMeta parse(std::string_view text);
  std::string text() const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// The world folder's world.mt; nothing when the file is missing or cannot be read.
std::optional<WorldMeta> read_world_meta(const std::filesystem::path& world_dir);
// Written atomically (a temporary file renamed over the old one).
std::error_code write_world_meta(const std::filesystem::path& world_dir, const WorldMeta& meta);

}  // namespace kel
