/*
 * Checks the text format of templates, the loading of template files and the turning of facedir
 * values. Parsing and loading both return either a template or an error text, so each test first
 * asks which of the two it got. The rotation checks are separate and work on plain numbers.
 */
#include "platform/mapgen/schematic.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace kel::mapgen {
namespace {

// Layers go from the bottom up and the keys in a row along x, so TtT is the log at y 0 and the
// mushroom sits at y 1 over its middle.
const char* kLog = R"(# a fallen log
size 3 2 1
node . air chance=0
node T default:tree param2=12 chance=191
node t default:tree param2=12
node m flowers:mushroom_brown chance=63
layer
TtT
layer
.m.
)";

TEST(Schematic, ParsesLayersRowsAndCells) {
  const auto r = parse_schematic(kLog);
  // The message is evaluated only when the check fails. On success the result holds no string, and
  // std::get would throw.
  ASSERT_TRUE(std::holds_alternative<Schematic>(r)) << std::get<std::string>(r);
  const Schematic& s = std::get<Schematic>(r);
  EXPECT_EQ(s.size, (NodePos{3, 2, 1}));
  ASSERT_EQ(s.cells.size(), 6u);
  EXPECT_EQ(s.at(0, 0, 0), (SchematicCell{"default:tree", 12, uint8_t(191)}));
  // A node without a chance keeps an empty one, which is distinct from any number given; a missing
  // param2 becomes 0.
  EXPECT_EQ(s.at(1, 0, 0), (SchematicCell{"default:tree", 12, std::nullopt}));
  EXPECT_EQ(s.at(1, 1, 0), (SchematicCell{"flowers:mushroom_brown", 0, uint8_t(63)}));
  EXPECT_EQ(s.at(2, 1, 0), (SchematicCell{"air", 0, uint8_t(0)}));
  EXPECT_TRUE(schematic_is_valid(s));
}

TEST(Schematic, RejectsWhatItCannotRead) {
  // Lines count from 1 and the first error ends the parse. Errors found only at the end of the
  // text, such as a missing size or too few layers, carry no line number.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "no size given"},
      {"size 2 1\n", "line 1: size needs three numbers"},
      {"size 0 1 1\n", "line 1: each edge must be a whole number from 1 to 64"},
      {"size 65 1 1\n", "line 1: each edge must be a whole number from 1 to 64"},
      {"size 1 1 1\nnode ab x\n", "line 2: node needs a one-character key other than # and a name"},
      {"size 1 1 1\nnode a x chance=256\n", "line 2: chance must be a whole number from 0 to 255"},
      {"size 1 1 1\nnode a x color=2\n", "line 2: unknown node field color=2"},
      {"size 1 1 1\nnode a x\nnode a y\n", "line 3: key a declared twice"},
      {"size 2 1 1\nnode a x\nlayer\na\n", "line 4: a row needs 2 keys"},
      {"size 1 1 1\nnode a x\nlayer\nb\n", "line 4: undeclared key b"},
      {"size 1 1 1\nnode a x\nlayer\na\nlayer\na\n", "line 5: more layers than the size gives"},
      {"size 1 2 1\nnode a x\nlayer\na\n",
       "the template has fewer layers or rows than its size (1,2,1)"},
      {"size 1 1 1\nnode a x\nlayer\na\na\n", "line 5: more rows than the size gives"},
      {"size 1 1 1\nwhat\n", "line 2: unexpected \"what\""},
  };
  for (const auto& c : cases) {
    const auto r = parse_schematic(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.text;
    EXPECT_EQ(std::get<std::string>(r), c.error) << c.text;
  }
}

TEST(Schematic, LoadsFilesAndNamesTheFileInErrors) {
  const auto dir = std::filesystem::temp_directory_path();
  const auto good = dir / "kel-schematic-test.kts";
  // The unnamed stream is destroyed at the end of this statement, so the file is complete before
  // it is loaded.
  std::ofstream(good) << kLog;
  EXPECT_TRUE(std::holds_alternative<Schematic>(load_schematic_file(good)));
  std::filesystem::remove(good);
  const auto missing = load_schematic_file(good);
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing), "cannot read " + good.string());
}

TEST(Schematic, FacedirTurnsWithTheTemplate) {
  // A facedir is axis * 4 + turn, with six axes and four turns giving 0 to 23. Four quarter turns
  // must lead back to the start, one and three must cancel out, and two must equal one done twice.
  for (uint8_t p = 0; p < 24; ++p) {
    EXPECT_EQ(rotate_facedir(p, 4), p);
    EXPECT_EQ(rotate_facedir(rotate_facedir(p, 1), 3), p);
    EXPECT_EQ(rotate_facedir(p, 2), rotate_facedir(rotate_facedir(p, 1), 1));
  }
  // Upright nodes stay upright, turned about themselves.
  for (uint8_t p = 0; p < 4; ++p) EXPECT_LT(rotate_facedir(p, 1), 4);
  // A log lying along x (12: top towards +x) lies along z after a quarter turn, then along x
  // the other way, then along z the other way.
  EXPECT_EQ(rotate_facedir(12, 1) / 4, 2);  // top towards -z
  // 12 / 4 = 3 is the axis towards +x; successive quarter turns lead from 3 to 2, 4 and 1.
  EXPECT_EQ(rotate_facedir(12, 2) / 4, 4);  // top towards -x
  EXPECT_EQ(rotate_facedir(12, 3) / 4, 1);  // top towards +z
  // Values of 24 and up name no direction and come back unchanged.
  EXPECT_EQ(rotate_facedir(200, 1), 200);   // not a facedir value
}

}  // namespace
}  // namespace kel::mapgen
