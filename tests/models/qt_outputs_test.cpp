// The outputs a modeller reads from a quadtree run, beside the grid solver's of the same
// channel: a 200 m channel 30 m wide falling 1 in 1000 to the east with a bank a metre higher
// along its northern 10 m, filled from its head for six minutes (qt_outputs/). The quadtree
// runs it on one level of 10 m cells, with 5 m cells over the middle of its bed, and with
// 2.5 m cells in their middle; the grid solver on the same 10 m cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"
#include "viewer_readers.h"

namespace kivran::testing {
namespace {

// The mesh files' vertices, and which of them stand at cell centres: with triangles round
// each cell's centre ("GUX MEDIUM RES") the centres come after the corners, one per cell.
struct Vertices {
  MeshNodes nodes;
  std::size_t first_centre = 0;  // 0-based; the vertex count when the mesh has corners only
};
Vertices read_vertices(const ModelRun& r, const std::string& name) {
  Vertices v;
  v.nodes = read_2dm_nodes(r.file(name + ".2dm"));
  const std::vector<std::string> info = r.lines(name + ".2dm.info");
  const bool triangles = r.text(name + ".2dm").find("\nE3T") != std::string::npos;
  const std::size_t cells = triangles ? std::stoul(keyed_value(info, "Number 2D Cell Elements")) / 4 : 0;
  v.first_centre = v.nodes.size() - cells;
  return v;
}

// One run of a control file of the model, with `extra` lines appended to it.
ModelRun run_outputs(const std::string& kcf, const std::string& name, const std::string& extra = "") {
  const fs::path dir = scratch_dir() / ("qt_outputs_" + name);
  fs::remove_all(dir);
  fs::copy(data_dir() / "qt_outputs", dir, fs::copy_options::recursive);
  if (!extra.empty()) std::ofstream(dir / kcf, std::ios::app) << extra;
  return run_model_in(dir, kcf, "-b -nmb");
}

std::string stem(const std::string& kcf) { return kcf.substr(0, kcf.find('.')); }

struct GdalGrid {
  int cols = 0, rows = 0;
  double x0 = 0, y0 = 0, dx = 0, dy = 0;
};

GdalGrid gdal_grid(const fs::path& file) {
  GdalGrid g;
  std::istringstream in(program_output("gdalinfo '" + file.string() + "'"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Size is ", 0) == 0) std::sscanf(line.c_str(), "Size is %d, %d", &g.cols, &g.rows);
    if (line.rfind("Origin = (", 0) == 0) std::sscanf(line.c_str(), "Origin = (%lf,%lf)", &g.x0, &g.y0);
    if (line.rfind("Pixel Size = (", 0) == 0) std::sscanf(line.c_str(), "Pixel Size = (%lf,%lf)", &g.dx, &g.dy);
  }
  return g;
}

double gdal_value(const fs::path& file, double x, double y) {
  return std::stod(program_output("gdallocationinfo -valonly -geoloc '" + file.string() + "' " + std::to_string(x) +
                                  " " + std::to_string(y)));
}

// The map grid covers the mesh, not the padded base grid that holds it: 200 by 40 m from the
// origin, on half the cells of a single level and on the finest cells of a refined mesh.
TEST(QtOutputs, MapGridsCoverTheMeshOnItsFinestCells) {
  if (!have_program("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  struct Case {
    const char* kcf;
    const char* cell_text;
    double cell;
    int cols, rows;
  };
  for (const Case& c : {Case{"one_level.kcf", "5.", 5, 40, 8}, Case{"two_level.kcf", "5.", 5, 40, 8},
                        Case{"three_level.kcf", "2.5", 2.5, 80, 16}, Case{"grid.kcf", "5.", 5, 40, 8}}) {
    const ModelRun r = run_outputs(c.kcf, stem(c.kcf) + "_extent");
    ASSERT_TRUE(finished_clean(r)) << c.kcf;
    const std::vector<std::string> lines = r.console_lines();
    EXPECT_TRUE(contains_line(lines, "Outside extent of model output: 0., 0., 200., 40.")) << c.kcf;
    EXPECT_TRUE(contains_line(lines, std::string("Setting Grid Output Cell Size to: ") + c.cell_text)) << c.kcf;
    const GdalGrid g = gdal_grid(r.file("grids/" + stem(c.kcf) + "_d_Max.asc"));
    EXPECT_EQ(g.cols, c.cols) << c.kcf;
    EXPECT_EQ(g.rows, c.rows) << c.kcf;
    EXPECT_DOUBLE_EQ(g.x0, 0.0) << c.kcf;
    EXPECT_DOUBLE_EQ(g.y0, 40.0) << c.kcf;
    EXPECT_DOUBLE_EQ(g.dx, c.cell) << c.kcf;
    EXPECT_DOUBLE_EQ(g.dy, -c.cell) << c.kcf;
  }
}

// A map grid of a level's cell size has its cell centres on that level's cells: the value a
// grid cell holds there is the cell's own in the XMDF, on every level.
TEST(QtOutputs, AGridCellOnAMeshCellHoldsThatCellsValue) {
  if (!have_program("gdallocationinfo") || !have_program("h5dump")) GTEST_SKIP() << "GDAL or h5dump not installed";
  struct Case {
    double cell, x, y;  // the level's cell size and a cell centre of that level
  };
  for (const Case& c : {Case{10, 45, 15}, Case{5, 67.5, 12.5}, Case{2.5, 101.25, 18.75}}) {
    const ModelRun r = run_outputs("three_level.kcf", "level_" + std::to_string(static_cast<int>(c.cell * 10)),
                                   "Map Output Format == ASC XMDF GUX MEDIUM RES\nGrid Output Cell Size == " +
                                       std::to_string(c.cell) + "\n");
    ASSERT_TRUE(finished_clean(r)) << c.cell;
    const Vertices v = read_vertices(r, "three_level");
    const MeshNodes& nodes = v.nodes;
    const int node = node_at(nodes.x, nodes.y, c.x, c.y);
    ASSERT_GE(node, static_cast<int>(v.first_centre)) << c.cell;
    for (const char* q : {"d", "h"}) {
      const std::vector<double> mesh =
          h5dump_values(r.file("three_level.xmdf"),
                        std::string("/three_level/Temporal/") + (q[0] == 'd' ? "Depth" : "Water Level") + "/Values");
      const std::size_t n = nodes.x.size();
      ASSERT_EQ(mesh.size(), 7 * n) << c.cell;
      const double grid = gdal_value(r.file(std::string("grids/three_level_") + q + "_000_06_00.asc"), c.x, c.y);
      EXPECT_NEAR(grid, mesh[6 * n + static_cast<std::size_t>(node)], 1e-3) << q << " on cells of " << c.cell;
    }
    EXPECT_GT(gdal_value(r.file("grids/three_level_d_000_06_00.asc"), c.x, c.y), 0.05) << c.cell;
  }
}

// The bank is never wet and the plain ahead of the front is dry at the start: they read 0 in
// every grid, in the XMDF and in the plot output, as the grid solver's do.
TEST(QtOutputs, DryCellsReadNoDepth) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  for (const char* kcf : {"one_level.kcf", "two_level.kcf", "grid.kcf"}) {
    const ModelRun r = run_outputs(kcf, stem(kcf) + "_dry");
    ASSERT_TRUE(finished_clean(r)) << kcf;
    const std::string name = stem(kcf);
    const AscGrid start = read_asc(r.file("grids/" + name + "_d_000_00_00.asc"));
    for (double v : start.v) EXPECT_TRUE(v == 0.0 || v == start.nodata) << kcf << " start depth " << v;
    // The bank's northern half, off the channel's corners.
    const AscGrid max = read_asc(r.file("grids/" + name + "_d_Max.asc"));
    for (double x = 2.5; x < 200; x += 5) {
      const double v = max.at(x, 37.5);
      EXPECT_TRUE(v == 0.0 || v == max.nodata) << kcf << " bank depth maximum " << v << " at " << x;
    }
    const std::vector<double> depth = h5dump_values(r.file(name + ".xmdf"), "/" + name + "/Temporal/Depth/Values");
    const MeshNodes nodes = read_2dm_nodes(r.file(name + ".2dm"));
    ASSERT_EQ(depth.size(), 7 * nodes.x.size()) << kcf;
    for (std::size_t k = 0; k < nodes.x.size(); ++k) EXPECT_EQ(depth[k], 0.0) << kcf << " node " << k + 1;
    const std::vector<double> max_depth = h5dump_values(r.file(name + ".xmdf"), "/" + name + "/Maximums/Depth/Values");
    ASSERT_EQ(max_depth.size(), nodes.x.size()) << kcf;
    for (std::size_t k = 0; k < nodes.x.size(); ++k)
      if (nodes.y[k] > 32) EXPECT_EQ(max_depth[k], 0.0) << kcf << " bank node " << k + 1;
    // The bank's gauge: dry throughout.
    const std::vector<std::string> po = r.lines(name + "_PO.csv");
    ASSERT_GT(po.size(), 3u) << kcf;
    const std::vector<std::string> types = csv_cells(po[0]), labels = csv_cells(po[1]);
    std::size_t column = 0;
    for (std::size_t k = 0; k < types.size() && k < labels.size(); ++k)
      if (types[k].find("Depth") != std::string::npos && labels[k].find("Bank") != std::string::npos) column = k;
    ASSERT_GT(column, 0u) << kcf;
    for (std::size_t row = 2; row < po.size(); ++row)
      if (!po[row].empty()) EXPECT_EQ(std::stod(csv_cells(po[row]).at(column)), 0.0) << kcf << " " << po[row];
  }
}

// The bank is never wet, so it never peaks: every format that writes a time of peak gives
// its cells the null value (the grid's NODATA, the raster's fill, -999 at the mesh's bank
// vertices with the bank's cells inactive, the .dat as the XMDF), on each scheme, while the
// channel, filling throughout, peaks within the run's six minutes.
TEST(QtOutputs, NeverWetCellsHaveNoTimeOfPeak) {
  if (!have_program("h5dump") || !have_program("ncdump")) GTEST_SKIP() << "h5dump or ncdump not installed";
  for (const char* kcf : {"classic.kcf", "grid.kcf", "two_level.kcf"}) {
    const std::string name = stem(kcf);
    const ModelRun r =
        run_outputs(kcf, name + "_peak", "Map Output Format == ASC XMDF DAT NC\nTime Output Cutoff Depth == 0.2\n");
    ASSERT_TRUE(finished_clean(r)) << kcf;
    const auto peaked = [](double t) { return t > 0.0 && t <= 0.1 + 1e-6; };
    // The grid: the bank's two rows of 5 m cells, and the channel's row beside it.
    const AscGrid g = read_asc(r.file("grids/" + name + "_TMax_h.asc"));
    for (double x = 2.5; x < 200; x += 5) {
      EXPECT_EQ(g.at(x, 37.5), g.nodata) << kcf << " x " << x;
      EXPECT_EQ(g.at(x, 32.5), g.nodata) << kcf << " x " << x;
      EXPECT_TRUE(peaked(g.at(x, 27.5))) << kcf << " x " << x << ": " << g.at(x, 27.5);
    }
    // The raster: the same cells, rows from the south.
    const fs::path nc = r.file(name + ".nc");
    const std::vector<double> ys = ncdump_values(nc, "y"), xs = ncdump_values(nc, "x");
    const std::vector<double> t = ncdump_values(nc, "time_of_peak_h");
    ASSERT_EQ(t.size(), ys.size() * xs.size()) << kcf;
    for (std::size_t row = 0; row < ys.size(); ++row)
      for (std::size_t col = 0; col < xs.size(); ++col) {
        const double v = t[row * xs.size() + col];
        if (ys[row] > 30) EXPECT_EQ(v, -999.0) << kcf << " y " << ys[row];
        if (ys[row] < 30) EXPECT_TRUE(peaked(v)) << kcf << " y " << ys[row] << ": " << v;
      }
    // The mesh: the bank's northern vertices have no time, its 20 cells are inactive, and the
    // dataset's range is the times'.
    const MeshNodes nodes = read_2dm_nodes(r.file(name + ".2dm"));
    const std::string group = "/" + name + "/Times/Time of Peak h/";
    const std::vector<double> mesh = h5dump_values(r.file(name + ".xmdf"), group + "Values");
    const std::vector<double> active = h5dump_values(r.file(name + ".xmdf"), group + "Active");
    ASSERT_EQ(mesh.size(), nodes.x.size()) << kcf;
    for (std::size_t k = 0; k < mesh.size(); ++k) {
      if (nodes.y[k] > 39) EXPECT_EQ(mesh[k], -999.0) << kcf << " node " << k + 1;
      if (nodes.y[k] < 31) EXPECT_TRUE(peaked(mesh[k])) << kcf << " node " << k + 1 << ": " << mesh[k];
    }
    EXPECT_EQ(std::count(active.begin(), active.end(), 0.0), 20) << kcf;
    EXPECT_TRUE(peaked(h5dump_values(r.file(name + ".xmdf"), group + "Mins").at(0))) << kcf;
    // The first time over 0.2 m is shown only where the depth reached 0.2 m: the western part
    // of the channel's wet cells.
    const std::vector<double> over =
        h5dump_values(r.file(name + ".xmdf"), "/" + name + "/Times/Time of First Depth > 0.200m/Active");
    ASSERT_EQ(over.size(), active.size()) << kcf;
    const auto reached = std::count(over.begin(), over.end(), 1.0);
    EXPECT_GT(reached, 15) << kcf;
    EXPECT_LT(reached, std::count(active.begin(), active.end(), 1.0) - 10) << kcf;
    // The .dat: a 100-byte header, then per time output its card, flag and time (900001 for
    // the time of peak of the level), a flag per cell and a value per vertex, as in the XMDF.
    const Bytes dat(read_text(r.file(name + "_Times.dat")));
    const std::size_t step = 9 + active.size() + 4 * mesh.size();
    std::size_t at = 100;
    while (at + step <= dat.size() && dat.at<float>(at + 5) != 900001.0f) at += step;
    ASSERT_LE(at + step, dat.size()) << kcf << ": no time of peak of the level";
    at += 9;
    for (std::size_t k = 0; k < active.size(); ++k)
      EXPECT_EQ(dat.at<std::uint8_t>(at + k), active[k]) << kcf << " cell " << k + 1;
    for (std::size_t k = 0; k < mesh.size(); ++k)
      EXPECT_FLOAT_EQ(dat.at<float>(at + active.size() + 4 * k), static_cast<float>(mesh[k])) << kcf << " node " << k + 1;
  }
}

// The XMDF's vector velocity has the speed's magnitude at every cell centre, at every output
// and at its maximum, and points down the channel where the water moves. At a corner each
// component is the mean of its wet cells' and so is the speed: the mean vector is no longer
// than the mean speed.
TEST(QtOutputs, VectorVelocityHasTheSpeedsMagnitudeAndPointsDownstream) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  struct Case {
    const char* kcf;
    bool quadtree;  // its mesh with the cells' centres; the grid solver's of corners only
  };
  for (const Case& c : {Case{"one_level.kcf", true}, Case{"two_level.kcf", true}, Case{"grid.kcf", false}}) {
    const std::string name = stem(c.kcf);
    const ModelRun r =
        run_outputs(c.kcf, name + "_vectors", c.quadtree ? "Map Output Format == ASC XMDF GUX MEDIUM RES\n" : "");
    ASSERT_TRUE(finished_clean(r)) << c.kcf;
    const Vertices v = read_vertices(r, name);
    for (const char* group : {"Temporal", "Maximums"}) {
      // The grid solver's maximum vectors are its own business.
      if (!c.quadtree && group[0] == 'M') continue;
      const std::string root = "/" + name + "/" + group + "/";
      const std::vector<double> speed = h5dump_values(r.file(name + ".xmdf"), root + "Velocity/Values");
      const std::vector<double> vec = h5dump_values(r.file(name + ".xmdf"), root + "Vector Velocity/Values");
      ASSERT_EQ(vec.size(), 2 * speed.size()) << c.kcf << group;
      ASSERT_EQ(speed.size() % v.nodes.size(), 0u) << c.kcf << group;
      int moving = 0;
      for (std::size_t k = 0; k < speed.size(); ++k) {
        const double x = vec[2 * k], y = vec[2 * k + 1];
        const bool centre = k % v.nodes.size() >= v.first_centre;
        if (centre)
          EXPECT_NEAR(std::hypot(x, y), speed[k], 1e-4) << c.kcf << " " << group << " value " << k;
        else
          EXPECT_LE(std::hypot(x, y), speed[k] + 1e-4) << c.kcf << " " << group << " value " << k;
        // The grid solver masks the vector of a corner whose level is under the wet/dry
        // depth, not its speed.
        if (speed[k] > 0.05 && (c.quadtree || std::hypot(x, y) > 0)) {
          ++moving;
          EXPECT_GT(x, 0.0) << c.kcf << " " << group << " value " << k;
        }
      }
      EXPECT_GT(moving, 10) << c.kcf << " " << group;
    }
  }
}

// Under a map cut-off depth of 0.1 m with "Map Cutoff Vector" on, the XMDF's vectors at the
// cells' centres stand still where the cell is wet below the cut-off, as its depth is left
// unmapped, and move where it is deeper: on the front of the filling channel some eight cells
// a minute are wet below 0.1 m, on one level and on three.
TEST(QtOutputs, VectorsOfCellsWetBelowTheMapCutOffAreMasked) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  for (const char* kcf : {"one_level.kcf", "three_level.kcf"}) {
    const std::string name = stem(kcf);
    const ModelRun r = run_outputs(kcf, name + "_vector_cutoff",
                                   "Map Output Format == XMDF GUX MEDIUM RES\nMap Cutoff Depth == 0.1\n"
                                   "Map Cutoff Vector == ON\n");
    ASSERT_TRUE(finished_clean(r)) << kcf;
    const Vertices v = read_vertices(r, name);
    const std::string root = "/" + name + "/Temporal/";
    const std::vector<double> depth = h5dump_values(r.file(name + ".xmdf"), root + "Depth/Values");
    const std::vector<double> vec = h5dump_values(r.file(name + ".xmdf"), root + "Vector Velocity/Values");
    ASSERT_EQ(vec.size(), 2 * depth.size()) << kcf;
    int shallow = 0, shallow_moving = 0, deep = 0;
    for (std::size_t k = 0; k < depth.size(); ++k) {
      if (k % v.nodes.size() < v.first_centre) continue;
      const bool moving = vec[2 * k] != 0 || vec[2 * k + 1] != 0;
      if (depth[k] > 0 && depth[k] < 0.1) {
        ++shallow;
        shallow_moving += moving;
      } else if (depth[k] > 0.11) {
        deep += moving;
      }
    }
    EXPECT_GT(shallow, 20) << kcf;
    EXPECT_EQ(shallow_moving, 0) << kcf << ": vectors of the " << shallow << " centres wet below the cut-off";
    EXPECT_GT(deep, 50) << kcf;
  }
}

// The time-series layer lies where the other schemes put theirs, holds in each record the
// fields it declares, and each of its time columns is the plot output's value at that time.
TEST(QtOutputs, TheTimeSeriesLayerHoldsThePlotOutputInItsColumns) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  for (const char* kcf : {"one_level.kcf", "two_level.kcf", "grid.kcf"}) {
    const std::string name = stem(kcf);
    const ModelRun r = run_outputs(kcf, name + "_ts");
    ASSERT_TRUE(finished_clean(r)) << kcf;
    EXPECT_FALSE(r.has(name + "_TS.mif")) << kcf;
    const fs::path layer = r.file("plot/gis/" + name + "_TS.mif");
    ASSERT_TRUE(fs::exists(layer)) << kcf;
    const std::string listing = program_output("ogrinfo -q -al '" + layer.string() + "' 2>&1");
    EXPECT_EQ(listing.find("Warning"), std::string::npos) << kcf << listing.substr(0, 2000);
    // The plot output's columns by their quantity and location, as the layer names them.
    const std::vector<std::string> po = r.lines(name + "_PO.csv");
    ASSERT_GT(po.size(), 3u) << kcf;
    const std::vector<std::string> types = csv_cells(po[0]), labels = csv_cells(po[1]);
    std::vector<std::vector<double>> rows;
    for (std::size_t k = 2; k < po.size(); ++k) {
      if (po[k].empty()) continue;
      std::vector<double>& row = rows.emplace_back();
      for (const std::string& cell : csv_cells(po[k])) row.push_back(cell.empty() ? 0.0 : std::atof(cell.c_str()));
    }
    ASSERT_EQ(rows.size(), 7u) << kcf;
    const std::vector<Record> records = ogr_records(layer);
    ASSERT_EQ(records.size(), 8u) << kcf;  // three quantities at two gauges, two at the bank's
    for (const Record& rec : records) {
      const std::string id = rec.at("ID");
      const std::string quantity = id[0] == 'H' ? "Water Level" : id[0] == 'V' ? "Velocity" : "Depth";
      std::size_t column = 0;
      for (std::size_t k = 0; k < types.size() && k < labels.size(); ++k)
        if (types[k] == quantity && labels[k] == id.substr(2)) column = k;
      ASSERT_GT(column, 0u) << kcf << " " << id;
      int times = 0;
      for (const auto& [field, value] : rec) {
        if (field.rfind("t0_", 0) != 0) continue;
        const std::size_t k = static_cast<std::size_t>(times++);
        ASSERT_LT(k, rows.size()) << kcf << " " << id;
        EXPECT_NEAR(std::stod(value), rows[k].at(column), 1e-4) << kcf << " " << id << " " << field;
      }
      EXPECT_EQ(times, 7) << kcf << " " << id;
    }
  }
}

