// The 1D results pass on a one-channel network stepped by hand: direct and smoothed samples
// (a spike spreads as s/4, s/2, s/4), records at the output times only and none once the
// slots are full, extremes with their times, full-conduit time, rising maxima and the pit
// surcharge record.

#include <gtest/gtest.h>

#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_fixture.h"
#include "network_hydraulics/results_pass.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;

class ResultsPass : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    s_.allocate(2, 1, 2);
    s_.node_channel_list = {1, 0, 1, 0};
    s_.channel_us_node = {1};
    s_.channel_ds_node = {2};
    s_.channel_velocity = {1.0};
    s_.channel_area = {2.0};
    s_.node_level = {5.0, 4.0};
    s_.node_bottom = {3.0, 3.0};
    h_.allocate(2, 1, 0);
    for (nh::NodeStorage& st : h_.storage) st.level = {3, 6};
    out_.n_channels = 1;
    out_.n_nodes = out_.n_output_nodes = 2;
    out_.max_records = 3;
    out_.allocate();
    nh::JoldaClock& c = s_.clock;
    c.dt = 60.0;
    c.dt_hours = 1.0 / 60.0;
    c.time = 0.0;
    c.output_start = 0.0;
    c.output_slot_count = 3;
  }
  // The interval in steps; the run starts at time 0 with its first record.
  void start(int interval_steps) {
    s_.clock.output_interval = interval_steps * s_.clock.dt_hours;
    nh::start_results(s_, h_, r_);
    nh::results_pass(s_, h_, r_, out_);
  }
  void step(double velocity) {
    s_.clock.time += s_.clock.dt;
    s_.channel_velocity[0] = velocity;
    nh::results_pass(s_, h_, r_, out_);
  }
  real v(int record) const { return nr::series_value(out_.v_series, 1, record, 1); }
  nh::JoldaState s_;
  nh::HeadSolveData h_;
  nh::ResultsSampling r_;
  nr::Results1d out_;
};

TEST_F(ResultsPass, DirectSamplesAtEveryStep) {
  start(1);
  step(2.0);
  step(3.0);
  EXPECT_EQ(s_.clock.output_record_count, 3);
  EXPECT_EQ(v(1), 1.0);
  EXPECT_EQ(v(2), 2.0);
  EXPECT_EQ(v(3), 3.0);
  EXPECT_EQ(out_.record_times[2], 120.0);
  EXPECT_EQ(nr::series_value(out_.q_series, 1, 3, 1), 6.0);
  // The slots are full: nothing more is stored and the extremes stay.
  step(9.0);
  EXPECT_EQ(s_.clock.output_record_count, 3);
  EXPECT_EQ(out_.v_max(1), 3.0);
  EXPECT_EQ(out_.v_max_time(1), 120.0);
}

TEST_F(ResultsPass, SmoothedSamplesBelongToThePreviousStep) {
  start(10);
  EXPECT_EQ(s_.clock.output_record_count, 1);  // at the run start
  EXPECT_EQ(v(1), 1.0);                        // a constant history
  std::vector<double> samples;
  for (const double x : {1.0, 5.0, 1.0, 1.0, 1.0}) {
    step(x);
    samples.push_back(r_.v[0][0]);
  }
  // A spike of 4 on a base of 1 spreads as 1 + 4/4, 1 + 4/2, 1 + 4/4 (one step late).
  EXPECT_EQ(samples, (std::vector<double>{1.0, 2.0, 3.0, 2.0, 1.0}));
  EXPECT_EQ(out_.v_max(1), 3.0);
  EXPECT_EQ(out_.v_max_time(1), 120.0);  // the sample of the step that ended at 180 s
  EXPECT_EQ(s_.clock.output_record_count, 1);  // no output time reached
}

