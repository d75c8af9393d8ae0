// Storing single 1D boundaries: types, flags, scaling, region slots, node marks, rainfall
// series and the initial water level, each against a hand computation.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boundary_database/bc_1d_services.h"
#include "boundary_database/bc_1d_tables.h"
#include "control_passes/output_selection.h"
#include "core/terminator.h"
#include "core_services_test.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;

// Calls the storing routines directly with boundaries built in memory, so no control or layer file
// is needed. Tables, input and context are members, so what one store leaves behind is seen by the
// next one in the same test.
class Bc1dStoreTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    bd::bc_1d_services().reset();
    bd::rainfall_series_1d() = {};
    // The counts add up to 12, which is the figure the tests expect in unread before anything is
    // stored. The max values limit the points per table and are kept small so that the limit can
    // be reached.
    bd::Bc1dCounts c;
    c.hs = 1;
    c.ht = 2;
    c.hq = 1;
    c.qs = 1;
    c.qt = 4;
    c.qh = 1;
    c.qx = 1;
    c.hx = 1;
    c.max_ht = 3;
    c.max_hq = 3;
    c.max_qt = 4;
    c.max_qh = 3;
    // Room for five nodes with two region slots each; the region test relies on the third region
    // finding no slot.
    tables_.allocate(c, 5, 2, 4);
    tables_.start_reading();
    ctx_.tables = &tables_;
    ctx_.input = &input_;
    ctx_.unread = c.total();
    // One open input file must exist, because the rainfall test puts its lines into the last
    // entry.
    input_.files.push_back({"input.jcf", {}, 0});
  }
  void TearDown() override {
    bd::bc_1d_services().reset();
    CoreServicesTest::TearDown();
  }
  // Builds a boundary record for a node given by its position, with the id made from it, so node 3
  // becomes "N3". At most six flag characters are copied; the positions not given keep their
  // defaults.
  bd::CurrentBc1d bc(const std::string& code, int node, const std::string& flags = "", int points = 0) {
    bd::CurrentBc1d b;
    b.code = code;
    b.node_index = node;
    b.node_id = "N" + std::to_string(node);
    for (std::size_t i = 0; i < flags.size() && i < 6; ++i) b.flags[i] = flags[i];
    b.point_count = points;
    return b;
  }
  // The record is passed by value, so whatever storing does to it does not reach the caller, and a
  // test can store the same record again.
  void store(bd::CurrentBc1d b, int position = 1, int region = 1, const std::string& region_flags = "") {
    bd::store_bc_1d(ctx_, b, position, region, region_flags, col1_, col2_);
  }
  // Runs fn with a terminator that throws, checks that the run ended, and returns the text added
  // since the call.
  std::string ends(const std::function<void()>& fn) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    const std::size_t before = out_.str().size();
    bool ended = false;
    try {
      fn();
    } catch (const core::ProcessExit&) {
      ended = true;
    }
    EXPECT_TRUE(ended) << "the run did not end";
    return out_.str().substr(before);
  }
  // Cuts table k to its used points; k counts from 1.
  std::vector<real> ys(bd::Bc1dTable& t, int k) {
    const auto n = static_cast<std::size_t>(t.n_points[static_cast<std::size_t>(k - 1)]);
    auto s = t.ys(k).first(n);
    return {s.begin(), s.end()};
  }

  bd::Bc1dTables tables_;
  bd::Bc1dInput input_;
  bd::Bc1dStoreContext ctx_;
  std::vector<real> col1_{0, 1, 2, 3, 4};
  std::vector<real> col2_{1, 2, 4, 3, 5};
};

TEST_F(Bc1dStoreTest, CodesAreRecognisedIgnoringCaseOnly) {
  EXPECT_EQ(bd::bc_1d_type_of("qt"), bd::kBcQT);
  EXPECT_EQ(bd::bc_1d_type_of("Rd"), bd::kBcRD);
  for (const char* code : {"S ", "Q ", "QZ", ""}) {
    // The error flag stays set once raised, so it is cleared to show that each code raises it by
    // itself.
    ctx_.error_flag = false;
    store(bc(code, 1));
    EXPECT_TRUE(ctx_.error_flag) << code;
  }
  EXPECT_NE(out().find("ERROR 1010 - Unrecognised JOLDA BC type Q  for Node N1"), std::string::npos);
  EXPECT_EQ(ctx_.unread, 12);  // nothing dropped counts as read
}

