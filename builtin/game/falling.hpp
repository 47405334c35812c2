#pragma once
// Falling nodes and the neighbour update walk: nodes of the group falling_node fall when the
// cell below gives way, nodes of the group attached_node drop as items when their support is
// gone, and every node placed, dug or punched starts a walk over its neighbours.
#include <optional>
#include <string>

#include "platform/api/engine_api.hpp"

namespace builtin::game {

inline constexpr const char* kFallingNodeEntityName = "__builtin:falling_node";

// Module state, one per engine (api.table<FallingState>()).
struct FallingState {
  // The write mode of every node removal of this module; each falling-node step sets it
  // (fast after a step longer than 0.2 s).
  kel::WriteMode remove_fast = kel::WriteMode::normal;
};

// A falling node: the node record plus the level it had when it started to fall.
struct FallingNode {
  kel::Node node;
  std::optional<int> level;

  // {name, param1, param2, level}
  kel::Value to_value() const;
  // Nothing unless v is a record with a text "name".
  static std::optional<FallingNode> from_value(const kel::Value& v);
};

class FallingNodeEntity : public kel::ScriptedEntity {
 public:
  explicit FallingNodeEntity(kel::EngineApi& api) : api_(api) {}

  // Empty until set.
  std::optional<FallingNode> node;

  // Stores the record and shows it.
  void set_node(FallingNode n);

  void on_activate(const std::string& staticdata, double dtime_s) override;
  void on_step(double dtime) override;
  std::string get_staticdata() override;

 private:
  kel::EngineApi& api_;
  bool warned_ = false;
};

// Whether the node n at p has support: the cell it is fixed to (wallmounted nodes: the side of
// their param2; others: below) holds a walkable node or a name without a node definition.
bool check_attached_node(kel::EngineApi& api, kel::NodePos p, const kel::Node& n);
// Makes the node at p fall or drop when it should; true when it did.
bool nodeupdate_single(kel::EngineApi& api, kel::NodePos p);
// The neighbour update walk from the rounded position.
void nodeupdate(kel::EngineApi& api, kel::Vec3 p);
// Removes the node at p and scatters its drops within a quarter node.
void drop_attached_node(kel::EngineApi& api, kel::NodePos p);
// Clears the cell np for a landing falling node: anything but air and liquids is removed,
// its drops (unless buildable_to) spawned at np, and the dig callbacks run without a digger.
void node_drop(kel::EngineApi& api, kel::NodePos np, kel::WriteMode mode);
// A falling-node entity at p carrying the record (through the engine's falling-node spawn).
kel::Object* spawn_falling_node(kel::EngineApi& api, kel::NodePos p, const FallingNode& node);

// Registers the entity type and the place, dig and punch callbacks: step 15 of the server
// load order.
void load_falling(kel::EngineApi& api);

}  // namespace builtin::game
