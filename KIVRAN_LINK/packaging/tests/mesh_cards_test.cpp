// Field layouts of the mesh cards and the companion files.

#include "packaging/mesh_cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivran::testing {
namespace {

namespace pk = kivran::packaging;

// The card is "ND", a blank, a 9-wide id, two 16-wide coordinates, a 12-wide elevation and a
// 13-character tail: 2 + 1 + 9 + 16 + 16 + 12 + 13 = 69.
TEST(MeshCards, NodeCardColumns) {
  const std::string nd = pk::node_2d_card(7, 1234.5, 20.0, -0.25);
  EXPECT_EQ(nd, "ND         7        1234.500          20.000      -0.250  2  0. 0. 0.");
  EXPECT_EQ(nd.size(), 69u);
  // Too wide for its field: asterisks, the line keeps its layout.
  const std::string wide = pk::node_2d_card(1000000000, 1.0e12, 0.0, 0.0);
  // The id has ten digits, one more than its field; 1.0e12 with three decimals takes 17
  // characters, also one too many.
  EXPECT_EQ(wide.substr(3, 9), std::string(9, '*'));
  EXPECT_EQ(wide.substr(12, 16), std::string(16, '*'));
  EXPECT_EQ(wide.size(), 69u);
}

TEST(MeshCards, ElementCards) {
  const pk::CellPlace place{50001, 12, 345, 2};
  const std::int64_t q[4] = {1, 2, 3, 4};
  const std::int64_t t[3] = {5, 2, 1};
  const std::int64_t h[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::string e4q = pk::quad_card(3, q, place);
  const std::string e3t = pk::triangle_card(4, t, place);
  const std::string e9q = pk::quad9_card(5, h, place);
  // After the three-letter name come 10-wide ids, then 27 characters for material, row, column,
  // marker and domain: 3 + 5 * 10 + 27 = 80 for four nodes, and 3 + 4 * 10 + 27 = 70 for three.
  EXPECT_EQ(e4q, "E4Q         3         1         2         3         4 50001     12    345  2   2");
  EXPECT_EQ(e4q.size(), 80u);
  EXPECT_EQ(e3t.size(), 70u);
  EXPECT_EQ(e3t.substr(43), " 50001     12    345  2   2");
  // The nine-node card has no domain number and ends with the blank of its marker.
  EXPECT_EQ(e9q.size(), 127u);
  EXPECT_EQ(e9q.substr(e9q.size() - 4), "  2 ");
}

TEST(MeshCards, HeaderAndCompanionLines) {
  pk::GridHeader g;
  g.x0 = 1000.0;
  g.y0 = -2000.5;
  // The header holds radians and the card degrees, so pi / 6 is written as 30.000000.
  g.angle_radians = 3.14159265359 / 6.0;
  g.n_first = 3;
  g.n_second = 4;
  g.cell_size = 10.0;
  g.wll_offset = 10.0;
  const std::string h = pk::mesh2d_card(g);
  EXPECT_EQ(h,
            "MESH2D        1000.000       -2000.500   30.000000       3       4    10.000    10.000  10.000");
  EXPECT_EQ(h.size(), 94u);
  // Trailing blanks of the name are dropped inside the quotes.
  EXPECT_EQ(pk::meshpart_card("Domain_A    "), "MESHPART \"Domain_A\"");

  pk::MeshInfoCounts c;
  c.cell_elements = 10;
  c.cell_nodes = 19;
  c.total_elements = 10;
  c.total_nodes = 19;
  c.domains = 1;
  const std::vector<std::string> info = pk::mesh_info_lines(c);
  ASSERT_EQ(info.size(), 8u);
  EXPECT_EQ(info[2], "Number 2D Cell Elements == 10");
  // The mesh part count was left at its default above.
  EXPECT_EQ(info[7], "Number MeshParts == 0");

  const std::vector<std::string> sup = pk::super_file_lines(10, 19);
  EXPECT_EQ(sup, (std::vector<std::string>{"NumberElements == 10", "NumberNodes == 19", "OutputTimes =="}));

  const pk::MaterialColour extra[] = {{7, 1, 22, 255}};
  const std::vector<std::string> mat = pk::material_lines(extra);
  // Two heading lines, then three lines (MN, MC, MS) for each of eight built-in materials and the
  // extra one, which therefore starts at index 2 + 3 * 8 = 26.
  ASSERT_EQ(mat.size(), 2u + 3u * 9u);
  EXPECT_EQ(mat[2], "MN\t49998\t1D Override");
  EXPECT_EQ(mat[3], "MC\t49998\t255\t0\t0");
  EXPECT_EQ(mat[26], "MN   7  Mat_00007");
  EXPECT_EQ(mat[27], "MC   7    1   22  255");
  EXPECT_EQ(mat[28], "MS   7    0");
  // The colours of a model's materials do not change from run to run.
  const std::int32_t ids[] = {3, 9};
  // Two calls with the same ids must agree, so the colours may not depend on state left by an
  // earlier call.
  const auto a = pk::random_material_colours(ids);
  const auto b = pk::random_material_colours(ids);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1].red, b[1].red);
  for (const auto& m : a)
    for (int v : {m.red, m.green, m.blue}) EXPECT_TRUE(v >= 0 && v <= 255);
}

}  // namespace
}  // namespace kivran::testing
