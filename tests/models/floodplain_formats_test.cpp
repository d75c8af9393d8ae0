// The floodplain (20 cells east by 12 north) written for the outside viewers, every 10
// minutes with its maxima and minima through a short storm that peaks between two output
// times: Blue Kenue T3 files, the flood viewer's point, grid
// and cell files and the binary grids of the whole model, and a zone over the west half
// with its own triangle mesh and XMDF and .dat datasets, Blue Kenue files, flood viewer's
// point and grid files and binary grids. Each file
// is read back as its viewer lays it out, and at three cells off the diagonal each gives
// the depth of the ASCII grid written at the same time, and its maxima the grid's maxima,
// which stand above every output time; QGIS opens the zone's mesh with its datasets.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "qgis_check.h"
#include "result_readers.h"
#include "viewer_readers.h"

namespace kivran::testing {
namespace {

const ModelRun& formats() {
  static const ModelRun r = run_model("floodplain_formats", "formats.kcf", "-b -nmb");
  return r;
}

// Cells counted from the west and from the north, as the ASCII grid lists them.
struct Cell {
  int col, row;
  double x() const { return (col - 0.5) * 10.0; }
  double y() const { return 120.0 - (row - 0.5) * 10.0; }
};
constexpr Cell kCells[] = {{3, 4}, {8, 10}, {6, 7}};  // all in the west half
constexpr int kStep = 2;                               // the third output time, 20 minutes
constexpr double kGridPrecision = 6e-4;                // the ASCII grid's three decimals

double asc_at(const AscGrid& g, const Cell& c) {
  return g.v[static_cast<std::size_t>((c.row - 1) * g.cols + c.col - 1)];
}

AscGrid depth_grid(const std::string& name) { return read_asc(formats().file("grids/formats_" + name + ".asc")); }

// The maxima are those of every time step: the water peaks between the second and third
// output times and has fallen by the last, so the grids' maxima stand clear above every
// output time at the sampled cells, and the sampled values are the grids' as GDAL reads them.
TEST(FloodplainFormats, TheMaximaArePeaksBetweenOutputTimes) {
  const ModelRun& r = formats();
  ASSERT_EQ(r.status, 0) << r.console;
  for (const std::string q : {"d", "h"}) {
    std::vector<AscGrid> times;
    for (const char* t : {"000_00", "000_10", "000_20", "000_30"}) times.push_back(depth_grid(q + "_" + t));
    const AscGrid max = depth_grid(q + "_Max"), min = depth_grid(q + "_Min");
    EXPECT_GT(expect_bounds(times, max, &min, q), 100) << q;
    for (const Cell& c : kCells)
      for (const AscGrid& g : times)
        EXPECT_GT(asc_at(max, c), asc_at(g, c) + 0.02) << q << " " << c.col << "," << c.row;
  }
  if (!have_program("gdallocationinfo")) GTEST_SKIP() << "GDAL not installed";
  for (const std::string name : {"d_000_20", "d_Max"}) {
    const fs::path f = r.file("grids/formats_" + name + ".asc");
    for (const Cell& c : kCells) {
      const std::string v = program_output("gdallocationinfo -valonly -geoloc '" + f.string() + "' " +
                                           std::to_string(c.x()) + " " + std::to_string(c.y()));
      EXPECT_NEAR(std::stod(v), asc_at(depth_grid(name), c), 1e-6) << name << " " << c.col << "," << c.row;
    }
  }
}

TEST(FloodplainFormats, EveryFileIsWritten) {
  const ModelRun& r = formats();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  for (const char* f : {"formats.Z.t3s", "formats.T.t3s", "formats.T.t3v", "formats.M.t3s", "formats.M.t3v",
                        "formats.wrb", "formats.wrr", "formats.wrc", "West/formats_{West}.wrb", "West/formats_{West}.wrr", "waterride/formats_D1.wrr", "formats_wd.kgo",
                        "formats_h.kgo", "formats_d.kgo", "formats_Vm.kgo", "formats_Va.kgo",
                        "West/formats_{West}.2dm", "West/formats_{West}.xmdf", "West/formats_{West}_d.dat", "West/formats_{West}.T.t3s",
                        "West/formats_{West}.M.t3s", "West/formats_{West}_d.kgo", "West/formats_{West}_wd.kgo"})
    EXPECT_TRUE(r.has(f)) << f;
  // The viewer's control file names the cell file of its one domain.
  EXPECT_EQ(r.lines("formats.wrc"), std::vector<std::string>{"waterride/formats_D1.wrr"});
}

// The log's mesh statistics give the counts of each zone's mesh as written, those of its
// .2dm.info: the whole model's 20 x 12 = 240 quadrilaterals on 21 x 13 = 273 corners (the
// triangles of its Blue Kenue and flood viewer meshes kept apart), the west zone's four
// triangles to each of its 10 x 12 cells, 480 on its 11 x 13 corners and 120 centres, 263
// nodes.
TEST(FloodplainFormats, TheLogsMeshStatisticsAreTheMeshFilesCounts) {
  const ModelRun& r = formats();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = r.text("formats.klf");
  const struct {
    const char* zone;
    int cells, elements, nodes;
  } zones[] = {{"", 240, 240, 273}, {"West", 120, 480, 263}};
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    const std::size_t at = log.find(std::string("Mesh statistics for Output Zone ") + z.zone + "\n");
    ASSERT_NE(at, std::string::npos);
    const std::string stats = log.substr(at, 300);
    auto field = [](int v) {
      const std::string t = std::to_string(v);
      return std::string(12 - t.size(), ' ') + t + "\n";
    };
    EXPECT_NE(stats.find("  Number 2D Cells:        " + field(z.cells)), std::string::npos) << stats;
    EXPECT_NE(stats.find("  Number 2D Mesh Elements:" + field(z.elements)), std::string::npos) << stats;
    EXPECT_NE(stats.find("  Number 2D Mesh Nodes:   " + field(z.nodes)), std::string::npos) << stats;
  }
  const std::vector<std::string> info = r.lines("West/formats_{West}.2dm.info");
  EXPECT_EQ(keyed_value(info, "Number 2D Cell Elements"), "480");
  EXPECT_EQ(keyed_value(info, "Number 2D Cell Nodes"), "263");
}

TEST(FloodplainFormats, BlueKenueFramesCarryTheGridsDepth) {
  const ModelRun& r = formats();
  ASSERT_EQ(r.status, 0) << r.console;
  const AscGrid d = depth_grid("d_000_20"), d_max = depth_grid("d_Max");
  // The zone writes the energy level too.
  const std::vector<std::string> model_attributes{"Water Level", "Depth", "Velocity"},
      zone_attributes{"Water Level", "Depth", "Energy", "Velocity"};
  for (const std::string zone : {"formats", "West/formats_{West}"}) {
    const T3File t = read_t3(r.file(zone + ".T.t3s"));
    EXPECT_EQ(t.attributes, zone == "formats" ? model_attributes : zone_attributes) << zone;
    ASSERT_EQ(t.frames.size(), 4u) << zone;
    EXPECT_EQ(t.trailing, 0u) << zone;
    // Frames dated from the start date, every ten minutes.
    for (int k = 0; k < 4; ++k) {
      const auto& h = t.frames[static_cast<std::size_t>(k)].head;
      EXPECT_EQ(h[0], k) << zone;
      EXPECT_EQ((std::array<int, 5>{h[2], h[3], h[4], h[5], h[6]}), (std::array<int, 5>{2000, 1, 1, 0, 10 * k})) << zone;
    }
    // The maxima hold the level, depth and speed, never the energy.
    const T3File m = read_t3(r.file(zone + ".M.t3s"));
    EXPECT_EQ(m.attributes, model_attributes) << zone;
    ASSERT_EQ(m.frames.size(), 1u) << zone;
    EXPECT_EQ(m.trailing, 0u) << zone;
    EXPECT_EQ(m.frames[0].head[6], 0) << zone;  // the maxima at the start date
    for (const Cell& c : kCells) {
      const int n = node_at(t.x, t.y, c.x(), c.y());
      ASSERT_GE(n, 0) << zone << " " << c.col << "," << c.row;
      EXPECT_NEAR(t.frames[kStep].records[1][static_cast<std::size_t>(n)], asc_at(d, c), kGridPrecision) << zone;
      EXPECT_NEAR(m.frames[0].records[1][static_cast<std::size_t>(n)], asc_at(d_max, c), kGridPrecision) << zone;
    }
    const T3File v = read_t3(r.file(zone + ".T.t3v"), 2);
    EXPECT_EQ(v.attributes, std::vector<std::string>{"Vector Velocity"}) << zone;
    EXPECT_EQ(v.frames.size(), 4u) << zone;
    EXPECT_EQ(v.trailing, 0u) << zone;
  }
  // The zone's mesh is the west half's: 11 x 13 corners and 120 centres, four triangles a cell.
  const T3File west = read_t3(r.file("West/formats_{West}.T.t3s"));
  EXPECT_EQ(west.nodes, 263);
  EXPECT_EQ(west.elements, 480);
  for (const double x : west.x) EXPECT_LE(x, 100.0);
}

TEST(FloodplainFormats, FloodViewerFilesCarryTheGridsDepth) {
  const ModelRun& r = formats();
  ASSERT_EQ(r.status, 0) << r.console;
  const AscGrid d = depth_grid("d_000_20"), h_max = depth_grid("h_Max");
  const std::vector<float> times{0.0f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f};

  // The whole model's files and the west zone's, whose grid starts at the model's first
  // column.
  struct Zone {
    std::string prefix;
    int nodes, cols;
  };
  for (const Zone& z : {Zone{"formats", 513, 20}, Zone{"West/formats_{West}", 263, 10}}) {
    // Points: depth is the level less the node's elevation in its block, which the maxima
    // rewrite keeps in front of the maximum level.
    const WrbFile p = read_wrb(r.file(z.prefix + ".wrb"));
    EXPECT_EQ(p.nodes, z.nodes) << z.prefix;
    EXPECT_EQ(p.codes, (std::vector<std::int32_t>{0, -3, -1, -2, -7, -6})) << z.prefix;
    ASSERT_EQ(p.steps.size(), 4u) << z.prefix;
    EXPECT_EQ(p.trailing, 0u) << z.prefix;
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(p.steps[k].time, times[k], 1e-6) << z.prefix;
    for (const Cell& c : kCells) {
      const int n = node_at(p.x, p.y, c.x(), c.y());
      ASSERT_GE(n, 0) << z.prefix << " " << c.col << "," << c.row;
      const auto& block = p.block[static_cast<std::size_t>(n)];
      EXPECT_NEAR(p.steps[kStep].values[static_cast<std::size_t>(n)][0] - block[0], asc_at(d, c), kGridPrecision)
          << z.prefix;
      EXPECT_NEAR(block[1], asc_at(h_max, c), kGridPrecision) << z.prefix;
    }

    // The grid: planes of rows from the north; the bed in the first plane of the maxima.
    const WrrGrid g = read_wrr(r.file(z.prefix + ".wrr"));
    EXPECT_EQ(g.header.cols, z.cols) << z.prefix;
    EXPECT_EQ(g.header.rows, 12) << z.prefix;
    EXPECT_EQ((std::array<double, 3>{g.header.x0, g.header.y0, g.header.dx}), (std::array<double, 3>{0.0, 0.0, 10.0}))
        << z.prefix;
    ASSERT_EQ(g.steps.size(), 4u) << z.prefix;
    EXPECT_EQ(g.trailing, 0u) << z.prefix;
    for (const Cell& c : kCells) {
      const std::size_t k = static_cast<std::size_t>((c.row - 1) * z.cols + c.col - 1);
      EXPECT_NEAR(g.steps[kStep].planes[0][k] - g.maxima[0][k], asc_at(d, c), kGridPrecision) << z.prefix;
      EXPECT_NEAR(g.maxima[1][k], asc_at(h_max, c), kGridPrecision) << z.prefix;
    }
  }

  // The domain's cell file: cells from the north row down; a dry cell holds no value.
  const CellFile cf = read_cell_file(r.file("waterride/formats_D1.wrr"));
  EXPECT_EQ(cf.header.cols, 20);
  EXPECT_EQ(cf.header.rows, 12);
  ASSERT_EQ(cf.steps.size(), 4u);
  EXPECT_EQ(cf.trailing, 0u);
  for (const auto& v : cf.steps.front().values) EXPECT_EQ(v[0], -9999.99f);  // the plain is dry at the start
  for (const Cell& c : kCells) {
    const std::size_t k = static_cast<std::size_t>((c.row - 1) * 20 + c.col - 1);
    EXPECT_NEAR(cf.steps[kStep].values[k][0] - cf.block[k][0], asc_at(d, c), kGridPrecision);
    EXPECT_NEAR(cf.block[k][1], asc_at(h_max, c), kGridPrecision);
  }
}

TEST(FloodplainFormats, BinaryGridsCarryTheGridsDepth) {
  const ModelRun& r = formats();
  ASSERT_EQ(r.status, 0) << r.console;
  const AscGrid d = depth_grid("d_000_20"), d_max = depth_grid("d_Max"), d_min = depth_grid("d_Min");
  struct Zone {
    std::string file;
    int nx;
  };
  for (const Zone& z : {Zone{"formats_d.kgo", 20}, Zone{"West/formats_{West}_d.kgo", 10}}) {
    const KgoFile k = read_kgo(r.file(z.file));
    EXPECT_EQ(k.kind, 1002) << z.file;
    EXPECT_EQ(k.nx, z.nx) << z.file;
    EXPECT_EQ(k.ny, 12) << z.file;
    EXPECT_EQ(k.cells, 12 * z.nx) << z.file;
    EXPECT_EQ(k.padded % 16, 0) << z.file;
    EXPECT_EQ((std::array<double, 3>{k.x0, k.y0, k.cell}), (std::array<double, 3>{0.0, 0.0, 10.0})) << z.file;
    EXPECT_EQ(k.n_times, 4) << z.file;
    EXPECT_EQ(k.stats, 3) << z.file;  // maxima and minima follow the output times
    ASSERT_EQ(k.records.size(), 6u) << z.file;
    EXPECT_EQ(k.trailing, 0u) << z.file;
    EXPECT_NEAR(k.records[kStep].time, 1.0 / 3.0, 1e-6) << z.file;
    // The maxima, then the minima, after the output times.
    for (const Cell& c : kCells) {
      EXPECT_NEAR(k.value(k.records[kStep], c.col, 13 - c.row), asc_at(d, c), kGridPrecision) << z.file;
      EXPECT_NEAR(k.value(k.records[4], c.col, 13 - c.row), asc_at(d_max, c), kGridPrecision) << z.file;
      EXPECT_NEAR(k.value(k.records[5], c.col, 13 - c.row), asc_at(d_min, c), kGridPrecision) << z.file;
    }
    float lo = 9e29f, hi = -9e29f;
    for (std::int64_t p = 0; p < k.cells; ++p) {
      lo = std::min(lo, k.records[kStep].values[static_cast<std::size_t>(p)]);
      hi = std::max(hi, k.records[kStep].values[static_cast<std::size_t>(p)]);
    }
    EXPECT_EQ(k.records[kStep].lowest, lo) << z.file;
    EXPECT_EQ(k.records[kStep].highest, hi) << z.file;
  }
  // The zone's energy level, which the whole model does not write, is the level plus the
  // velocity head of the whole model's grids.
  const AscGrid h = depth_grid("h_000_20"), v = depth_grid("V_000_20");
  const KgoFile e = read_kgo(r.file("West/formats_{West}_E.kgo"));
  ASSERT_EQ(e.records.size(), 5u);  // the four output times and the maxima: energy has no minima
  for (const Cell& c : kCells)
    EXPECT_NEAR(e.value(e.records[kStep], c.col, 13 - c.row), asc_at(h, c) + std::pow(asc_at(v, c), 2) / (2 * 9.81),
                1e-3);

  const KgoFile wd = read_kgo(r.file("formats_wd.kgo"));
  EXPECT_EQ(wd.width, 1);
  ASSERT_EQ(wd.records.size(), 6u);
  for (std::int64_t p = 0; p < wd.cells; ++p) EXPECT_EQ(wd.records[kStep].flags[static_cast<std::size_t>(p)], 1);
}

TEST(FloodplainFormats, TheZonesMeshDatasetsCarryTheGridsDepth) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = formats();
  ASSERT_EQ(r.status, 0) << r.console;
  const AscGrid d = depth_grid("d_000_20"), d_max = depth_grid("d_Max");
  const fs::path x = r.file("West/formats_{West}.xmdf");
  const std::vector<double> times = h5dump_values(x, "/formats_{West}/Temporal/Depth/Times");
  ASSERT_EQ(times.size(), 4u);
  EXPECT_NEAR(times[kStep], 1.0 / 3.0, 1e-5);
  const std::vector<double> depth = h5dump_values(x, "/formats_{West}/Temporal/Depth/Values");
  const std::vector<double> depth_max = h5dump_values(x, "/formats_{West}/Maximums/Depth/Values");
  // Every node of the zone's triangle mesh, corners and centres, at each time.
  const MeshNodes nodes = read_2dm_nodes(r.file("West/formats_{West}.2dm"));
  const std::vector<double>&nx = nodes.x, &ny = nodes.y;
  ASSERT_EQ(nx.size(), 263u);
  ASSERT_EQ(depth.size(), 4 * nx.size());
  ASSERT_EQ(depth_max.size(), nx.size());
  for (const Cell& c : kCells) {
    const int n = node_at(nx, ny, c.x(), c.y());
    ASSERT_GE(n, 0) << c.col << "," << c.row;
    EXPECT_NEAR(depth[static_cast<std::size_t>(kStep) * nx.size() + static_cast<std::size_t>(n)], asc_at(d, c),
                kGridPrecision);
    EXPECT_NEAR(depth_max[static_cast<std::size_t>(n)], asc_at(d_max, c), kGridPrecision);
  }
  // One activity flag per triangle.
  EXPECT_EQ(h5dump_values(x, "/formats_{West}/Temporal/Depth/Active").size(), 4u * 480u);

