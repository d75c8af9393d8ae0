// The volume account's reports: the lines of _MB.csv, _MB2D.csv and _MB1D.csv for one and
// two domains against golden files (KIVRAN_REGENERATE_GOLDEN=1 rewrites them; review the
// diff), and the rules of the report sets and percentages.

#include "time_step/mass_balance.h"

#include <gtest/gtest.h>

#include <string>

#include "golden.h"
#include "core/exit_state.h"
#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;

class MassBalance : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    ts::reset_mass_balance();
    ts::mass_balance_ledger_1d().reset();
  }
  int open(const std::string& name) {
    int unit = 0;
    core::open_unit(unit, "O ", path(name), 0);
    return unit;
  }
  // Volumes of a 2D report set that add up: in, out, I+O and In-Out follow from the flows.
  static ts::Volumes2D volumes(const ts::Flows2D& f, double dvol) {
    ts::Volumes2D v;
    static_cast<ts::Flows2D&>(v) = f;
    v.dvol = dvol;
    v.v_in_out = f.total_in() - f.total_out();
    v.v_io = f.total_in() + f.total_out();
    v.v_err = dvol - v.v_in_out;
    return v;
  }
  static ts::Ledger2DEntry& entry(int d) { return ts::mass_balance_ledger_2d().entries[static_cast<std::size_t>(d)]; }
};

// A 1D network that took 12.5 m3 in at its heads, gave 3 m3 to the 2D domain through SX
// links, and lost 0.75 m3 of storage in all.
void one_d_network() {
  ts::start_1d_account(1000.0);
  ts::Volumes1D v;
  v.in[ts::k1DHead] = 12.5;
  v.out[ts::k1DSx2D] = 3.0;
  v.in[ts::k1DFlowQ2D] = 0.25;
  ts::book_1d_volumes(v);
  ts::set_1d_storage(1009.75);
}

TEST_F(MassBalance, OneDomainLines) {
  ts::Flows2D f;
  f.h_in = 1234567.0;     // 7 digits: no decimals
  f.h_out = 0.0;          // zero
  f.sx_in[0] = 3.0;       // from the 1D network, which booked it as SX2D out
  f.ss_in = 0.123456789;  // below 1: a leading zero
  f.sx_out[1] = 2.5e-5;   // small: an exponent
  f.hx_in[1] = 12345678.9;  // too large for the fixed form
  ts::Ledger2DEntry& e = entry(1);
  e.sets[0] = volumes(f, 13580244.0);
  e.total_v = 50000.0;
  e.cum_v_error = e.sets[0].v_err;
  e.cum_v_in_out = e.sets[0].v_io;
  one_d_network();
  const ts::MassBalanceUnits units{open("one_MB2D.csv"), open("one_MB1D.csv"), open("one_MB.csv")};
  const ts::MassBalanceResult r = ts::report_mass_balance(units, 1, 1.5, 1);
  core::unit_table().reset();
  expect_golden(path("one_MB2D.csv"), "one_MB2D.csv");
  expect_golden(path("one_MB1D.csv"), "one_MB1D.csv");
  expect_golden(path("one_MB.csv"), "one_MB.csv");
  // The 1D error: dVol 9.75 against 12.75 in less 3 out, none; the 2D one is its own.
  EXPECT_DOUBLE_EQ(r.cum_me_1d, 0.0);
  EXPECT_DOUBLE_EQ(r.cum_me_2d, e.cum_v_error / e.cum_v_in_out * 100.0);
  // The SX exchange both sides booked leaves no mismatch: 2D heads and sources, the outside
  // 1D scheme's HX and SX and the 1D heads and flows are what comes in and goes out.
  EXPECT_DOUBLE_EQ(r.tot_vol_in, f.h_in + f.ss_in + f.hx_in[1] + 12.5 + 0.25);
  EXPECT_DOUBLE_EQ(r.tot_vol_out, f.sx_out[1]);
  EXPECT_DOUBLE_EQ(r.dvol, 13580244.0 + 9.75);
  // The set is cleared once reported; the cumulative values stay.
  EXPECT_EQ(e.sets[0].h_in, 0.0);
  EXPECT_EQ(ts::mass_balance_ledger_1d().sets[0].in[ts::k1DHead], 0.0);
  EXPECT_GT(e.cum_v_in_out, 0.0);
}

