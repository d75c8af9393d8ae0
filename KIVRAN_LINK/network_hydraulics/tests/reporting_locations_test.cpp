// Reporting locations through the results pass on a two-channel network: a point's level and
// its largest rise and change (the first change after the start skipped), a line listing one
// channel twice and another reversed, its signed maximum, a region's volume from the storage
// tables, the paired values at each other's maxima, a point on no node, and the records.

#include <gtest/gtest.h>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_hydraulics/reporting_locations.h"
#include "network_hydraulics/results_pass.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;

class ReportingLocations : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    // Nodes 1 -> 2 -> 3 by channels 1 and 2; every node 10 m2 of plan from level 0.
    s_.allocate(3, 2, 2);
    s_.node_channel_list = {1, 0, 1, 2, 2, 0};
    s_.channel_us_node = {1, 2};
    s_.channel_ds_node = {2, 3};
    s_.channel_velocity = {1.0, 2.0};
    s_.channel_area = {3.0, 1.0};
    s_.node_level = {2.0, 1.5, 1.0};
    h_.allocate(3, 2, 0);
    for (nh::NodeStorage& st : h_.storage) {
      st.level = {0, 10};
      st.area = {10, 10};
      st.area_b = st.area_c = st.area_d = {0, 0};
      st.volume = {0, 100};
    }
    nr::ReportingLocations& rl = nr::reporting_locations();
    rl.tables = {};
    rl.tables[0].resize(2);
    rl.tables[0][0].rl_node = 2;
    rl.tables[0][0].rl_pair = 1;
    rl.tables[0][1].rl_node = 0;  // a 2D cell
    rl.tables[1].resize(1);
    rl.tables[1][0].rl_chans = {1, 1, -2};
    rl.tables[1][0].rl_pair = 1;
    rl.tables[2].resize(1);
    rl.tables[2][0].rl_nodes = {1, 3};
    out_.n_channels = 2;
    out_.n_nodes = out_.n_output_nodes = 3;
    out_.n_rl_points = 2;
    out_.n_rl_lines = out_.n_rl_regions = 1;
    out_.max_records = 10;
    out_.allocate();
    nh::JoldaClock& c = s_.clock;
    c.dt = 60.0;
    c.dt_hours = 1.0 / 60.0;
    c.output_interval = c.dt_hours;
    c.output_slot_count = 10;
    r_.channel_full_area = {-1.0, -1.0};
    nh::start_results(s_, h_, r_);
    nh::results_pass(s_, h_, r_, out_);  // the reset pass at the run start: record 1
  }
  void step(double level2, double v1) {
    s_.clock.time += s_.clock.dt;
    s_.node_level[1] = level2;
    s_.channel_velocity[0] = v1;
    nh::results_pass(s_, h_, r_, out_);
  }
  nr::RlRecord& point() { return nr::reporting_locations().tables[0][0]; }
  nr::RlRecord& line() { return nr::reporting_locations().tables[1][0]; }
  nr::RlRecord& region() { return nr::reporting_locations().tables[2][0]; }
  nh::JoldaState s_;
  nh::HeadSolveData h_;
  nh::ResultsSampling r_;
  nr::Results1d out_;
};

TEST_F(ReportingLocations, StartFollowAndRecord) {
  // The start: level 1.5, flow 1 x 3 twice less 2 x 1 = 4, volume 20 + 10 = 30.
  EXPECT_EQ(point().rl_max, 1.5);
  EXPECT_EQ(line().rl_max, 4.0);
  EXPECT_EQ(region().rl_max, 30.0);
  EXPECT_EQ(point().rl_partner_value, 4.0);
  EXPECT_EQ(line().rl_partner_value, 1.5);
  EXPECT_EQ(nr::reporting_locations().tables[0][1].rl_max, real(-99999.0));
  EXPECT_EQ(out_.rl_q_series[0], 4.0);

  step(2.5, 2.0);  // the first change is not measured
  EXPECT_EQ(point().rl_max, 2.5);
  EXPECT_EQ(point().rl_max_time, 60.0);
  EXPECT_EQ(point().rl_rate_max, 0.0);
  EXPECT_EQ(point().rl_partner_value, 10.0);  // the line's flow when the level peaked
  EXPECT_EQ(line().rl_max, 10.0);
  EXPECT_EQ(line().rl_partner_value, 2.5);
  step(1.0, -4.0);  // level falls 1.5, flow -26: a larger maximum by magnitude, kept signed
  EXPECT_EQ(point().rl_rate_max, -1.5);
  EXPECT_EQ(point().rl_rate_max_time, 120.0);
  EXPECT_EQ(point().rl_max, 2.5);
  EXPECT_EQ(line().rl_max, -26.0);
  EXPECT_EQ(line().rl_rate_max, -36.0);
  EXPECT_EQ(line().rl_partner_value, 1.0);
  // The region's nodes did not move: its volume and maximum stay.
  EXPECT_EQ(region().rl_max, 30.0);
  s_.node_level[2] = 2.0;
  step(1.0, -4.0);
  EXPECT_EQ(region().rl_max, 40.0);
  EXPECT_EQ(region().rl_rate_max, 10.0);
  // Records 1 to 4: the point's levels, the 2D-cell point unset, the line's flows.
  EXPECT_EQ(s_.clock.output_record_count, 4);
  EXPECT_EQ(nr::series_value(out_.rl_h_series, 2, 2, 1), 2.5);
  EXPECT_EQ(nr::series_value(out_.rl_h_series, 2, 3, 2), real(-99999.0));
  EXPECT_EQ(nr::series_value(out_.rl_q_series, 1, 3, 1), -26.0);
  EXPECT_EQ(nr::series_value(out_.rl_vol_series, 1, 4, 1), 40.0);
}

// A line and a region that 2D plot output reports to add what it keeps of them: the region
// its water from the start, the line its flow on the classic scheme only (a solver library's
// coupling gives the line no 2D flow).
TEST_F(ReportingLocations, TwoDFlowsAndVolumesAreAdded) {
  for (const bool outside_solver : {false, true}) {
    nr::ReportingLocations& rl = nr::reporting_locations();
    rl.offsets = {std::vector<real>{}, {real(5)}, {real(100)}};
    line().has_offset = region().has_offset = true;
    r_.reset();
    r_.channel_full_area = {-1.0, -1.0};
    s_.clock = {};
    s_.clock.dt = 60.0;
    s_.clock.dt_hours = 1.0 / 60.0;
    s_.clock.output_interval = s_.clock.dt_hours;
    s_.clock.output_slot_count = 10;
    s_.channel_velocity = {1.0, 2.0};
    s_.node_level = {2.0, 1.5, 1.0};
    nh::rl_run_state().outside_solver = outside_solver;
    nh::start_results(s_, h_, r_);
    EXPECT_EQ(region().rl_max, 130.0) << outside_solver;
    EXPECT_EQ(line().rl_max, 4.0) << outside_solver;  // the start is the network's own
    nh::results_pass(s_, h_, r_, out_);
    step(1.5, 2.0);
    EXPECT_EQ(nh::rl_run_state().current[1][0], outside_solver ? 10.0 : 15.0);
    EXPECT_EQ(nh::rl_run_state().current[2][0], 130.0);
  }
  nh::rl_run_state().outside_solver = false;
}

}  // namespace
}  // namespace kivran::testing