// The summary counts the mesh: every cell of it active, in one domain.
TEST(QtOutputs, TheSummaryCountsTheMeshsCells) {
  struct Case {
    const char* kcf;
    int cells;  // 20 by 4 cells of 10 m, 16 of them in 64 of 5 m in the two-level mesh
  };
  for (const Case& c : {Case{"one_level.kcf", 80}, Case{"two_level.kcf", 128}, Case{"grid.kcf", 80}}) {
    const std::string name = stem(c.kcf);
    const ModelRun r = run_outputs(c.kcf, name + "_ksf");
    ASSERT_TRUE(finished_clean(r)) << c.kcf;
    const std::vector<std::string> ksf = r.lines(name + ".ksf");
    EXPECT_EQ(keyed_value(ksf, "Active 2D Cells"), std::to_string(c.cells)) << c.kcf;
    EXPECT_EQ(keyed_value(ksf, "Total 2D Cells"), std::to_string(c.cells)) << c.kcf;
    EXPECT_EQ(keyed_value(ksf, "Inactive 2D Cells"), "0") << c.kcf;
    EXPECT_EQ(keyed_value(ksf, "Number 2D Domains"), "1") << c.kcf;
    EXPECT_EQ(keyed_value(ksf, "2D Domain Cell Sizes"), "10.") << c.kcf;
    EXPECT_EQ(keyed_value(r.lines(name + ".2dm.info"), "Number 2D Cell Elements"), std::to_string(c.cells)) << c.kcf;
  }
}

