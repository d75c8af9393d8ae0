// The quadtree output mesh on a two-level mesh built by the real mesh library: a 2 m cell
// beside four 1 m cells, whose middle corner hangs on the coarse cell's east side. Zone 0
// writes quadrilaterals and keeps the in-memory mesh; zone 1 (the fine cells) writes
// triangles. The files are read back as a mesh reader would.

#include <gtest/gtest.h>

#include <iostream>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../quadtree_setup/tests/drawn_mesh_test.h"
#include "cell_selection/qt_mesh.h"
#include "control_passes/zone_outputs.h"
#include "core/exit_state.h"
#include "core/units.h"
#include "packaging/mesh_writer.h"
#include "packaging/triangle_mesh.h"
#include "quadtree_coupling/qt_mesh_file.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::testing {
namespace {

namespace fs = std::filesystem;
using cell_selection::qt_model;
using cell_selection::QtLevel;

struct Mesh2dm {
  std::vector<std::string> header;
  std::map<int, std::array<double, 3>> nodes;
  std::vector<std::vector<int>> elements;  // node numbers then the material
  std::vector<std::string> kinds;
};

Mesh2dm read_2dm(const fs::path& p) {
  Mesh2dm m;
  std::ifstream in(p);
  std::string l;
  while (std::getline(in, l)) {
    if (l.rfind("ND ", 0) == 0) {
      EXPECT_EQ(l.size(), 56u) << l;
      m.nodes[std::stoi(l.substr(3, 9))] = {std::stod(l.substr(12, 16)), std::stod(l.substr(28, 16)),
                                            std::stod(l.substr(44, 12))};
    } else if (l.rfind("E3T ", 0) == 0 || l.rfind("E4Q ", 0) == 0) {
      const int n = l[1] == '3' ? 3 : 4;
      EXPECT_EQ(l.size(), 13u + 10u * n + 6u) << l;
      std::vector<int> e;
      for (int k = 0; k < n; ++k) e.push_back(std::stoi(l.substr(13 + 10 * static_cast<std::size_t>(k), 10)));
      e.push_back(std::stoi(l.substr(13 + 10 * static_cast<std::size_t>(n), 6)));
      EXPECT_EQ(std::stoi(l.substr(4, 9)), static_cast<int>(m.elements.size()) + 1) << l;
      m.elements.push_back(e);
      m.kinds.push_back(l.substr(0, 3));
    } else {
      m.header.push_back(l);
    }
  }
  return m;
}

// Signed area of an element (clockwise negative).
double area(const Mesh2dm& m, const std::vector<int>& e) {
  double a = 0;
  const std::size_t n = e.size() - 1;
  for (std::size_t k = 0; k < n; ++k) {
    const auto& p = m.nodes.at(e[k]);
    const auto& q = m.nodes.at(e[(k + 1) % n]);
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2;
}

class QtMeshFile : public DrawnMeshTest {
 protected:
  void SetUp() override {
    DrawnMeshTest::SetUp();
    auto& q = qt_model();
    ASSERT_EQ(q.cells.size(), 5u);
    ASSERT_EQ(q.corners.size(), 11u);
    q.zh.assign(q.corners.size(), 0.0);
    for (std::size_t k = 0; k < q.corners.size(); ++k) q.zh[k] = 10.0 + 0.25 * static_cast<double>(k);
    for (std::size_t k = 0; k < q.cells.size(); ++k) {
      q.cells[k].zc = 20.0 + static_cast<double>(k);
      q.cells[k].material = q.cells[k].level == 1 ? 1 : 2;  // positions in the materials list
    }
    q.output_zones.assign(1, std::vector<std::uint8_t>(q.cells.size(), 0));
    for (std::size_t k = 0; k < q.cells.size(); ++k) q.output_zones[0][k] = q.cells[k].level == 2 ? 1 : 0;
    quadtree_setup::QtResultsIndex& ix = quadtree_setup::qt_mesh_data().results;
    ix.zones = 1;
    ix.point.assign(16, 0);
    ix.kind.assign(16, 0);
    ix.zone_points[0] = 16;
    control_passes::zone_outputs().zones.resize(2);
    run.zones.resize(2);
    run.zones[0].store = true;
    run.zones[1].name = "Fine";
    run.zones[1].triangles = true;
    run.material_ids = {7, 12};
  }
  void TearDown() override {
    for (int z = 0; z < 2; ++z)
      if (*packaging::zone_mesh_unit(z) > 0) core::close_unit(*packaging::zone_mesh_unit(z));
    DrawnMeshTest::TearDown();
  }
  fs::path open_file(int z) {
    const fs::path p = fs::path(path("zone" + std::to_string(z) + ".2dm"));
    int& unit = *packaging::zone_mesh_unit(z);
    core::open_unit(unit, "O ", p.string(), 0);
    return p;
  }
  packaging::MeshRunSettings run;
};

TEST_F(QtMeshFile, QuadsTrianglesZonesAndTheInMemoryMesh) {
  const fs::path f0 = open_file(0), f1 = open_file(1);
  quadtree_coupling::write_quadtree_mesh(0, run);
  const auto& q = qt_model();

  // Zone 0: the 11 corners and 5 quadrilaterals, clockwise, covering the 8 m2 once; the
  // hanging corner is a node of the file and of no coarse element.
  const Mesh2dm m0 = read_2dm(f0);
  EXPECT_EQ(m0.header, (std::vector<std::string>{"MESH2D", "NUM_MATERIALS_PER_ELEM 1"}));
  ASSERT_EQ(m0.nodes.size(), 11u);
  EXPECT_EQ(m0.nodes.rbegin()->first, 11);
  ASSERT_EQ(m0.elements.size(), 5u);
  double total = 0;
  int hanging = 0;
  for (std::size_t u = 0; u < 5; ++u) {
    const std::vector<int>& e = m0.elements[u];
    EXPECT_EQ(m0.kinds[u], "E4Q");
    const double a = area(m0, e);
    EXPECT_DOUBLE_EQ(a, -q.cells[u].size * q.cells[u].size) << u;
    total += a;
    EXPECT_EQ(e[4], q.cells[u].material);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(e[static_cast<std::size_t>(p)], q.cells[u].corners[static_cast<std::size_t>(p)]);
  }
  EXPECT_DOUBLE_EQ(total, -8.0);
  for (const auto& [n, xyz] : m0.nodes) {
    bool used = false;
    for (const auto& e : m0.elements)
      for (std::size_t k = 0; k < 4; ++k) used = used || e[k] == n;
    if (!used) ++hanging;
    EXPECT_DOUBLE_EQ(xyz[2], q.zh[static_cast<std::size_t>(n - 1)]);
  }
  EXPECT_EQ(hanging, 0);  // the middle corner belongs to the fine cells' elements

  // Zone 1: the four fine cells, their 9 corners then their 4 centres numbered from 1, four
  // triangles per cell, each of a quarter of the cell.
  const Mesh2dm m1 = read_2dm(f1);
  ASSERT_EQ(m1.nodes.size(), 13u);
  ASSERT_EQ(m1.elements.size(), 16u);
  for (std::size_t e = 0; e < 16; ++e) {
    EXPECT_EQ(m1.kinds[e], "E3T");
    EXPECT_DOUBLE_EQ(area(m1, m1.elements[e]), -0.25) << e;
    EXPECT_EQ(m1.elements[e][3], 2);
    // Corner, next corner, centre (nodes 10..13); the fourth runs first corner, centre, last.
    EXPECT_GE(m1.elements[e][e % 4 == 3 ? 1 : 2], 10) << e;
  }

  // The node tables: zone 0 takes corners 1..11 (kind 2) then cells 1..5 (kind 1), held by
  // no table; zone 1 its own 13 nodes, centres standing for cells 2..5.
  const quadtree_setup::QtResultsIndex& ix = quadtree_setup::qt_mesh_data().results;
  for (int t = 1; t <= 16; ++t) {
    EXPECT_EQ(ix.element(0, static_cast<std::size_t>(t - 1)), t <= 11 ? t : t - 11) << t;
    EXPECT_EQ(ix.element_kind(0, static_cast<std::size_t>(t - 1)), t <= 11 ? 2 : 1) << t;
  }
  EXPECT_EQ(ix.zone_points[1], 13);
  for (int t = 10; t <= 13; ++t) {
    EXPECT_EQ(ix.element_kind(1, static_cast<std::size_t>(t - 1)), 1);
    EXPECT_EQ(q.cells[static_cast<std::size_t>(ix.element(1, static_cast<std::size_t>(t - 1)) - 1)].level, 2);
  }

  // The counts and the in-memory mesh: zone 0 numbers its 5 centres after the corners and
  // holds 20 triangles, centre first, against the file's sense; the corners carry their
  // reference cell's material ID, the centres their cell's.
  const packaging::MeshWriterState& st = packaging::mesh_writer_state();
  ASSERT_EQ(st.zones.size(), 2u);
  EXPECT_EQ(st.zones[0].running_node, 16);
  EXPECT_EQ(st.zones[0].running_element, 20);
  EXPECT_EQ(st.zones[0].running_element_id, 5);
  EXPECT_EQ(st.zones[0].renumber_offset, 5);  // the file's corners number the lines that follow
  EXPECT_EQ(st.zones[1].running_node, 13);
  EXPECT_EQ(st.zones[1].running_element, 16);
  EXPECT_EQ(st.zones[1].renumber_offset, 0);
  const packaging::ZoneMeshCounts c0 = packaging::zone_mesh_counts(0, run.zones[0]);
  EXPECT_EQ(c0.gux_nodes, 11);
  EXPECT_EQ(c0.gux_elements, 5);
  EXPECT_EQ(c0.tri_nodes, 16);
  EXPECT_EQ(c0.tri_elements, 20);
  const packaging::TriangleView model = packaging::model_triangle_view();
  ASSERT_EQ(model.geometry->n_triangles(), 20);
  for (int u = 1; u <= 5; ++u) {
    const auto& c = q.cell(u).corners;
    for (int k = 1; k <= 4; ++k) {
      const auto t = model.geometry->triangle(4 * (u - 1) + k);
      EXPECT_EQ(t, (std::array<std::int32_t, 3>{11 + u, c[static_cast<std::size_t>(k % 4)], c[static_cast<std::size_t>(k - 1)]}));
    }
    EXPECT_FLOAT_EQ(st.stores.values[static_cast<std::size_t>(10 + u)][1], q.cell(u).level == 1 ? 7.0f : 12.0f);
    EXPECT_FLOAT_EQ(st.stores.values[static_cast<std::size_t>(10 + u)][0], static_cast<float>(q.cell(u).zc));
  }
  const int ref = q.corners[0].ref_cell;
  EXPECT_FLOAT_EQ(st.stores.values[0][1], q.cell(ref).level == 1 ? 7.0f : 12.0f);
  const gridded_inputs::MapMesh& mm = packaging::model_map_mesh();
  EXPECT_EQ(mm.n_triangles(), 20);
}

// A model without output zones: no temporary tables and one statistics block; a zone with
// no mesh file still gets its numbering and counts.
TEST_F(QtMeshFile, NoZonesAndNoFile) {
  run.zones.resize(1);
  run.zones[0].store = false;
  control_passes::zone_outputs().zones.resize(1);
  const std::size_t before = out().size();
  quadtree_coupling::write_quadtree_mesh(0, run);
  const std::string text = out().substr(before);
  EXPECT_EQ(text.find("Allocating "), std::string::npos) << text;
  EXPECT_EQ(text.find("Mesh statistics for Output Zone "), text.rfind("Mesh statistics for Output Zone "));
  EXPECT_NE(text.find("  Number 2D Cells:                   5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Number 2D Mesh Elements:           5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Number 2D Mesh Nodes:             11\n"), std::string::npos) << text;
  EXPECT_TRUE(packaging::model_triangle_view().empty());
}

}  // namespace
}  // namespace kivran::testing
