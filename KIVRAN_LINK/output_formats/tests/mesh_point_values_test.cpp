// Values carried from cells, faces and corners to the mesh points, on a grid of 7 rows by
// 5 columns with the cells of interest off its diagonal.

#include "output_formats/mesh_point_values.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "mesh_grid_fixture.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;
using G = MeshGrid;
constexpr double kTol = sizeof(real) == 8 ? 1e-12 : 1e-5;

TEST(MeshPointValues, WeirFaceLevelIsTwoThirdsOfTheUpstreamHead) {
  G g;
  g.wet(5, 2, 10.0);
  g.wet(5, 3, 9.0);
  g.code_u[G::at(5, 2)] = -2;
  g.bed_u[G::at(5, 2)] = real(-8.5);  // ground 8.5
  const of::PointValueContext c = g.context();
  EXPECT_NEAR(of::kdwrguxf_dat_fancy_dwi(c, 5, 2, of::kUFace), 9.5, kTol);
  // Codes between -1.4 and 1 take the mean; a dry neighbour leaves the cell's own level.
  g.code_u[G::at(5, 2)] = 0;
  EXPECT_NEAR(of::kdwrguxf_dat_fancy_dwi(c, 5, 2, of::kUFace), 9.5, kTol);
  g.wet_cell[G::at(5, 3)] = 0;
  EXPECT_NEAR(of::kdwrguxf_dat_fancy_dwi(c, 5, 2, of::kUFace), 10.0, kTol);
  // The dry side: the wet neighbour's level, else the face's ground.
  EXPECT_NEAR(of::kdwrguxf_dat_fancy_ddi(c, 5, 3, of::kCentre), 0.0, kTol);
  EXPECT_NEAR(of::kdwrguxf_dat_fancy_ddi(c, 4, 2, of::kVFace), 10.0, kTol);
  EXPECT_NEAR(of::kdwrguxf_dat_fancy_ddi(c, 5, 3, of::kUFace), 0.0, kTol);
}

TEST(MeshPointValues, CornerLevels) {
  G g;
  g.wet(3, 2, 1.0), g.wet(4, 2, 2.0), g.wet(3, 3, 3.0), g.wet(4, 3, 4.0);
  of::PointValueContext c = g.context();
  EXPECT_NEAR(of::corner_level_wet_cell(c, 3, 2), 2.5, kTol);  // plain mean, codes within +-1
  // One coded u-face between two wet cells: exactly that face's level.
  g.code_u[G::at(4, 2)] = 2;
  g.point_level[c.layer(of::kUFace) + G::at(4, 2)] = 3.75;
  EXPECT_NEAR(of::corner_level_wet_cell(c, 3, 2), 3.75, kTol);
  // Only the diagonal pair wet: their mean, whatever the codes.
  g.wet_cell[G::at(4, 2)] = 0, g.wet_cell[G::at(3, 3)] = 0;
  EXPECT_NEAR(of::corner_level_wet_cell(c, 3, 2), 2.5, kTol);
  // No wet cell: the ground at the corner.
  G dry;
  dry.bed_corner[G::at(6, 4)] = real(-7.25);
  EXPECT_NEAR(of::corner_level_dry_cell(dry.context(), 6, 4), 7.25, kTol);
}

TEST(MeshPointValues, CarriersByKind) {
  G g;
  for (int j = 1; j <= G::kCols; ++j)
    for (int i = 1; i <= G::kRows; ++i) g.level[G::at(i, j)] = static_cast<real>(10 * i + j);
  const of::PointValueContext c = g.context();
  const std::span<const real> a = g.level;
  EXPECT_NEAR(of::point_from_cell_values(c, a, 5, 2, of::kCorner), (52 + 62 + 53 + 63) / 4.0, kTol);
  EXPECT_NEAR(of::point_from_cell_values(c, a, 5, 2, of::kCentre), 52, kTol);
  EXPECT_NEAR(of::point_from_cell_values(c, a, 5, 2, of::kUFace), (52 + 53) / 2.0, kTol);
  EXPECT_NEAR(of::point_from_cell_values(c, a, 5, 2, of::kVFace), (52 + 62) / 2.0, kTol);
  EXPECT_NEAR(of::point_from_corner_values(c, a, 5, 3, of::kCentre), (42 + 52 + 43 + 53) / 4.0, kTol);
  EXPECT_NEAR(of::point_from_corner_values(c, a, 5, 3, of::kUFace), (43 + 53) / 2.0, kTol);
  EXPECT_NEAR(of::point_from_corner_values(c, a, 5, 3, of::kVFace), (52 + 53) / 2.0, kTol);
  // Wet cells only, with and without the ground behind them.
  g.wet(5, 2, 52), g.wet(6, 3, 63);
  g.bed_corner[G::at(2, 4)] = real(-1.5);
  EXPECT_NEAR(of::point_from_wet_cells(c, a, true, 5, 2, of::kCorner), (52 + 63) / 2.0, kTol);
  EXPECT_NEAR(of::point_from_wet_cells(c, a, true, 2, 4, of::kCorner), 1.5, kTol);
  EXPECT_NEAR(of::point_from_wet_cells(c, a, false, 2, 4, of::kCorner), 0.0, kTol);
}

