// "layered": the layer table ("mg_params") stacked downwards from height 0. The layers are
// laid in the table's order and the list starts again when it ends; a layer is laid only
// where the height of its top node lies within its y_min and y_max, and is then
// thickness x layer_thickness_multiplier nodes thick (layer_default_thickness when it gives
// none; at least 1). "air" layers leave hollows.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <variant>

#include "platform/mapgen/landscape.hpp"

namespace kel::mapgen {

namespace {

constexpr int32_t kTop = 0;
constexpr int32_t kMaxThickness = 10000;

struct Layer {
  content_t content;
  int32_t thickness;
  int32_t y_min, y_max;
};

// The layers from the JSON text; an error text when it is not a layer table.
std::variant<std::vector<Layer>, std::string> parse_layers(const std::string& text,
                                                           NameResolver& names) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::string("not a JSON object");
  const auto whole = [](const nlohmann::json& v) -> std::optional<double> {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  };
  double default_thickness = 1, multiplier = 1;
  if (j.contains("layer_default_thickness")) {
    const auto v = whole(j["layer_default_thickness"]);
    if (!v) return std::string("layer_default_thickness is not a number");
    default_thickness = *v;
  }
  if (j.contains("layer_thickness_multiplier")) {
    const auto v = whole(j["layer_thickness_multiplier"]);
    if (!v) return std::string("layer_thickness_multiplier is not a number");
    multiplier = *v;
  }
  if (!j.contains("layers") || !j["layers"].is_array()) return std::string("no list of layers");
  std::vector<Layer> out;
  for (size_t i = 0; i < j["layers"].size(); ++i) {
    const nlohmann::json& l = j["layers"][i];
    const std::string where = "layer " + std::to_string(i + 1);
    if (!l.is_object() || !l.contains("name") || !l["name"].is_string())
      return where + " has no name";
    double thickness = default_thickness;
    if (l.contains("thickness")) {
      const auto v = whole(l["thickness"]);
      if (!v) return where + ": thickness is not a number";
      thickness = *v;
    }
    int32_t bounds[2] = {-31000, 31000};
    const char* keys[2] = {"y_min", "y_max"};
    for (int k = 0; k < 2; ++k) {
      if (!l.contains(keys[k])) continue;
      const auto v = whole(l[keys[k]]);
      if (!v) return where + ": " + keys[k] + " is not a number";
      bounds[k] = int32_t(std::clamp(*v, -31000.0, 31000.0));
    }
    const auto id =
        names.node(l["name"].get<std::string>(), "the layered generator leaves " + where + " out");
    if (!id) continue;
    const double t = std::clamp(std::round(thickness * multiplier), 1.0, double(kMaxThickness));
    out.push_back({*id, int32_t(t), bounds[0], bounds[1]});
  }
  return out;
}

class LayeredLandscape final : public Landscape {
 public:
  explicit LayeredLandscape(const LandscapeInputs& in) {
    NameResolver& n = *in.names;
    stone_ = n.generator_node("mapgen_stone", "the layered generator goes without it")
                 .value_or(CONTENT_AIR);
    auto parsed = parse_layers(in.layer_table, n);
    if (auto* layers = std::get_if<std::vector<Layer>>(&parsed)) {
      layers_ = std::move(*layers);
    } else {
      n.error("Map generation: mg_params is not a layer table (" + std::get<std::string>(parsed) +
              "); the layered world is plain stone");
    }
    if (layers_.empty()) layers_.push_back({stone_, 1, -31000, 31000});
    has_ground_ = std::any_of(layers_.begin(), layers_.end(),
                              [](const Layer& l) { return l.content != CONTENT_AIR; });
  }

  Column column(int32_t, int32_t) const override {
    Column c;
    c.height = kTop;
    c.ground = node_at(c, kTop);
    return c;
  }

  void fill(const Column&, int32_t y0, int32_t y1, MapNode* out) const override {
    // Every column is the same: the last range asked for is kept.
    if (cache_y0_ == y0 && cache_y1_ == y1 && !cache_.empty()) {
      std::copy(cache_.begin(), cache_.end(), out);
      return;
    }
    walk(y0, y1, out);
    cache_.assign(out, out + (y1 - y0 + 1));
    cache_y0_ = y0;
    cache_y1_ = y1;
  }

  std::optional<int32_t> water_level() const override { return std::nullopt; }

 private:
  void walk(int32_t y0, int32_t y1, MapNode* out) const {
    int32_t y = y1;
    for (; y > kTop && y >= y0; --y) out[y - y0] = MapNode{CONTENT_AIR, 0, 0};
    if (y < y0) return;
    // Walk down from the top; a pass over the whole list that lays nothing lays one stone,
    // so the walk always moves on.
    int32_t at = kTop;
    size_t i = 0;
    size_t idle = 0;
    while (at >= y0) {
      const Layer& l = layers_[i];
      i = (i + 1) % layers_.size();
      if (at < l.y_min || at > l.y_max) {
        if (++idle < layers_.size()) continue;
        idle = 0;
        if (at <= y) out[at - y0] = MapNode{stone_, 0, 0};
        --at;
        continue;
      }
      idle = 0;
      const int32_t bottom = at - l.thickness + 1;
      for (int32_t k = std::min(at, y); k >= std::max(bottom, y0); --k)
        out[k - y0] = MapNode{l.content, 0, 0};
      at = bottom - 1;
    }
  }

  content_t stone_ = CONTENT_AIR;
  std::vector<Layer> layers_;
  mutable std::vector<MapNode> cache_;
  mutable int32_t cache_y0_ = 0, cache_y1_ = -1;
};

}  // namespace

std::unique_ptr<Landscape> make_layered_landscape(const LandscapeInputs& in) {
  return std::make_unique<LayeredLandscape>(in);
}

}  // namespace kel::mapgen