// "Maximums and Minimums == ON": the quadtree and the grid solver track maxima only, write
// no minima and say so at set-up; the classic scheme writes both.
TEST(QtOutputs, MinimaAreWrittenOrRefusedAtSetUp) {
  for (const char* kcf : {"one_level.kcf", "two_level.kcf", "grid.kcf", "classic.kcf"}) {
    const std::string name = stem(kcf);
    const bool quadtree = name != "grid" && name != "classic", classic = name == "classic";
    const std::string refused =
        quadtree ? "WARNING 2815 - Minimums not currently supported for Quadtree, only maximums are written."
                 : "WARNING 2320 - VELIX or GPU Solver ignoring Minimums, only maximums are written.";
    const ModelRun r = run_outputs(kcf, name + "_minima");
    ASSERT_TRUE(finished_clean(r)) << kcf;
    EXPECT_EQ(r.console.find(refused) != std::string::npos, !classic) << kcf;
    EXPECT_EQ(r.has("grids/" + name + "_d_Min.asc"), classic) << kcf;
    EXPECT_TRUE(r.has("grids/" + name + "_d_Max.asc")) << kcf;
    if (!classic) EXPECT_NE(r.text(name + "_messages.csv").find(refused.substr(refused.find(" - ") + 3)), std::string::npos) << kcf;
  }
}

