// The plot-output and long-profile samplers on a domain of 6 rows by 9 columns of 10 m:
// dry level lines, same-named flow lines tracked as one, face factors and face-weighted
// velocities, bearings, and long profiles that interpolate across the minor axis.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "commands/pass2.h"
#include "core_services_test.h"
#include "po_entry.h"
#include "time_step/po_sampling.h"
#include "time_step/po_series.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;

constexpr int kRows = 6, kCols = 9;
constexpr real kCell = 10;

real lx(real q) { return (q - real(2.5)) * kCell; }  // local x of a column position
real ly(real r) { return (r - real(2.5)) * kCell; }

class PoSampling : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    commands::domain_plot_outputs().reset();
    ts::po_run().reset();
    d.nx = kRows + 4, d.ny = kCols + 4;
    d.i1 = 3, d.i2 = kRows + 2, d.j1 = 3, d.j2 = kCols + 2;
    d.cell = kCell;
    const std::size_t n = std::size_t(d.nx) * std::size_t(d.ny);
    for (auto* f : {&h, &u, &v, &du, &dv, &dc, &ctlu, &ctlv, &wfu, &dmu, &wfv, &dmv}) f->assign(n, real(0));
    h.assign(n, real(2));
    du.assign(n, real(1));
    dv.assign(n, real(1));
    dc.assign(n, real(1));
    cwet.assign(n, -1);
    uwet.assign(n, -1);
    vwet.assign(n, -1);
  }
  void TearDown() override {
    commands::domain_plot_outputs().reset();
    ts::po_run().reset();
    CoreServicesTest::TearDown();
  }
  std::size_t at(int i, int j) const { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(d.nx); }
  ts::PoFields fields() const {
    ts::PoFields f;
    f.line = {h, u, v, du, dv, wfu, dmu, wfv, dmv, cwet, uwet, vwet};
    f.dc = dc;
    f.ctlu = ctlu;
    f.ctlv = ctlv;
    f.u_excluded = u_excluded;
    return f;
  }
  // One domain with these locations (and long-profile lines), 4 records.
  void locations(std::vector<commands::PoEntry> e, std::vector<commands::LongProfileEntry> lp = {}) {
    auto& t = commands::domain_plot_outputs().tables;
    t.resize(1);
    t[0].entries = std::move(e);
    t[0].profiles = std::move(lp);
    ts::setup_po_run(4, 0.0, 60.0);
  }
  void sample(bool tracking, double time = 0.5, int record = 1) {
    s.time = time;
    s.record = record;
    ts::calc_po_values_method_a(1, fields(), d, s, tracking);
  }
  ts::PoValueTable& table() { return ts::po_run().po[0]; }

  ts::LineDomain d;
  ts::PoSampleSettings s;
  std::vector<real> h, u, v, du, dv, dc, ctlu, ctlv, wfu, dmu, wfv, dmv;
  std::vector<std::int32_t> cwet, u_excluded;
  std::vector<std::int8_t> uwet, vwet;
};

// A level line whose cells are all dry: the null value when one is set, otherwise the lowest
// bed elevation along the line; with wet cells the mean level, never below the lowest wet bed.
TEST_F(PoSampling, LevelLinesOverDryAndWetCells) {
  locations({po_entry(10, 4, 3, 4, 5), po_entry(11, 5, 7, 5, 7), po_entry(18, 6, 3, 6, 4)});
  for (int j = 3; j <= 5; ++j) cwet[at(4, j)] = 0;
  dc[at(4, 3)] = real(-9), dc[at(4, 4)] = real(-7), dc[at(4, 5)] = real(-8.5);
  dc[at(5, 7)] = real(-3);
  h[at(5, 7)] = real(2.5);  // a film below the bed: the bed's elevation stands
  h[at(6, 3)] = real(4), h[at(6, 4)] = real(5);
  sample(false);
  EXPECT_EQ(table().at(1, 1), real(7));
  EXPECT_EQ(table().at(1, 2), real(3));
  EXPECT_EQ(table().at(1, 3), real(4.5));
  s.null_value = real(-99);
  sample(false, 0.75, 2);
  EXPECT_EQ(table().at(2, 1), real(-99));
  EXPECT_EQ(table().at(2, 0), real(0.75));
}

