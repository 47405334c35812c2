#pragma once
// Object properties: the typed fields the game sets on objects, plus an open `extra` map
// for fields that only some mod reads.
#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/vector.hpp"

namespace kel {

// An axis-aligned box relative to the object's position: x1, y1, z1, x2, y2, z2.
using Box = std::array<double, 6>;

// Visual size; the z part only matters for mesh visuals and defaults to 1.
struct VisualSize {
  double x = 1, y = 1, z = 1;
  bool operator==(const VisualSize&) const = default;
};

struct ObjectProperties {
  int hp_max = 10;
  int breath_max = 0;
  bool physical = false;              // collides with walkable nodes
  bool collide_with_objects = true;   // recorded; the stand-in has no object-object collision
  Box collisionbox{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  Box selectionbox{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  bool pointable = true;
  std::string visual = "cube";
  std::string mesh;
  VisualSize visual_size;
  std::vector<std::string> textures;
  std::array<int, 2> spritediv{1, 1};
  std::array<int, 2> initial_sprite_basepos{0, 0};
  bool is_visible = true;
  bool makes_footstep_sound = false;
  double automatic_rotate = 0;        // radians per second, display only
  double stepheight = 0;              // height a physical object climbs without jumping
  bool automatic_face_movement_dir = false;
  double automatic_face_movement_dir_offset = 0;
  double eye_height = 1.625;
  std::string nametag;
  std::string infotext;
  bool static_save = true;            // false: never stored with the map block
  nlohmann::json extra = nlohmann::json::object();
};

}  // namespace kel