// The sub-grid map cut-off on the quadtree (qt_sgs/still.kcf: still water at 14 m over the
// sampled plane z = 10 + 0.01 x + 0.02 y): a cell maps its depth only while it is wet above
// its cut-off depth. Its exact (centre) elevation cuts at about half the cell wet; the depth
// at which nine tenths of it is wet cuts more: every cell active under the 90 per cent
// cut-off is active under the exact one, and some are not.
TEST(QtOutputs, TheSubGridMapCutOffLeavesTheCellsWetBelowItsDepthUnmapped) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  std::vector<std::vector<double>> active;
  for (const char* extra : {"", "Map Cutoff SGS == PERC | 90\n"}) {
    const fs::path dir = scratch_dir() / (std::string("qt_outputs_cutoff_") + (extra[0] != 0 ? "perc" : "exact"));
    fs::remove_all(dir);
    fs::copy(data_dir() / "qt_sgs", dir, fs::copy_options::recursive);
    std::string kcf = read_text(dir / "still.kcf");
    kcf.replace(kcf.find("Map Output Format == ASC\n"), 25, "Map Output Format == ASC XMDF\n");
    std::ofstream(dir / "still.kcf") << kcf << extra;
    const ModelRun r = run_model_in(dir, "still.kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r)) << extra;
    EXPECT_NE(r.console.find("\nCalculating SGS cutoff depths at cells...\n"), std::string::npos) << extra;
    active.push_back(h5dump_values(r.file("still.xmdf"), "/still/Temporal/Depth/Active"));
  }
  ASSERT_EQ(active[0].size(), active[1].size());
  int cut = 0;
  for (std::size_t k = 0; k < active[0].size(); ++k) {
    EXPECT_LE(active[1][k], active[0][k]) << k;
    if (active[1][k] < active[0][k]) ++cut;
  }
  EXPECT_GT(cut, 5);
}

