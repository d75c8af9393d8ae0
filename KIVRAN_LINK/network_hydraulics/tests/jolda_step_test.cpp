// The 1D step's driver on a two-node, one-channel network with recording phases: the clock
// (counted and caller-step modes, the predictor leaving it alone), the phase order and forms,
// the variant chosen, the HX and SX exchanges with their thresholds and signs, the two flow
// methods, the external link's volume, an unstable level update, output times and a missing
// phase.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_hydraulics/jolda_step.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;

std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
std::string form(const char* name, const nh::PhaseForm& f) {
  return std::string(name) + (f.final ? " final " : " first ") + std::to_string(f.dt) + " " +
         std::to_string(f.time);
}
std::int32_t g_unstable = 0;

class JoldaStep : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    calls().clear();
    g_unstable = 0;
    nh::JoldaPhases& p = nh::jolda_phases();
    p.reset();
    p.connection_setup = [](nh::JoldaState&, bool wet) { calls().push_back(wet ? "setup wet" : "setup"); };
    for (std::size_t v = 0; v < 3; ++v) {
      p.channel_pass[v] = v == 0   ? +[](nh::JoldaState&, const nh::PhaseForm& f) { calls().push_back(form("pass0", f)); }
                          : v == 1 ? +[](nh::JoldaState&, const nh::PhaseForm& f) { calls().push_back(form("pass1", f)); }
                                   : +[](nh::JoldaState&, const nh::PhaseForm& f) { calls().push_back(form("pass2", f)); };
      p.level_update[v] = [](nh::JoldaState&, const nh::PhaseForm& f, std::int32_t& status) {
        calls().push_back(form("update", f) + " mode " + std::to_string(status));
        status = g_unstable;
      };
    }
    p.head_solve = [](nh::JoldaState&, const nh::PhaseForm& f, std::int32_t& w) {
      calls().push_back(form("heads", f));
      w += 2;
    };
    p.start_results = [](nh::JoldaState&) { calls().push_back("start results"); };
    p.results_pass = [](nh::JoldaState& s) {
      calls().push_back("results");
      ++s.clock.output_record_count;
    };
    p.hx_level = [](std::int32_t n, std::int32_t d, double level, double threshold) {
      calls().push_back("hx " + std::to_string(n) + " " + std::to_string(d) + " " + std::to_string(level) + " " +
                        std::to_string(threshold));
    };
    p.sx_flow = [](std::int32_t n, std::int32_t d, double q, double sign, double area) {
      calls().push_back("sx " + std::to_string(n) + " " + std::to_string(d) + " " + std::to_string(q) + " " +
                        std::to_string(sign) + " " + std::to_string(area));
    };
    // Node 1 upstream of channel 1, node 2 downstream; node 2 in SX domain 3, node 1 in HX
    // domains 1 and 2.
    s_.reset();
    s_.allocate(2, 1, 2);
    s_.node_channel_list = {1, 0, 1, 0};
    s_.channel_us_node = {1};
    s_.channel_ds_node = {2};
    s_.channel_velocity = {2.0};
    s_.channel_velocity_predictor = {1.0};
    s_.channel_area = {3.0};
    s_.channel_area_prev = {5.0};
    s_.node_level = {10.0, 9.0};
    s_.node_level_predictor = {10.5, 9.5};
    s_.node_bottom = {8.0, 7.0};
    s_.node_plan_area = {20.0, 30.0};
    s_.node_hx_domains = {{{1, 2}}, {{0, 0}}};
    s_.node_sx_domain = {0, 3};
    s_.empty_depth = 0.1;
    s_.clock.dt = 5.0;
    s_.clock.output_start = 0.0;
    s_.clock.output_slot_count = 100;
  }
  void TearDown() override {
    nh::jolda_phases().reset();
    NetworkReaderTest::TearDown();
  }
  std::int32_t call(bool run_start, bool predictor, double caller_step = -1.0) {
    nh::JoldaCall c;
    c.run_start = run_start;
    c.predictor = predictor;
    c.caller_step = caller_step;
    c.run_start_time = 0.5;
    return nh::jolda_step(s_, c, warnings_);
  }
  nh::JoldaState s_;
  std::int32_t warnings_ = 99;
};

TEST_F(JoldaStep, ClockInCountedAndCallerStepModes) {
  s_.clock.output_start = 2.0;
  call(true, false);
  EXPECT_EQ(warnings_, 0);
  EXPECT_EQ(s_.clock.step, 360);
  EXPECT_EQ(s_.clock.time, 1800.0);
  for (int k = 1; k <= 3; ++k) {
    call(false, true);
    EXPECT_EQ(s_.clock.time, 1800.0 + 5.0 * (k - 1)) << "the predictor leaves the clock";
    EXPECT_EQ(warnings_, 2);
    call(false, false);
    EXPECT_EQ(s_.clock.step, 360 + k);
    EXPECT_EQ(s_.clock.time, (360 + k) * 5.0);
  }
  EXPECT_EQ(s_.clock.negative_depth_total, 3 * 4);  // each full step: 2 from its predictor, 2 of its own
  EXPECT_EQ(s_.clock.output_record_count, 0);       // before the output start
  // A caller's step switches to the running sum.
  call(false, true, 1.5);
  call(false, false, 1.5);
  call(false, true, 1.5);
  call(false, false, 1.5);
  EXPECT_DOUBLE_EQ(s_.clock.time, 363 * 5.0 + 3.0);
  EXPECT_DOUBLE_EQ(s_.clock.time_hours, (363 * 5.0 + 3.0) / 3600.0);
  EXPECT_DOUBLE_EQ(s_.clock.mid_step_time, s_.clock.time + 0.75);
}

