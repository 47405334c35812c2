// The shared helpers of the base world: container drops, fences, column digging, the leaves'
// placed mark, lava cooling, cactus and papyrus growth and the box protection test.
#include <cmath>
#include <deque>
#include <utility>

#include "mods/default/loader.hpp"
#include "platform/core/text.hpp"

namespace mods::default_ {

namespace {

using kel::EngineApi;
using kel::Node;
using kel::NodePos;
using kel::Object;

constexpr NodePos kUp{0, 1, 0};
constexpr int kMaxColumn = 4;  // cactus and papyrus grow up to this height

void get_inventory_drops(EngineApi& api, NodePos pos, const std::string& inventory,
                         std::vector<kel::ItemStack>& drops) {
  // Read only: no metadata is made for a node that has none.
  const kel::NodeMetadata* meta = std::as_const(api.map).get_meta(pos);
  if (!meta) return;
  for (const kel::ItemStack& stack : meta->inventory().get_list(inventory))
    if (!stack.empty()) drops.push_back(stack);
}

// The post with two rails on each of the four sides; none up or down.
nlohmann::json fence_node_box() {
  const auto box = [](double x1, double y1, double z1, double x2, double y2, double z2) {
    return nlohmann::json::array({x1, y1, z1, x2, y2, z2});
  };
  const double e = 1.0 / 16, q = 1.0 / 8, h = 0.5, lo = 3.0 / 16, hi = 5.0 / 16;
  return {
      {"type", "connected"},
      {"fixed", {box(-q, -h, -q, q, h, q)}},
      {"connect_front", {box(-e, lo, -h, e, hi, -q), box(-e, -hi, -h, e, -lo, -q)}},
      {"connect_left", {box(-h, lo, -e, -q, hi, e), box(-h, -hi, -e, -q, -lo, e)}},
      {"connect_back", {box(-e, lo, q, e, hi, h), box(-e, -hi, q, e, -lo, h)}},
      {"connect_right", {box(q, lo, -e, h, hi, e), box(q, -hi, -e, h, -lo, e)}},
  };
}

void register_fence(EngineApi& api, const std::string& name, FenceDef fence) {
  const std::string& m = fence.material;
  kel::CraftRecipe recipe;
  recipe.output = name + " 4";
  recipe.recipe =
      std::vector<std::vector<std::string>>{{m, "group:stick", m}, {m, "group:stick", m}};
  api.register_craft(std::move(recipe));

  const std::string texture = "default_fence_overlay.png^" + fence.texture +
                              "^default_fence_overlay.png^[makealpha:255,126,126";
  kel::ItemDef& def = fence.def;
  // The caller's fields win; only what the definition leaves at its default is filled in.
  if (def.node.paramtype == "none") def.node.paramtype = "light";
  if (def.node.drawtype == "normal") def.node.drawtype = "nodebox";
  def.extra.try_emplace("node_box", fence_node_box());
  def.extra.try_emplace("connects_to",
                        nlohmann::json::array({"group:fence", "group:wood", "group:tree"}));
  if (def.inventory_image.empty()) def.inventory_image = texture;
  if (def.wield_image.empty()) def.wield_image = texture;
  if (def.node.tiles.empty()) def.node.tiles = {fence.texture};
  def.node.sunlight_propagates = true;
  def.node.is_ground_content = false;  // a fence is never ground content
  def.groups["fence"] = 1;
  api.register_node(name, std::move(def));
}

// Columns are dug without recursion: the outermost call digs, bottom up, what the inner calls
// (from the after-dig hooks of the nodes it digs) queue, so a tall column cannot exhaust the
// stack.
struct DigUpQueue {
  struct Pending {
    NodePos pos;
    std::string name;
    uint32_t digger;
  };
  std::deque<Pending> pending;
  bool draining = false;
};

void dig_up(EngineApi& api, NodePos pos, const Node& node, Object* digger) {
  if (!digger) return;
  const NodePos up = pos + kUp;
  if (api.map.get_node(up).name != node.name) return;
  DigUpQueue& q = api.table<DigUpQueue>();
  q.pending.push_back({up, node.name, digger->id()});
  if (q.draining) return;
  q.draining = true;
  struct Done {
    DigUpQueue& q;
    ~Done() {
      q.draining = false;
      q.pending.clear();
    }
  } done{q};
  while (!q.pending.empty()) {
    const DigUpQueue::Pending next = q.pending.front();
    q.pending.pop_front();
    Object* d = api.objects.get(next.digger);
    if (!d) break;  // the digger is gone
    const Node n = api.map.get_node(next.pos);
    if (n.name != next.name) continue;
    api.node_dig(next.pos, n, d);
  }
}

void after_place_leaves(EngineApi& api, NodePos pos, Object* placer) {
  if (!placer || kel::is_sneaking(placer)) return;
  Node node = api.map.get_node(pos);
  node.param2 = 1;
  api.map.set_node(pos, node);
}

void cool_lava(EngineApi& api, NodePos pos) {
  api.map.freeze_melt(pos, -1);
  api.sound_play("default_cool_lava", {.gain = 0.25, .pos = pos.to_vec(), .max_hear_distance = 16});
}

// The column of `plant` standing at pos grows by one node when there is room.
bool grow_column(EngineApi& api, NodePos pos, const std::string& plant) {
  NodePos p = pos;
  int height = 0;
  while (height < kMaxColumn && api.map.get_node(p).name == plant) {
    ++height;
    p = p + kUp;
  }
  if (height == kMaxColumn || api.map.get_node(p).name != "air") return false;
  return api.map.set_node(p, Node{plant, 0, 0});
}

bool too_cold(EngineApi& api, NodePos soil) {
  return table(api).weather_on() && api.climate.get_heat(soil) < 3;
}

bool grow_cactus(EngineApi& api, NodePos pos, const Node& node) {
  if (node.param2 >= 4) return false;  // on its side or upside down
  const NodePos below = pos - kUp;
  if (api.items.get_item_group(api.map.get_node(below).name, "sand") == 0) return false;
  if (too_cold(api, below)) return false;
  return grow_column(api, pos, "default:cactus");
}

bool grow_papyrus(EngineApi& api, NodePos pos) {
  const NodePos below = pos - kUp;
  const std::string soil = api.map.get_node(below).name;
  if (soil != "default:dirt_with_grass" && soil != "default:dirt") return false;
  if (!api.map.find_node_near(below, 3, {"group:water"})) return false;
  if (too_cold(api, below)) return false;
  return grow_column(api, pos, "default:papyrus");
}

bool intersects_protection(EngineApi& api, kel::Vec3 minp, kel::Vec3 maxp,
                           const std::string& player_name, double interval) {
  if (minp.x > maxp.x || minp.y > maxp.y || minp.z > maxp.z) {
    api.log.error("maxp < minp in 'default.intersects_protection()'");
    return true;
  }
  // A step below one node (or none at all) would walk forever or test the same nodes again.
  if (!(interval >= 1)) interval = 1;
  const auto step = [interval](double lo, double hi) {
    if (hi == lo) return 1.0;
    const double span = hi - lo;
    return span / std::ceil(span / interval) - 0.0001;
  };
  const double dx = step(minp.x, maxp.x), dy = step(minp.y, maxp.y), dz = step(minp.z, maxp.z);
  const auto round_up = [](double v) { return std::floor(v + 0.5); };
  for (double z = minp.z; z <= maxp.z; z += dz)
    for (double y = minp.y; y <= maxp.y; y += dy)
      for (double x = minp.x; x <= maxp.x; x += dx)
        if (api.is_protected({round_up(x), round_up(y), round_up(z)}, player_name)) return true;
  return false;
}

}  // namespace

void load_functions(EngineApi& api) {
  install_sound_builders(api);
  Table& t = table(api);
  t.get_inventory_drops = [&api](NodePos pos, const std::string& inventory,
                                 std::vector<kel::ItemStack>& drops) {
    get_inventory_drops(api, pos, inventory, drops);
  };
  t.register_fence = [&api](const std::string& name, FenceDef def) {
    register_fence(api, name, std::move(def));
  };
  t.dig_up = [&api](NodePos pos, Node node, Object* digger) { dig_up(api, pos, node, digger); };
  t.after_place_leaves = [&api](NodePos pos, Object* placer, kel::ItemStack&, kel::PointedThing) {
    after_place_leaves(api, pos, placer);
  };
  t.cool_lava = [&api](NodePos pos, Node) { cool_lava(api, pos); };
  t.grow_cactus = [&api](NodePos pos, Node node) { return grow_cactus(api, pos, node); };
  t.grow_papyrus = [&api](NodePos pos, Node) { return grow_papyrus(api, pos); };
  t.intersects_protection = [&api](kel::Vec3 minp, kel::Vec3 maxp, const std::string& name,
                                   double interval) {
    return intersects_protection(api, minp, maxp, name, interval);
  };
  register_periodic_rules(api);
}

}  // namespace mods::default_
