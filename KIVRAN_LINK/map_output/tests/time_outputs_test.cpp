// Corner values of the time outputs on a padded grid of 7 rows by 6 columns (3 by 2 cells,
// corners (3..5, 3..4)), one cut-off value: each classic mode and the grid solver's
// recomputed corners and times of peak, and the classic scheme's corner times of peak speed.

#include "map_output/time_outputs.h"

#include <gtest/gtest.h>

#include <vector>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis_objects/domain_2d.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;
namespace go = kivran::gis_objects;

constexpr int kDimI = 7, kDimJ = 6;
constexpr double kNever = -9.0e29;

class TimeCorners : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    go::domains_2d().reset();
    go::kdinit_2d_domain(1);
    go::domain_2d().set_grid(0, 0, 0, 5, 3, 2);
    use(1);
  }
  void TearDown() override {
    go::domains_2d().reset();
    CoreServicesTest::TearDown();
  }
  void use(int n_cutoffs) {
    store_.dim_i = kDimI;
    store_.dim_j = kDimJ;
    store_.n_cutoffs = n_cutoffs;
    values_.assign(store_.size(), kNever);
    store_.values = values_;
    flags_.assign(kDimI * kDimJ, kFalse4);
  }
  void cell(int i, int j, int k, double time, double duration) {
    store_.at(i, j, k, 1, 2) = time;
    store_.at(i, j, k, 2, 2) = duration;
  }
  double corner_time(int i, int j, int k = 1) const { return store_.at(i, j, k, 1, 1); }
  double corner_duration(int i, int j, int k = 1) const { return store_.at(i, j, k, 2, 1); }
  void run(bool classic, std::int32_t mode, double value = -99.0, double start = 0.0) {
    mo::interpolate_time_output_corners(store_, flags_, {classic, mode, value, start});
  }
  std::vector<double> values_;
  std::vector<logical4> flags_;
  mo::TimeOutputStore store_;
};

TEST_F(TimeCorners, ClassicWetModeAveragesTheCellsThatReachedTheCutoff) {
  // Cells (5, 4) and (4, 4) reached it; the durations arrive in hours (0.05 h is 120 steps
  // of 1.5 s) and are not scaled again.
  cell(5, 4, 1, 1.25, 0.05);
  cell(4, 4, 1, 0.75, 0.25);
  run(true, mo::kTimeCornerWet);
  EXPECT_DOUBLE_EQ(corner_time(5, 4), 1.25);  // cells (5..6, 4..5): (5, 4) alone, exactly
  EXPECT_DOUBLE_EQ(corner_duration(5, 4), 0.05);
  EXPECT_DOUBLE_EQ(corner_time(4, 3), 1.0);  // cells (4..5, 3..4): both
  EXPECT_DOUBLE_EQ(corner_duration(4, 3), 0.15);
  EXPECT_DOUBLE_EQ(corner_time(3, 3), 0.75);
  // A corner filled before is left alone.
  cell(5, 4, 1, 3.0, 1.0);
  run(true, mo::kTimeCornerWet);
  EXPECT_DOUBLE_EQ(corner_time(5, 4), 1.25);
  // Corners whose cells never reached the cut-off: the value for time and duration.
  use(1);
  run(true, mo::kTimeCornerWet, -7.5);
  EXPECT_DOUBLE_EQ(corner_time(5, 3), -7.5);
  EXPECT_DOUBLE_EQ(corner_duration(5, 3), -7.5);
}

TEST_F(TimeCorners, ClassicValueAndStartModesFillOnlyCornersWithoutATime) {
  store_.at(3, 4, 1, 1, 1) = 2.5;  // a corner that has a time keeps it
  store_.at(4, 3, 1, 2, 1) = 0.4;  // one without a time keeps its duration
  run(true, mo::kTimeCornerValue, -5.0);
  EXPECT_DOUBLE_EQ(corner_time(3, 4), 2.5);
  EXPECT_DOUBLE_EQ(corner_time(4, 3), -5.0);
  EXPECT_DOUBLE_EQ(corner_duration(4, 3), 0.4);
  use(1);
  run(true, mo::kTimeCornerStart, 0.5, 2.0);
  EXPECT_DOUBLE_EQ(corner_time(5, 4), 2.5);
  EXPECT_DOUBLE_EQ(corner_duration(5, 4), kNever);
  // Outside the computational window nothing is filled.
  EXPECT_DOUBLE_EQ(corner_time(6, 4), kNever);
  EXPECT_DOUBLE_EQ(corner_time(2, 3), kNever);
}

