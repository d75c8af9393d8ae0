// VTK files of the mesh and of single layers, read back by an outside reader (meshio) for
// the points and polygons, and byte for byte for the cell data that reader leaves out.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "kivran_testing.h"
#include "mesh_fixture.h"

using namespace ortis_test;
namespace kt = kivran::testing;
namespace fs = std::filesystem;

namespace {

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }
bool have_meshio() { return std::system((python() + " -c 'import meshio' >/dev/null 2>&1").c_str()) == 0; }

// What meshio read: points, then polygons in file order.
struct Read {
  std::vector<std::vector<double>> points;
  std::vector<std::vector<int>> polygons;
  std::string data;
};

Read meshio_read(const fs::path& file) {
  const std::string script = std::string(KIVRAN_SOURCE_ROOT) + "/KIVRAN_ORTIS/tests/vtk_read.py";
  std::istringstream in(kt::program_output(python() + " '" + script + "' '" + file.string() + "' 2>&1"));
  Read r;
  std::string tag;
  while (in >> tag) {
    if (tag == "P") {
      std::vector<double> p(3);
      in >> p[0] >> p[1] >> p[2];
      r.points.push_back(p);
    } else if (tag == "C") {
      int n;
      in >> n;
      std::vector<int> c(static_cast<std::size_t>(n));
      for (int& k : c) in >> k;
      r.polygons.push_back(c);
    } else if (tag == "DATA") {
      std::getline(in, r.data);
      r.data.erase(0, r.data.find_first_not_of(" "));
    } else {
      ADD_FAILURE() << "meshio: " << tag << in.rdbuf();
      break;
    }
  }
  return r;
}

// The nested block of the mesh tests: cells of 4, 2 and 1 m, polygons of 4 and 5 points.
Mesh nested_block() {
  EXPECT_EQ(add(layer(0, 0, 4, 4, 4)), 0);
  EXPECT_EQ(add(layer(0, 0, 2, 8, 8, [](int i, int j) { return i >= 2 && i <= 5 && j >= 2 && j <= 5; })), 0);
  EXPECT_EQ(add(layer(0, 0, 1, 16, 16, [](int i, int j) { return (i == 6 || i == 7) && (j == 6 || j == 7); })), 0);
  return calculate();
}

struct Results {
  std::vector<double> z, h, u, v, nut;
  explicit Results(int n) {
    for (int c = 0; c < n; ++c) {
      z.push_back(0.5 * c), h.push_back(0.25 * c + 1), u.push_back(c - 10.0), v.push_back(-0.125 * c);
      nut.push_back(0.01 * c);
    }
  }
  void write() { ortisMesh_writeVTK(z.data(), h.data(), u.data(), v.data(), nut.data()); }
};

std::string after(const std::string& text, const std::string& from) {
  const std::size_t p = text.find(from);
  return p == std::string::npos ? std::string() : text.substr(p);
}

}  // namespace

TEST(OrtisMeshVtk, MeshFileReadsBackAsTheMeshPolygons) {
  if (!have_meshio()) GTEST_SKIP() << "python3-meshio is not installed";
  const Mesh m = nested_block();
  Results r(m.nc);
  r.write();
  ASSERT_TRUE(fs::exists("out0000.vtk"));
  const Read got = meshio_read("out0000.vtk");
  // Points are the corners with the mean bed level of their cells.
  ASSERT_EQ(got.points.size(), static_cast<std::size_t>(m.nk));
  std::vector<double> sum(static_cast<std::size_t>(m.nk)), count(sum.size());
  for (int c = 0; c < m.nc; ++c)
    for (int k : m.cell_corners(c)) sum[k] += r.z[c], count[k] += 1;
  for (int k = 0; k < m.nk; ++k) {
    EXPECT_EQ(got.points[k][0], m.kx[k]);
    EXPECT_EQ(got.points[k][1], m.ky[k]);
    EXPECT_FLOAT_EQ(got.points[k][2], sum[k] / count[k]) << k;
  }
  // One polygon per cell, in cell order, through its corners counter-clockwise.
  ASSERT_EQ(got.polygons.size(), static_cast<std::size_t>(m.nc));
  int fives = 0;
  for (int c = 0; c < m.nc; ++c) {
    EXPECT_EQ(got.polygons[c], m.cell_corners(c)) << c;
    fives += got.polygons[c].size() == 5 ? 1 : 0;
  }
  EXPECT_EQ(fives, 8 + 4);  // the coarse cells beside the 2 m block and the 2 m cells beside the 1 m block
  // The reader leaves out polygon cell data: those bytes are compared with a checked file.
  EXPECT_EQ(got.data, "");
  const std::string text = kt::read_text("out0000.vtk");
  const std::string data = after(text, "CELL_DATA");
  ASSERT_FALSE(data.empty());
  kt::write_text(fs::current_path() / "nested_block_cell_data.bin", data);
  kt::expect_golden((fs::current_path() / "nested_block_cell_data.bin").string(), "nested_block_cell_data.bin");
  // By hand: the section heads, and z of cells 0 and 1 (0 and 0.5) as big-endian floats.
  const std::string z = after(data, "LOOKUP_TABLE default\n").substr(21, 8);
  EXPECT_EQ(z, std::string("\x00\x00\x00\x00\x3f\x00\x00\x00", 8));
  EXPECT_EQ(data.substr(0, 13), "CELL_DATA 31\n");
  for (const char* head : {"SCALARS z float 1\n", "SCALARS h float 1\n", "SCALARS nut float 1\n", "VECTORS U float\n"})
    EXPECT_NE(data.find(head), std::string::npos) << head;
  EXPECT_NE(text.find("CELLS 31 " + std::to_string(31 + 4 * 31 + 12) + "\n"), std::string::npos);
}