// The depth grids show the same cut-off, on the quadtree and on the grid solver of the same
// plane (still_grid.kcf, 20 m cells): a cell not wet above its cut-off depth maps no depth.
// The exact elevation leaves about half of each shallow cell's neighbours mapped; nine tenths
// of the cell wet leaves fewer, and only cells that the exact cut-off maps.
TEST(QtOutputs, TheSubGridMapCutOffLeavesTheDepthGridsDryBelowIt) {
  for (const char* kcf : {"still.kcf", "still_grid.kcf"}) {
    std::vector<AscGrid> depth;
    for (const char* extra : {"", "Map Cutoff SGS == PERC | 90\n"}) {
      const fs::path dir =
          scratch_dir() / ("qt_outputs_grid_cutoff_" + stem(kcf) + (extra[0] != 0 ? "_perc" : "_exact"));
      fs::remove_all(dir);
      fs::copy(data_dir() / "qt_sgs", dir, fs::copy_options::recursive);
      std::ofstream(dir / kcf, std::ios::app) << extra;
      const ModelRun r = run_model_in(dir, kcf, "-b -nmb");
      ASSERT_TRUE(finished_clean(r)) << kcf << extra;
      depth.push_back(read_asc(r.file("grids/" + stem(kcf) + "_d_000_03_00.asc")));
    }
    ASSERT_EQ(depth[0].v.size(), depth[1].v.size()) << kcf;
    int cut = 0;
    for (std::size_t k = 0; k < depth[0].v.size(); ++k) {
      if (depth[1].v[k] > 0) EXPECT_GT(depth[0].v[k], 0.0) << kcf << " cell " << k;
      if (depth[1].v[k] == 0 && depth[0].v[k] > 0) ++cut;
    }
    EXPECT_GT(cut, 5) << kcf;
  }
}