// Two flow lines "Q1" and "q1 " measured due north across the east faces of columns 4 and 6:
// each record keeps its own flow; the tracking row sums them under the first, whose
// extremes are the sum, while the second keeps none. "Q2" is tracked alone.
TEST_F(PoSampling, SameNamedFlowLinesTrackTheirSum) {
  for (int i = 1; i <= d.nx; ++i) {
    u[at(i, 4)] = 1;  // 1 m/s through faces 3 m deep and 10 m wide: 30 m3/s each
    u[at(i, 6)] = 2;
  }
  locations({po_entry(30, 3, 4, 4, 4, "Q1", lx(4.4), ly(3), lx(4.4), ly(4)),
             po_entry(30, 3, 6, 5, 6, "q1 ", lx(6.4), ly(3), lx(6.4), ly(5)),
             po_entry(30, 3, 4, 5, 4, "Q2", lx(4.4), ly(3), lx(4.4), ly(5))});
  sample(false);
  EXPECT_EQ(table().at(1, 1), real(-60));
  EXPECT_EQ(table().at(1, 2), real(-180));
  EXPECT_EQ(table().at(1, 3), real(-90));
  const ts::PoValueTable& t = table();
  EXPECT_EQ(t.at(t.minimum_slot(), 1), real(9.0e29));  // started by the first call
  EXPECT_EQ(t.at(t.maximum_time_slot(), 2), real(0));

  sample(true, 0.25);
  EXPECT_EQ(t.at(t.tracking_slot(), 1), real(-240));
  EXPECT_EQ(t.at(t.maximum_slot(), 1), real(-240));
  EXPECT_EQ(t.at(t.minimum_slot(), 1), real(-240));
  EXPECT_EQ(t.at(t.maximum_time_slot(), 1), real(0.25));
  EXPECT_EQ(t.at(t.maximum_slot(), 2), real(-9.0e29));
  EXPECT_TRUE(t.is_merged(2));
  EXPECT_EQ(t.at(t.maximum_slot(), 3), real(-90));
  EXPECT_EQ(t.at(1, 1), real(-60));  // the record is left alone
}

// Face values at a point: the control factor 1.5 for a state of -1.5, 3 for 5, 1 below 1e-5;
// the x velocity from the two U faces, a closed face counting as a zero unless excluded.
TEST_F(PoSampling, FaceFactorsAndFaceWeightedVelocities) {
  u[at(4, 4)] = 2, v[at(4, 4)] = 4;
  locations({po_entry(23, 4, 4, 4, 4), po_entry(24, 4, 4, 4, 4), po_entry(21, 4, 4, 4, 4), po_entry(22, 4, 4, 4, 4),
             po_entry(20, 4, 4, 4, 4)});
  struct Case {
    real state;
    real factor;
  };
  int record = 0;
  for (const Case c : {Case{real(-1.5), real(1.5)}, Case{real(5), real(3)}, Case{real(0.000005), real(1)}}) {
    ctlu[at(4, 4)] = ctlv[at(4, 4)] = c.state;
    sample(false, 0, ++record);
    EXPECT_EQ(table().at(record, 1), 2 * c.factor) << c.state;
    EXPECT_EQ(table().at(record, 2), 4 * c.factor) << c.state;
  }
  ctlu.assign(ctlu.size(), 0), ctlv.assign(ctlv.size(), 0);
  uwet[at(4, 3)] = 0;  // the west face is closed: it counts as a zero
  sample(false, 0, 4);
  EXPECT_EQ(table().at(4, 3), real(1));
  EXPECT_EQ(table().at(4, 4), real(2));  // both V faces open, 4 and 0
  EXPECT_NEAR(table().at(4, 5), std::sqrt(real(5)), 1e-6);
  u_excluded.assign(u.size(), 0);
  u_excluded[at(4, 3)] = -1;  // ... or not at all, once excluded
  sample(false, 0, 4);
  EXPECT_EQ(table().at(4, 3), real(2));
}

TEST(PoFlowDirection, BearingsFromGridNorth) {
  struct Case {
    real x, y, rotation, bearing;
  };
  const real turn30 = real(30 * 3.14159265359 / 180);
  for (const Case c : {Case{0, 1, 0, 0}, Case{1, 0, 0, 90}, Case{0, -1, 0, 180}, Case{-1, 0, 0, 270},
                       Case{-1, -1, 0, 225}, Case{0, 1, turn30, 330}, Case{1, 0, turn30, 60},
                       Case{real(1e-7), real(-1e-7), 0, 0}})
    EXPECT_NEAR(ts::flow_direction(c.x, c.y, c.rotation), c.bearing, 1e-4) << c.x << "," << c.y;
}

// A profile along a row never interpolates; a shallow line does, across the minor axis, on
// the side its position leans to; a dry neighbour leaves the first cell's value.
TEST_F(PoSampling, LongProfilesAlongARowAndAcrossRows) {
  for (int i = 1; i <= d.nx; ++i)
    for (int j = 1; j <= d.ny; ++j) h[at(i, j)] = real(10 * i + j);
  commands::LongProfileEntry row{3, 3, 3, 8, 1, "row"}, shallow{3, 3, 4, 7, 1, "shallow"};
  locations({}, {row, shallow});
  s.time = 1;
  s.record = 2;
  ts::sample_lp_lines(1, fields(), d, s, false);
  ts::LpValueTable& t = ts::po_run().lp[0];
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(t.at(2, 1, k), real(32 + k)) << k;
  // steps of (0.25, 1): cell 2 lies a quarter towards row 4, cell 3 halfway back from row 4
  const real expected[] = {33, real(34 + 0.25 * 10), real(45 - 0.5 * 10), real(46 - 0.25 * 10), 47};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(t.at(2, 2, k), expected[k - 1]) << k;
  cwet[at(4, 4)] = 0;
  ts::sample_lp_lines(1, fields(), d, s, true);
  EXPECT_EQ(t.at(t.tracking_slot(), 2, 2), real(34));
  EXPECT_EQ(t.at(t.maximum_slot(), 2, 2), real(34));
  EXPECT_EQ(t.at(t.nslots + 5, 2, 2), real(1));
}

}  // namespace
}  // namespace kivran::testing
