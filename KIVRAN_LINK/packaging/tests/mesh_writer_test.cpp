// The output mesh written from small grids: numbering checked by hand, the mesh files
// compared byte for byte with reviewed copies under tests/data/ (run with
// KIVRAN_REGENERATE_GOLDEN=1 to replace them, then review `git diff`), the triangle
// stores and the flood-viewer and elevation files, and the runs that must stop.

#include "packaging/mesh_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "control_passes/zone_outputs.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/kgc_state.h"
#include "kivran_testing.h"
#include "output_formats/output_zone_cells.h"
#include "qgis_check.h"

namespace kivran::testing {
namespace {

namespace pk = kivran::packaging;
namespace cp = kivran::control_passes;
namespace gc = kivran::geometry_control;

void expect_golden(const std::filesystem::path& written, const std::string& golden_name) {
  const std::filesystem::path golden = data_dir() / golden_name;
  if (std::getenv("KIVRAN_REGENERATE_GOLDEN") != nullptr)
    std::filesystem::copy_file(written, golden, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(read_text(written), read_text(golden)) << golden_name;
}

// A domain of `codes` (rows along i from the first, columns along j), origin (1000, 2000),
// cells of 10; corner elevations 100 + row + column / 4, centres 50 + row + column / 8,
// faces 70 (high j) and 80 (high i) + the same.
struct Domain {
  gc::Domain2D grid;
  std::unique_ptr<gc::KgcGridStore> store;
  std::vector<std::vector<logical4>> zones;  // [z]
  Domain(const std::vector<std::vector<int>>& codes, const std::string& name, int n_zones) {
    const int rows = static_cast<int>(codes.size()), cols = static_cast<int>(codes[0].size());
    grid.set_grid(1000.0, 2000.0, 0.0, 10.0, rows, cols);
    grid.name = name;
    store = std::make_unique<gc::KgcGridStore>(grid.nx, grid.ny);
    gc::KgcGrids& g = store->grids();
    for (int i = 1; i <= grid.nx; ++i)
      for (int j = 1; j <= grid.ny; ++j) {
        const real r = real(i - 2), c = real(j - 2);
        g.zh(i, j) = -(real(100) + r + c / 4);
        g.zc(i, j) = -(real(50) + r + c / 8);
        g.zu(i, j) = -(real(70) + r + c / 8);
        g.zv(i, j) = -(real(80) + r + c / 8);
        g.mat[0](i, j) = 2;
      }
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) g.code(r + 3, c + 3) = codes[r][c];
    zones.assign(static_cast<std::size_t>(n_zones),
                 std::vector<logical4>(static_cast<std::size_t>(grid.nx * grid.ny), kTrue4));
  }
  // Zone z holds only the listed cells (row, column, counted from 1).
  void only(int z, const std::vector<std::pair<int, int>>& cells) {
    std::vector<logical4>& f = zones[static_cast<std::size_t>(z)];
    std::fill(f.begin(), f.end(), kFalse4);
    for (auto [r, c] : cells) f[static_cast<std::size_t>((r + 2 - 1) + (c + 2 - 1) * grid.nx)] = kTrue4;
  }
  pk::DomainMeshInput input(int d, int n) const {
    pk::DomainMeshInput in = pk::domain_mesh_input(grid, store->grids(), d, n);
    for (const auto& f : zones) in.zone_cells.emplace_back(f);
    return in;
  }
};

// Three rows by four columns with inactive cells off the diagonal, a boundary cell and a
// null cell.
const std::vector<std::vector<int>> kGrid = {{1, 1, 0, 1}, {1, 2, 1, -1}, {0, 1, 1, 1}};

class MeshWriter : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    cp::zone_outputs().reset();
    output_formats::output_zone_cells().reset();
    pk::mesh_writer_state().reset();
  }
  // Zone z's record with its mesh files (and the other files asked for) open in the scratch folder.
  void zone_files(int z, bool mesh, bool t3s = false, bool wrb = false) {
    auto& zones = cp::zone_outputs().zones;
    if (zones.size() <= static_cast<std::size_t>(z)) zones.resize(static_cast<std::size_t>(z) + 1);
    cp::MapOutputState& s = zones[static_cast<std::size_t>(z)].state;
    s.wrb.unit = s.wrr.unit = -1;
    s.t3_units.fill(-1);
    const std::string base = "zone" + std::to_string(z);
    if (mesh) {
      core::open_unit(s.dat_units[0], "O ", path(base + ".2dm"), 0);
      core::open_unit(s.mesh_info_unit, "O ", path(base + ".2dm.info"), 0);
      core::open_unit(s.materials_unit, "O ", path(base + ".mat"), 0);
      core::open_unit(s.gux_units[3], "O ", path(base + ".xmdf.sup"), 0);
    }
    if (t3s) core::open_unit(s.t3_units[1], "O ", path(base + ".Z.t3s"), 0);
    if (wrb) {
      core::open_unit(s.wrb.unit, "BO", path(base + ".wrb"), 0);
      s.wrb.item_codes = {0, -3, -1, -2, -7, -6};
    }
  }
  std::vector<std::string> lines(const std::string& name) { return read_lines(path(name)); }
};

