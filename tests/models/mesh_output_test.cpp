// Map output on the output mesh through the program: the lake at rest writes its .2dm mesh
// with an .xmdf and GUX .dat files of its level, depth and speed at every output time and
// their maxima at the end, besides grids and a netCDF raster. The files are read back with h5dump, QGIS's mesh
// and raster layers, gdalinfo and ncdump; QGIS renders the maximum depth to a PNG that stays
// in the build's test folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "qgis_check.h"

namespace kivran::testing {
namespace {

const ModelRun& lake_run() {
  static const ModelRun r = run_model("mesh_output", "mesh.kcf", "-b -nmb");
  return r;
}

TEST(MeshOutputModel, XmdfHoldsEveryOutputTimeAndTheMaxima) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = lake_run();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Run Finished"), std::string::npos) << r.console;
  ASSERT_TRUE(r.has("mesh.2dm"));
  ASSERT_TRUE(r.has("mesh.xmdf"));
  const fs::path x = r.file("mesh.xmdf");
  const std::string header = program_output("h5dump -H '" + x.string() + "'");
  // One root group, the run's, with the folders of the outputs below it.
  for (const char* g : {"/mesh/Temporal/Water Level", "/mesh/Temporal/Depth", "/mesh/Temporal/Velocity",
                        "/mesh/Temporal/Vector Velocity", "/mesh/Maximums/Water Level", "/mesh/Maximums/Depth",
                        "/mesh/Maximums/Velocity", "/mesh/Minimums/Water Level"}) {
    const std::vector<double> t = h5dump_values(x, std::string(g) + "/Times");
    EXPECT_FALSE(t.empty()) << g << "\n" << header;
  }
  // The minima's second pass writes no values, so it opens no dataset either.
  EXPECT_EQ(header.find("Time Outputs"), std::string::npos) << header;
  // Four output times in hours, each step of 54 corners and 40 cells.
  const std::vector<double> times = h5dump_values(x, "/mesh/Temporal/Depth/Times");
  ASSERT_EQ(times.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(times[k], static_cast<double>(k) / 60.0, 1e-6) << k;
  const std::vector<double> level = h5dump_values(x, "/mesh/Temporal/Water Level/Values");
  ASSERT_EQ(level.size(), 4u * 54u);
  for (std::size_t k = 0; k < level.size(); ++k) EXPECT_NEAR(level[k], 10.0, 1e-4) << k;
  // Each corner's depth is the lake's level over the corner's bed in the .2dm.
  const std::vector<double> depth = h5dump_values(x, "/mesh/Maximums/Depth/Values");
  ASSERT_EQ(depth.size(), 54u);
  const std::vector<std::string> mesh = r.lines("mesh.2dm");
  std::size_t node = 0;
  for (const std::string& l : mesh) {
    if (l.rfind("ND ", 0) != 0) continue;
    std::istringstream in(l.substr(3));
    int id = 0;
    double xx = 0, yy = 0, z = 0;
    in >> id >> xx >> yy >> z;
    ASSERT_LT(node, depth.size());
    EXPECT_NEAR(depth[node], std::max(0.0, 10.0 - z), 2e-3) << "node " << id;
    ++node;
  }
  EXPECT_EQ(node, 54u);
  // The two islands (elements 15 and 20 of the .2dm) stay dry at every step.
  const std::vector<double> active = h5dump_values(x, "/mesh/Temporal/Depth/Active");
  ASSERT_EQ(active.size(), 4u * 40u);
  for (std::size_t k = 0; k < active.size(); ++k) {
    const std::size_t e = k % 40 + 1;
    EXPECT_EQ(active[k], e == 15 || e == 20 ? 0.0 : 1.0) << "step " << k / 40 + 1 << " element " << e;
  }
  // The .dat of the depth: its 100-byte header, then per step (4 output times, the maxima
  // and the minima) the card, the flag byte and the time, 40 flags and 54 values, then the
  // end card.
  const std::string dat = r.text("mesh_d.dat");
  ASSERT_EQ(dat.size(), 100u + 6u * (4u + 1u + 4u + 40u + 4u * 54u) + 4u);
  for (std::size_t s = 0; s < 6; ++s) {
    const std::size_t at = 100 + s * 265;
    EXPECT_EQ(static_cast<unsigned char>(dat[at]), 200u) << s;
    EXPECT_EQ(dat.substr(at + 9, 40).find('\0'), 14u) << s;  // element 15 dry
  }
  const std::vector<double> maxs = h5dump_values(x, "/mesh/Temporal/Water Level/Maxs");
  ASSERT_EQ(maxs.size(), 4u);
  EXPECT_NEAR(maxs[3], 10.0, 1e-3);
}

TEST(MeshOutputModel, QgisOpensTheMeshWithItsResultsAndTheRaster) {
  if (!have_qgis()) GTEST_SKIP() << "QGIS not installed";
  const ModelRun& r = lake_run();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string m = qgis_check("mesh", "'" + r.file("mesh.2dm").string() + "' '" + r.file("mesh.xmdf").string() + "'");
  EXPECT_NE(m.find("valid True"), std::string::npos) << m;
  EXPECT_NE(m.find("dataset added True"), std::string::npos) << m;
  EXPECT_NE(m.find("vertices 54 faces 40"), std::string::npos) << m;
  for (const char* g : {"group Depth steps 4", "group Water Level steps 4", "group Vector Velocity steps 4",
                        "group Depth/Maximums steps 1"})
    EXPECT_NE(m.find(g), std::string::npos) << g << "\n" << m;

  // The GUX .dat file of the depth: the same steps, the maxima last.
  const std::string d = qgis_check("mesh", "'" + r.file("mesh.2dm").string() + "' '" + r.file("mesh_d.dat").string() + "'");
  EXPECT_NE(d.find("dataset added True"), std::string::npos) << d;
  EXPECT_NE(d.find("group Dep  mesh/Maximums steps 1"), std::string::npos) << d;

  // The maximum depth of the raster, drawn by QGIS, kept beside the test's other outputs.
  const char* work = std::getenv("KIVRAN_TEST_WORK");
  const fs::path png = (work ? fs::path(work) : r.dir) / (std::string("mesh_output_max_depth_") + kModelPrecision + ".png");
  const std::string q = qgis_check("raster", "'NETCDF:\"" + r.file("mesh.nc").string() + "\":maximum_depth' '" +
                                                 png.string() + "'");
  EXPECT_NE(q.find("valid True"), std::string::npos) << q;
  EXPECT_NE(q.find("size 8 5"), std::string::npos) << q;
  EXPECT_NE(q.find("extent 0.000 0.000 80.000 50.000"), std::string::npos) << q;
  EXPECT_NE(q.find("rendered True"), std::string::npos) << q;
  EXPECT_TRUE(fs::exists(png)) << png;
}

TEST(MeshOutputModel, GridsAndRasterBesideTheMesh) {
  if (!have_program("gdalinfo") || !have_program("ncdump")) GTEST_SKIP() << "GDAL or ncdump not installed";
  const ModelRun& r = lake_run();
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* g : {"grids/mesh_d_000_03_00.asc", "grids/mesh_d_Max.asc", "grids/mesh_h_Max.asc"}) {
    ASSERT_TRUE(r.has(g)) << g;
    const std::string info = program_output("gdalinfo '" + r.file(g).string() + "'");
    EXPECT_NE(info.find("Size is 8, 5"), std::string::npos) << g << "\n" << info;
    EXPECT_NE(info.find("NoData Value=-999"), std::string::npos) << g << "\n" << info;
  }
  const std::string header = program_output("ncdump -h '" + r.file("mesh.nc").string() + "'");
  for (const char* line : {"time = UNLIMITED ; // (4 currently)", "float depth(time, y, x) ;",
                           "float maximum_depth(static_time, y, x) ;"})
    EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
}

}  // namespace
}  // namespace kivran::testing
