// Set-up stage 3's mesh step: a model read through the first pass, the interpreter, stage
// s2 and the geometry step gets its whole-model mesh file from the workspace's zone flags.

#include <string>
#include <vector>

#include "geometry_control/domain_2d.h"
#include "packaging/mesh_writer.h"
#include "stage3_geometry_fixture.h"
#include "stages/setup_s3.h"
#include "stages/setup_s3_geometry.h"

namespace kivran::testing {
namespace {

namespace gc = geometry_control;

class Stage3Mesh : public Stage3GeometryTest {};

// 8 cells along x (the second index) and 5 along y (the first).
TEST_F(Stage3Mesh, WholeModelMeshFromTheWorkspace) {
  model_file("model.kgc",
             "Origin == 1000 2000\nOrientation Angle == 0\nCell Size == 10\nGrid Size (X,Y) == 80, 50\n"
             "Set Code == 1\nSet Zpt == 12\n");
  const stages::WorkspaceSizes s = size_model(
      "Geometry Control File == model.kgc\nStart Time == 0\nEnd Time == 1\nTimestep == 5\n"
      "Map Output Format == DAT\nMap Output Interval == 300\n");
  std::vector<real> a(static_cast<std::size_t>(s.mmc), real(0));
  std::vector<std::int32_t> ia(static_cast<std::size_t>(s.mmci), 0);
  std::vector<logical4> l(static_cast<std::size_t>(s.mmcl), 0);
  const run_state::Workspace5 w{a.data(), ia.data(), l.data(), nullptr, nullptr};
  gc::kdinit_2d_domain(1);
  const std::string o = fatal_or_none([&] {
    stages::set_geometry_read_limits(1);
    stages::read_domain_geometry(1, 0, w);
    stages::define_domain_output_zone(0, 1, w);
    stages::s3_services().write_mesh_files(0, w);
  });
  ASSERT_TRUE(o.empty()) << o;

  const packaging::MeshWriterState& st = packaging::mesh_writer_state();
  EXPECT_EQ(st.zones.at(0).running_node, 9 * 6);
  EXPECT_EQ(st.zones.at(0).running_element_id, 8 * 5);
  const std::vector<std::string> mesh = read_lines(dir_ / "model" / "M01.2dm");
  ASSERT_EQ(mesh.size(), 2u + 54u + 40u);
  EXPECT_EQ(mesh[0],
            "MESH2D        1000.000        2000.000    0.000000       5       8    10.000    10.000  10.000");
  EXPECT_EQ(mesh[2], "ND         1        1010.000        2010.000      12.000  2  0. 0. 0.");
  EXPECT_EQ(mesh.back().substr(53), " 50001      5      8  2   1");
}

}  // namespace
}  // namespace kivran::testing