TEST_F(MeshWriter, CornerMeshOfTheWholeModelAndARegionZone) {
  Domain d(kGrid, "Domain_A", 2);
  d.only(1, {{2, 3}, {2, 4}, {3, 3}, {3, 4}});
  zone_files(0, true);
  zone_files(1, true);
  pk::MeshRunSettings run;
  run.zones.resize(2);
  run.zones[1].name = "East";
  pk::kdwr2dmf(0, run, d.input(1, 1));

  // Whole model: 19 corners, one quadrilateral per active cell, counter-clockwise from the
  // cell's own (north-east) corner.
  const std::vector<std::string> whole = lines("zone0.2dm");
  ASSERT_EQ(whole.size(), 2u + 19u + 10u);
  EXPECT_EQ(whole[2], "ND         1        1010.000        2010.000     101.250  2  0. 0. 0.");
  EXPECT_EQ(whole[20], "ND        19        1040.000        2030.000     104.000  2  0. 0. 0.");
  EXPECT_EQ(whole[21].substr(0, 53), "E4Q         1         1         4         3         2");
  EXPECT_EQ(whole[23].substr(0, 53), "E4Q         3         7        10         9         8");
  EXPECT_EQ(whole[25].substr(0, 59), "E4Q         5        13        11         1         5 50002");
  EXPECT_EQ(whole[27].substr(0, 59), "E4Q         7        15        14        10         7 49999");
  EXPECT_EQ(whole[28].substr(0, 53), "E4Q         8        16        17        11        13");
  EXPECT_EQ(whole[30].substr(53), " 50001      3      4  2   1");
  expect_golden(path("zone0.2dm"), "corner_mesh.2dm");
  expect_golden(path("zone0.2dm.info"), "corner_mesh.2dm.info");
  expect_golden(path("zone0.mat"), "corner_mesh.mat");
  core::close_unit(cp::zone_outputs().zones[0].state.gux_units[3]);  // left open for the output times
  EXPECT_EQ(read_text(path("zone0.xmdf.sup")), "NumberElements == 10\nNumberNodes == 19\nOutputTimes ==");
  // The mesh as QGIS opens it (where installed): every corner and cell.
  if (have_qgis()) {
    const std::string q = qgis_check("mesh", "'" + path("zone0.2dm") + "'");
    EXPECT_NE(q.find("valid True"), std::string::npos) << q;
    EXPECT_NE(q.find("vertices 19 faces 10"), std::string::npos) << q;
  }

  // The zone numbers only the corners of its own four cells, from 1.
  const std::vector<std::string> east = lines("zone1.2dm");
  ASSERT_EQ(east.size(), 2u + 9u + 4u);
  EXPECT_EQ(east[2].substr(0, 44), "ND         1        1020.000        2010.000");
  EXPECT_EQ(east[11].substr(0, 73),
            "E4Q         1         5         4         1         3 50001      2      3");
  EXPECT_EQ(east[12].substr(0, 59), "E4Q         2         6         5         3         2 49999");
  expect_golden(path("zone1.2dm"), "corner_mesh_east.2dm");

  const pk::MeshWriterState& st = pk::mesh_writer_state();
  EXPECT_EQ(st.node_lists[0].size(), 19u);
  EXPECT_EQ(st.node_lists[0][1], (pk::MeshNode{2, 3, pk::kNodeCorner}));  // corner (0, 1) of the first cell
  EXPECT_EQ(st.zones[1].node_map[0], (std::vector<std::int32_t>{5, 7, 10, 13, 14, 15, 16, 18, 19}));
  EXPECT_EQ(st.zones[0].cells[0], 10);
  EXPECT_EQ(st.zones[1].running_element_id, 4);
  EXPECT_EQ(st.total_nodes, 19);
  // The mesh files are closed; no triangle stores without a format that needs them.
  EXPECT_EQ(cp::zone_outputs().zones[0].state.dat_units[0], 0);
  EXPECT_TRUE(pk::model_triangle_view().empty());
  EXPECT_NE(out().find("Mesh statistics for Output Zone East"), std::string::npos);
}