  // The .dat file: a 100-byte header, then per step its card, flag and time, a flag per
  // triangle and a value per node; the maxima and minima follow the four output times.
  const Bytes dat(read_text(r.file("West/formats_{West}_d.dat")));
  const std::size_t step = 9 + 480 + 4 * nx.size();
  ASSERT_EQ(dat.size(), 100 + 6 * step + 4);
  const std::size_t at = 100 + static_cast<std::size_t>(kStep) * step;
  EXPECT_NEAR(dat.at<float>(at + 5), 1.0 / 3.0, 1e-6);
  for (const Cell& c : kCells) {
    const std::size_t n = static_cast<std::size_t>(node_at(nx, ny, c.x(), c.y()));
    EXPECT_NEAR(dat.at<float>(at + 9 + 480 + 4 * n), asc_at(d, c), kGridPrecision);
    EXPECT_NEAR(dat.at<float>(100 + 4 * step + 9 + 480 + 4 * n), asc_at(d_max, c), kGridPrecision);
  }
}

// The whole model's own triangle mesh beside its ASCII grids (whole_mesh*.kcf), on the
// classic scheme and the grid solver: at the sampled cells' centre nodes the XMDF and .dat
// datasets give the grids' depth and speed (the velocity's pairs), at every output time and
// at their maxima, and the hazard category the grids' whole number; the grid solver's
// datasets hold the category as whole numbers too.
TEST(FloodplainFormats, TheWholeModelsMeshDatasetsCarryItsGridsValues) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  struct Scheme {
    const char* run;
    bool whole_categories;
  };
  for (const Scheme& s : {Scheme{"whole_mesh", false}, Scheme{"whole_mesh_grid", true}}) {
    SCOPED_TRACE(s.run);
    const std::string run = s.run;
    const ModelRun r = run_model("floodplain_formats", run + ".kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    const MeshNodes nodes = read_2dm_nodes(r.file(run + ".2dm"));
    const std::size_t n = nodes.x.size();
    ASSERT_EQ(n, 21u * 13u + 20u * 12u);  // corners and centres
    const fs::path x = r.file(run + ".xmdf");
    const std::string group = "/" + run + "/";
    auto dataset = [&](const std::string& kind, const std::string& quantity) {
      return h5dump_values(x, group + kind + "/" + quantity + "/Values");
    };
    const std::vector<double> depth = dataset("Temporal", "Depth"), depth_max = dataset("Maximums", "Depth");
    const std::vector<double> v = dataset("Temporal", "Vector Velocity"), v_max = dataset("Maximums", "Vector Velocity");
    const std::vector<double> z = dataset("Temporal", "ZUK1"), z_max = dataset("Maximums", "ZUK1");
    ASSERT_EQ(depth.size(), 4 * n);
    ASSERT_EQ(v.size(), 2 * 4 * n);
    ASSERT_EQ(z.size(), 4 * n);
    ASSERT_EQ(depth_max.size(), n);
    ASSERT_EQ(v_max.size(), 2 * n);
    ASSERT_EQ(z_max.size(), n);
    auto grid = [&](const std::string& name) { return read_asc(r.file("grids/" + run + "_" + name + ".asc")); };
    const std::array<std::string, 4> times = {"000_00", "000_10", "000_20", "000_30"};
    // The .dat file of the depth: a 100-byte header, then per step its card, flag and time, a
    // one-byte flag per triangle and a value per node; the maxima follow the four times.
    const Bytes dat(read_text(r.file(run + "_d.dat")));
    const std::size_t dat_step = 9 + 4 * 20 * 12 + 4 * n;  // four triangles a cell
    for (std::size_t t = 0; t <= times.size(); ++t) {
      const bool max = t == times.size();
      const std::string when = max ? "Max" : times[t];
      SCOPED_TRACE(when);
      const AscGrid d = grid("d_" + when), speed = grid("V_" + when), hazard = grid("ZUK1_" + when);
      const std::size_t at = max ? 0 : t * n;
      const std::vector<double>&dv = max ? depth_max : depth, &vv = max ? v_max : v, &zv = max ? z_max : z;
      for (const Cell& c : kCells) {
        const int k = node_at(nodes.x, nodes.y, c.x(), c.y());
        ASSERT_GE(k, 0) << c.col << "," << c.row;
        const std::size_t node = at + static_cast<std::size_t>(k);
        EXPECT_NEAR(dv[node], asc_at(d, c), kGridPrecision) << c.col << "," << c.row;
        EXPECT_NEAR(dat.at<float>(100 + (max ? 4 : t) * dat_step + 9 + 4 * 20 * 12 + 4 * static_cast<std::size_t>(k)),
                    asc_at(d, c), kGridPrecision);
        EXPECT_NEAR(std::hypot(vv[2 * node], vv[2 * node + 1]), asc_at(speed, c), kGridPrecision) << c.col << "," << c.row;
        EXPECT_EQ(std::round(zv[node]), asc_at(hazard, c)) << c.col << "," << c.row;
        if (s.whole_categories) EXPECT_EQ(zv[node], std::round(zv[node])) << c.col << "," << c.row;
      }
      // Water after the start: a depth of zero would not tell the datasets apart.
      if (t > 0) EXPECT_GT(asc_at(d, kCells[0]), 0.0) << when;
    }
  }
}