// The unit flow maps with its own values, also in a run that writes no mesh: in the raster
// of every scheme it is the depth times the speed of the same cell, in the channel's cells.
TEST(QtOutputs, TheUnitFlowRasterIsTheDepthTimesTheSpeed) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  for (const char* kcf : {"one_level.kcf", "two_level.kcf", "grid.kcf"}) {
    const std::string name = stem(kcf);
    const ModelRun r = run_outputs(kcf, name + "_unit_flow", "Map Output Format == NC\nMap Output Data Types == h d V q\n");
    ASSERT_TRUE(finished_clean(r)) << kcf;
    const fs::path nc = r.file(name + ".nc");
    const std::vector<double> ys = ncdump_values(nc, "y"), xs = ncdump_values(nc, "x");
    ASSERT_EQ(xs.size(), 40u) << kcf;  // the 5 m output grid over the 200 by 40 m mesh
    ASSERT_EQ(ys.size(), 8u) << kcf;
    const std::vector<double> q = ncdump_values(nc, "magnitude_of_unit_flow");
    const std::vector<double> d = ncdump_values(nc, "depth"), v = ncdump_values(nc, "magnitude_of_velocity");
    const std::size_t n = xs.size() * ys.size(), last = 6 * n;
    ASSERT_EQ(q.size(), 7 * n) << kcf;
    ASSERT_EQ(d.size(), q.size()) << kcf;
    ASSERT_EQ(v.size(), q.size()) << kcf;
    for (std::size_t row = 0; row < ys.size(); ++row) {
      if (ys[row] > 25) continue;  // the bank and its edge, where the grid interpolates
      double most = 0;
      for (std::size_t col = 0; col < xs.size(); ++col) {
        // The grid's corners on the east edge lie beyond the reach of dem.asc and keep the
        // 10.2 m of "Set Zpt", above the water: the raster beside them interpolates each of
        // depth, speed and unit flow towards a dry corner, and their product does not follow.
        if (xs[col] > 195) continue;
        const std::size_t k = last + row * xs.size() + col;
        EXPECT_NEAR(q[k], d[k] * v[k], 1e-3) << kcf << " x " << xs[col] << " y " << ys[row];
        most = std::max(most, q[k]);
      }
      EXPECT_GT(most, 0.05) << kcf << " y " << ys[row];
    }
  }
}