TEST_F(MeshWriter, TrianglesStoresAndFloodViewerMesh) {
  Domain d({{1, 1}}, "Pair", 1);
  zone_files(0, true, true, true);
  pk::MeshRunSettings run;
  run.zones.resize(1);
  run.zones[0].triangles = true;
  run.zones[0].store = true;
  run.zones[0].wrb = true;
  run.t3s.build_text = "Build: test";
  run.t3s.run_name = "pair";
  pk::kdwr2dmf(0, run, d.input(1, 1));

  // Six corners and two centres; four triangles per cell around its centre.
  const pk::MeshWriterState& st = pk::mesh_writer_state();
  ASSERT_EQ(st.zones[0].running_node, 8);
  ASSERT_EQ(st.zones[0].running_element, 8);
  // The map-output mesh took the stores' triangles and coordinates over; the stores keep the
  // elevations. On the grid neither is held: both follow from the nodes' cells.
  using Tri = std::array<std::int32_t, 3>;
  const pk::TriangleView t = pk::model_triangle_view();
  ASSERT_EQ(t.geometry, &pk::model_map_mesh());
  EXPECT_EQ(t.geometry->triangle(1), (Tri{7, 2, 1}));
  EXPECT_EQ(t.geometry->triangle(4), (Tri{7, 1, 4}));
  EXPECT_EQ(t.geometry->triangle(6), (Tri{8, 2, 6}));
  EXPECT_DOUBLE_EQ(t.geometry->node_x(7), 1005.0);
  EXPECT_DOUBLE_EQ(t.geometry->node_y(7), 2005.0);
  EXPECT_EQ(t.geometry->held_nodes(), 0);
  EXPECT_EQ(t.geometry->held_triangles(), 0);
  EXPECT_FLOAT_EQ(st.stores.values[6][0], 51.125f);
  EXPECT_TRUE(st.stores.geometry.empty());
  // The domain's point list is the mesh's nodes: it reads their cells there, holding none.
  const pk::MeshNodeList& points = st.node_lists[0];
  ASSERT_EQ(points.size(), 8u);
  EXPECT_TRUE(points.i.empty());
  EXPECT_EQ(points[6], (pk::MeshNode{t.geometry->cell_i(7), t.geometry->cell_j(7), pk::kNodeCentre}));
  for (std::int32_t n = 1; n <= 8; ++n)
    EXPECT_EQ(points[static_cast<std::size_t>(n - 1)],
              (pk::MeshNode{t.geometry->cell_i(n), t.geometry->cell_j(n), t.geometry->kind(n)}));

  const std::vector<std::string> mesh = lines("zone0.2dm");
  ASSERT_EQ(mesh.size(), 2u + 8u + 8u);
  EXPECT_EQ(mesh[8], "ND         7        1005.000        2005.000      51.125  2  0. 0. 0.");
  EXPECT_EQ(mesh[10].substr(0, 43), "E3T         1         7         2         1");
  expect_golden(path("zone0.2dm"), "triangle_mesh.2dm");

  // Mesh block: 8 + 4 + 24 + 16 * 8 + 24 * 8 + 12 * 8 bytes; the steps' values start at 42.
  core::close_unit(cp::zone_outputs().zones[0].state.wrb.unit);
  EXPECT_EQ(std::filesystem::file_size(path("zone0.wrb")), 452u);
  EXPECT_EQ(st.zones[0].wrb_values_offset, 42);

  const std::vector<std::string> t3s = lines("zone0.Z.t3s");
  ASSERT_EQ(t3s.size(), 24u + 8u + 8u);
  EXPECT_EQ(t3s[19], ":NodeCount 8");
  EXPECT_EQ(t3s[24], "           1010.0000           2010.0000        101.2500");
  EXPECT_EQ(t3s[32], "         7         2         1");

  const gridded_inputs::MapMesh& m = pk::model_map_mesh();
  EXPECT_EQ(m.n_nodes(), 8);
  EXPECT_EQ(m.n_triangles(), 8);
  EXPECT_EQ(m.kind(7), pk::kNodeCentre);
  EXPECT_FLOAT_EQ(m.value(1, 1), 101.25f);
  // The domain's node list reads the mesh's node cells and kinds (the same nodes in the same
  // order): no second copy is held.
  const pk::MeshNodeList& list = st.node_lists[0];
  EXPECT_EQ(list.follows, &m);
  EXPECT_EQ(list.first, 1);
  EXPECT_EQ(list.i.capacity() + list.j.capacity() + list.kind.capacity(), 0u);
  ASSERT_EQ(list.size(), 8u);
  // The centres of the row's two cells (padded cells (3, 3) and (3, 4)) come last.
  EXPECT_EQ(list[0], (pk::MeshNode{3, 3, pk::kNodeCorner}));
  EXPECT_EQ(list[6], (pk::MeshNode{3, 3, pk::kNodeCentre}));
  EXPECT_EQ(list[7], (pk::MeshNode{3, 4, pk::kNodeCentre}));
}