TEST(OrtisMeshVtk, FilesAreNumberedUntilTheMeshIsFreed) {
  for (const char* f : {"out0000.vtk", "out0001.vtk", "out0002.vtk"}) fs::remove(f);
  const Mesh m = nested_block();
  Results r(m.nc);
  r.write();
  r.write();
  EXPECT_TRUE(fs::exists("out0000.vtk"));
  EXPECT_TRUE(fs::exists("out0001.vtk"));
  EXPECT_FALSE(fs::exists("out0002.vtk"));
  // After freeing, a one-layer mesh of 3 x 2 cells overwrites the first file: every cell 4
  // points, the cell list 5 ints per cell.
  ortisMesh_free();
  ASSERT_EQ(add(layer(0, 0, 1, 3, 2)), 0);
  ASSERT_EQ(calculate().nc, 6);
  Results small(6);
  small.write();
  const std::string text = kt::read_text("out0000.vtk");
  EXPECT_NE(text.find("POINTS 12 float\n"), std::string::npos);
  EXPECT_NE(text.find("CELLS 6 30\n"), std::string::npos);
  EXPECT_FALSE(fs::exists("out0002.vtk"));
}

TEST(OrtisMeshVtk, LayerFileDrawsEveryMarkedEntryAndAppendsGoToTheLastFile) {
  for (const char* f : {"out0000.vtk", "out0001.vtk"}) fs::remove(f);
  ASSERT_EQ(add(layer(0, 0, 1, 3, 2)), 0);
  ASSERT_EQ(calculate().nc, 6);
  // A layer of 4 columns by 2 rows with entries 1, -1 and 0: the -1 is drawn too.
  double x0 = 10, y0 = 20, dx = 2;
  std::uint32_t nx = 4, ny = 2;
  std::vector<std::int8_t> mask = {1, 0, -1, 1, 0, 0, 1, 1};  // column by column
  ortisMesh_writeLayerVTK(&x0, &y0, &dx, &nx, &ny, mask.data());
  ASSERT_TRUE(fs::exists("out0000.vtk"));
  std::vector<double> values = {1, 2, 3, 4, 5, 6};
  std::string name = "depth_max and more";
  ortisMesh_appendVTKScalar(values.data(), name.data(), 9);  // the first 9 characters only
  ortisMesh_appendVTKVector(values.data(), values.data(), name.data(), 5);
  const std::string text = kt::read_text("out0000.vtk");
  EXPECT_NE(text.find("KIVRAN QUADTREE DATA\n"), std::string::npos);
  EXPECT_NE(text.find("CELLS 5 25\n"), std::string::npos);
  // The appends write the mesh's six values after the layer's five cells.
  const std::string scalar = after(text, "SCALARS depth_max float 1\nLOOKUP_TABLE default\n");
  ASSERT_FALSE(scalar.empty());
  EXPECT_EQ(scalar.size() - std::strlen("SCALARS depth_max float 1\nLOOKUP_TABLE default\n"),
            6 * 4 + 1 + std::strlen("VECTORS depth float\n") + 6 * 12 + 1);
  if (!have_meshio()) GTEST_SKIP() << "python3-meshio is not installed";
  fs::remove("out0001.vtk");
  ortisMesh_writeLayerVTK(&x0, &y0, &dx, &nx, &ny, mask.data());
  const Read got = meshio_read("out0001.vtk");
  ASSERT_EQ(got.points.size(), 15u);
  EXPECT_EQ(got.points[6], std::vector<double>({12, 22, 0}));  // point (1, 1) at j (nx + 1) + i
  // Cells column by column, SW, SE, NE, NW: (0, 0), (1, 0), (1, 1), (3, 0), (3, 1).
  const std::vector<std::vector<int>> want = {{0, 1, 6, 5}, {1, 2, 7, 6}, {6, 7, 12, 11}, {3, 4, 9, 8}, {8, 9, 14, 13}};
  EXPECT_EQ(got.polygons, want);
}