TEST_F(ResultsPass, FullConduitRisingMaximaAndPitSurcharge) {
  // Direct samples (output every step) into many slots: the first step is past the reset.
  out_.max_records = 100;
  out_.allocate();
  s_.clock.output_slot_count = 100;
  r_.channel_full_area = {2.0};
  r_.height_tolerance = 0.01;
  start(1);
  s_.channel_area = {1.99};
  s_.node_level = {5.5, 4.0};
  step(1.0);
  EXPECT_EQ(out_.culvert_extremes[0], real(1.99));
  EXPECT_EQ(out_.culvert_extremes[1], 60.0);  // more than 99 % full
  EXPECT_EQ(out_.culvert_extremes[2], 60.0);  // more than 10 % full
  EXPECT_EQ(r_.maxima_rise_count, 1);
  EXPECT_NEAR(r_.last_maxima_rise_time, 60.0 / 3600.0, 1e-12);
  step(1.0);
  EXPECT_EQ(r_.maxima_rise_count, 0);  // level held: no rise

  // Two channels from pit nodes (check code 1) run back into channel 1's upstream node: the
  // first pass starts the record, each later one adds one step, however many run back.
  s_.allocate(4, 3, 3);
  s_.node_channel_list = {1, 2, 3, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  s_.channel_us_node = {1, 3, 4};
  s_.channel_ds_node = {2, 1, 1};
  s_.channel_velocity = {1.0, -0.5, -0.5};
  s_.node_level = {5.0, 4.0, 4.0, 4.0};
  s_.node_bottom = {3.0, 3.0, 3.5, 3.5};
  h_.allocate(4, 3, 0);
  for (nh::NodeStorage& st : h_.storage) st.level = {3, 6};
  h_.check_code = {0, 0, 1, 1};
  r_.pit_cutoff_depth = 0.2;
  r_.channel_full_area = {-1.0, -1.0, -1.0};
  r_.channel_regime.clear();
  out_.n_channels = 3;
  out_.n_nodes = 4;
  out_.allocate();
  s_.clock.time = 0.0;
  s_.clock.output_record_count = 0;
  start(1);
  const auto rec = [&](int k) { return out_.surcharge[static_cast<std::size_t>(k) * 3]; };
  const auto pass = [&] {
    s_.clock.time += s_.clock.dt;
    nh::results_pass(s_, h_, r_, out_);
  };
  pass();
  EXPECT_EQ(rec(1), 60.0);  // first surcharge at the sample time
  EXPECT_EQ(rec(2), 1.0);
  EXPECT_EQ(rec(3), 1.0);
  EXPECT_EQ(rec(0), 0.0);
  pass();
  pass();
  EXPECT_EQ(rec(0), 120.0);
  // The pits' depths below the cutoff: no longer surcharging, once surcharged.
  s_.node_level = {5.0, 4.0, 3.6, 3.6};
  pass();
  EXPECT_EQ(rec(2), 0.0);
  EXPECT_EQ(rec(3), 1.0);
  EXPECT_EQ(rec(0), 120.0);
}

// Structure-flow entries on a chain of three channels: totals over each list (flow areas
// from Q / V with |V| at least 0.001), the levels at the reference channel's ends, a combined
// entry adding others with their signs, nothing in the reset pass, and the totals stored.
TEST_F(ResultsPass, StructureFlowEntryTotals) {
  ChainLayout layout;
  layout.channels = 3;
  build_chain_network(layout);
  nh::JoldaState& s = nh::jolda_state();
  s.channel_velocity = {1.0, -0.5, 0.0005};
  s.channel_area = {2.0, 4.0, 10.0};
  s.flow_calculation_b = false;
  s.node_level = {11.0, 10.8, 10.6, 10.4};
  nr::StructureFlowEntries& e = nr::structure_flow_entries();
  e.entries.resize(3);
  e.entries[0].reference = 2;
  e.entries[0].count_1 = 2;
  e.entries[0].list_1 = {1, 2};
  e.entries[0].count_2 = 1;
  e.entries[0].list_2 = {3};
  e.entries[1].reference = -1;
  e.entries[1].count_1 = 2;
  e.entries[1].list_1 = {1, -3};
  e.entries[2].reference = 3;
  e.entries[2].count_1 = 1;
  e.entries[2].list_1 = {3};
  out_.reset();
  out_.n_channels = 3;
  out_.n_nodes = out_.n_output_nodes = 4;
  out_.n_structures = 3;
  out_.max_records = 3;
  out_.allocate();
  nh::JoldaClock& c = s.clock;
  c.dt = 60.0;
  c.dt_hours = 1.0 / 60.0;
  c.output_interval = c.dt_hours;
  c.output_slot_count = 3;
  r_.structure_totals_output = true;
  nh::start_results(s, h_, r_);
  h_ = nh::head_solve_data();
  nh::results_pass(s, h_, r_, out_);
  EXPECT_EQ(e.entries[0].marker, 0) << "the reset pass leaves the entries";
  c.time += c.dt;
  nh::results_pass(s, h_, r_, out_);
  const nr::StructureFlowEntry& a = e.entries[0];
  EXPECT_EQ(a.marker, -1);
  EXPECT_NEAR(a.flow_1, 0.0, 1e-12);
  EXPECT_NEAR(a.area_1, 6.0, 1e-12);
  EXPECT_NEAR(a.flow_2, 0.005, 1e-12);
  EXPECT_NEAR(a.area_2, 5.0, 1e-9);  // 0.005 / 0.001, not the channel's 10
  EXPECT_EQ(a.level_us, 10.8);
  EXPECT_EQ(a.level_ds, 10.6);
  const nr::StructureFlowEntry& b = e.entries[1];
  EXPECT_NEAR(b.flow_1, -0.005, 1e-12);  // entry 1 less entry 3
  EXPECT_NEAR(b.flow_2, 0.005, 1e-12);
  EXPECT_NEAR(b.area_1, 11.0, 1e-9);  // areas add unsigned
  EXPECT_NEAR(b.area_2, 5.0, 1e-9);
  EXPECT_EQ(b.level_us, 0.0);
  ASSERT_EQ(s.clock.output_record_count, 2);
  EXPECT_NEAR(nr::series_value(out_.sq_series, 3, 2, 1), 0.005, 1e-6);
  EXPECT_NEAR(nr::series_value(out_.sq_series, 3, 2, 2), 0.0, 1e-6);
  EXPECT_NEAR(nr::series_value(out_.sq_series, 3, 2, 3), 0.005, 1e-6);
}

}  // namespace
}  // namespace kivran::testing
