// The grid solver's statistics record of _MB_VELIX.csv, its tracking entries and the "SIM:"
// line, on the scripted stand-in's statistics.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "scripted_library.h"
#include "time_step/mass_balance.h"

namespace kivran::testing {
namespace {

namespace gsc = grid_solver_coupling;

// The expected text is a number six wide followed by one scale character: blank for none, ' for
// thousands, " for millions and ^ for thousands of millions.
struct VolumeCase {
  double v;
  std::string shown;
};
class ScaledVolumeTest : public ::testing::TestWithParam<VolumeCase> {};
// The cases sit on the edge of a scale: 99999 still fits unscaled, while 99999.5 rounds to 100000
// and is shown as 100 thousand.
TEST_P(ScaledVolumeTest, SixWideAndAScale) { EXPECT_EQ(gsc::scaled_volume(GetParam().v), GetParam().shown); }
INSTANTIATE_TEST_SUITE_P(Volumes, ScaledVolumeTest,
                         ::testing::Values(VolumeCase{250000, "   250'"}, VolumeCase{99999, " 99999 "},
                                           VolumeCase{-3000000000.0, " -3000\""}, VolumeCase{99999.5, "   100'"},
                                           VolumeCase{5e12, "  5000^"}));

class RunStatsTest : public CoreServicesTest {
 protected:
  // The statistics, ledgers and exchange are shared by the whole program, so each test starts by
  // resetting them; otherwise counts and volumes of an earlier test would enter its record.
  void SetUp() override {
    CoreServicesTest::SetUp();
    scripted() = ScriptedLibrary{};
    gsc::solver_exchange() = scripted_exchange();
    gsc::solver_run_stats().reset();
    time_step::mass_balance_ledger_2d().reset();
    time_step::mass_balance_combined().reset();
    time_step::mass_balance_ledger_1d().reset();
  }
  void open_file() {
    int unit = 0;
    core::open_unit(unit, "O ", path("run_MB_VELIX.csv"), 0);
    gsc::solver_run_stats().mb_unit = unit;
  }
  // Closing the unit first makes sure the written records are in the file before it is read. Call
  // it after the last record.
  std::string file_text() {
    core::close_unit(gsc::solver_run_stats().mb_unit);
    std::ifstream in(path("run_MB_VELIX.csv"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(RunStatsTest, RecordMeasuresTheFirstPeriodFromTheStartState) {
  open_file();
  ScriptedLibrary& s = scripted();
  s.stats[0] = 1000;  // the start state already holds 1000 m3
  gsc::write_solver_run_stats(0, 0.0);
  // The start state is made the previous one by hand, so the change in volume is 251000 - 1000 =
  // 250000, equal to the source volume in, and the error column comes to 0.000. Measured from
  // zero, the 1000 m3 already there would count as a gain.
  gsc::solver_run_stats().previous = gsc::solver_run_stats().raw;
  s.counts = {120, 2, 1, 0};
  s.stats[0] = 251000;     // total volume
  s.stats[1] = 250000;     // source volume in
  s.stats[9] = 0.5;        // target step
  s.stats[10] = 1800;      // last maximum rise, s
  gsc::write_solver_run_stats(1, 0.5);
  const std::string text = file_text();
  // Each real 14 wide in the general form with 7 significant digits.
  EXPECT_EQ(text,
            "         0.500,         120,         2,         1, 0.5000000    , 0.5000000    ,  0.000000    ,"
            "  0.000000    ,  0.000000    ,  0.000000    ,  0.000000    ,  0.000000    ,  250000.0    ,"
            "  0.000000    ,  0.000000    ,  0.000000    ,  0.000000    ,  0.000000    ,  250000.0    ,"
            "  250000.0    ,  0.000000    ,  251000.0    ,     0.000\n");
  EXPECT_NE(out().find("SIM:    0:30:00    -d  0  0    0D"), std::string::npos);
  EXPECT_NE(out().find("Vi   250' Vo     0  dV   250'"), std::string::npos);
  // Two calls were made but only the mode 1 call added a tracking entry; the file likewise holds a
  // single record.
  EXPECT_EQ(gsc::solver_run_stats().count, 1);
}

// With no unit opened the statistics are still fetched into raw, but no tracking entry is added
// and no line is printed.
TEST_F(RunStatsTest, NoFileFetchesOnly) {
  scripted().stats[0] = 5;
  gsc::write_solver_run_stats(1, 1.0);
  EXPECT_EQ(gsc::solver_run_stats().raw[0], 5);
  EXPECT_EQ(gsc::solver_run_stats().count, 0);
  EXPECT_EQ(out().find("SIM:"), std::string::npos);
}

// With room for two, the third and fourth records find the table full: count stays at 2 and the
// warning appears at most once. Total and inflow grow by the same 10 each time, so the volumes
// balance.
TEST_F(RunStatsTest, FullTrackingWarnsOnceAndOverwritesTheLast) {
  open_file();
  gsc::solver_run_stats().capacity = 2;
  for (int k = 1; k <= 4; ++k) {
    scripted().stats[1] = 10.0 * k;
    scripted().stats[0] = 10.0 * k;
    gsc::write_solver_run_stats(1, k);
  }
  EXPECT_EQ(gsc::solver_run_stats().count, 2);
  const std::string o = out();
  const std::string w = "WARNING 2239 - Mass balance tracking time-series records exceeded allocated limit of 2";
  ASSERT_NE(o.find(w), std::string::npos);
  // The second search starts one character past the first hit, so npos means the warning was
  // printed exactly once.
  EXPECT_EQ(o.find(w, o.find(w) + 1), std::string::npos);
}

// The mode 7 is neither the 0 nor the 1 used above, and has to end in the fatal message rather
// than be taken as one of them.
TEST_F(RunStatsTest, UnknownModeIsAnInternalFault) {
  const std::string text = fatal_console_text(out_, [] { gsc::write_solver_run_stats(7, 0.0); });
  EXPECT_NE(text.find("Should not be here [iw]"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
