// Element routines over the hand-made two-level mesh: coordinates (first index along y, on
// a 2 by 3 level so that a swap shows), neighbour lists, face flags and values, corner
// relations, output zones and the breakline preparation.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_elements.h"
#include "qt_fixture.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;

class QtElements : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    build_two_level_mesh();
  }
};

using Pts = std::vector<std::pair<double, double>>;
Pts coords(int element, const char* kind) {
  real x[5], y[5];
  const int n = cs::cell_face_coords(element, kind, x, y);
  Pts out;
  for (int k = 0; k < n; ++k) out.emplace_back(x[k], y[k]);
  return out;
}

TEST_F(QtElements, CoordinatesPutTheFirstIndexAlongY) {
  // Cell 5 is row 2, column 3 of level 1: x 1020-1030, y 510-520.
  EXPECT_EQ(coords(5, "C"), (Pts{{1025, 515}}));
  EXPECT_EQ(coords(5, "GRD"), (Pts{{1030, 520}, {1030, 510}, {1020, 510}, {1020, 520}, {1030, 520}}));
  // U-face 3 (row 2, column 2): the east side of cell 4, x = 1020.
  EXPECT_EQ(coords(3, "U"), (Pts{{1020, 515}}));
  EXPECT_EQ(coords(3, "U-FACE"), (Pts{{1020, 520}, {1020, 510}}));
  // V-face 3 (level 2, row 2, column 1): the north side of cell 8, y = 510.
  EXPECT_EQ(coords(3, "V"), (Pts{{1022.5, 510}}));
  EXPECT_EQ(coords(3, "V-FACE"), (Pts{{1020, 510}, {1025, 510}}));
  // Corner 5 (level 2, row 1, column 0).
  EXPECT_EQ(coords(5, "H"), (Pts{{1020, 505}}));
  // Any other kind is a cell and then not a known point kind.
  EXPECT_NE(fatal([] { coords(1, "X"); }).find("should not be here [geom_tf_cell_coords]"), std::string::npos);
}

TEST_F(QtElements, CoordinatesTurnWithTheOrientation) {
  cs::QtLevel& l = cs::qt_model().levels[0];
  l.r = 10 * std::cos(M_PI / 2);
  l.s = 10 * std::sin(M_PI / 2);
  // Turned by 90 degrees: the level's x axis points north, its y axis west.
  const Pts c = coords(5, "C");
  EXPECT_NEAR(c[0].first, 1000 - 15, 1e-9);
  EXPECT_NEAR(c[0].second, 500 + 25, 1e-9);
}

TEST_F(QtElements, WorkingGridOfALevel) {
  cs::qt_model().current_level = 1;
  const auto d = cs::select_quadtree_level();
  EXPECT_EQ(std::make_tuple(d.nx, d.ny, d.first_row, d.last_row, d.first_col, d.last_col),
            std::make_tuple(6, 7, 3, 4, 3, 5));
  double x = 0, y = 0;
  d.cell_centre(4, 5, x, y);  // padded cell of level cell (2, 3)
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(1025.0, 515.0));

  // Zone marks: the mask holds 7 at padded (4, 3) (cell 3) and 0 elsewhere.
  std::vector<std::int32_t> mask(static_cast<std::size_t>(d.nx * d.ny), 0);
  mask[static_cast<std::size_t>(3 + 2 * d.nx)] = 7;
  cs::mark_qt_mesh_cells(2, d, mask);
  const auto& z = cs::qt_model().output_zones;
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[1], (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0, 0, 0, 0}));

  cs::qt_model().current_level = 3;
  EXPECT_NE(fatal([&] { cs::mark_qt_mesh_cells(1, d, mask); }).find("[ortis_get_mesh_num - i2d]"), std::string::npos);
}

TEST_F(QtElements, ZeroDomainArrays) {
  std::vector<real> a{5, 5}, b{6}, c{7}, d{8};
  cs::zero_domain_arrays(a, b, false, c, d);
  EXPECT_EQ(std::make_tuple(a[1], b[0], c[0], d[0]), std::make_tuple(real(0), real(0), real(7), real(8)));
  cs::zero_domain_arrays(a, b, true, c, d);
  EXPECT_EQ(std::make_pair(c[0], d[0]), std::make_pair(real(1), real(1)));
}