TEST_F(TimeCorners, ClassicWithoutCutoffsAndAnUnknownMode) {
  use(0);
  store_.at(4, 3, 1, 1, 2) = 3.0;  // the times of peak level and speed at a cell
  store_.at(4, 3, 1, 2, 2) = 3.5;
  store_.at(3, 3, 1, 2, 2) = 8.0;  // not flagged
  store_.at(4, 4, 1, 2, 1) = 0.2;  // a corner without flagged cells keeps its own
  flags_[static_cast<std::size_t>(2 * kDimI + 3)] = kTrue4;
  run(true, mo::kTimeCornerWet);
  // The corners keep their own time of peak level, and take the speed's from their cells.
  EXPECT_DOUBLE_EQ(corner_time(4, 3), kNever);
  EXPECT_DOUBLE_EQ(corner_duration(4, 3), 3.5);
  EXPECT_DOUBLE_EQ(corner_duration(3, 3), 3.5);  // (3..4, 3..4): (4, 3) alone
  EXPECT_DOUBLE_EQ(corner_duration(4, 4), 0.2);
  use(1);
  const std::string text = fatal_console_text(out_, [&] { run(true, 7); });
  EXPECT_NE(text.find("Should not be here [texc_cnr_interp>TEXC_CNR_START]"), std::string::npos) << text;
}

TEST_F(TimeCorners, GridSolverRecomputesEveryCornerAndTheTimesOfPeak) {
  use(1);
  store_.at(5, 3, 1, 1, 1) = 9.0;  // an earlier corner value is overwritten
  cell(4, 3, 1, 1.0, 0.5);
  cell(5, 4, 1, 2.0, 1.5);
  // Times of peak (slot 2) at cells (4, 3) flagged and (3, 3) not.
  store_.at(4, 3, 2, 1, 2) = 4.0;
  store_.at(4, 3, 2, 2, 2) = 4.5;
  store_.at(3, 3, 2, 1, 2) = 8.0;
  flags_[static_cast<std::size_t>(2 * kDimI + 3)] = kTrue4;  // (4, 3)
  store_.at(5, 4, 2, 1, 1) = 7.0;                            // a corner without flagged cells keeps its peak
  run(false, mo::kTimeCornerValue);
  EXPECT_DOUBLE_EQ(corner_time(4, 3), 1.5);  // (4,3) and (5,4) among (4..5, 3..4)
  EXPECT_DOUBLE_EQ(corner_duration(4, 3), 1.0);
  EXPECT_DOUBLE_EQ(corner_time(5, 3), 2.0);  // only (5, 4) among (5..6, 3..4)
  EXPECT_DOUBLE_EQ(corner_time(3, 4), -99.0);
  EXPECT_DOUBLE_EQ(corner_duration(3, 4), -99.0);
  EXPECT_DOUBLE_EQ(corner_time(3, 3, 2), 4.0);  // (3, 3) is not flagged: (4, 3) alone
  EXPECT_DOUBLE_EQ(corner_duration(3, 3, 2), 4.5);
  EXPECT_DOUBLE_EQ(corner_time(5, 4, 2), 7.0);
  // No cut-off values: only the times of peak.
  use(0);
  store_.at(4, 3, 1, 1, 2) = 6.0;
  flags_[static_cast<std::size_t>(2 * kDimI + 3)] = kTrue4;
  run(false, mo::kTimeCornerValue);
  EXPECT_DOUBLE_EQ(corner_time(4, 3), 6.0);     // (4, 3) flagged among (4..5, 3..4)
  EXPECT_DOUBLE_EQ(corner_time(4, 4), kNever);  // (4..5, 4..5): none flagged
}

}  // namespace
}  // namespace kivran::testing
