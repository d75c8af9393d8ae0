// The quadtree floodplain (20 m base cells, 10 m and 5 m levels around the breach; here with
// its maximum depth mapped on 5 m cells, fine_maps.kcf) beside the same plain on a uniform
// grid of 5 m cells, run as a one-level quadtree model (uniform_qt.kcf) and on the grid
// solver (uniform_grid.kcf), all three for the five hours through the program. Refining only
// around the breach keeps what a modeller reads off the plain: each gauge's highest level
// within 0.03 m of the one-level model's (0.05 m of the grid solver's), the time its water
// first stands 0.1 m deep within 5 minutes, and the maximum depth over the 5 m level
// (x 0 to 80 m, y 440 to 540 m, 16 x 20 cells) within 0.02 m on average.
//
// As run, in either precision: the two uniform models' gauges agree to 0.1 mm; the
// three-level model's highest levels (0.336 m at P1, 50 m from the wall, to 0.200 m at P6,
// 800 m) stand at most 2 mm below theirs and its water reaches 0.1 m at most 1.7 minutes
// later (P1 at 14.9 minutes, P6 at 2 h 44); over the 5 m level its maximum depths differ by
// 0.2 mm (one-level) and 0.4 mm (grid solver) on average. A dry cell of the quadtree holds
// the wet/dry depth less 0.1 mm from the start, so a gauge on the dry plain reads 0.0019 m
// there and 0 on the grid solver: far below the 0.1 m compared.
//
// The runs take minutes (the one-level model the longest: 80,000 cells on one thread, some
// nine minutes), so this program's plain builds run them and the sanitized build leaves
// this file out (tests/models/CMakeLists.txt).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr int kGauges = 6;        // P1 to P6, 50 to 800 m from the wall along y = 490 m
constexpr double kWetDepth = 0.1;  // m, on a bed at 0 m

struct Gauges {
  std::vector<double> peak = std::vector<double>(kGauges, -1e30);  // highest level (m)
  std::vector<double> wet_at = std::vector<double>(kGauges, -1);   // first time at 0.1 m (h), -1 never
};

// Each gauge's highest level of the minute records and the first time its level reaches
// 0.1 m, between two records by the straight line through them.
Gauges read_gauges(const ModelRun& r, const std::string& name) {
  Gauges g;
  const std::vector<std::vector<double>> rows = po_rows(r.lines(name + "_PO.csv"));
  EXPECT_EQ(rows.size(), 301u) << name;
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

// The model folder's control file `name` run in a copy of its own under `base`.
ModelRun run_copy(const fs::path& base, const std::string& name) {
  const fs::path dir = base / name;
  fs::copy(data_dir() / "qt_floodplain", dir, fs::copy_options::recursive);
  return run_model_in(dir, name + ".kcf", "-b -nmb");
}

// The milestone's own run, once for the program, in the folder of the first test to ask.
const ModelRun& milestone(const fs::path& base) {
  static const ModelRun r = run_copy(base, "fine_maps");
  return r;
}

struct Reference {
  const char* control;  // the uniform 5 m model
  double peak_bound;    // m
};

class QtFloodplainUniform : public ::testing::TestWithParam<Reference> {};

TEST_P(QtFloodplainUniform, GaugesAndTheFineLevelsMaximaMatchTheUniformGrid) {
  const Reference& ref = GetParam();
  const fs::path base = scratch_dir();
  const ModelRun& qt = milestone(base);
  ASSERT_TRUE(finished_clean(qt));
  EXPECT_NE(qt.console.find("  Number 2D Cells:                5570\n"), std::string::npos);
  const ModelRun uniform = run_copy(base, ref.control);
  ASSERT_TRUE(finished_clean(uniform));
  // Both hold the breach's 285,000 m3 at the end.
  for (const auto& [run, name] : {std::pair<const ModelRun*, std::string>{&qt, "fine_maps"}, {&uniform, ref.control}}) {
    const std::vector<std::vector<double>> mb = account_rows(run->lines(name + "_MB_VELIX.csv"));
    ASSERT_FALSE(mb.empty()) << name;
    EXPECT_NEAR(mb.back()[kAccountTotal], 285000.0, 0.001 * 285000.0) << name;
  }

  const Gauges a = read_gauges(qt, "fine_maps"), b = read_gauges(uniform, ref.control);
  for (int p = 0; p < kGauges; ++p) {
    SCOPED_TRACE(::testing::Message() << "P" << p + 1);
    EXPECT_NEAR(a.peak[p], b.peak[p], ref.peak_bound);
    // Every gauge is reached, the farthest (800 m) after some hours.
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
  for (double x = 2.5; x < 80; x += 5)
    for (double y = 442.5; y < 540; y += 5) {
      const double d = fine.at(x, y), e = other.at(x, y);
      ASSERT_NE(d, fine.nodata) << x << ", " << y;
      ASSERT_NE(e, other.nodata) << x << ", " << y;
      ++cells;
      sum += std::fabs(d - e);
      largest = std::max(largest, std::fabs(d - e));
    }
  EXPECT_EQ(cells, 320);
  EXPECT_LT(sum / cells, 0.02) << "largest difference " << largest << " m";

  // The grid as an outside reader reads it: the maximum depth at the first gauge (its cell
  // at x 50 to 55 m, y 490 to 495 m) is at least its highest minute record on the bed at 0 m.
  if (!have_program("gdallocationinfo")) return;
  const std::string at = program_output("gdallocationinfo -valonly -geoloc '" +
                                        qt.file("grids/fine_maps_d_Max.asc").string() + "' 52.5 492.5");
  EXPECT_NEAR(std::strtod(at.c_str(), nullptr), fine.at(52.5, 492.5), 1e-3) << at;
  EXPECT_GE(fine.at(52.5, 492.5), a.peak[0] - 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Runs, QtFloodplainUniform,
                         ::testing::Values(Reference{"uniform_qt", 0.03}, Reference{"uniform_grid", 0.05}),
                         [](const ::testing::TestParamInfo<Reference>& i) {
                           return std::string(i.param.control) == "uniform_qt" ? "OneLevelQuadtree" : "GridSolver";
                         });

}  // namespace
}  // namespace kivran::testing