TEST_F(MeshWriter, ZoneTrianglesInTheirOwnNumberingAndMaterialsById) {
  Domain d(kGrid, "Domain_A", 2);
  d.only(1, {{2, 3}, {2, 4}, {3, 3}, {3, 4}});
  zone_files(0, true);
  zone_files(1, false, true);
  cp::MapOutputState& east = cp::zone_outputs().zones[1].state;
  core::open_unit(east.wrr.unit, "BO", path("zone1.wrr"), 0);
  east.wrr.item_codes = {0, -3, -1, -2, -7, -6};
  east.wrr.second_codes = {-3, -1, -2};
  east.wrr.header_values = {2, 116, 3, 0.0, 1.0, 0.0};
  output_formats::ZoneCells& cells = output_formats::output_zone_cells().zone(1);
  cells.first_col = 2;
  cells.last_col = 4;
  cells.first_row = 1;
  cells.last_row = 2;
  pk::MeshRunSettings run;
  run.zones.resize(2);
  run.zones[0].store = true;
  run.zones[1].store = true;
  run.zones[1].wrr = true;
  run.grid_cell_size = 5.0;
  run.materials_by_id = true;
  run.material_ids = {11, 22, 33};
  pk::kdwr2dmf(0, run, d.input(1, 1));

  // The zone's own numbering: its first node is the first corner it numbered (whole-model
  // node 5), its centres follow its corners, and its triangles point at its own nodes.
  const std::vector<std::string> t3s = lines("zone1.Z.t3s");
  ASSERT_EQ(t3s.size(), 24u + 13u + 16u);
  EXPECT_EQ(t3s[24], "           1020.0000           2010.0000        101.5000");
  EXPECT_EQ(t3s[37], "        10         3         5");
  EXPECT_EQ(t3s[52], "        13         9         8");
  const pk::MeshWriterState& st = pk::mesh_writer_state();
  EXPECT_EQ(st.zones[1].node_to_model[0], 5);
  EXPECT_EQ(st.zones[1].model_to_node[4], 1);
  const gridded_inputs::MapMesh& m = pk::model_map_mesh();
  ASSERT_EQ(m.n_triangles(), 40);
  int in_east = 0;
  for (std::int32_t t = 1; t <= m.n_triangles(); ++t) in_east += m.in_zone(t, 1) ? 1 : 0;
  EXPECT_EQ(in_east, 16);

  // Grid header of 116 bytes, then six values for each of the window's 3 x 2 cells.
  core::close_unit(east.wrr.unit);
  EXPECT_EQ(std::filesystem::file_size(path("zone1.wrr")), 116u + 6u * 4u * 6u);

  // Active cells carry their material's id; the other codes keep theirs; centre nodes carry
  // the id beside their elevation.
  const std::vector<std::string> whole = lines("zone0.2dm");
  ASSERT_EQ(whole.size(), 2u + 19u + 10u);
  EXPECT_EQ(whole[21].substr(53, 6), "    22");  // cell (1, 1)
  EXPECT_EQ(whole[25].substr(53, 6), " 50002");  // cell (2, 2)
  EXPECT_EQ(whole[27].substr(53, 6), " 49999");  // cell (2, 4)
  EXPECT_FLOAT_EQ(st.stores.values[19][1], 22.0f);
  EXPECT_FLOAT_EQ(st.stores.values[0][1], 0.0f);
  EXPECT_EQ(lines("zone0.mat").size(), 2u + 3u * 8u + 3u * 3u);
}

