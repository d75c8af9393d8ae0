// The 1D step reached by its callers after start-up: the run-start call through the classic
// entry loads the one state record from the network the set-up built; the classic half steps
// make the predictor and full step calls, the full one writing the restart file asked for;
// the domains' stepped flags and fractions, and the coupling's new-value flags and weights,
// reach the head solve; the coupling's step runs the clock by its sum.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../network_hydraulics/tests/network_fixture.h"
#include "../../network_reader/tests/network_reader_test.h"
#include "classic_solver/classic_domain.h"
#include "grid_solver_coupling/coupling_step.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "stages/jolda_run.h"
#include "run_wiring.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;
namespace cs = kivran::classic_solver;
namespace gsc = kivran::grid_solver_coupling;

std::vector<std::string>& passes() {
  static std::vector<std::string> p;
  return p;
}

class JoldaCallers : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    passes().clear();
    install_run_services_on_console();
    nh::JoldaPhases& p = nh::jolda_phases();
    // Test phases where the channel passes and level updates of the variants belong.
    for (std::size_t v = 0; v < 3; ++v) {
      p.channel_pass[v] = [](nh::JoldaState&, const nh::PhaseForm& f) {
        passes().push_back(f.final ? "final" : "first");
      };
      p.level_update[v] = [](nh::JoldaState&, const nh::PhaseForm&, std::int32_t& status) { status = 0; };
    }
    ChainLayout layout;
    layout.channels = 2;
    layout.dt = 5.0;
    build_chain_network(layout);
    nr::network_1d().node(2).head = 10.5;  // what the set-up read for node 2
    nr::jolda_options().timestep = 5.0;
    nr::jolda_options().start_time = 1.0;
  }
  void TearDown() override {
    nh::jolda_phases().reset();
    NetworkReaderTest::TearDown();
  }
};

TEST_F(JoldaCallers, ClassicHalfStepsOnTheStateLoadedAtRunStart) {
  ASSERT_NE(cs::classic_entry_points().jolda_step, nullptr);
  nh::jolda_state().reset();
  cs::JoldaStepCall start;
  start.start_of_run = true;
  start.n_domains = 2;
  ASSERT_EQ(cs::classic_entry_points().jolda_step(start), 0);
  const nh::JoldaState& s = nh::jolda_state();
  ASSERT_EQ(s.node_count(), 3);
  EXPECT_EQ(s.node_level[1], 10.5);
  EXPECT_EQ(s.clock.time, 3600.0);
  EXPECT_EQ(s.clock.step, 720);
  EXPECT_EQ(nh::head_solve_data().domain_weight.size(), 2u);

  const std::vector<std::int32_t> stepped{-1, 0};
  const std::vector<double> fractions{0.5, 0.25};
  cs::JoldaStepCall odd;
  odd.first_half = true;
  odd.stepped = stepped;
  odd.sub_step_fraction = fractions;
  EXPECT_EQ(cs::classic_entry_points().jolda_step(odd), 0);
  EXPECT_EQ(s.clock.time, 3600.0);
  EXPECT_EQ(nh::head_solve_data().domain_refresh, (std::vector<bool>{true, false}));
  EXPECT_EQ(nh::head_solve_data().domain_weight, fractions);

  cs::JoldaStepCall even;
  even.first_half = false;
  even.restart_request = true;
  even.restart_file = path("run.jrf");
  even.restart_time = 1.0;
  EXPECT_EQ(cs::classic_entry_points().jolda_step(even), 0);
  EXPECT_EQ(s.clock.time, 3605.0);
  EXPECT_TRUE(std::filesystem::exists(even.restart_file));
  EXPECT_EQ(passes(), (std::vector<std::string>{"first", "final"}));
}

TEST_F(JoldaCallers, CouplingStepsRunTheClockByTheirSum) {
  ASSERT_NE(gsc::coupling_step_services().jolda_step, nullptr);
  cs::JoldaStepCall start;
  start.start_of_run = true;
  start.n_domains = 1;
  cs::classic_entry_points().jolda_step(start);
  gsc::CouplingRun& r = gsc::coupling_run();
  r.new_2d = {false};
  r.weights_2d = {0.75};
  const auto step = gsc::coupling_step_services().jolda_step;
  EXPECT_EQ(step(false, false, true, 2.5, false, "", 0.0), 0);
  EXPECT_EQ(nh::head_solve_data().domain_weight[0], 0.75);
  EXPECT_FALSE(nh::head_solve_data().domain_refresh[0]);
  EXPECT_EQ(step(false, false, false, 2.5, false, "", 0.0), 0);
  EXPECT_EQ(step(false, false, true, 2.5, false, "", 0.0), 0);
  EXPECT_EQ(step(false, false, false, 2.5, false, "", 0.0), 0);
  EXPECT_DOUBLE_EQ(nh::jolda_state().clock.time, 3605.0);
  EXPECT_EQ(nh::jolda_state().clock.dt, 2.5);
  EXPECT_EQ(passes(), (std::vector<std::string>{"first", "final", "first", "final"}));
}

}  // namespace
}  // namespace kivran::testing
