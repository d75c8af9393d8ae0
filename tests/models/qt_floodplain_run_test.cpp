// The quadtree floodplain run through the program for its five hours (20 m base cells,
// 10 m and 5 m levels around the breach: 4890 + 360 + 320 = 5570 cells, counted by hand in
// qt_floodplain_test.cpp). The closed plain holds all 285,000 m3 the breach brings; its
// grids and its mesh results, read back by outside readers, cover the plain, and every
// maximum stands at or above what the outputs showed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

const ModelRun& floodplain() {
  static const ModelRun r = run_model("qt_floodplain", "floodplain.kcf", "-b -nmb");
  return r;
}

constexpr int kOutputs = 11;  // every half hour of the five

TEST(QtFloodplainRun, TheClosedPlainHoldsTheBreachsInflow) {
  const ModelRun& r = floodplain();
  ASSERT_TRUE(finished_clean(r));
  EXPECT_NE(r.console.find("  Number 2D Cells:                5570\n"), std::string::npos);
  EXPECT_NE(r.console.find("Finished Quadtree Solution."), std::string::npos);
  // The library's steps, the last progress line counting them to the tenth.
  const std::size_t done = r.console.find("Run Finished ..... Steps completed: ");
  ASSERT_NE(done, std::string::npos);
  const int steps = std::stoi(r.console.substr(done + 36));
  int printed = 0;
  for (const std::string& line : r.console_lines()) {
    if (line.rfind("VELIX: ", 0) != 0) continue;
    const std::size_t from = line.find_first_not_of(' ', 7);
    const std::size_t to = line.find(' ', from);
    if (from == std::string::npos || to == std::string::npos) continue;
    const std::string first = line.substr(from, to - from);
    if (std::all_of(first.begin(), first.end(), [](unsigned char ch) { return std::isdigit(ch) != 0; }))
      printed = std::stoi(first);
  }
  EXPECT_GE(steps, printed);
  EXPECT_LT(steps, printed + 10);
  EXPECT_GT(printed, 0);
  EXPECT_NE(r.console.find("Total number of High Control Numbers or NaNs (instabilities) causing a timestep correction was 0."),
            std::string::npos);
  const std::vector<std::vector<double>> mb = account_rows(r.lines("floodplain_MB_VELIX.csv"));
  ASSERT_FALSE(mb.empty());
  ASSERT_GT(mb.back().size(), kAccountTotal);
  EXPECT_NEAR(mb.back()[kAccountTime], 5.0, 1e-6);
  // 0 to 20 m3/s from 5 minutes to the hour, 20 m3/s to the fourth, down to 0 at the fifth.
  EXPECT_NEAR(mb.back()[kAccountTotal], 285000.0, 0.001 * 285000.0);
  double in = 0;
  for (const std::vector<double>& row : mb) in += row[kAccountSourcesIn];
  EXPECT_NEAR(in, 285000.0, 0.001 * 285000.0);
}

std::vector<AscGrid> depth_grids(const ModelRun& r) {
  std::vector<AscGrid> out;
  for (int k = 0; k < kOutputs; ++k) {
    char t[16];
    std::snprintf(t, sizeof t, "%03d_%02d", k / 2, 30 * (k % 2));
    out.push_back(read_asc(r.file(std::string("grids/floodplain_d_") + t + ".asc")));
  }
  return out;
}