TEST_F(MeshWriter, SecondDomainContinuesWithoutTheCentreNumbers) {
  // A grid format needs the stores, so centres are numbered; the quadrilateral file skips them.
  Domain a({{1, 1}}, "West", 1);
  Domain b({{1}}, "East", 1);
  zone_files(0, true);
  pk::MeshRunSettings run;
  run.zones.resize(1);
  run.zones[0].store = true;
  run.meshpart_on = true;
  pk::kdwr2dmf(0, run, a.input(1, 2));
  pk::kdwr2dmf(0, run, b.input(2, 2));
  const std::vector<std::string> mesh = lines("zone0.2dm");
  ASSERT_EQ(mesh.size(), 2u + 2u + 6u + 2u + 4u + 1u);
  EXPECT_EQ(mesh[2], "MESHPART \"West\"");
  EXPECT_EQ(mesh[11], "MESHPART \"East\"");
  EXPECT_EQ(mesh[12].substr(0, 12), "ND         7");
  EXPECT_EQ(mesh[16].substr(0, 53), "E4Q         3         7        10         9         8");
  expect_golden(path("zone0.2dm"), "two_domains.2dm");
  const std::vector<std::string> info = lines("zone0.2dm.info");
  // The counts of the file as written: its 3 quadrilaterals and their 10 corners, not the
  // centres numbered for the triangle stores.
  EXPECT_EQ(info[2], "Number 2D Cell Elements == 3");
  EXPECT_EQ(info[3], "Number 2D Cell Nodes == 10");
  EXPECT_EQ(info[5], "Total Number Nodes == 10");
  EXPECT_EQ(info[6], "Number 2D Domains == 2");
  EXPECT_EQ(info[7], "Number MeshParts == 2");
  // The mesh outputs' headers count the quadrilateral file's corners and cells, the triangle
  // meshes every numbered point and four triangles per cell.
  const pk::ZoneMeshCounts c = pk::zone_mesh_counts(0, run.zones[0]);
  EXPECT_EQ(c.gux_nodes, 10);
  EXPECT_EQ(c.gux_elements, 3);
  EXPECT_EQ(c.tri_nodes, 13);
  EXPECT_EQ(c.tri_elements, 12);
  EXPECT_EQ(c.t3_nodes, 13);
  EXPECT_EQ(c.t3_elements, 12);
  // Each domain's node list holds its own nodes in its own cells, wherever it reads them.
  const pk::MeshWriterState& st = pk::mesh_writer_state();
  ASSERT_EQ(st.node_lists.size(), 2u);
  ASSERT_EQ(st.node_lists[0].size(), 8u);
  ASSERT_EQ(st.node_lists[1].size(), 5u);
  // The second domain's one cell: its four corners, then its centre, read from the mesh's
  // columns after the first domain's eight nodes.
  const gridded_inputs::MapMesh& m = pk::model_map_mesh();
  EXPECT_EQ(st.node_lists[1].follows, &m);
  EXPECT_EQ(st.node_lists[1].first, 9);
  EXPECT_EQ(st.node_lists[1][0], (pk::MeshNode{3, 3, pk::kNodeCorner}));
  EXPECT_EQ(st.node_lists[1][2], (pk::MeshNode{2, 2, pk::kNodeCorner}));
  EXPECT_EQ(st.node_lists[1][4], (pk::MeshNode{3, 3, pk::kNodeCentre}));
  EXPECT_EQ(st.node_lists[0][7], (pk::MeshNode{3, 4, pk::kNodeCentre}));
}

// The 1D network continues the numbering behind the 2D cells, its own network first.
TEST_F(MeshWriter, WaterLevelLinesComeFromTheInstalledNetwork) {
  static std::vector<bool> calls;
  calls.clear();
  pk::mesh_wll_services().write_wll_2dm = [](int, bool external, const pk::MeshRunSettings&, pk::MeshWriterState& st) {
    calls.push_back(external);
    st.zones[0].running_node += 3;
    st.zones[0].running_element += 2;
  };
  Domain d({{1, 1}}, "Pair", 1);
  zone_files(0, true);
  pk::MeshRunSettings run;
  run.zones.resize(1);
  run.own_wll_present = run.external_wll_present = true;
  pk::kdwr2dmf(0, run, d.input(1, 1));
  EXPECT_EQ(calls, (std::vector<bool>{false, true}));
  const std::vector<std::string> info = lines("zone0.2dm.info");
  EXPECT_EQ(info[0], "Number 1D WLL Elements == 4");
  EXPECT_EQ(info[1], "Number 1D WLL Nodes == 6");
  EXPECT_EQ(info[4], "Total Number Elements == 6");
}

