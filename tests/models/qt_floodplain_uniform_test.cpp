// A quadtree floodplain (20 m base cells, 10 m and 5 m levels around a breach in its western
// wall; its maximum depth mapped on 5 m cells, fine_maps.kcf) beside the same plain on a
// uniform grid of 5 m cells, run as a one-level quadtree model (uniform_qt.kcf) and on the
// grid solver (uniform_grid.kcf), all three through the program. Refining only around the
// breach keeps what a modeller reads off the plain: each gauge's highest level within a few
// centimetres of the uniform models', the time its water first stands 0.1 m deep within 5
// minutes, and the maximum depth over the 5 m level within 0.02 m on average.
//
// The suite runs a small plain (qt_plain_small: 400 m x 200 m, filled with 10,200 m3 for an
// hour and left for half an hour more; 347 quadtree cells, 3,200 uniform ones; seconds a
// run). As run, in either precision: the two uniform models' gauges agree to 0.2 mm; the
// three-level model's highest levels (0.200 m at P1, 25 m from the wall, to 0.131 m at P6,
// 350 m) stand at most 2.1 mm below theirs and its water reaches 0.1 m within 0.6 minutes of
// theirs (P1 at 10.3 minutes, P6 at 1 h 01); over the 5 m level (x 0 to 40 m, y 60 to 120 m)
// its maximum depths differ by 0.4 mm (one-level) and 0.3 mm (grid solver) on average.
//
// The full plain (qt_floodplain: 2000 m x 1000 m for five hours, 5570 quadtree cells and
// 80,000 uniform ones, the one-level model some nine minutes on one thread) is a benchmark's
// run: its cases are disabled here and bench/qt_floodplain_uniform.sh runs them. As run, in
// either precision: the two uniform models' gauges agree to 0.1 mm; the three-level model's
// highest levels (0.336 m at P1, 50 m from the wall, to 0.200 m at P6, 800 m) stand at most
// 2 mm below theirs and its water reaches 0.1 m at most 1.7 minutes later (P1 at 14.9
// minutes, P6 at 2 h 44); over the 5 m level its maximum depths differ by 0.2 mm (one-level)
// and 0.4 mm (grid solver) on average. A dry cell of the quadtree holds the wet/dry depth
// less 0.1 mm from the start, so a gauge on the dry plain reads 0.0019 m there and 0 on the
// grid solver: far below the 0.1 m compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr int kGauges = 6;        // P1 to P6 along the breach cell's axis
constexpr double kWetDepth = 0.1;  // m, on a bed at 0 m

struct Gauges {
  std::vector<double> peak = std::vector<double>(kGauges, -1e30);  // highest level (m)
  std::vector<double> wet_at = std::vector<double>(kGauges, -1);   // first time at 0.1 m (h), -1 never
};

// Each gauge's highest level of the minute records and the first time its level reaches
// 0.1 m, between two records by the straight line through them.
Gauges read_gauges(const ModelRun& r, const std::string& name, std::size_t records) {
  Gauges g;
  const std::vector<std::vector<double>> rows = po_rows(r.lines(name + "_PO.csv"));
  EXPECT_EQ(rows.size(), records) << name;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].size() != 1 + 2 * kGauges) {
      ADD_FAILURE() << name << " record " << k << " has " << rows[k].size() << " numbers";
      return g;
    }
    for (int p = 0; p < kGauges; ++p) {
      const double level = rows[k][static_cast<std::size_t>(1 + 2 * p)];
      g.peak[p] = std::max(g.peak[p], level);
      if (g.wet_at[p] >= 0 || level < kWetDepth) continue;
      g.wet_at[p] = rows[k][0];
      if (k == 0) continue;
      const double before = rows[k - 1][static_cast<std::size_t>(1 + 2 * p)];
      g.wet_at[p] -= (rows[k][0] - rows[k - 1][0]) * (level - kWetDepth) / (level - before);
    }
  }
  return g;
}

// A plain of the same make: the model folder and what its models read.
struct Plain {
  const char* folder;
  const char* cells;       // the quadtree model's console line of its cell count
  std::size_t records;     // gauge records, one a minute from the start
  double volume;           // m3, the breach's inflow
  double fine_x, fine_y0, fine_y1;  // the 5 m level: x 0 to fine_x, y fine_y0 to fine_y1
  int fine_cells;
  double p1_x, p1_y;       // the centre of the first gauge's 5 m cell
};
constexpr Plain kSmall{"qt_plain_small", "  Number 2D Cells:                 347\n", 91, 10200, 40, 60, 120, 96, 27.5, 92.5};
constexpr Plain kFull{"qt_floodplain", "  Number 2D Cells:                5570\n", 301, 285000, 80, 440, 540, 320, 52.5, 492.5};

// The plain's control file `name` run in a copy of its folder under `base`.
ModelRun run_copy(const Plain& plain, const fs::path& base, const std::string& name) {
  const fs::path dir = base / name;
  fs::copy(data_dir() / plain.folder, dir, fs::copy_options::recursive);
  return run_model_in(dir, name + ".kcf", "-b -nmb");
}