// Gauge-level output: the whole model's map output is written as the water at the gauge
// (cell 5 from the west, 7 from the north) rises through each gauge level, each write a
// dataset of its own named after the level and the time, stamped with the start time. (The
// flood front, which keeps all its water in the level solve, reaches 11.80 m at 0:05:58.)
TEST(FloodplainFormats, GaugeLevelOutputNamesADatasetForEachLevelCrossed) {
  const ModelRun r = run_model("floodplain_formats", "gauge_levels.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Writing output at gauge level:    11.800 at time:      0:05:58"), std::string::npos);
  EXPECT_NE(r.console.find("Writing output at gauge level:    11.850 at time:      0:16:18"), std::string::npos);
  EXPECT_EQ(r.console.find("Writing output at gauge level:    11.900"), std::string::npos);
  const Cell gauge{5, 7};
  EXPECT_NEAR(asc_at(read_asc(r.file("grids/gauge_levels_h_GL11.80(000_05).asc")), gauge), 11.80, 0.002);
  EXPECT_NEAR(asc_at(read_asc(r.file("grids/gauge_levels_h_GL11.85(000_16).asc")), gauge), 11.85, 0.002);
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const fs::path x = r.file("gauge_levels.xmdf");
  const std::string groups = program_output("h5dump -H '" + x.string() + "'");
  EXPECT_EQ(groups.find("GROUP \"Temporal\""), std::string::npos) << groups;
  for (const char* g : {"GL 11.80 (000:05)", "GL 11.85 (000:16)"}) {
    const std::string root = std::string("/gauge_levels/Gauge Levels/") + g;
    EXPECT_EQ(h5dump_values(x, root + "/Depth/Times"), std::vector<double>{0.0}) << g;
    EXPECT_EQ(h5dump_values(x, root + "/Water Level/Times"), std::vector<double>{0.0}) << g;
  }
}

TEST(FloodplainFormats, QgisOpensTheZonesMeshWithItsDatasets) {
  if (!have_qgis()) GTEST_SKIP() << "QGIS not installed";
  const ModelRun& r = formats();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = qgis_check("mesh", "'" + r.file("West/formats_{West}.2dm").string() + "' '" +
                                                 r.file("West/formats_{West}.xmdf").string() + "'");
  EXPECT_NE(out.find("dataset added True"), std::string::npos) << out;
  EXPECT_NE(out.find("vertices 263 faces 480"), std::string::npos) << out;
  EXPECT_NE(out.find("group Depth steps 4"), std::string::npos) << out;
  EXPECT_NE(out.find("group Depth/Maximums steps 1"), std::string::npos) << out;
}

}  // namespace
}  // namespace kivran::testing
