// Check layers of the mesh: which elements a zone takes (a face at the mesh's edge goes with
// the one cell it has), the optional columns and their fields, and a face layer that has no
// roughness to show.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "qt_test_mesh.h"
#include "quadtree_results/qt_check_layers.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace qr = quadtree_results;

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
  q.cell(1).srf = 0.75;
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

}  // namespace
}  // namespace kivran::testing
