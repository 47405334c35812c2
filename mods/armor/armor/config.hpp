#pragma once
// The armour configuration values and the reader of the "armor.conf" override files.
//
// A file holds plain assignments, one a line: `NAME = VALUE`, where VALUE is a number, true or
// false, or for the two lists a table in braces: ARMOR_MATERIALS = {steel = "default:steel_ingot",
// ...} and ARMOR_FIRE_NODES = {{"default:lava_source", 5, 8}, ...}. Text after "#" or "--" is
// a comment. It is only read, never run: a line that does not read, or names no value, is
// reported and left out.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mods::armor {

struct FireNode {
  std::string name;
  double protection = 0;  // fire protection needed
  double damage = 0;      // damage per second
  bool operator==(const FireNode&) const = default;
};

struct Config {
  double ARMOR_INIT_DELAY = 1;
  int ARMOR_INIT_TIMES = 1;
  double ARMOR_BONES_DELAY = 1;
  double ARMOR_UPDATE_TIME = 1;
  bool ARMOR_DROP = false;
  bool ARMOR_DESTROY = false;
  double ARMOR_LEVEL_MULTIPLIER = 1;
  double ARMOR_HEAL_MULTIPLIER = 1;
  double ARMOR_RADIATION_MULTIPLIER = 1;
  // Material key -> craft item, in order.
  std::vector<std::pair<std::string, std::string>> ARMOR_MATERIALS = {
      {"wood", "group:wood"},
      {"cactus", "default:cactus"},
      {"steel", "default:steel_ingot"},
      {"bronze", "default:bronze_ingot"},
      {"diamond", "default:diamond"},
      {"gold", "default:gold_ingot"},
      {"mithril", "extra_ores:mithril_ingot"},
      {"crystal", "wildlands:crystal_ingot"},
  };
  bool ARMOR_FIRE_PROTECT = false;
  std::vector<FireNode> ARMOR_FIRE_NODES = {
      {"default:lava_source", 5, 8},     {"default:lava_flowing", 5, 8},
      {"fire:basic_flame", 3, 4},        {"fire:permanent_flame", 3, 4},
      {"wildlands:crystal_spike", 2, 1}, {"wildlands:fire_flower", 2, 1},
      {"default:torch", 1, 1},
  };
};

// Applies the assignments of `text` to `config`; each line that cannot be applied is given to
// `report` with its line number and the reason.
void apply_config_text(Config& config, const std::string& text,
                       const std::function<void(int line, const std::string& why)>& report);

// Applies the file when it can be opened for reading; false when it cannot (no error).
bool apply_config_file(Config& config, const std::filesystem::path& path,
                       const std::function<void(int line, const std::string& why)>& report);

}  // namespace mods::armor