TEST(MeshPointValues, FaceCarriersAndInverseRoot) {
  G g;
  std::vector<real> u = G::cells<real>(), v = G::cells<real>();
  u[G::at(4, 2)] = real(0.04), u[G::at(5, 2)] = real(0.0);
  v[G::at(4, 2)] = real(0.0), v[G::at(4, 3)] = real(0.0);
  const of::PointValueContext c = g.context();
  // Faces of the window count wet or not; a value of 0 under the inverse root does not count.
  EXPECT_NEAR(of::point_from_window_faces(c, u, v, 4, 2, of::kCorner, true), 5.0, kTol);
  EXPECT_NEAR(of::point_from_window_faces(c, u, v, 4, 2, of::kCorner, false), 0.01, kTol);
  EXPECT_NEAR(of::point_from_window_faces(c, u, v, 4, 3, of::kVFace, true), 0.0, kTol);
  // Wet faces only.
  g.wet_u[G::at(4, 2)] = -1, g.wet_u[G::at(5, 2)] = -1;
  EXPECT_NEAR(of::point_from_wet_faces(c, u, v, 4, 2, of::kCorner, true), 5.0, kTol);
  EXPECT_NEAR(of::point_from_wet_faces(c, u, v, 4, 2, of::kCorner, false), 0.02, kTol);
  EXPECT_NEAR(of::point_from_wet_faces(c, u, v, 3, 3, of::kCorner, true), 0.0, kTol);  // nothing wet
}

TEST(MeshPointValues, DepthsUnitFlowsAndVectors) {
  G g;
  g.wet(3, 4, 0.0005), g.wet(3, 5, 0.0005);
  g.wet_u[G::at(3, 4)] = -1;
  g.vel_u[G::at(3, 4)] = real(2);
  of::PointValueContext c = g.context();
  double ratio = 0;
  // The capped, widened depth against 0.001, not against the depth itself.
  EXPECT_NEAR(of::u_face_unit_flow(c, 3, 4, ratio), 0.001, 1e-9);
  EXPECT_NEAR(ratio, 0.5, 1e-6);
  g.width_u[G::at(3, 4)] = real(0.5);
  EXPECT_NEAR(of::u_face_unit_flow(c, 3, 4, ratio), 0.0005, 1e-9);
  c.face_depth_switch = true;
  EXPECT_NEAR(of::u_face_unit_flow(c, 3, 4, ratio), 0.001, 1e-9);
  EXPECT_EQ(ratio, 1.0);
  EXPECT_EQ(of::v_face_unit_flow(c, 3, 4, ratio), 0.0);  // the cell below is dry
  EXPECT_EQ(ratio, 1.0);
  // Depths are never negative.
  g.point_level[c.layer(of::kCentre) + G::at(6, 2)] = -3;
  g.bed_cell[G::at(6, 2)] = real(1);
  EXPECT_EQ(of::depth_at_point(c, 6, 2, of::kCentre), 0.0);
  g.point_level[c.layer(of::kVFace) + G::at(6, 2)] = 3;
  g.bed_v[G::at(6, 2)] = real(-1);
  EXPECT_NEAR(of::depth_at_point(c, 6, 2, of::kVFace), 2.0, kTol);

  EXPECT_EQ(of::face_code_weight(0.0), 1.0);
  EXPECT_EQ(of::face_code_weight(-2.0), 2.0);
  EXPECT_EQ(of::face_code_weight(5.0), 3.0);
  double a = 6, b = -8, m = 0, d = 0;
  of::mean_vector_polar(2, a, 2, b, m, d);
  EXPECT_EQ(a, 3.0);
  EXPECT_NEAR(m, 5.0, 1e-12);
  EXPECT_NEAR(d, std::atan2(-4.0, 3.0), 1e-12);
  a = 1e-7, b = 0;
  of::mean_vector_polar(1, a, 0, b, m, d);
  EXPECT_EQ(m, 0.0);
  EXPECT_EQ(d, 0.0);
}

class MeshPointFatal : public CoreServicesTest {};

TEST_F(MeshPointFatal, ImpossibleKinds) {
  G g;
  const of::PointValueContext c = g.context();
  std::string text = fatal_console_text(out_, [&] { of::depth_at_point(c, 3, 3, 5); });
  EXPECT_NE(text.find("should not be here - kdwrguxf_dat_fancy - ind()"), std::string::npos) << text;
  text = fatal_console_text(out_, [&] { of::point_from_cell_values(c, g.level, 3, 3, 0); });
  EXPECT_NE(text.find("should not be here - kdwrguxf_dat"), std::string::npos) << text;
  g.wet(3, 3, 1.0);
  text = fatal_console_text(out_, [&] { of::kdwrguxf_dat_fancy_dwi(c, 3, 3, 7); });
  EXPECT_NE(text.find("should not be here - kdwrguxf_dat_fancy_dwi"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
