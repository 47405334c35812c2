/*
 * Checks that the registry keeps ores, biomes and decorations in the order they were registered,
 * and that a refused record leaves no trace. Helpers build small valid records, and the tests
 * spoil one field at a time to see it rejected. Clearing affects only what is registered at that
 * moment, so the order of calls decides what remains. Template files are read during registration,
 * so a bad path fails there and not when a chunk is made.
 */
#include "platform/mapgen/registry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace kel::mapgen {
namespace {

// Valid as it stands, with the other fields at their defaults. The refusal cases depend on this:
// each changes a single setting, so the exception can only come from that one.
OreDef ore(const std::string& name) {
  OreDef d;
  d.ore = name;
  d.wherein = {"x:stone"};
  return d;
}

// The default type places a single node, so an empty name makes the record unusable; one of the
// cases below passes exactly that.
DecorationDef simple(const std::string& node) {
  DecorationDef d;
  d.place_on = {"x:grass"};
  d.decoration = node;
  return d;
}

// Early and late records differ only in their names, which shows that a clear drops the first and
// does not block the second.
TEST(MapgenRegistry, KeepsOrderAndClearsOnlyWhatCameBefore) {
  MapgenRegistry r;
  r.register_ore(ore("x:a"));
  r.register_biome(BiomeDef{.name = "early"});
  r.register_decoration(simple("x:early"));
  r.clear_registered_biomes();
  r.clear_registered_decorations();
  r.register_biome(BiomeDef{.name = "late"});
  r.register_decoration(simple("x:late"));
  r.register_ore(ore("x:b"));
  ASSERT_EQ(r.ores().size(), 2u);  // ores are never cleared
  EXPECT_EQ(r.ores()[0].ore, "x:a");
  EXPECT_EQ(r.ores()[1].ore, "x:b");
  ASSERT_EQ(r.biomes().size(), 1u);
  EXPECT_EQ(r.biomes()[0].name, "late");
  ASSERT_EQ(r.decorations().size(), 1u);
  EXPECT_EQ(r.decorations()[0].def.decoration, "x:late");
}

TEST(MapgenRegistry, RefusesRecordsItCannotUse) {
  MapgenRegistry r;
  // The calls are stored and run later in the loop, all on the same registry. A record wrongly
  // accepted in one case therefore also shows up in the emptiness checks at the end.
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"unknown ore type",
       [&] {
         auto d = ore("x:a");
         d.ore_type = "vein";
         r.register_ore(d);
       }},
      {"scarcity 0",
       [&] {
         auto d = ore("x:a");
         d.clust_scarcity = 0;
         r.register_ore(d);
       }},
      {"cluster too big",
       [&] {
         auto d = ore("x:a");
         d.clust_size = 33;
         r.register_ore(d);
       }},
      {"no ores per cluster",
       [&] {
         auto d = ore("x:a");
         d.clust_num_ores = 0;
         r.register_ore(d);
       }},
      {"heights upside down",
       [&] {
         auto d = ore("x:a");
         d.y_min = 5;
         d.y_max = 4;
         r.register_ore(d);
       }},
      {"unknown ore flag",
       [&] {
         auto d = ore("x:a");
         d.flags = "puff";
         r.register_ore(d);
       }},
      {"zero spread",
       [&] {
         // A spread of zero on even one axis is refused, here x, since positions are divided by
         // it.
         auto d = ore("x:a");
         d.noise_params = NoiseParams{0, 1, {0, 1, 1}, 1, 1, 0.5, 2};
         r.register_ore(d);
       }},
      {"no octaves",
       [&] {
         // The fourth value is the seed and the fifth the number of octaves, so this asks for a
         // sum of no octaves.
         auto d = ore("x:a");
         d.noise_params = NoiseParams{0, 1, {1, 1, 1}, 1, 0, 0.5, 2};
         r.register_ore(d);
       }},
      {"nameless biome", [&] { r.register_biome(BiomeDef{}); }},
      {"negative depth", [&] { r.register_biome(BiomeDef{.name = "b", .depth_top = -1}); }},
      {"sidelen not dividing 80",
       [&] {
         // 80 = 11 * 7 + 3, so squares of side 7 would leave a strip of each chunk uncovered.
         auto d = simple("x:p");
         d.sidelen = 7;
         r.register_decoration(d);
       }},
      {"unknown deco type",
       [&] {
         auto d = simple("x:p");
         d.deco_type = "tree";
         r.register_decoration(d);
       }},
      {"unknown flag",
       [&] {
         auto d = simple("x:p");
         d.flags = "place_center_y";
         r.register_decoration(d);
       }},
      {"unknown rotation",
       [&] {
         auto d = simple("x:p");
         d.rotation = "45";
         r.register_decoration(d);
       }},
      {"simple without node", [&] { r.register_decoration(simple("")); }},
      {"schematic without template",
       [&] {
         auto d = simple("x:p");
         d.deco_type = "schematic";
         r.register_decoration(d);
       }},
      {"template cells not fitting",
       [&] {
         // A size of 2 by 1 by 1 needs two cells and only one is given.
         auto d = simple("x:p");
         d.deco_type = "schematic";
         d.schematic = Schematic{{2, 1, 1}, {SchematicCell{"x:a"}}};
         r.register_decoration(d);
       }},
  };
  for (const auto& c : cases) EXPECT_THROW(c.call(), std::invalid_argument) << c.what;
  // Records must be checked before they are stored; a throw after storing would leave a bad one
  // behind.
  EXPECT_TRUE(r.ores().empty());
  EXPECT_TRUE(r.biomes().empty());
  EXPECT_TRUE(r.decorations().empty());
}

TEST(MapgenRegistry, LoadsTemplateFilesWhenRegistered) {
  MapgenRegistry r;
  auto d = simple("x:p");
  d.deco_type = "schematic";
  d.schematic = std::string("/nonexistent/tree.kts");
  // An unreadable file is a runtime_error, unlike the invalid_argument for a malformed record.
  EXPECT_THROW(r.register_decoration(d), std::runtime_error);
  EXPECT_TRUE(r.decorations().empty());
  const auto file = std::filesystem::temp_directory_path() / "kel-registry-test.kts";
  {
    // The inner scope closes the stream, so the text is on disk before the registry reads it.
    std::ofstream out(file);
    out << "size 1 2 1\nnode t x:trunk\nlayer\nt\nlayer\nt\n";
  }
  d.schematic = file.string();
  r.register_decoration(d);
  // Removed before the checks, which shows that the registry holds the parsed template and needs
  // the file no longer.
  std::filesystem::remove(file);
  ASSERT_EQ(r.decorations().size(), 1u);
  ASSERT_TRUE(r.decorations()[0].schematic);
  EXPECT_EQ(r.decorations()[0].schematic->size, (NodePos{1, 2, 1}));
}

TEST(MapgenRegistry, DecorationFlagsAndRotation) {
  EXPECT_TRUE(parse_decoration_flags("place_center_x, place_center_z")->center_z);
  EXPECT_FALSE(parse_decoration_flags("place_center_x")->center_z);
  // An empty string is valid and means no flags, whereas an unknown word gives no result at all.
  EXPECT_FALSE(parse_decoration_flags("").value().center_x);
  EXPECT_FALSE(parse_decoration_flags("bogus"));
  EXPECT_EQ(parse_rotation("random"), -1);
  // Rotations are counted in quarter turns, 270 / 90 = 3, with -1 standing for a random one.
  EXPECT_EQ(parse_rotation("270"), 3);
  EXPECT_FALSE(parse_rotation("45"));
}

}  // namespace
}  // namespace kel::mapgen