// The quadtree model's own run of each plain, once for the program, in the folder of the
// first test to ask.
const ModelRun& milestone(const Plain& plain, const fs::path& base) {
  static std::map<std::string, ModelRun> runs;
  auto at = runs.find(plain.folder);
  if (at == runs.end()) at = runs.emplace(plain.folder, run_copy(plain, base, "fine_maps")).first;
  return at->second;
}

struct Reference {
  const Plain* plain;
  const char* control;  // the uniform 5 m model
  double peak_bound;    // m
};

void PrintTo(const Reference& r, std::ostream* os) { *os << r.plain->folder << ", " << r.control; }

class QtFloodplainUniform : public ::testing::TestWithParam<Reference> {};

TEST_P(QtFloodplainUniform, GaugesAndTheFineLevelsMaximaMatchTheUniformGrid) {
  const Reference& ref = GetParam();
  const Plain& plain = *ref.plain;
  const fs::path base = scratch_dir();
  const ModelRun& qt = milestone(plain, base);
  ASSERT_TRUE(finished_clean(qt));
  EXPECT_NE(qt.console.find(plain.cells), std::string::npos);
  const ModelRun uniform = run_copy(plain, base, ref.control);
  ASSERT_TRUE(finished_clean(uniform));
  // Both hold the breach's inflow at the end.
  for (const auto& [run, name] : {std::pair<const ModelRun*, std::string>{&qt, "fine_maps"}, {&uniform, ref.control}}) {
    const std::vector<std::vector<double>> mb = account_rows(run->lines(name + "_MB_VELIX.csv"));
    ASSERT_FALSE(mb.empty()) << name;
    EXPECT_NEAR(mb.back()[kAccountTotal], plain.volume, 0.001 * plain.volume) << name;
  }

  const Gauges a = read_gauges(qt, "fine_maps", plain.records), b = read_gauges(uniform, ref.control, plain.records);
  for (int p = 0; p < kGauges; ++p) {
    SCOPED_TRACE(::testing::Message() << "P" << p + 1);
    EXPECT_NEAR(a.peak[p], b.peak[p], ref.peak_bound);
    // Every gauge is reached, the farthest long after the first.
    ASSERT_GT(a.wet_at[p], 0.0);
    ASSERT_GT(b.wet_at[p], 0.0);
    EXPECT_NEAR(a.wet_at[p], b.wet_at[p], 5.0 / 60.0);
  }
  // Reached in order of their distance from the breach.
  for (int p = 1; p < kGauges; ++p) EXPECT_GT(a.wet_at[p], a.wet_at[p - 1]) << "P" << p + 1;

  // The maximum depth over the 5 m level, cell by cell at its 5 m centres.
  const AscGrid fine = read_asc(qt.file("grids/fine_maps_d_Max.asc"));
  const AscGrid other = read_asc(uniform.file(std::string("grids/") + ref.control + "_d_Max.asc"));
  ASSERT_EQ(fine.cell, 5.0);
  ASSERT_EQ(other.cell, 5.0);
  int cells = 0;
  double sum = 0, largest = 0;
  for (double x = 2.5; x < plain.fine_x; x += 5)
    for (double y = plain.fine_y0 + 2.5; y < plain.fine_y1; y += 5) {
      const double d = fine.at(x, y), e = other.at(x, y);
      ASSERT_NE(d, fine.nodata) << x << ", " << y;
      ASSERT_NE(e, other.nodata) << x << ", " << y;
      ++cells;
      sum += std::fabs(d - e);
      largest = std::max(largest, std::fabs(d - e));
    }
  EXPECT_EQ(cells, plain.fine_cells);
  EXPECT_LT(sum / cells, 0.02) << "largest difference " << largest << " m";

  // The grid as an outside reader reads it: the maximum depth at the first gauge's cell is
  // at least its highest minute record on the bed at 0 m.
  if (!have_program("gdallocationinfo")) return;
  const std::string at =
      program_output("gdallocationinfo -valonly -geoloc '" + qt.file("grids/fine_maps_d_Max.asc").string() + "' " +
                     std::to_string(plain.p1_x) + " " + std::to_string(plain.p1_y));
  EXPECT_NEAR(std::strtod(at.c_str(), nullptr), fine.at(plain.p1_x, plain.p1_y), 1e-3) << at;
  EXPECT_GE(fine.at(plain.p1_x, plain.p1_y), a.peak[0] - 1e-3);
}

std::string reference_name(const ::testing::TestParamInfo<Reference>& i) {
  return std::string(i.param.control) == "uniform_qt" ? "OneLevelQuadtree" : "GridSolver";
}

INSTANTIATE_TEST_SUITE_P(Runs, QtFloodplainUniform,
                         ::testing::Values(Reference{&kSmall, "uniform_qt", 0.03}, Reference{&kSmall, "uniform_grid", 0.05}),
                         reference_name);

// The full plain, for bench/qt_floodplain_uniform.sh (--gtest_also_run_disabled_tests).
INSTANTIATE_TEST_SUITE_P(DISABLED_FullPlain, QtFloodplainUniform,
                         ::testing::Values(Reference{&kFull, "uniform_qt", 0.03}, Reference{&kFull, "uniform_grid", 0.05}),
                         reference_name);

}  // namespace
}  // namespace kivran::testing
