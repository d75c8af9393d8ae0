// Auto-terminate assessment on a padded grid of 7 rows by 6 columns (3 by 2 cells): three
// monitored cells off the diagonal and a wet cell that is not monitored, through four
// map-output times until the conditions are met; the rows of _AT.csv against a golden file.

#include "map_output/auto_terminate.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/run_state.h"
#include "core/units.h"
#include "core_services_test.h"
#include "gis_objects/domain_2d.h"
#include "golden.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;
namespace go = kivran::gis_objects;

constexpr int kDimI = 7, kDimJ = 6, kCells = kDimI * kDimJ;
constexpr real kBed = 2;  // bed depth below datum: depth = level + 2

std::size_t at(int i, int j) { return static_cast<std::size_t>((j - 1) * kDimI + (i - 1)); }

class AutoTerminate : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    go::domains_2d().reset();
    go::kdinit_2d_domain(1);
    go::domain_2d().set_grid(0, 0, 0, 5, 3, 2);
    core::run_state().reset();
    mo::auto_terminate_settings().reset();
    mo::AutoTerminateSettings& s = mo::auto_terminate_settings();
    s.enabled = true;
    s.dv_value_tolerance = 0.125;
    core::open_unit(s.at_unit, "O ", path("M01_AT.csv"), 0);
    for (auto [i, j] : {std::pair{3, 4}, {5, 3}, {4, 4}}) monitored_[at(i, j)] = 1;
  }
  void TearDown() override {
    core::run_state().reset();
    mo::auto_terminate_settings().reset();
    go::domains_2d().reset();
    CoreServicesTest::TearDown();
  }
  void set(int i, int j, real depth, real speed, double max_dv) {
    wet_[at(i, j)] = depth > 0 ? kTrue4 : kFalse4;
    level_[at(i, j)] = depth - kBed;
    speed_[static_cast<std::size_t>(kCells) + at(i, j)] = speed;  // plane 2
    max_dv_[at(i, j)] = max_dv;
  }
  void assess(double time) {
    mo::assess_auto_terminate(0, monitored_, previous_, wet_, bed_, level_, speed_, 2, max_dv_, time);
  }
  std::vector<std::int32_t> monitored_ = std::vector<std::int32_t>(kCells, 0);
  std::vector<logical4> previous_ = std::vector<logical4>(kCells, kFalse4), wet_ = previous_;
  std::vector<real> bed_ = std::vector<real>(kCells, kBed), level_ = std::vector<real>(kCells, -kBed);
  std::vector<real> speed_ = std::vector<real>(2 * kCells, 0);
  std::vector<double> max_dv_ = std::vector<double>(kCells, 0);
};

TEST_F(AutoTerminate, ScriptedFloodUntilTheConditionsAreMet) {
  // 0.5 h: nothing wet; the fractions are zero and the run goes on.
  set(3, 3, 1, 1, 1);  // wet but not monitored: never counted
  assess(0.5);
  EXPECT_FALSE(core::run_state().auto_terminated);
  EXPECT_NE(out().find("Current number of monitored cells that are wet: 0\n"), std::string::npos) << out();
  EXPECT_NE(out().find("Percentage of cells that have now become wet: 0.%\n"), std::string::npos) << out();
  // 1 h: A (3,4) wet with dV 0.5 close under its maximum 0.55; B (5,3) wet with dV equal to the
  // tolerance 0.125: not within. Both newly wet: 100 %.
  set(3, 4, 1, real(0.5), 0.55);
  set(5, 3, real(0.25), real(0.5), 0.5);
  assess(1.0);
  EXPECT_NE(out().find("Percentage of cells that have now become wet: 100.%\n"), std::string::npos) << out();
  EXPECT_NE(out().find("Percentage of cells that have current dV within tolerance of maximum: 50.%\n"),
            std::string::npos)
      << out();
  // 2 h: A's maximum is now exactly the tolerance above its dV: not within; B dries; C (4,4)
  // becomes wet far below its maximum.
  max_dv_[at(3, 4)] = 0.625;
  set(5, 3, 0, 0, 0.5);
  set(4, 4, real(0.5), 1, 2.0);
  assess(2.0);
  EXPECT_FALSE(core::run_state().auto_terminated);
  // 3 h: B still dry counts nothing; nobody new and nobody near a peak: the run stops.
  assess(3.0);
  EXPECT_TRUE(core::run_state().auto_terminated);
  EXPECT_NE(out().find("\nAuto Terminate conditions have been met, stopping simulation.\n"),
            std::string::npos)
      << out();
  EXPECT_TRUE(is_true(previous_[at(3, 4)]));
  EXPECT_FALSE(is_true(previous_[at(5, 3)]));
  EXPECT_FALSE(is_true(previous_[at(3, 3)]));  // not monitored: untouched
  core::close_unit(mo::auto_terminate_settings().at_unit);
  expect_golden(path("M01_AT.csv"), "auto_terminate_rows.csv");
}

TEST_F(AutoTerminate, FirstAssessmentStopsOnlyWithAWetCellToleranceOfAHundred) {
  set(3, 4, 1, real(0.05), 1.0);
  mo::auto_terminate_settings().wet_cell_tolerance = 100;
  assess(1.0);
  EXPECT_TRUE(core::run_state().auto_terminated);
}

struct DueCase {
  bool enabled;
  double start, time, largest_dt;
  bool due;
};
class AutoTerminateDue : public AutoTerminate, public ::testing::WithParamInterface<DueCase> {};

TEST_P(AutoTerminateDue, StartTimeLessTheLargestStep) {
  const DueCase& c = GetParam();
  mo::auto_terminate_settings().enabled = c.enabled;
  mo::auto_terminate_settings().start_time = c.start;
  EXPECT_EQ(mo::auto_terminate_due(c.time, c.largest_dt), c.due);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoTerminateDue,
                         ::testing::Values(DueCase{true, 2.0, 1.99, 36.0, false},  // equal: not yet
                                           DueCase{true, 2.0, 1.995, 36.0, true},
                                           DueCase{true, mo::kAutoTerminateStartNotSet, -5.0, 1.0, true},
                                           DueCase{false, mo::kAutoTerminateStartNotSet, 5.0, 1.0, false}));

TEST_F(AutoTerminate, ClassicMaximumTakenFromTheZ0HazardInsideTheWindow) {
  std::vector<real> z0(kCells, 0);
  for (std::size_t k = 0; k < static_cast<std::size_t>(kCells); ++k) z0[k] = real(10) + static_cast<real>(k);
  go::domain_2d().out_j_last = 3;  // a window of rows 3..5, column 3 only
  std::vector<double> max_dv(kCells, -1);
  mo::copy_auto_terminate_max_dv(z0, max_dv);
  EXPECT_EQ(max_dv[at(4, 3)], 10.0 + static_cast<double>(at(4, 3)));
  EXPECT_EQ(max_dv[at(5, 3)], 10.0 + static_cast<double>(at(5, 3)));
  EXPECT_EQ(max_dv[at(4, 4)], -1);  // outside the window: kept
  EXPECT_EQ(max_dv[at(2, 3)], -1);
}

}  // namespace
}  // namespace kivran::testing