TEST_F(Bc1dStoreTest, TablesTakeTheirSeriesWithParameters) {
  bd::CurrentBc1d ht = bc("ht", 1, "S", 3);
  // For a water level the parameter is added: 1, 2 and 4 become -0.5, 0.5 and 2.5.
  ht.param[1] = real(-1.5);
  store(ht);
  EXPECT_EQ(ys(tables_.ht, 1), (std::vector<real>{real(-0.5), real(0.5), real(2.5)}));
  EXPECT_EQ(tables_.ht.spline[0], -1);
  const bool curved = tables_.ht.coefs(1, 2)[0] != 0 || tables_.ht.coefs(1, 2)[1] != 0 ||
                      tables_.ht.coefs(1, 3)[0] != 0 || tables_.ht.coefs(1, 3)[1] != 0;
  EXPECT_TRUE(curved);  // spline coefficients

  store(bc("HT", 2, "S", 2));  // two points are prepared linear
  EXPECT_EQ(tables_.ht.spline[1], 0);
  // A linear table keeps the slope to the next point, here (2 - 1) / (1 - 0) = 1. The last point
  // has no next one and keeps 0.
  EXPECT_EQ(tables_.ht.coefs(2, 1)[0], real(1));  // slope of (0,1)-(1,2)
  EXPECT_EQ(tables_.ht.coefs(2, 2)[0], real(0));

  bd::CurrentBc1d qt = bc("QT", 3, "F", 3);
  // For a flow the two parameters multiply the values, so 1, 2 and 4 times 2 times 2 give 4, 8 and
  // 16.
  qt.param[1] = 2;
  qt.param[2] = 2;
  store(qt);
  EXPECT_EQ(ys(tables_.qt, 1), (std::vector<real>{4, 8, 16}));
  bd::CurrentBc1d qt0 = bc("QT", 4, "", 2);
  // A negative factor is not applied: the values stay 1 and 2 instead of turning into -3 and -6.
  qt0.param[1] = -3;
  store(qt0);
  EXPECT_EQ(ys(tables_.qt, 2), (std::vector<real>{1, 2}));
  EXPECT_EQ(tables_.qt_names[0], "");

  bd::CurrentBc1d qh = bc("QH", 5, "", 3);
  qh.param[1] = real(0.5);
  store(qh);
  EXPECT_EQ(ys(tables_.qh, 1), (std::vector<real>{real(0.5), 1, 2}));
  // Two HT, two QT and one QH have been stored, which leaves 7 of the 12.
  EXPECT_EQ(ctx_.unread, 12 - 5);
  EXPECT_FALSE(ctx_.error_flag);

  // Exactly the maximum points fit; one more has no room.
  std::string said = ends([&] { store(bc("HQ", 1, "", 4)); });
  // max_hq is 3 and the record asks for 4 points. This ends the run, unlike an unknown code, which
  // just raises the error flag.
  EXPECT_NE(said.find("Insufficient space allowed for B.C.s"), std::string::npos);
}

TEST_F(Bc1dStoreTest, QtRegionsTakeSlotsOnTheirNodes) {
  // Three regions over nodes 2 (primary), 3 and 4, with two slots per node.
  for (int r = 1; r <= 3; ++r) {
    bd::CurrentBc1d q = bc("QT", 2, "S", 2);
    q.name = "Region " + std::to_string(r);
    // The primary node comes first, as position 1 of 3. That call creates the table; the calls for
    // the other nodes just refer to it.
    store(q, 1, 3, "CP");
    for (int node : {3, 4}) {
      q.node_index = node;
      // Nodes 3 and 4 are positions 2 and 3 of the region, hence node - 1.
      store(q, node - 1, 3, "CP");
    }
  }
  // Each region takes the next free slot on its nodes: region 1 the first, region 2 the second.
  // Region 3 finds both taken, which raises the error.
  EXPECT_EQ(tables_.slot(2, 1), -1);
  EXPECT_EQ(tables_.slot(2, 2), -2);
  EXPECT_EQ(tables_.slot(3, 1), 1);
  EXPECT_EQ(tables_.slot(4, 2), 2);
  EXPECT_EQ(tables_.slot_flags(2, 1), "CP  ");
  EXPECT_EQ(tables_.qt.spline[0], 0);  // regions are linear
  EXPECT_EQ(tables_.used.qt, 3);      // the third is stored all the same
  EXPECT_EQ(tables_.qt_names[2], "Region 3");
  EXPECT_TRUE(ctx_.error_flag);
  EXPECT_NE(out().find("ERROR 1011 - Exceeded limit of QT Region boundaries that can be applied to a single 1D Node."),
            std::string::npos);
  // Nine calls were made but three boundaries read, so unread drops once per region and not once
  // per node.
  EXPECT_EQ(ctx_.unread, 12 - 3);
}