TEST(QtFloodplainRun, DepthGridsCoverThePlainAndTheirMaximaBoundThem) {
  const ModelRun& r = floodplain();
  ASSERT_TRUE(finished_clean(r));
  const std::vector<AscGrid> d = depth_grids(r);
  const AscGrid max = read_asc(r.file("grids/floodplain_d_Max.asc"));
  const AscGrid tmax = read_asc(r.file("grids/floodplain_TMax_h.asc"));
  ASSERT_EQ(max.v.size(), d.back().v.size());
  ASSERT_EQ(tmax.v.size(), d.back().v.size());
  // The plain's 100 x 50 cells carry values; the inactive ring beyond its walls none.
  const auto valid = [](const AscGrid& g, std::size_t k) { return std::fabs(g.v[k] - g.nodata) > 1e-6; };
  int cells = 0;
  double volume = 0;
  for (std::size_t k = 0; k < d.back().v.size(); ++k) {
    if (!valid(d.back(), k)) continue;
    ++cells;
    volume += d.back().v[k] * 400.0;
    for (const AscGrid& g : d)
      if (valid(g, k)) EXPECT_GE(max.v[k], g.v[k] - 1e-4) << "cell " << k;
    // A cell the water never reached has no time of peak.
    EXPECT_EQ(tmax.v[k] == tmax.nodata, max.v[k] == 0.0) << "cell " << k;
    if (tmax.v[k] == tmax.nodata) continue;
    EXPECT_GE(tmax.v[k], 0.0);
    EXPECT_LE(tmax.v[k], 5.0);
  }
  EXPECT_EQ(cells, 5000);
  // The grid samples the mesh at its 20 m centres: its volume is the plain's within 2 %.
  EXPECT_NEAR(volume, 285000.0, 0.02 * 285000.0);
  // The breach's cell filled first: by half an hour the water stands deepest beside it.
  const AscGrid& early = d[1];
  const auto deepest = std::max_element(early.v.begin(), early.v.end());
  const std::size_t k = static_cast<std::size_t>(deepest - early.v.begin());
  const int row = static_cast<int>(k) / early.cols, col = static_cast<int>(k) % early.cols;
  const double x = (col + 0.5) * 20.0, y = (early.rows - row - 0.5) * 20.0;
  EXPECT_LT(x, 100.0);
  EXPECT_NEAR(y, 490.0, 60.0);
  if (have_program("gdalinfo")) {
    const std::string info = program_output("gdalinfo '" + r.file("grids/floodplain_d_Max.asc").string() + "'");
    EXPECT_NE(info.find("Pixel Size = (20.000000000000000,-20.000000000000000)"), std::string::npos) << info;
  }
}

TEST(QtFloodplainRun, MeshResultsMatchTheMeshFile) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = floodplain();
  ASSERT_TRUE(finished_clean(r));
  // The mesh file: one node per corner, one quadrilateral per cell.
  int nodes = 0, quads = 0;
  for (const std::string& l : r.lines("floodplain.2dm")) {
    nodes += l.rfind("ND ", 0) == 0;
    quads += l.rfind("E4Q ", 0) == 0;
  }
  EXPECT_EQ(quads, 5570);
  const fs::path x = r.file("floodplain.xmdf");
  const std::vector<double> times = h5dump_values(x, "/floodplain/Temporal/Depth/Times");
  ASSERT_EQ(times.size(), static_cast<std::size_t>(kOutputs));
  for (int k = 0; k < kOutputs; ++k) EXPECT_NEAR(times[static_cast<std::size_t>(k)], 0.5 * k, 1e-9);
  const std::vector<double> depth = h5dump_values(x, "/floodplain/Temporal/Depth/Values");
  ASSERT_EQ(depth.size(), static_cast<std::size_t>(kOutputs * nodes));
  const std::vector<double> max = h5dump_values(x, "/floodplain/Maximums/Depth/Values");
  ASSERT_EQ(max.size(), static_cast<std::size_t>(nodes));
  for (std::size_t n = 0; n < max.size(); ++n)
    for (int k = 0; k < kOutputs; ++k)
      EXPECT_GE(max[n], depth[static_cast<std::size_t>(k * nodes) + n] - 1e-4) << "node " << n + 1;
  // Each output's range, as a mesh viewer reads it to scale its colours, is that of its
  // values (the levels stand on a bed at 0 m).
  for (const char* type : {"Depth", "Water Level"}) {
    const std::string group = std::string("/floodplain/Temporal/") + type;
    const std::vector<double> values = h5dump_values(x, group + "/Values");
    const std::vector<double> mins = h5dump_values(x, group + "/Mins"), maxs = h5dump_values(x, group + "/Maxs");
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kOutputs * nodes)) << type;
    ASSERT_EQ(mins.size(), static_cast<std::size_t>(kOutputs)) << type;
    ASSERT_EQ(maxs.size(), static_cast<std::size_t>(kOutputs)) << type;
    for (int k = 0; k < kOutputs; ++k) {
      const auto first = values.begin() + static_cast<std::ptrdiff_t>(k * nodes);
      const auto [lo, hi] = std::minmax_element(first, first + nodes);
      EXPECT_NEAR(mins[static_cast<std::size_t>(k)], *lo, 1e-4) << type << " output " << k;
      EXPECT_NEAR(maxs[static_cast<std::size_t>(k)], *hi, 1e-4) << type << " output " << k;
    }
    EXPECT_GT(maxs.back(), 0.1) << type;
  }
}

