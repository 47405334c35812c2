// Direction and param2 conversions, the inventory-cube text, pointed-thing positions, and the
// installation of these and the drop computation into the engine API.
#include "builtin/game/item_orientation.hpp"

#include <array>
#include <cmath>

namespace builtin::game {

namespace {

using kel::Vec3;

// Indexed by the facedir value. Each value dir_to_facedir returns must lead back here to the main
// axis of its input, as 13 and 19 both lead to (0, -1, 0), so the order is bound to the numbers in
// that function.
constexpr std::array<Vec3, 24> kFacedirDirs{{
    {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0},  {0, 1, 0},  {-1, 0, 0},
    {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 0, 1},  {0, -1, 0}, {0, 0, -1}, {0, 1, 0},
    {0, 0, 1}, {0, 1, 0}, {0, 0, -1}, {0, -1, 0}, {0, 0, 1},  {-1, 0, 0}, {0, 0, -1}, {1, 0, 0},
}};

// Indexed by the wallmounted value, with the same numbering as dir_to_wallmounted, so the two
// change together.
constexpr std::array<Vec3, 6> kWallmountedDirs{{
    {0, 1, 0},
    {0, -1, 0},
    {1, 0, 0},
    {-1, 0, 0},
    {0, 0, 1},
    {0, 0, -1},
}};

std::string cube_face(std::string image) {
  // A "^" would be read as joining textures of the whole text, so "a.png^b.png" becomes
  // "a.png&b.png".
  for (char& c : image)
    if (c == '^') c = '&';
  return image;
}

}  // namespace

// The component with the largest size picks the axis and its sign the value. With is6d, (0.5, -3,
// 2) is mainly down and z outweighs x, which gives 4; without it y is ignored and z gives 0. A tie
// between x and z goes to z, a tie with y stays horizontal, and a zero vector gives 0.
int dir_to_facedir(Vec3 dir, bool is6d) {
  const double ax = std::abs(dir.x);
  const double ay = std::abs(dir.y);
  const double az = std::abs(dir.z);
  if (is6d && ay > ax && ay > az) {
    if (dir.y < 0) {
      if (ax > az) return dir.x < 0 ? 19 : 13;
      return dir.z < 0 ? 10 : 4;
    }
    if (ax > az) return dir.x < 0 ? 15 : 17;
    return dir.z < 0 ? 6 : 8;
  }
  if (ax > az) return dir.x < 0 ? 3 : 1;
  return dir.z < 0 ? 2 : 0;
}

std::optional<Vec3> facedir_to_dir(int facedir) {
  if (facedir < 0 || facedir >= int(kFacedirDirs.size())) return std::nullopt;
  return kFacedirDirs[size_t(facedir)];
}

// y must be strictly the largest: (1, 1, 0) counts as horizontal and gives 2, while (0, -1, 0)
// gives 1. A zero vector ends at 4.
int dir_to_wallmounted(Vec3 dir) {
  const double ax = std::abs(dir.x);
  const double ay = std::abs(dir.y);
  const double az = std::abs(dir.z);
  if (ay > std::max(ax, az)) return dir.y < 0 ? 1 : 0;
  if (ax > az) return dir.x < 0 ? 3 : 2;
  return dir.z < 0 ? 5 : 4;
}

std::optional<Vec3> wallmounted_to_dir(int wallmounted) {
  if (wallmounted < 0 || wallmounted >= int(kWallmountedDirs.size())) return std::nullopt;
  return kWallmountedDirs[size_t(wallmounted)];
}

std::string inventorycube(const std::string& img1, std::optional<std::string> img2,
                          std::optional<std::string> img3) {
  // Only an absent image falls back to img1; one given as empty text stays empty.
  return "[inventorycube{" + cube_face(img1) + "{" + cube_face(img2.value_or(img1)) + "{" +
         cube_face(img3.value_or(img1));
}

std::optional<Vec3> get_pointed_thing_position(const kel::PointedThing& pt, bool above) {
  switch (pt.type) {
    case kel::PointedThing::Type::node:
      return (above ? pt.above : pt.under).to_vec();
    case kel::PointedThing::Type::object:
      // The flag `above` plays no part for objects, and a null reference counts as no position.
      if (!pt.ref) return std::nullopt;
      return pt.ref->get_pos();
    case kel::PointedThing::Type::none:
      break;
  }
  return std::nullopt;
}

void install_item_orientation_and_drops(kel::EngineApi& api) {
  api.dir_to_facedir.set([](Vec3 dir, bool is6d) { return dir_to_facedir(dir, is6d); });
  api.facedir_to_dir.set([](int v) { return facedir_to_dir(v); });
  api.dir_to_wallmounted.set([](Vec3 dir) { return dir_to_wallmounted(dir); });
  api.wallmounted_to_dir.set([](int v) { return wallmounted_to_dir(v); });
  api.inventorycube.set(
      [](const std::string& a, std::optional<std::string> b, std::optional<std::string> c) {
        return inventorycube(a, std::move(b), std::move(c));
      });
  api.get_pointed_thing_position.set(
      [](kel::PointedThing pt, bool above) { return get_pointed_thing_position(pt, above); });
  api.get_node_drops.set([&api](const std::string& nodename, std::optional<std::string> toolname) {
    return get_node_drops(api, nodename, toolname);
  });
}

}  // namespace builtin::game