TEST_F(Bc1dStoreTest, NodeMarksKeepWaterLevelAndFlowApart) {
  bd::mark_bc_node(ctx_, bc("HT", 1));
  // A second water level boundary on the same node is no conflict, and the RF below leaves its
  // node unmarked.
  bd::mark_bc_node(ctx_, bc("HQ", 1));
  bd::mark_bc_node(ctx_, bc("QT", 2));
  bd::mark_bc_node(ctx_, bc("RF", 3));
  EXPECT_FALSE(ctx_.error_flag);
  // Node 1 already carries a water level, so a flow boundary is refused and its mark stays 1.
  bd::mark_bc_node(ctx_, bc("QS", 1));
  EXPECT_TRUE(ctx_.error_flag);
  EXPECT_NE(out().find("ERROR 1009 - Incompatible H & Q boundaries specified for node N1"), std::string::npos);
  EXPECT_EQ(tables_.node_kind, (std::vector<std::int32_t>{1, 2, 0, 0, 0}));

  // With automatic sizing an HX point is passed over with a note: it takes no table place and is
  // not counted as read.
  ctx_.auto_connection_sizing = true;
  store(bc("HX", 4));
  EXPECT_EQ(tables_.used.hx, 0);
  EXPECT_EQ(ctx_.unread, 12);
  EXPECT_NE(out().find("NOTE - No need to specify HX & QX boundary points in JOLDA if using automatic array sizing"),
            std::string::npos);
}

TEST_F(Bc1dStoreTest, RainfallSeriesBecomeRatesAndFeedRFlaggedQt) {
  // Fixed fields of ten characters, the times on the first line and the values on the second. At
  // hourly times 3.6 and 7.2 come out as 1 and 2, a division by 3.6.
  input_.files.back().lines = {"       0.0       1.0       2.0", "         0       3.6       7.2"};
  bd::CurrentBc1d rf = bc("RF", 0, "", 3);
  // For rainfall the id gives the series number, so "2" fills index 1.
  rf.node_id = "2";
  store(rf);
  const bd::RainfallSeries1d& r = bd::rainfall_series_1d()[1];
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ((std::vector<real>{r.value[0], r.value[1], r.value[2]}), (std::vector<real>{0, 1, 2}));
  EXPECT_EQ(input_.line_counter, 2);

  bd::CurrentBc1d q = bc("QT", 1, "R", 2);  // the point count names series 2
  // The factor works on the stored rates, so 0, 1, 2 become 0, 3, 6. The table gets the three
  // points of the series, not the 2 given as its count.
  q.param[1] = 3;
  store(q);
  EXPECT_EQ(tables_.qt.n_points[0], 3);
  EXPECT_EQ(ys(tables_.qt, 1), (std::vector<real>{0, 3, 6}));

  // A series that does not exist is refused and nothing is scaled.
  for (int number : {5, 11, 0}) {
    ctx_.error_flag = false;
    store(bc("QT", 2, "R", number));
    EXPECT_TRUE(ctx_.error_flag) << number;
    EXPECT_EQ(tables_.qt.n_points[static_cast<std::size_t>(tables_.used.qt - 1)], 0);
  }
  EXPECT_NE(out().find("ERROR 1045 - Rainfall #5 is not a defined rainfall series (1 to 10) for R flagged QT data"),
            std::string::npos);

  input_.files.back().lines = {"       0.0       1.0       1.0", "         0       3.6       7.2"};
  // Reading goes back to the first line, since the same file entry is used again with new lines.
  // The repeated time 1.0 shows that a step of zero is refused as well as a negative one.
  input_.files.back().next = 0;
  const std::string said = ends([&] { store(rf); });
  EXPECT_NE(said.find("Negative time, bcin"), std::string::npos);
}

TEST_F(Bc1dStoreTest, SinusoidStartingLevelUsesPeriodsAndLead) {
  ctx_.auto_iwl = true;
  ctx_.start_hours = 3;
  // Mean 1; 0.5 over a 12 h period; 0.2 over a 6 h period led by 90 degrees.
  col1_ = {1, real(0.5), 12, real(0.2), 6, 90};
  store(bc("HS", 1, "", 6));
  // At 3 hours the first wave is a quarter through its 12 hours, sin 90 = 1, which adds 0.5. The
  // second is halfway through its 6 hours and leads by 90 degrees, sin 270 = -1, which takes off
  // 0.2; the level is 1.3.
  EXPECT_NEAR(control_passes::auto_iwl().held_value, 1.0 + 0.5 - 0.2, 1e-4);
  EXPECT_EQ(tables_.hs_coef[0][2], real(12));  // stored as given
}

}  // namespace
}  // namespace kivran::testing
