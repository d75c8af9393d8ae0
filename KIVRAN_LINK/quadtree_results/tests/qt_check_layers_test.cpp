// Check layers of the mesh: which elements a zone takes (a face at the mesh's edge goes with
// the one cell it has), the optional columns and their fields, and a face layer that has no
// roughness to show.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/console.h"
#include "qt_test_mesh.h"
#include "quadtree_results/qt_check_layers.h"
#include "quadtree_results/qt_varz_store.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace qr = quadtree_results;

// What a call writes to the console.
template <class F>
std::string console_of(F f) {
  std::ostringstream out;
  std::ostream* was = core::console_streams().out;
  core::console_streams().out = &out;
  f();
  core::console_streams().out = was;
  return out.str();
}

std::vector<std::string> lines_of(const std::string& p) {
  std::ifstream in(p);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

class QtCheckLayers : public QtMeshTest {
 protected:
  void SetUp() override {
    QtMeshTest::SetUp();
    commands::control_settings() = commands::ControlSettings{};
    two_levels();  // 20 cells of 10 m, 16 of 5 m
  }
  void TearDown() override {
    commands::control_settings() = commands::ControlSettings{};
    QtMeshTest::TearDown();
  }
  // Zone 1 holds the given cells.
  static void zone_of(const std::vector<int>& cells) {
    cell_selection::QtModel& q = qt_model();
    q.output_zones.assign(1, std::vector<std::uint8_t>(q.cells.size(), 0));
    for (int c : cells) q.output_zones[0][static_cast<std::size_t>(c - 1)] = 1;
  }
};

TEST_F(QtCheckLayers, AZoneTakesItsCellsAndTheFacesAndCornersTheyDecide) {
  cell_selection::QtModel& q = qt_model();
  // A u-face on the west edge of the mesh and a v-face on its south edge: each has only the
  // cell beyond it (the mesh here has inner faces only, so two are made edge faces).
  const int west = 1, south = 1;
  q.u_faces[0].cell_a = -1;
  q.v_faces[0].cell_a = -1;
  const int west_cell = core::at1(q.u_faces, west).cell_b + 1, south_cell = core::at1(q.v_faces, south).cell_b + 1;
  zone_of({west_cell, south_cell});
  EXPECT_TRUE(qr::ortis_uface_in_zone(west, 1));
  EXPECT_TRUE(qr::ortis_vface_in_zone(south, 1));
  EXPECT_TRUE(qr::ortis_cell_in_zone(west_cell, 1));
  // Zone 0 is everything; a zone never marked holds nothing.
  EXPECT_TRUE(qr::ortis_cell_in_zone(36, 0));
  EXPECT_FALSE(qr::ortis_cell_in_zone(1, 2));

  // The zone's grid layer holds its two cells; the same layer of zone 0 every cell.
  qr::ortis_write_grd_check(path("z1_grd_check.mif"), 1);
  qr::ortis_write_grd_check(path("all_grd_check.mif"), 0);
  EXPECT_EQ(lines_of(path("z1_grd_check.mid")).size(), west_cell == south_cell ? 1u : 2u);
  EXPECT_EQ(lines_of(path("all_grd_check.mid")).size(), q.cells.size());
  // The zone's points: its cells, the faces and corners they decide.
  qr::ortis_write_zpt_check(path("z1_zpt_check.mif"), 1);
  std::size_t faces = 0, corners = 0, cells = 0;
  for (const std::string& l : lines_of(path("z1_zpt_check.mid"))) {
    cells += l.find("\"C\"") != std::string::npos;
    faces += l.find("\"U\"") != std::string::npos || l.find("\"V\"") != std::string::npos;
    corners += l.find("\"H\"") != std::string::npos;
  }
  EXPECT_EQ(cells, west_cell == south_cell ? 1u : 2u);
  std::size_t want_faces = 0, want_corners = 0;
  for (std::size_t k = 1; k <= q.u_faces.size(); ++k) want_faces += qr::ortis_uface_in_zone(static_cast<int>(k), 1);
  for (std::size_t k = 1; k <= q.v_faces.size(); ++k) want_faces += qr::ortis_vface_in_zone(static_cast<int>(k), 1);
  for (std::size_t k = 1; k <= q.corners.size(); ++k) want_corners += qr::ortis_corner_in_zone(static_cast<int>(k), 1);
  EXPECT_EQ(faces, want_faces);
  EXPECT_GE(faces, 2u);
  EXPECT_EQ(corners, want_corners);
}

TEST_F(QtCheckLayers, OptionalColumnsFollowTheModelsInputs) {
  cell_selection::QtModel& q = qt_model();
  // Without the optional inputs: only the fixed columns.
  qr::ortis_write_zpt_check(path("plain_zpt_check.mif"), 0);
  std::string head;
  for (const std::string& l : lines_of(path("plain_zpt_check.mif"))) head += l + "\n";
  EXPECT_NE(head.find("Columns 4\n  ortis_id Integer\n  Type Char(1)\n  dx Float\n  Elevation Float\n"),
            std::string::npos)
      << head;

  // A storage reduction factor of 0.75 kept as its complement shows as 0.250; the soil id
  // follows; elevations and the initial level of a cell 1 m deep.
  q.options.has_srf = true;
  q.srf_to_write(1) = 0.75;
  q.cell(1).zc = 12.5;
  q.cell(1).depth = 1.0;
  q.cell(1).material = 7;
  q.cell(1).size = 10;
  // The per-cell roughness in use: materials keep their ids.
  q.options.has_cnm = true;
  qr::ortis_write_grd_check(path("srf_grd_check.mif"), 0);
  const std::vector<std::string> rec = lines_of(path("srf_grd_check.mid"));
  ASSERT_FALSE(rec.empty());
  EXPECT_EQ(rec[0], "       1,      10.000,    7,      12.500,      13.500,  0.250");
}

TEST_F(QtCheckLayers, FaceRoughnessWithoutFaceValuesEndsTheRun) {
  qt_model().options.has_cnm = true;  // roughness from the elements, whose arrays were never made
  const std::string out = fatal([&] { qr::ortis_wrt_chk_uvpt(path("x_uvpt_check.mif"), 0); });
  EXPECT_NE(out.find("Should not be here ortis_wrt_chk_uvpt[ortis_mesh%U%mn]"), std::string::npos) << out;
}

// The layered flow constrictions: only a type's last digit tells its face kind (13 a
// u-face), a record of another kind is reported and the ones after it still written.
TEST_F(QtCheckLayers, ConstrictionLayerShowsEachFacesBedAndLayers) {
  cell_selection::QtModel& q = qt_model();
  q.zu.assign(q.u_faces.size(), 0.0);
  q.zv.assign(q.v_faces.size(), 0.0);
  q.zu[1] = 10.5;
  q.zv[2] = 9.25;
  cell_selection::QtLfcEntry u{2, 13, {11, 12, 13}, {10, 50, 100}, {0.1, 0.25, 1.5}};
  cell_selection::QtLfcEntry bad{1, 5, {}, {}, {}};
  cell_selection::QtLfcEntry v{3, 4, {9.5, 10, 10.5}, {0, 25.4, 0}, {0, 0.05, 0}};
  q.lfc = {u, bad, v};
  const std::string out = console_of([&] { qr::ortis_wrt_chk_lfc(path("m_lfcsh_uvpt_check.mif")); });
  EXPECT_NE(out.find("Should not be here - ortis_wrt_chk_lfc [lfc_type]"), std::string::npos) << out;
  EXPECT_EQ(lines_of(path("m_lfcsh_uvpt_check.mid")),
            (std::vector<std::string>{
                "     10.50,     11.00,  10.,0.1000,     12.00,  50.,0.2500,     13.00, 100.,1.5000",
                "      9.25,      9.50,   0.,0.0000,     10.00,  25.,0.0500,     10.50,   0.,0.0000"}));
  std::string head;
  for (const std::string& l : lines_of(path("m_lfcsh_uvpt_check.mif"))) head += l + "\n";
  EXPECT_NE(head.find("Columns 10\n  Z_Bed Float\n  L1_Obvert Float\n  L1_pBlockage Float\n  L1_FLC Float\n"),
            std::string::npos)
      << head;
}

// The variable Z shape elements: a corner is left out without a word, an unknown kind with
// a console line; each trigger and reinstatement reads as the modeller set it.
TEST_F(QtCheckLayers, VariableZLayerTellsWhenEachElementChanges) {
  // The shapes' elements as the levels stored them: element, trigger cells, type, repeat,
  // interpolation, trigger, the second time, delay and period, base and change.
  qr::QtVarZStore& st = qr::ortis_varz_store();
  st.reset();
  const auto element = [](int n, int t1, int t2, int type, int repeat, int shape, std::array<double, 4> z,
                          double base, double change) {
    qr::QtVarZElement e;
    e.element = n, e.trigger1 = t1, e.trigger2 = t2, e.type = type, e.repeat = repeat, e.shape = shape;
    e.trigger = z[0], e.times = {z[1], z[2], z[3]}, e.initial = base, e.change = change;
    return e;
  };
  st.elements = {element(1, 0, 0, 1, 1, 1, {0, 0, 0, 0}, 0, 0),                 // a corner
                 element(2, 0, 0, 2, 1, 2, {3600, 7200, 0, 0}, 10, -1.5),       // a cell, by time
                 element(3, 17, 0, 13, 99999, 1, {12.5, 1800, 3600, 7200}, 9, 2),  // a u-face, by a level
                 element(1, 17, 23, 4, 1, 1, {0.3, 5400, 0, 1800}, 9.5, 0.25),  // a v-face, by a difference
                 element(1, 0, 0, 9, 1, 1, {0, 0, 0, 0}, 0, 0)};                 // no kind known
  const std::string out = console_of([&] { qr::ortis_wrt_chk_varz(path("m_vzsh_zpt_check.mif")); });
  EXPECT_NE(out.find("Should not be here - ortis_wrt_chk_varz [zuvh]"), std::string::npos) << out;
  const std::vector<std::string> rec = lines_of(path("m_vzsh_zpt_check.mid"));
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0], "     -1.50,        8.50,\"C\",    1.00,\"At time 1.h\",\"Not set\",\"Cubic\"");
  EXPECT_EQ(rec[1],
            "      2.00,       11.00,\"U\",    0.50,\"Water level at cell ID [17] exceeds 12.5\",\"Starting 1.h "
            "afterwards over a period of 2.h repeating indefinitely\",\"Linear\"");
  EXPECT_EQ(rec[2],
            "      0.25,        9.75,\"V\",    1.50,\"Water level difference between cell ID [17] and [23] exceeds "
            "0.3\",\"Starting 0.h afterwards over a period of 0.5h once only\",\"Linear\"");
}

}  // namespace
}  // namespace kivran::testing