TEST_F(JoldaStep, PhasesFormsAndExchanges) {
  s_.clock.output_start = 0.5;  // the run start: results and exchanges once at run start
  call(true, false);
  const std::vector<std::string> start{"setup", "update final 5.000000 1800.000000 mode 0", "start results", "results",
                                       "hx 1 1 10.000000 -99999.000000", "hx 1 2 10.000000 -99999.000000",
                                       "sx 2 3 6.000000 -1.000000 30.000000"};
  EXPECT_EQ(calls(), start);
  calls().clear();
  call(false, true);
  // Node 2's inflow from the predictor velocity and the current area: 1 x 3.
  const std::vector<std::string> pred{"pass1 first 2.500000 1802.500000", "heads first 2.500000 1802.500000",
                                      "update first 2.500000 1802.500000 mode 1", "hx 1 1 10.500000 -99999.000000",
                                      "hx 1 2 10.500000 -99999.000000", "sx 2 3 3.000000 -1.000000 30.000000"};
  EXPECT_EQ(calls(), pred);
  calls().clear();
  call(false, false);
  const std::vector<std::string> full{"pass1 final 2.500000 1805.000000", "heads final 5.000000 1805.000000",
                                      "update final 5.000000 1805.000000 mode 0", "results",
                                      "hx 1 1 10.000000 -99999.000000", "hx 1 2 10.000000 -99999.000000",
                                      "sx 2 3 6.000000 -1.000000 30.000000"};
  EXPECT_EQ(calls(), full);
  EXPECT_EQ(s_.channel_area_prev[0], 3.0);

  // Method B: the predictor hands no flows; the full step's come from the previous areas.
  s_.flow_calculation_b = true;
  s_.channel_area_prev = {5.0};
  s_.channel_area = {4.0};
  calls().clear();
  call(false, true);
  EXPECT_EQ(calls().back(), "hx 1 2 10.500000 -99999.000000");
  calls().clear();
  call(false, false);
  EXPECT_EQ(calls().back(), "sx 2 3 8.000000 -1.000000 30.000000");  // the areas were copied before

  // The HX wet test: active above the node's bottom plus the empty depth.
  calls().clear();
  nh::JoldaCall wet;
  wet.predictor = true;
  wet.hx_wet_test = true;
  nh::jolda_step(s_, wet, warnings_);
  EXPECT_EQ(calls()[3], "hx 1 1 10.500000 8.100000");
}

TEST_F(JoldaStep, VariantsLinksAndUnstableSteps) {
  EXPECT_EQ(nh::jolda_variant(false, true), nh::JoldaVariant::legacy);
  EXPECT_EQ(nh::jolda_variant(true, false), nh::JoldaVariant::routines_2013);
  EXPECT_EQ(nh::jolda_variant(true, true), nh::JoldaVariant::method_f);
  s_.variant = nh::JoldaVariant::legacy;
  s_.clock.output_start = 9.0;
  call(true, false);
  call(false, true);
  EXPECT_EQ(calls()[3].substr(0, 5), "pass0");

  // Net inflows: the upstream node loses what the downstream one gains; no channels, none.
  EXPECT_EQ(nh::node_net_inflow(s_, 1, s_.channel_velocity, s_.channel_area), -6.0);
  EXPECT_EQ(nh::node_net_inflow(s_, 2, s_.channel_velocity, s_.channel_area), 6.0);
  s_.node_channel_list = {0, 0, 1, 0};
  EXPECT_EQ(nh::node_net_inflow(s_, 1, s_.channel_velocity, s_.channel_area), 0.0);

  // An externally linked node keeps the volume it passed: dt/2 x (last + new).
  s_.node_x1d_kind = {0, 2};
  s_.node_x1d_accumulator = {{{0, 0}}, {{0.0, 4.0}}};
  call(false, false);
  EXPECT_DOUBLE_EQ(s_.node_x1d_accumulator[1][0], 2.5 * (4.0 + 6.0));
  EXPECT_EQ(s_.node_x1d_accumulator[1][1], 6.0);
  // A node at the scheme's level passes on what its HX cells brought it as well.
  s_.node_x1d_kind = {0, 1};
  s_.node_x1d_hx_inflow = {0.0, 1.5};
  s_.node_x1d_accumulator = {{{0, 0}}, {{0.0, 4.0}}};
  call(false, false);
  EXPECT_DOUBLE_EQ(s_.node_x1d_accumulator[1][0], 2.5 * (4.0 + 7.5));
  EXPECT_EQ(s_.node_x1d_accumulator[1][1], 7.5);

  // An explicit list of linked nodes sends to domain 1 with sign +1.
  s_.explicit_links = true;
  s_.linked_nodes = {2};
  calls().clear();
  call(false, false);
  EXPECT_EQ(calls().back(), "sx 2 1 6.000000 1.000000 30.000000");

  // An unstable full step: the restart file is still written, nothing is exchanged.
  g_unstable = 1;
  calls().clear();
  nh::JoldaCall c;
  c.write_restart = true;
  c.restart_file = path("unstable.jrf");
  nr::network_1d().allocate(2, 1, 2);
  EXPECT_EQ(nh::jolda_step(s_, c, warnings_), 1);
  EXPECT_TRUE(fs::exists(c.restart_file));
  EXPECT_EQ(calls().back().substr(0, 6), "update");
}

TEST_F(JoldaStep, AMissingPhaseEndsTheRun) {
  nh::jolda_phases().head_solve = nullptr;
  call(true, false);
  const std::string text = ends([&] { call(false, true); });
  EXPECT_NE(text.find("ERROR 0090 - The 1D head solve is not available in this build."), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
