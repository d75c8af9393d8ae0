// A one-domain model read through the interpreter and sized by set-up stage s2: the five
// sizes, the memory report and the slice offsets against values worked out by hand, with
// RAM optimisation off (classic solver) and on (grid solver); and a nested domain.

#include <cmath>

#include "core/text.h"
#include "setup_s2_test_support.h"

namespace kivran::testing {
namespace {

// 5 cells along y (N) and 8 along x (M): the padded grid is 9 x 12, c = 108.
constexpr const char* kKgc =
    "Origin == 1000 2000\n"
    "Orientation Angle == 0\n"
    "Cell Size == 10\n"
    "Read File == size.kgc\n"
    "If Scenario == WIDE\n"
    "  Grid Size (N,M) == 50, 80\n"
    "End If\n";
constexpr const char* kSizeKgc = "Grid Size (X,Y) == 80, 50\n";

constexpr const char* kClassicKcf =
    "Geometry Control File == model.kgc\n"
    "Start Time == 0\n"
    "End Time == 1\n"
    "Timestep == 5\n"
    "Map Output Interval == 300\n";

class OneDomainModel : public SetupS2Test {
 protected:
  void SetUp() override {
    SetupS2Test::SetUp();
    model_file("model.kgc", kKgc);
    model_file("size.kgc", kSizeKgc);
  }
};

constexpr std::int64_t c = 108;

TEST_F(OneDomainModel, ClassicSolverWithoutRamOptimisation) {
  const stages::WorkspaceSizes s = size_model(kClassicKcf);
  EXPECT_EQ(grid(1).n, 5);
  EXPECT_EQ(grid(1).m, 8);
  EXPECT_EQ(grid(1).padded_rows, 9);
  EXPECT_EQ(grid(1).padded_cols, 12);

  // The domain's REAL slices: 55 grids of c, 98 single elements (feature-off slices and the
  // 25 of the variable Z component) and plot output's 1·nT + 1 (no locations, no lines
  // under Method B) from element 21 on. Weirs are on by default (weir REAL 1, 2) and so are
  // viscosity Method B (weir REAL 7) and wetting and drying Method B (hydraulic LOGICAL 5).
  // nT: the interpreter's count of time-series outputs, plus five.
  const std::int64_t nt = cs().end_stage.time_series_output_count + 5;
  const std::int64_t real_domain = 55 * c + 98 + nt + 1;
  const std::int64_t int_domain = 12 * c + 74;
  const std::int64_t log_domain = 14 * c + 6;
  const run_state::WorkspaceLayout& l = layout();
  EXPECT_EQ(l.offset("grid.R1", 1), 21);
  EXPECT_EQ(l.offset("grid.R6", 1), l.offset("grid.R2", 1));  // no sub-grid sampling
  EXPECT_EQ(l.offset("grid.R10", 1), 21 + 5 * c);
  EXPECT_EQ(l.offset("hyd.R15", 1), l.offset("hyd.R14", 1));  // no "RC" output
  EXPECT_EQ(l.offset("weir.R6", 1), l.offset("weir.R5", 1));
  EXPECT_EQ(l.offset("link.R1", 1), 21 + real_domain);
  EXPECT_EQ(l.offset("link.I1", 1), 21 + int_domain);

  // Model-wide: 6 link reals, the tridiagonal matrix 1 + 12 + 9 x 12, grid output 3,
  // mesh 216 + 1 + 8/w + 5 + 1, mass balance 1 + 721 (3600 s / 5 s + 1).
  const std::int64_t w = sizeof(real);
  const std::int64_t real_end = 21 + real_domain + 6 + (1 + 12 + 108) + 3 + (216 + 1 + 8 / w + 5 + 1) + 722;
  EXPECT_EQ(l.model_offset("tri.R2"), 21 + real_domain + 6 + 1);
  EXPECT_EQ(s.mmc, real_end);
  EXPECT_EQ(s.mmci, 21 + int_domain + 18 + 1 + 10);
  EXPECT_EQ(s.mmcl, 21 + log_domain + 1);
  EXPECT_EQ(s.mmc8, 21 + 4 + 6 + 4 * 721);
  EXPECT_EQ(s.mmcc, 1281);

  const std::string o = out();
  for (const std::string line :
       {"Domain_001  : Grid data memory ...............          0 Mb",
        "Domain_001  : No infiltration data memory required. ",
        "Memory requested for 2D domain Domain_001     = 0 Mb",
        "No sub-domains found",
        "Tri-diagonal matrix memory ....................          0 Mb",
        "No (evacuation) routes found.",
        "Maximum boundary table size ... 2                   ",
        "Total 2D Domain(s) Integer Memory requested ...          0 Mb",
        "Total 2D Domain(s) Character Memory requested .           0 Mb"})
    EXPECT_NE(o.find(line + "\n"), std::string::npos) << line << "\n" << o;
}

TEST_F(OneDomainModel, GridSolverSharesTheClassicFieldsUnderRamOptimisation) {
  const stages::WorkspaceSizes s = size_model(std::string(kClassicKcf) + "Solution Scheme == VELIX\nVELIX DP Check == OFF\n");
  // Shared: grid REAL 10, 12-15, 18, 19; weirs 1, 2, 5-7; general 1-6; hydraulic REAL 11-13,
  // LOGICAL 5 and INTEGER 2-7; mass-balance tracking; sub-domain LOGICAL 1, 2. Each is at
  // the domain's first slot of its array and takes nothing.
  const run_state::WorkspaceLayout& l = layout();
  for (const char* name : {"grid.R10", "grid.R15", "grid.R19", "weir.R1", "weir.R6", "weir.R7", "gen.R6", "hyd.R13",
                           "mbt.R1"})
    EXPECT_EQ(l.offset(name, 1), 21) << name;
  for (const char* name : {"hyd.I2", "hyd.I7", "hyd.L5", "sdlink.L2"}) EXPECT_EQ(l.offset(name, 1), 21) << name;
  EXPECT_EQ(l.offset("grid.R11", 1), 21 + 5 * c);

  // Maxima of h are tracked by the grid solver: one maximum index, maximums REAL 6 of 2c.
  // Plot output as with the classic solver: 1·nT + 1.
  const std::int64_t nt = cs().end_stage.time_series_output_count + 5;
  const std::int64_t real_domain = 34 * c + 97 + nt + 1;
  const std::int64_t int_domain = 9 * c + 40;
  const std::int64_t log_domain = 11 * c + 6;
  const double interval = cs().series_display.mass_balance_output_interval;
  ASSERT_GT(interval, 0.0);
  const std::int64_t n_mb = std::llround(3600.0 / interval) + 1;
  const std::int64_t w = sizeof(real);
  // The tridiagonal matrix keeps REAL 1 and 2 only; grid output 3; mesh 216 + 1 + 8/w + 5 + 1.
  EXPECT_EQ(s.mmc, 21 + real_domain + 6 + (1 + 12) + 3 + (216 + 1 + 8 / w + 5 + 1) + 1 + n_mb);
  EXPECT_EQ(s.mmci, 21 + int_domain + 18 + 1 + 10);
  EXPECT_EQ(s.mmcl, 21 + log_domain + 1);
  EXPECT_EQ(s.mmc8, 21 + 4 + 6 + 4 * n_mb);
  EXPECT_EQ(s.mmcc, 1281);
  EXPECT_EQ(l.model_offset("tri.R3"), l.model_offset("tri.R2") + 12);
  EXPECT_EQ(l.model_size_of("tri.R11"), 0);
}

TEST_F(OneDomainModel, ScenarioBlockAndIncludeDecideTheSize) {
  select({{1, "WIDE"}}, {});
  size_model(kClassicKcf);
  EXPECT_EQ(grid(1).n, 50);
  EXPECT_EQ(grid(1).m, 80);
  EXPECT_NE(out().find(": Grid Dimensions (N,M): 50,80\n"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
