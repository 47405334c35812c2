#pragma once
// Structure templates: a box of cells, each a node name with param2 and an optional chance
// (0 to 255: a cell without a chance is always placed, one with 0 never), and their text
// file format (.kts):
//
//   # a comment; blank lines are skipped
//   size X Y Z
//   node K NAME [param2=N] [chance=N]     one line per key K (one printable character, not #)
//   layer                                  Y layers from the bottom up, each of
//   ROW                                    Z rows (z = 0 first) of X keys (x = 0 first)
//
// Parsing is strict: anything else, a key used but not declared, a row of the wrong length or
// a missing layer is an error naming the line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/vector.hpp"

namespace kel::mapgen {

struct SchematicCell {
  std::string name;
  uint8_t param2 = 0;
  std::optional<uint8_t> chance;
  bool operator==(const SchematicCell&) const = default;
};

struct Schematic {
  NodePos size{};
  // Layer by layer from the bottom, each layer row by row along z, each row along x.
  std::vector<SchematicCell> cells;
  size_t index(int32_t x, int32_t y, int32_t z) const {
    return (size_t(y) * size_t(size.z) + size_t(z)) * size_t(size.x) + size_t(x);
  }
  const SchematicCell& at(int32_t x, int32_t y, int32_t z) const { return cells[index(x, y, z)]; }
  bool operator==(const Schematic&) const = default;
};

// The largest edge a template may have.
constexpr int32_t kMaxSchematicEdge = 64;

// The template, or the error text.
std::variant<Schematic, std::string> parse_schematic(std::string_view text);
std::variant<Schematic, std::string> load_schematic_file(const std::filesystem::path& path);
// Whether the cells fit the size and every edge lies in 1..kMaxSchematicEdge.
bool schematic_is_valid(const Schematic& s);

// The facedir param2 (0..23) of a node turned `quarter_turns` times 90 degrees about the
// vertical axis (the same way as schematic rotation); other values come back unchanged.
uint8_t rotate_facedir(uint8_t param2, int quarter_turns);

}  // namespace kel::mapgen