// The UK hazard category mapped with its maximum (hazard.kcf, the first half hour): the
// library tracks the maximum cell by cell, and its grid bounds from above each output's
// category wherever the water stands.
TEST(QtFloodplainRun, TheTrackedHazardMaximumBoundsEachOutput) {
  const ModelRun r = run_model("qt_floodplain", "hazard.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  EXPECT_EQ(r.console.find("Should not be here"), std::string::npos) << r.console;
  const AscGrid max = read_asc(r.file("grids/hazard_ZUK1_Max.asc"));
  ASSERT_GT(max.v.size(), 0u);
  int wet = 0;
  for (const char* t : {"000_15", "000_30"}) {
    const AscGrid at = read_asc(r.file(std::string("grids/hazard_ZUK1_") + t + ".asc"));
    const AscGrid depth = read_asc(r.file(std::string("grids/hazard_d_") + t + ".asc"));
    ASSERT_EQ(at.v.size(), max.v.size()) << t;
    ASSERT_EQ(depth.v.size(), max.v.size()) << t;
    for (std::size_t k = 0; k < at.v.size(); ++k) {
      if (depth.v[k] == depth.nodata || depth.v[k] < 0.01) continue;
      ++wet;
      EXPECT_GE(at.v[k], 1.0) << t << " cell " << k;
      EXPECT_GE(max.v[k], at.v[k] - 1e-6) << t << " cell " << k;
    }
  }
  EXPECT_GT(wet, 100);
  // The maximum holds a category (1 to 4) or the grid's null: a cell never wet, all of its
  // neighbours with it, is null, and a cell that was wet has its category.
  const AscGrid depth = read_asc(r.file("grids/hazard_d_Max.asc"));
  ASSERT_EQ(depth.v.size(), max.v.size());
  int null_cells = 0;
  for (int row = 0; row < max.rows; ++row)
    for (int col = 0; col < max.cols; ++col) {
      const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(max.cols) + static_cast<std::size_t>(col);
      const double v = max.v[k];
      if (v != max.nodata) {
        EXPECT_GE(v, 1.0) << "cell " << row << "," << col;
        EXPECT_LE(v, 4.0) << "cell " << row << "," << col;
      }
      bool dry_around = true;
      for (int a = std::max(row - 1, 0); a <= std::min(row + 1, max.rows - 1); ++a)
        for (int b = std::max(col - 1, 0); b <= std::min(col + 1, max.cols - 1); ++b) {
          const double d = depth.v[static_cast<std::size_t>(a) * static_cast<std::size_t>(max.cols) + static_cast<std::size_t>(b)];
          dry_around = dry_around && (d == depth.nodata || d <= 0.0021);
        }
      if (dry_around) {
        ++null_cells;
        EXPECT_EQ(v, max.nodata) << "cell " << row << "," << col;
      }
      if (depth.v[k] != depth.nodata && depth.v[k] > 0.01) EXPECT_NE(v, max.nodata) << "cell " << row << "," << col;
    }
  EXPECT_GT(null_cells, 4000);
  if (!have_program("gdalinfo")) return;
  const std::string info = program_output("gdalinfo -stats '" + r.file("grids/hazard_ZUK1_Max.asc").string() + "'");
  EXPECT_NE(info.find("NoData Value=-999"), std::string::npos) << info;
  EXPECT_NE(info.find("STATISTICS_MINIMUM=1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("STATISTICS_MAXIMUM=3\n"), std::string::npos) << info;
}

// The six gauges' series in the time-series netCDF file (series_nc.kcf, a quarter hour of
// minute outputs), read back by ncdump: each gauge's levels and speeds, named, as its
// columns of the per-kind csv files hold them.
TEST(QtFloodplainRun, TheGaugesSeriesReachTheTimeSeriesNetcdfFile) {
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const ModelRun r = run_model("qt_floodplain", "series_nc.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const fs::path nc = r.file("plot/series_nc_TS.nc");
  const std::string header = program_output("ncdump -h '" + nc.string() + "'");
  for (const char* line : {"\tntime = 16 ;", "\tnpo_H = 6 ;", "\tnpo_V = 6 ;"})
    EXPECT_NE(header.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << header;
  const std::string names = program_output("ncdump -v name_water_levels_2d '" + nc.string() + "'");
  for (int g = 1; g <= 6; ++g) EXPECT_NE(names.find("\"P" + std::to_string(g) + " "), std::string::npos) << names;
  for (const auto& [var, kind] : {std::pair<const char*, const char*>{"water_levels_2d", "H"}, {"velocities_2d", "V"}}) {
    const std::vector<double> values = ncdump_values(nc, var);
    const std::map<std::string, std::vector<double>> csv =
        csv_columns(r.lines(std::string("plot/csv/series_nc_2d_") + kind + ".csv"));
    ASSERT_EQ(values.size(), 6u * 16u) << var;
    for (int g = 1; g <= 6; ++g) {
      const std::string column = std::string(kind) + " P" + std::to_string(g) + " [series_nc]";
      ASSERT_EQ(csv.count(column), 1u) << column;
      const std::vector<double>& series = csv.at(column);
      ASSERT_EQ(series.size(), 16u) << column;
      for (std::size_t k = 0; k < 16; ++k)
        EXPECT_NEAR(values[static_cast<std::size_t>(g - 1) * 16 + k], series[k], 1e-4) << column << " " << k;
    }
  }
}

// Short runs with the account every 5 minutes, counted by hand: a record at the start, one
// every 300 s and one at the end when it falls between them. The breach brings
// 20 (t - 300) / 3300 m3/s from t = 300 s, 10 (t - 300)^2 / 3300 m3 by t: 272.7 m3 by 600 s,
// 534.5 m3 by 720 s and 1090.9 m3 by 900 s. Every record has its place in the summary's
// lists, none is overwritten and the run's log has no warning of a full account.
TEST(QtFloodplainRun, EachAccountTimeOfAShortRunHasItsRecord) {
  struct Case {
    const char* control;
    std::vector<double> hours, volume_in;
  };
  const Case cases[] = {{"short", {0.0, 0.083, 0.167, 0.2}, {0.0, 0.0, 272.7, 261.8}},
                        {"quarter", {0.0, 0.083, 0.167, 0.25}, {0.0, 0.0, 272.7, 818.2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    const std::string name = c.control;
    const ModelRun r = run_model("qt_floodplain", name + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r));
    EXPECT_EQ(r.text(name + ".klf").find("WARNING 2239"), std::string::npos) << "the account ran out of records";
    for (const std::string file : {name + "_MB.csv", name + "_MB_VELIX.csv"}) {
      SCOPED_TRACE(file);
      const std::map<std::string, std::vector<double>> mb = csv_columns(r.lines(file));
      ASSERT_EQ(mb.at("Time (h)").size(), c.hours.size());
      for (std::size_t k = 0; k < c.hours.size(); ++k) EXPECT_NEAR(mb.at("Time (h)")[k], c.hours[k], 1e-9);
    }
    const std::vector<double> in = csv_columns(r.lines(name + "_MB.csv")).at("Tot Vol In");
    for (std::size_t k = 0; k < in.size(); ++k) EXPECT_NEAR(in[k], c.volume_in[k], 0.1) << "record " << k + 1;
    const std::vector<std::string> ksf = r.lines(name + ".ksf");
    EXPECT_EQ(keyed_value(ksf, "Summary Output Interval (s)"), "300.");
    EXPECT_EQ(keyed_value(ksf, "Number Summary Values"), std::to_string(c.hours.size()));
    const std::vector<std::string> qi = csv_cells(keyed_value(ksf, "Volume In Values [Qi] "));
    ASSERT_EQ(qi.size(), c.volume_in.size()) << keyed_value(ksf, "Volume In Values [Qi] ");
    for (std::size_t k = 0; k < qi.size(); ++k) EXPECT_NEAR(std::stod(qi[k]), c.volume_in[k], 0.05) << "record " << k + 1;
    // The summary is written after the library's model is released: its steps and its last
    // step are still the library's, those of the account's last record.
    const std::map<std::string, std::vector<double>> lib = csv_columns(r.lines(name + "_MB_VELIX.csv"));
    EXPECT_EQ(keyed_value(ksf, "Completed Computational Steps"), std::to_string(std::llround(lib.at("iStep").back())));
    const std::string dt = keyed_value(ksf, "2D Domain Timestep");
    ASSERT_FALSE(dt.empty());
    EXPECT_NEAR(std::stod(dt), lib.at("dtTarget").back(), 5e-4);
  }
}

// The library's progress lines of a run: step, time, the largest control numbers, the wet
// cells, the volume, the step and the efficiency, every tenth step.
std::vector<std::string> progress_lines(const ModelRun& r) {
  std::vector<std::string> out;
  for (const std::string& line : r.console_lines()) {
    if (line.rfind("VELIX: ", 0) != 0) continue;
    const std::size_t from = line.find_first_not_of(' ', 7);
    if (from != std::string::npos && std::isdigit(static_cast<unsigned char>(line[from])) != 0) out.push_back(line);
  }
  return out;
}

// The short run's progress lines, once the breach flows: the volume the library sums over
// its cells is what the breach has brought by each line's time, 10 (t - 300)^2 / 3300 m3
// (the account's hand figure above), less the little water standing below the wet depth,
// and the wet cells only grow while the plain fills.
TEST(QtFloodplainRun, TheProgressLinesVolumeIsTheBreachsInflow) {
  const ModelRun r = run_model("qt_floodplain", "short.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::string> lines = progress_lines(r);
  int checked = 0;
  double wetBefore = 0;
  for (const std::string& line : lines) {
    std::istringstream in(line.substr(7));
    std::string step, when;
    double nu = 0, nc = 0, nd = 0, wet = 0, volume = 0;
    in >> step >> when >> nu >> nc >> nd >> wet >> volume;
    int h = 0, m = 0, sec = 0;
    ASSERT_EQ(std::sscanf(when.c_str(), "%d:%d:%d", &h, &m, &sec), 3) << line;
    const double t = 3600.0 * h + 60.0 * m + sec;
    EXPECT_GE(wet, wetBefore) << line;
    wetBefore = wet;
    if (t < 600) continue;
    EXPECT_NEAR(volume, 10 * (t - 300) * (t - 300) / 3300, 0.005 * volume) << line;
    EXPECT_GT(wet, 0) << line;
    ++checked;
  }
  EXPECT_GE(checked, 3) << r.console;
}

// The model with the control files of qt_floodplain_restart beside it.
ModelRun run_restart_case(const fs::path& dir, const std::string& control_file) {
  return run_model_in(dir, control_file, "-b -nmb");
}

// Stopped at half time and continued from the restart file written there, the run ends in
// the same bits as the run that went through.
// Manning's n given by cell (0.04, no materials file) and a storage reduction factor of 0.2
// over every cell: the check layers show both on every cell and face of the mesh (5570 cells;
// 11008 faces, the library's count), and the run carries the n to its map and into the bed
// shear stress rho g n^2 V^2 / d^(1/3), checked at the map's largest stress against its own
// depth and speed (the three maps are sampled alike from the mesh, so to within 2 %).
TEST(QtFloodplainRun, ManningsNByCellAndStorageFactorsReachTheChecksAndTheMaps) {
  const ModelRun check = run_model("qt_floodplain", "roughness.kcf", "-b -nmb -t");
  ASSERT_EQ(check.status, 0) << check.console;
  EXPECT_EQ(check.console.find("ERROR"), std::string::npos) << check.console;
  std::map<double, int> srf, n;
  for (const std::string& l : check.lines("check/roughness_grd_check.mid"))
    if (!l.empty()) ++srf[std::stod(csv_cells(l).at(5))];
  for (const std::string& l : check.lines("check/roughness_uvpt_check.mid"))
    if (!l.empty()) ++n[std::stod(csv_cells(l).at(3))];
  EXPECT_EQ(srf, (std::map<double, int>{{0.2, 5570}}));
  EXPECT_EQ(n, (std::map<double, int>{{0.04, 11008}}));

  const ModelRun r = run_model("qt_floodplain", "roughness.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  EXPECT_NE(r.console.find("Transferring Storage Reduction Factors (SRF)"), std::string::npos);
  const AscGrid map_n = read_asc(r.file("grids/roughness_n_000_10.asc"));
  ASSERT_EQ(map_n.v.size(), 80000u);
  EXPECT_EQ(std::count(map_n.v.begin(), map_n.v.end(), 0.04), 80000);
  const AscGrid d = read_asc(r.file("grids/roughness_d_000_10.asc")), v = read_asc(r.file("grids/roughness_V_000_10.asc")),
                bss = read_asc(r.file("grids/roughness_BSS_000_10.asc"));
  ASSERT_EQ(bss.v.size(), d.v.size());
  ASSERT_EQ(v.v.size(), d.v.size());
  const std::size_t k = static_cast<std::size_t>(std::max_element(bss.v.begin(), bss.v.end()) - bss.v.begin());
  ASSERT_GT(d.v[k], 0.05);
  EXPECT_NEAR(bss.v[k], 1000 * 9.81 * 0.04 * 0.04 * v.v[k] * v.v[k] / std::cbrt(d.v[k]), 0.02 * bss.v[k]);
}

TEST(QtFloodplainRun, ARunContinuedFromItsHalfTimeRestartEndsTheSame) {
  const fs::path dir = scratch_dir() / "qt_floodplain_restart";
  fs::copy(data_dir() / "qt_floodplain", dir, fs::copy_options::recursive);
  fs::copy(data_dir() / "qt_floodplain_restart", dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const ModelRun full = run_restart_case(dir, "full.kcf");
  ASSERT_TRUE(finished_clean(full));
  ASSERT_TRUE(fs::exists(full.file("krf/full_002_30_00.krf"))) << full.console;
  const ModelRun continued = run_restart_case(dir, "continued.kcf");
  ASSERT_TRUE(finished_clean(continued));
  EXPECT_NE(continued.console.find("Quadtree Restart file read: "), std::string::npos);
  for (const char* q : {"d", "h", "V"}) {
    const std::string tail = std::string("_") + q + "_005_00.asc";
    EXPECT_EQ(full.text("grids/full" + tail), continued.text("grids/continued" + tail)) << q;
  }
  const std::vector<std::vector<double>> a = account_rows(full.lines("full_MB_VELIX.csv"));
  const std::vector<std::vector<double>> b = account_rows(continued.lines("continued_MB_VELIX.csv"));
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(a.back()[kAccountTotal], b.back()[kAccountTotal]);
}

// A gauge on a dry cell reads the cell's ground (the plain's bed at 0 m), as the grids and
// the mesh do, not the film the library keeps on it: every gauge at the start, the far ones
// (P4 to P6, 400 to 800 m from the wall) for the whole first half hour, and the minima. The
// grid solver on the same plain gives the same. Either run's summary file stands at its end.
struct DryGaugeCase {
  const char* name;
  const char* model;
  bool example;
  const char* control;
};

void PrintTo(const DryGaugeCase& c, std::ostream* os) { *os << c.name; }

class DryGauges : public ::testing::TestWithParam<DryGaugeCase> {};

TEST_P(DryGauges, ReadTheGroundOfTheirCells) {
  const DryGaugeCase& c = GetParam();
  const fs::path dir = scratch_dir() / c.model;
  fs::copy(c.example ? fs::path(KIVRAN_SOURCE_ROOT) / "examples" / c.model : data_dir() / c.model, dir,
           fs::copy_options::recursive);
  std::string text = read_text(dir / (std::string(c.control) + ".kcf"));
  text.replace(text.find("End Time == 5"), 13, "End Time == 0.5");
  write_text(dir / "half_hour.kcf", text);
  const ModelRun r = run_model_in(dir, "half_hour.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  std::vector<std::string> po = r.lines("half_hour_PO.csv");
  std::erase(po, std::string());
  ASSERT_EQ(po.size(), 2u + 31u) << r.text("half_hour_PO.csv");
  // Columns: the file, the time, then level and velocity of P1 to P6.
  for (std::size_t row = 2; row < po.size(); ++row) {
    const std::vector<std::string> cells = csv_cells(po[row]);
    ASSERT_EQ(cells.size(), 14u) << po[row];
    for (int gauge = 1; gauge <= 6; ++gauge) {
      if (row > 2 && gauge < 4) continue;  // the near gauges wet up
      EXPECT_EQ(cells[static_cast<std::size_t>(2 * gauge)], "0.0000") << "P" << gauge << ": " << po[row];
    }
  }
  const std::string minima = line_starting(r.lines("half_hour_POMM.csv"), "\"\",\"Minimum");
  const std::vector<std::string> m = csv_cells(minima);
  ASSERT_EQ(m.size(), 14u) << minima;
  for (int gauge = 1; gauge <= 6; ++gauge) EXPECT_EQ(m[static_cast<std::size_t>(2 * gauge)], "0.0000") << gauge;
  // The run stands at its end time.
  EXPECT_EQ(keyed_value(r.lines("half_hour.ksf"), "Simulation Time (h)"), "0.5");
}

INSTANTIATE_TEST_SUITE_P(Schemes, DryGauges,
                         ::testing::Values(DryGaugeCase{"Quadtree", "qt_floodplain", false, "floodplain"},
                                           DryGaugeCase{"GridSolver", "ea_test4", true, "ea_test4"}),
                         [](const ::testing::TestParamInfo<DryGaugeCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