TEST_F(QtElements, Neighbours) {
  EXPECT_EQ(cs::ortis_cell_face_neighbours(2), (std::array<int, 8>{1, 6, 8, 4, -1, -1, -1, -1}));
  EXPECT_EQ(cs::ortis_cell_face_neighbours(5), (std::array<int, 8>{4, 8, 9, -1, -1, -1, -1, -1}));
  EXPECT_EQ(cs::ortis_cell_diagonal_neighbours(8), (std::array<int, 4>{5, 7, 2, 4}));
  EXPECT_EQ(cs::ortis_cell_diagonal_neighbours(1), (std::array<int, 4>{4, -1, -1, -1}));
  // Two east faces leading to the same cell: listed once, its second slot -1.
  cs::qt_model().u_faces[4].cell_b = 5;
  EXPECT_EQ(cs::ortis_cell_face_neighbours(2), (std::array<int, 8>{1, 6, -1, 4, -1, -1, -1, -1}));
}

TEST_F(QtElements, FaceFlagsAndValues) {
  cs::QtModel& q = cs::qt_model();
  q.cell_values.resize(9);
  q.cell_values2.resize(9);
  for (int c = 1; c <= 9; ++c) {
    core::at1(q.cell_values, c) = real(10 * c);
    core::at1(q.cell_values2, c) = real(c);
  }
  struct Case {
    int face, kind;
    bool a_on, b_on;
    int flag;
  };
  // u-face 4 joins cell 2 (10 m) and cell 6 (5 m).
  for (const Case& k : {Case{4, 3, true, true, 1}, Case{4, 3, false, true, 1}, Case{4, 3, true, false, 0},
                        Case{4, 3, false, false, 0}, Case{1, 3, true, false, 1}, Case{1, 5, true, true, -1}}) {
    const cs::QtFace& f = (k.kind == 4 ? q.v_faces : q.u_faces)[static_cast<std::size_t>(k.face - 1)];
    for (auto& c : q.cells) c.output_active = false;
    q.cells[static_cast<std::size_t>(f.cell_a)].output_active = k.a_on;
    q.cells[static_cast<std::size_t>(f.cell_b)].output_active = k.b_on;
    EXPECT_EQ(cs::qt_face_flag(k.face, k.kind), k.flag) << k.face << " " << k.a_on << k.b_on;
  }
  for (auto& c : q.cells) c.output_active = true;
  cs::QtFaceValue v = cs::qt_face_values(4, 3, 1, -99, 3);
  EXPECT_NEAR(v.value, 0.309017 * 20 + 0.690983 * 60, 1e-5);  // the smaller cell 6 weighs more
  EXPECT_NEAR(v.value2, 0.309017 * 2 + 0.690983 * 6, 1e-6);
  EXPECT_TRUE(v.weighted);
  EXPECT_FALSE(v.one_sided);
  v = cs::qt_face_values(1, 3, 1, -99, 1);  // equal sizes, scalar
  EXPECT_EQ(std::make_tuple(v.value, v.value2, v.weighted), std::make_tuple(15.0, -99.0, false));
  q.cell(1).output_active = false;
  v = cs::qt_face_values(1, 3, 1, -99, 4);
  EXPECT_EQ(std::make_tuple(v.value, v.value2, v.one_sided), std::make_tuple(20.0, 2.0, true));
  v = cs::qt_face_values(1, 3, 2, -99, 4);
  EXPECT_EQ(std::make_pair(v.value, v.value2), std::make_pair(-99.0, -99.0));
  v = cs::qt_face_values(1, 7, 1, -5, 4);
  EXPECT_EQ(std::make_tuple(v.value, v.one_sided, v.weighted), std::make_tuple(-5.0, true, false));
}

TEST_F(QtElements, CellsAtACornerOfAnotherLevel) {
  struct Case {
    int corner, level;
    bool result;
    int cell, position;
  };
  for (const Case& k : {
           Case{2, 1, false, -1, -1},  // the corner's own level
           Case{4, 1, true, 5, 7},     // on the south side of the larger cell 5
           Case{5, 1, true, 2, 8},     // on the east side of cell 2
           Case{2, 2, true, 8, 2},     // cell 8 is smaller than the corner's level-1 cells
       }) {
    if (k.corner == 2 && k.level == 2) {
      // A cell smaller than the corner level's cells has no position.
      EXPECT_NE(fatal([&] {
                  int c = 0, p = 0;
                  cs::ortis_cell_shares_corner_i2d(k.corner, k.level, c, p);
                }).find("[ortis_cell_shares_corner_i2d]"),
                std::string::npos);
      continue;
    }
    int c = 0, p = 0;
    EXPECT_EQ(cs::ortis_cell_shares_corner_i2d(k.corner, k.level, c, p), k.result) << k.corner;
    EXPECT_EQ(std::make_pair(c, p), std::make_pair(k.cell, k.position)) << k.corner;
  }
  // Corner 3 of level 2 seen from level 1: no level-1 cell stands there.
  int c = 0, p = 0;
  EXPECT_FALSE(cs::ortis_cell_shares_corner_i2d(3, 1, c, p));
}

