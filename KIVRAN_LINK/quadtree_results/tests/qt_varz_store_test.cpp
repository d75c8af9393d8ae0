// Layered flow constrictions and variable Z shapes of a level's grid stored on the quadtree
// mesh (a 2 m cell beside four 1 m cells): the element at each grid position takes its
// entry, entries off the level are dropped, corners follow their faces' shapes, and the
// stores stop before they outgrow their room.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../gis/tests/gis_test_support.h"
#include "../../quadtree_setup/tests/level_drawing.h"
#include "cell_selection/qt_mesh.h"
#include "core/exit_state.h"
#include "quadtree_results/qt_varz_store.h"
#include "quadtree_setup/mesh_library.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace gc = geometry_control;

class QtVarZStore : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    previous_ = core::set_terminator(&core::throwing_terminator);
    quadtree_setup::mesh_library().free_mesh();
    qt_model().reset();
    quadtree_results::ortis_varz_store().reset();
    build_coarse_beside_fine(1);
    qt_model().current_level = 2;
  }
  void TearDown() override {
    quadtree_setup::mesh_library().free_mesh();
    qt_model().reset();
    quadtree_results::ortis_varz_store().reset();
    core::set_terminator(previous_);
    GisTest::TearDown();
  }
  // The fine level's u-face (i, j) in mesh numbering.
  static int uface(int i, int j) {
    const cell_selection::QtLevel& l = qt_model().level(2);
    return l.uface_map[l.cell_index(i, j)];
  }
  core::TerminateFn previous_ = nullptr;
};

TEST_F(QtVarZStore, LayeredConstrictionsGoOntoTheirFaces) {
  // The fine level's u-face (1, 3) lies at grid position (3, 5); (9, 9) is off the level and
  // (3, 3) holds no face of it (the coarse cell covers its first two columns).
  gc::LfcRow r;
  r.type = 23;
  r.i = 3;
  r.j = 5;
  r.blockage = {10, 20, 30};
  r.flc = {0.1, 0.2, 0.3};
  r.obvert = {-11, -12, -13};
  std::vector<gc::LfcRow> rows{r, r, r};
  rows[1].i = rows[1].j = 9;
  rows[2].j = 3;
  ASSERT_GT(uface(1, 3), 0);
  quadtree_results::ortis_store_lfc(0, rows, 10);
  const auto& lfc = qt_model().lfc;
  ASSERT_EQ(lfc.size(), 1u);
  EXPECT_EQ(lfc[0].element, uface(1, 3));
  EXPECT_EQ(lfc[0].type, 23);
  EXPECT_EQ(lfc[0].level, (std::array<double, 3>{11, 12, 13}));
  EXPECT_EQ(lfc[0].blockage, r.blockage);
  EXPECT_EQ(lfc[0].loss, r.flc);
  // An unknown type stops the run; one entry past the room stops it too.
  rows[0].type = 5;
  EXPECT_NE(fatal([&] { quadtree_results::ortis_store_lfc(0, {rows[0]}, 10); }).find("unrecognised lFC_type"),
            std::string::npos);
  EXPECT_NE(fatal([&] { quadtree_results::ortis_store_lfc(0, {r}, 1); }).find("nlfc.gt.ortis_lfc%mlfc"),
            std::string::npos);
}

TEST_F(QtVarZStore, VariableZShapesAndTheCornersThatFollowThem) {
  gc::VarZRow face;
  face.type = 13;
  face.a = {3, 0, 0, 0, 1};
  face.b = {5, 0, 0};
  face.c = {1.5, 0.25, 0.5, 0, 0, 0, 0, 0};
  face.e = {12, -2};
  gc::VarZRow cell = face;
  cell.type = 2;
  cell.a = {3, 4, 0, 0, 1};
  cell.c[3] = 1;
  gc::VarZRow off = face;
  off.a[0] = 2;  // grid row 2: position 0 of the level, no face there
  gc::VarZRow corner;
  corner.type = 1;
  corner.a = {2, 0, 0, 0, 0};  // the level's corner row 0
  corner.b = {5, 0, 0};
  corner.e = {11, -1};
  quadtree_results::ortis_store_varz(0, {face, cell, off, corner}, 10);
  const auto& st = quadtree_results::ortis_varz_store();
  ASSERT_EQ(st.elements.size(), 2u);
  const quadtree_results::QtVarZElement& e = st.elements[0];
  EXPECT_EQ(e.element, uface(1, 3));
  EXPECT_EQ(e.type, 13);
  EXPECT_EQ(e.trigger, 5400.0);  // a time without a trigger cell
  EXPECT_EQ(e.times, (std::array<double, 3>{900, 1800, 0}));
  EXPECT_EQ(e.repeat, 1);        // no fourth time: no repeats
  EXPECT_EQ(st.elements[1].trigger, 1.5);  // a level with one
  EXPECT_EQ(st.elements[1].trigger1, 4);
  EXPECT_EQ(st.elements[1].repeat, 99999);
  // The corner at the foot of the u-face follows it.
  ASSERT_EQ(st.corners.size(), 1u);
  const quadtree_results::QtVarZCorner& k = st.corners[0];
  const cell_selection::QtCorner& h = qt_model().corners[static_cast<std::size_t>(k.corner - 1)];
  EXPECT_EQ(h.i, 0);
  EXPECT_EQ(k.face, uface(1, 3));
  EXPECT_EQ(k.element, 1);
  ASSERT_EQ(qt_model().corner_links.size(), 1u);
  EXPECT_EQ(qt_model().corner_links[0].shape, 1);
  EXPECT_EQ(qt_model().shapes[0], (std::array<double, 2>{12, -2}));
  // Room for one shape only: the second stops the run.
  quadtree_results::ortis_varz_store().reset();
  EXPECT_NE(fatal([&] { quadtree_results::ortis_store_varz(0, {face, cell}, 1); }).find("ortis_store_varz"),
            std::string::npos);
}

// A corner no variable Z face reaches keeps no link and says so.
TEST_F(QtVarZStore, AnUnlinkedCornerStaysUnlinked) {
  gc::VarZRow corner;
  corner.type = 1;
  corner.a = {2, 0, 0, 0, 0};
  corner.b = {5, 0, 0};
  quadtree_results::ortis_store_varz(0, {corner}, 10);
  ASSERT_EQ(quadtree_results::ortis_varz_store().corners.size(), 1u);
  EXPECT_EQ(quadtree_results::ortis_varz_store().corners[0].element, 0);
  EXPECT_TRUE(qt_model().corner_links.empty());
  EXPECT_NE(out().find("not connected to any varz face"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
