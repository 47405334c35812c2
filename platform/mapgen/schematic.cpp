/*
 * Parses structure templates from text and turns facedir values about the vertical axis. The
 * parser walks the text once, collecting the size and keys first and then filling the cell array
 * row by row; the first problem ends it with an error text in place of the template. Rotation is
 * separate and reads a table built at compile time from direction vectors.
 */
#include "platform/mapgen/schematic.hpp"

#include <array>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/text.hpp"

namespace kel::mapgen {

namespace {

// The whole text must be one number in lo..hi, so an empty text, "12x", "+5" and a value too large
// for int32_t all give nothing.
std::optional<int32_t> read_int(std::string_view text, int32_t lo, int32_t hi) {
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    return std::nullopt;
  return v;
}

// The pieces are views into the line and must not outlive its text.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Dropping a trailing '\r' lets files with Windows line endings parse, as the text is split at
// '\n' alone.
std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// ---- facedir orientations: the top direction (param2 / 4) and a front turned about it ----

struct Dir {
  int x, y, z;
  constexpr bool operator==(const Dir&) const = default;
};

constexpr Dir cross(Dir a, Dir b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr std::array<Dir, 6> kTops = {
    {{0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}}};

struct Orientation {
  Dir top, front;
};

// Needs param2 in 0..23. The starting front is at right angles to the top, so each cross product
// turns it a quarter about the top: param2 1 keeps top +y and moves the front from +z to +x.
constexpr Orientation orientation(int param2) {
  const Dir top = kTops[param2 / 4];
  Dir front = top.y != 0 ? Dir{0, 0, 1} : Dir{0, 1, 0};
  for (int k = 0; k < param2 % 4; ++k) front = cross(top, front);
  return {top, front};
}

// A quarter turn about +y: (x, y, z) -> (z, y, -x), as the cells of a rotated template move.
constexpr Dir turn(Dir d) { return {d.z, d.y, -d.x}; }

// Turns both vectors of each orientation and searches for the value that has the same pair. For 0,
// top +y stays and front +z becomes +x, giving 1; for 4, top +z becomes +x and front +y stays,
// giving 12.
constexpr std::array<uint8_t, 24> make_turn_table() {
  std::array<uint8_t, 24> t{};
  for (int p = 0; p < 24; ++p) {
    const Orientation o = orientation(p);
    const Dir top = turn(o.top), front = turn(o.front);
    for (int q = 0; q < 24; ++q) {
      const Orientation r = orientation(q);
      if (r.top == top && r.front == front) t[p] = uint8_t(q);
    }
  }
  return t;
}

constexpr std::array<uint8_t, 24> kTurn = make_turn_table();

}  // namespace

uint8_t rotate_facedir(uint8_t param2, int quarter_turns) {
  if (param2 >= 24) return param2;
  // Brings negative turns into 0..3, so -1 becomes 3.
  quarter_turns = ((quarter_turns % 4) + 4) % 4;
  for (int i = 0; i < quarter_turns; ++i) param2 = kTurn[param2];
  return param2;
}

bool schematic_is_valid(const Schematic& s) {
  const auto edge_ok = [](int32_t e) { return e >= 1 && e <= kMaxSchematicEdge; };
  // The edges are checked before they are multiplied, so the product is at most 64 * 64 * 64 =
  // 262144.
  return edge_ok(s.size.x) && edge_ok(s.size.y) && edge_ok(s.size.z) &&
         s.cells.size() == size_t(s.size.x) * size_t(s.size.y) * size_t(s.size.z);
}

std::variant<Schematic, std::string> parse_schematic(std::string_view text) {
  Schematic s;
  std::map<char, SchematicCell> keys;
  bool have_size = false;
  // A layer of -1 means the header is still being read; size and node lines count as such only
  // then.
  int32_t layer = -1, row = 0;
  int line_no = 0;
  const auto error = [&line_no](const std::string& what) {
    return "line " + std::to_string(line_no) + ": " + what;
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t nl = text.find('\n', pos);
    const std::string_view raw =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Moving past the end after the last line stops the loop, and a last line without '\n' is
    // still read.
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++line_no;
    const std::string_view line = strip(raw);
    // Comments are skipped inside layers too, which is why '#' cannot be a key. A line that gets
    // past here has at least one field, so f[0] exists.
    if (line.empty() || line.front() == '#') continue;
    const auto f = fields(line);
    // Once layers have begun, a row spelled "size" or "node" is read as four keys.
    if (layer < 0 && f[0] == "size") {
      if (have_size) return error("a second size");
      if (f.size() != 4) return error("size needs three numbers");
      const auto x = read_int(f[1], 1, kMaxSchematicEdge), y = read_int(f[2], 1, kMaxSchematicEdge),
                 z = read_int(f[3], 1, kMaxSchematicEdge);
      if (!x || !y || !z)
        return error("each edge must be a whole number from 1 to " +
                     std::to_string(kMaxSchematicEdge));
      s.size = {*x, *y, *z};
      s.cells.resize(size_t(*x) * size_t(*y) * size_t(*z));
      have_size = true;
    } else if (layer < 0 && f[0] == "node") {
      if (f.size() < 3 || f[1].size() != 1 || f[1][0] == '#')
        return error("node needs a one-character key other than # and a name");
      const char key = f[1][0];
      if (keys.count(key)) return error(std::string("key ") + key + " declared twice");
      SchematicCell cell{std::string(f[2]), 0, std::nullopt};
      for (size_t i = 3; i < f.size(); ++i) {
        if (f[i].rfind("param2=", 0) == 0) {
          const auto v = read_int(f[i].substr(7), 0, 255);
          if (!v) return error("param2 must be a whole number from 0 to 255");
          cell.param2 = uint8_t(*v);
        } else if (f[i].rfind("chance=", 0) == 0) {
          const auto v = read_int(f[i].substr(7), 0, 255);
          if (!v) return error("chance must be a whole number from 0 to 255");
          cell.chance = uint8_t(*v);
        } else {
          return error("unknown node field " + std::string(f[i]));
        }
      }
      keys[key] = std::move(cell);
    } else if (f[0] == "layer" && f.size() == 1) {
      if (!have_size) return error("layer before size");
      // A layer's row count is checked when the next one starts; the last layer is checked after
      // the loop.
      if (layer >= 0 && row != s.size.z)
        return error("a layer needs " + std::to_string(s.size.z) + " rows");
      if (++layer >= s.size.y) return error("more layers than the size gives");
      row = 0;
    } else if (layer >= 0 && f.size() == 1) {
      if (row >= s.size.z) return error("more rows than the size gives");
      if (int32_t(line.size()) != s.size.x)
        return error("a row needs " + std::to_string(s.size.x) + " keys");
      for (int32_t x = 0; x < s.size.x; ++x) {
        const auto it = keys.find(line[size_t(x)]);
        if (it == keys.end()) return error(std::string("undeclared key ") + line[size_t(x)]);
        s.cells[s.index(x, layer, row)] = it->second;
      }
      ++row;
    } else {
      return error("unexpected \"" + std::string(line) + "\"");
    }
  }
  if (!have_size) return std::string("no size given");
  // layer counts from 0, so a height of 2 must end at layer 1. A text with no layers fails here as
  // well, since 0 is never a valid height.
  if (layer + 1 != s.size.y || row != s.size.z)
    return "the template has fewer layers or rows than its size " + pos_to_string(s.size);
  return s;
}

std::variant<Schematic, std::string> load_schematic_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path.string();
  std::ostringstream text;
  text << in.rdbuf();
  auto result = parse_schematic(text.str());
  if (auto* err = std::get_if<std::string>(&result)) *err = path.string() + ": " + *err;
  return result;
}

}  // namespace kel::mapgen