TEST_F(QtElements, BreaklineCornersCollectTheirFlaggedFaces) {
  cs::QtModel& q = cs::qt_model();
  q.breaks = {cs::QtBreakRecord{}, cs::QtBreakRecord{}};
  q.breaks[0].corner = 1;
  q.breaks[1].corner = 4;
  q.u_break_faces = {{2, 1}, {1, 0}, {7, 1}};
  q.v_break_faces = {{4, 1}, {1, 1}};
  static std::vector<std::tuple<int, int, double, double, double>> seen;
  seen.clear();
  cs::qt_breakline_services().at_point = [](int r, int b, double x, double y, double s) {
    seen.emplace_back(r, b, x, y, s);
  };
  cs::process_brk_intrp_zh_ortis(0);
  cs::qt_breakline_services() = {};
  // Corner 1: u-face 2 (its second u-face: third flag); u-face 1 is not flagged; v-face 1 (fourth flag).
  EXPECT_EQ(q.breaks[0].n_faces, 2);
  EXPECT_EQ(q.breaks[0].kinds, (std::array<int, 4>{3, 4, 0, 0}));
  EXPECT_EQ(q.breaks[0].faces, (std::array<int, 4>{2, 1, 0, 0}));
  EXPECT_EQ(q.breaks[0].sides, (std::array<bool, 4>{false, false, true, true}));
  // Corner 4: u-face 7 (first flag) and v-face 4 (its second v-face: second flag).
  EXPECT_EQ(q.breaks[1].sides, (std::array<bool, 4>{true, true, false, false}));
  EXPECT_EQ(q.corner_break_record[3], 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], std::make_tuple(2, 0, 1025.0, 510.0, 5.0));
  EXPECT_NE(out_.str().find("... Finished processing breakline ZH points"), std::string::npos);
}

// Once the solver library holds the mesh the face records narrow to their cells (a face's two
// cells and the face counts unchanged) and the level maps go; a look-up by place after that
// ends the run rather than finding no element.
TEST_F(QtElements, AfterTheHandOverFacesKeepTheirCellsAndLookUpsByPlaceStop) {
  cs::QtModel& q = cs::qt_model();
  const std::size_t nu = q.u_faces.size(), nv = q.v_faces.size();
  // U-face 4 joins cells 2 and 6 (0-based 1 and 5); v-face 3 joins cells 8 and 5.
  q.narrow_face_records();
  EXPECT_TRUE(q.u_faces.empty() && q.v_faces.empty());
  ASSERT_EQ(q.face_count(true), nu);
  ASSERT_EQ(q.face_count(false), nv);
  EXPECT_EQ(q.face_cells(true, 3).cell_a, 1);
  EXPECT_EQ(q.face_cells(true, 3).cell_b, 5);
  EXPECT_EQ(q.face_cells(false, 2).cell_a, 7);
  EXPECT_EQ(q.face_cells(false, 2).cell_b, 4);
  EXPECT_EQ(q.level(1).mesh_cell(2, 3), 5);
  cs::require_level_maps("a look-up");
  q.release_level_maps();
  EXPECT_TRUE(q.level(1).cell_map.empty() && q.level(2).corner_map.empty());
  EXPECT_NE(fatal([] { cs::require_level_maps("a look-up"); }).find("level maps were handed back"), std::string::npos);
}

TEST_F(QtElements, AModelWithoutMeshEndsWithAMessage) {
  cs::qt_model().reset();
  EXPECT_NE(fatal([] { cs::require_quadtree_mesh("automatic HQ boundaries"); })
                .find("ERROR 0090 - The quadtree mesh tables for automatic HQ boundaries are not available in this build."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
