/*
 * Supplies the parts of Landscape that can be derived from a generator's own column and fill, and
 * picks the generator by name. A new generator needs its name both in the list and in
 * make_landscape.
 */
#include "platform/mapgen/landscape.hpp"

#include <algorithm>
#include <vector>

namespace kel::mapgen {

content_t Landscape::node_at(const Column& c, int32_t y) const {
  MapNode n;
  fill(c, y, y, &n);
  return n.content;
}

int32_t Landscape::runs(const Column& c, int32_t y0, int32_t y1, NodeRun* out) const {
  std::vector<MapNode> nodes(size_t(y1 - y0 + 1));
  fill(c, y0, y1, nodes.data());
  int32_t n = 0;
  for (int32_t y = y0; y <= y1; ++y) {
    const MapNode& node = nodes[size_t(y - y0)];
    // A run opens only where the node changes, so lo is its lowest height. Stone at 0 and 1, dirt
    // at 2 and air at 3 and 4 give starts 0, 2, 3, reversed to 3, 2, 0.
    if (n == 0 || !(out[n - 1].node == node)) out[n++] = NodeRun{y, node};
  }
  std::reverse(out, out + n);
  return n;
}

void Landscape::column_row(int32_t x0, int32_t n, int32_t z, Column* out) const {
  for (int32_t i = 0; i < n; ++i) out[i] = column(x0 + i, z);
}

const std::vector<std::string>& generator_names() {
  static const std::vector<std::string> names{"hills", "flat", "layered", "v6"};
  return names;
}

bool is_generator_name(const std::string& name) {
  const auto& n = generator_names();
  return std::find(n.begin(), n.end(), name) != n.end();
}

std::unique_ptr<Landscape> make_landscape(const std::string& mg_name, const LandscapeInputs& in) {
  if (mg_name == "hills") return make_hills_landscape(in);
  if (mg_name == "flat") return make_flat_landscape(in);
  if (mg_name == "v6") return make_v6_landscape(in);
  if (mg_name == "layered") return make_layered_landscape(in);
  return nullptr;
}

}  // namespace kel::mapgen