TEST_F(MeshWriter, NineNodeCellsAndCornersOnlyMeshes) {
  // One cell, every point numbered: corners and side mid-points counter-clockwise from the
  // north-east corner, then the centre.
  Domain one({{1}}, "One", 1);
  zone_files(0, true);
  pk::MeshRunSettings run;
  run.zones.resize(1);
  run.zones[0].high_res = true;
  pk::kdwr2dmf(0, run, one.input(1, 1));
  const std::vector<std::string> mesh = lines("zone0.2dm");
  ASSERT_EQ(mesh.size(), 2u + 9u + 1u);
  EXPECT_EQ(mesh[3], "ND         2        1010.000        2005.000      71.125  2  0. 0. 0.");
  EXPECT_EQ(mesh[4], "ND         3        1005.000        2010.000      81.125  2  0. 0. 0.");
  EXPECT_EQ(mesh[11],
            "E9Q         1         1         3         6         8         5         7         4         2"
            "         9 50001      1      1  2 ");
  EXPECT_EQ(pk::mesh_writer_state().node_lists[0].size(), 9u);

  // Face points listed for the map output but not numbered: the second domain's node ids
  // follow the first's without a gap. Lengths in feet, the angle and counts as they are.
  core::close_unit(cp::zone_outputs().zones[0].state.gux_units[3]);
  cp::zone_outputs().reset();
  Domain a({{1}}, "A", 1);
  Domain b({{1}}, "B", 1);
  zone_files(0, true);
  run.zones[0].high_res = false;
  run.zones[0].low_res = true;
  run.output_unit_conversion = 1;
  pk::kdwr2dmf(0, run, a.input(1, 2));
  pk::kdwr2dmf(0, run, b.input(2, 2));
  const std::vector<std::string> feet = lines("zone0.2dm");
  ASSERT_EQ(feet.size(), 2u + 4u + 1u + 4u + 1u);
  EXPECT_EQ(feet[0],
            "MESH2D        3280.833        6561.667    0.000000       1       1    32.808    32.808  32.808");
  EXPECT_EQ(feet[7].substr(0, 44), "ND         5        3313.642        6594.475");
  EXPECT_EQ(feet[11].substr(0, 53), "E4Q         2         5         8         7         6");
  EXPECT_EQ(pk::mesh_writer_state().node_lists[1].size(), 9u);  // 4 corners, 4 face points, the centre
}

TEST_F(MeshWriter, RunsThatStop) {
  {
    Domain d(kGrid, "Domain_A", 2);
    d.only(1, {});
    zone_files(0, false);
    pk::MeshRunSettings run;
    run.zones.resize(2);
    run.zones[1].name = "Offshore";
    const std::string text = fatal_console_text(out_, [&] { pk::kdwr2dmf(0, run, d.input(1, 1)); });
    EXPECT_NE(text.find("ERROR 0048 - No 1D WLLs and no 2D cells found within Output Zone Offshore"),
              std::string::npos);
  }
  {
    Domain d(kGrid, "Domain_A", 1);
    pk::MeshRunSettings run;
    run.zones.resize(1);
    run.external_wll_present = true;
    pk::mesh_wll_services().write_wll_2dm = nullptr;  // a build without the WLL writer
    const std::string text = fatal_console_text(out_, [&] { pk::kdwr2dmf(0, run, d.input(1, 1)); });
    EXPECT_NE(text.find("ERROR 0090 - 1D water level lines in the output mesh are not available in this build."),
              std::string::npos)
        << text;
  }
  {
    Domain d(kGrid, "Domain_A", 1);
    pk::MeshRunSettings run;
    run.zones.resize(1);
    pk::kdwr2dmf(0, run, d.input(1, 2));
    const std::string text = fatal_console_text(out_, [&] { pk::kdwr2dmf(0, run, d.input(3, 2)); });
    EXPECT_NE(text.find("ERROR 1471 - "), std::string::npos);
  }
}

}  // namespace
}  // namespace kivran::testing