TEST_F(MassBalance, TwoDomainLinesHoldTheAllDomainBlockFirst) {
  ts::Flows2D a, b;
  a.h_in = 250.0;
  a.ss_in = 10.0;
  b.h_out = 120.5;
  b.hx_in[0] = 4.0;  // from the 1D network's HX link: stays inside the model
  entry(1).sets[0] = volumes(a, 260.0);
  entry(1).total_v = 1500.0;
  entry(1).cum_v_in_out = 260.0;
  entry(2).sets[0] = volumes(b, -118.0);
  entry(2).total_v = 880.25;
  entry(2).cum_v_error = -1.5;
  entry(2).cum_v_in_out = 124.5;
  const ts::MassBalanceUnits units{open("two_MB2D.csv"), 0, open("two_MB.csv")};
  const ts::MassBalanceResult r = ts::report_mass_balance(units, 1, 12.0, 2);
  core::unit_table().reset();
  expect_golden(path("two_MB2D.csv"), "two_MB2D.csv");
  expect_golden(path("two_MB.csv"), "two_MB.csv");
  // The all-domain entry: -1.5 of error over max(384.5, 2380.25).
  EXPECT_DOUBLE_EQ(r.cum_me_2d, -1.5 / 2380.25 * 100.0);
}

TEST_F(MassBalance, EachSetIsItsOwn) {
  ts::Flows2D f;
  f.h_in = 100.0;
  for (ts::Volumes2D& s : entry(1).sets) s = volumes(f, 100.5);
  entry(1).cum_v_error = 0.5;
  entry(1).cum_v_in_out = 100.0;
  ts::Volumes1D v;
  v.in[ts::k1DHead] = 20.0;
  ts::start_1d_account(0.0);
  // Set 3 reported at every step, set 1 once: set 1 still sees everything since it began.
  for (int step = 0; step < 3; ++step) {
    ts::book_1d_volumes(v);
    ts::report_mass_balance({}, 3, step, 1);
  }
  EXPECT_EQ(entry(1).sets[2].h_in, 0.0);
  EXPECT_EQ(entry(1).sets[0].h_in, 100.0);
  EXPECT_EQ(ts::mass_balance_ledger_1d().sets[0].in[ts::k1DHead], 60.0);
  ts::report_mass_balance({}, 1, 3.0, 1);
  // The 1D cumulative I+O of a set is the sum of what that set reported: 20 for each of
  // three steps in set 3, 60 once in set 1; no storage, so all of it is error.
  const ts::MassBalanceLedger1D& l = ts::mass_balance_ledger_1d();
  EXPECT_EQ(l.cum_io[2], 60.0);
  EXPECT_EQ(l.cum_io[0], 60.0);
  EXPECT_EQ(l.cum_err[0], -60.0);
  EXPECT_EQ(l.cum_io[1], 0.0);
}

TEST_F(MassBalance, PercentagesNeedMoreThanOneCubicMetre) {
  EXPECT_EQ(ts::mass_balance_percent(0.5, 1.0), 0.0);
  EXPECT_EQ(ts::mass_balance_percent(0.5, 2.0), 25.0);
  ts::Flows2D f;
  f.h_in = 0.4;
  entry(1).sets[0] = volumes(f, 0.9);
  entry(1).cum_v_error = 0.5;
  entry(1).cum_v_in_out = 0.4;
  entry(1).total_v = 1.0;
  const ts::MassBalanceResult r = ts::report_mass_balance({}, 1, 0, 1);
  EXPECT_EQ(r.cum_me_2d, 0.0);
  EXPECT_EQ(r.cum_me, 0.0);
}

TEST_F(MassBalance, ExternalSolverLineLeavesThe2DLedgerAlone) {
  ts::Ledger2DEntry& all = entry(0);
  all.sets[0].h_in = 75.0;
  all.sets[0].dvol = 75.0;
  all.total_v = 75.0;
  const int mb = open("solver_MB.csv");
  const ts::MassBalanceResult r = ts::write_mass_balance_line(mb, 0, 1, 0.25);
  core::unit_table().reset();
  EXPECT_EQ(r.tot_vol_in, 75.0);
  EXPECT_EQ(r.cum_me, 0.0);
  EXPECT_EQ(all.sets[0].h_in, 75.0);
  EXPECT_EQ(read_text(path("solver_MB.csv")),
            "         0.250,              ,  75.00000    ,  0.000000    ,  0.000000    ,  0.000000    ,  75.00000    "
            ",  0.000000    ,  75.00000    ,  75.00000    ,  0.000000    ,  0.000000    ,  75.00000    ,  75.00000    "
            ",  75.00000    ,  0.000000    ,  0.000000    ,  0.000000    \n");
}

TEST_F(MassBalance, AnUnknownSetEndsTheRun) {
  const std::string text = fatal_console_text(out_, [] { ts::report_mass_balance({}, 4, 0, 1); });
  EXPECT_NE(text.find("\nShould not be here [iw].  Please contact"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