// The map output types whose fields the quadtree library keeps (Manning's n, which the bed
// shear stress reads, the smallest step and the rainfall rate) come back with each output:
// at a 5 m cell's centre, on the grid's, the bed shear stress is rho g n^2 V^2 / d^(1/3) of
// that cell's own n, speed and depth.
TEST(QtOutputs, TheLibrarysOwnFieldsComeBackForTheirMaps) {
  if (!have_program("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo not installed";
  const ModelRun r = run_outputs("two_level.kcf", "library_fields", "Map Output Data Types == h d V BSS n dt RFR\n");
  ASSERT_TRUE(finished_clean(r));
  const auto at = [&](const std::string& type) {
    return gdal_value(r.file("grids/two_level_" + type + "_000_06_00.asc"), 102.5, 17.5);
  };
  const double n = at("n"), speed = at("V"), depth = at("d");
  EXPECT_NEAR(n, 0.030, 0.0005);
  ASSERT_GT(depth, 0.05);
  ASSERT_GT(speed, 0.1);
  // The grids hold three decimals: n to within 1.7 %, its square to within 3.4 %.
  EXPECT_NEAR(at("BSS"), 1000 * 9.81 * n * n * speed * speed / std::cbrt(depth), 0.04 * at("BSS"));
  EXPECT_GT(at("dt"), 0.0);
  EXPECT_EQ(at("RFR"), 0.0);
}

// A long profile along the channel's axis (lp_L.mif): the grid solver writes its rows; the
// quadtree's plot output has none and says so at set-up, not as a line without types.
TEST(QtOutputs, ALongProfileIsWrittenOrRefusedAtSetUp) {
  const std::string refused =
      "WARNING 2815 - Longitudinal (LP) output not currently supported for Quadtree, the LP layers are not read.";
  for (const char* kcf : {"one_level.kcf", "two_level.kcf", "grid.kcf"}) {
    const std::string name = stem(kcf);
    const bool quadtree = name != "grid";
    const ModelRun r = run_outputs(kcf, name + "_lp", "Read GIS LP == lp_L.mif\n");
    ASSERT_TRUE(finished_clean(r)) << kcf;
    EXPECT_EQ(r.console.find(refused) != std::string::npos, quadtree) << kcf;
    EXPECT_EQ(r.console.find("WARNING 2822"), std::string::npos) << kcf;
    EXPECT_EQ(r.has(name + "_Axis_H.csv"), !quadtree) << kcf;
  }
}

}  // namespace
}  // namespace kivran::testing
