// The run's wiring as set-up stage 1 installs it: every field of every service record holds a
// routine, or is named in one of the two lists below, which say what this build still lacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/control_settings.h"
#include "core/service_records.h"
#include "core_services_test.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "grid_solver_coupling/tests/scripted_library.h"
#include "network_reader/network_tables.h"
#include "network_setup/link_entry.h"
#include "network_setup/link_index.h"
#include "quadtree_coupling/ortis_run_library.h"
#include "gis/gis_exits.h"
#include "run_wiring.h"
#include "grid_solver_run/ortis_engine_run.h"
#include "grid_solver_run/velix_links.h"
#include "time_step/link_flows.h"

namespace kivran::testing {
namespace {

// Services of the subsystems this build does not have yet, by subsystem. A subsystem's
// services leave the list when it is built.
const std::map<std::string_view, std::vector<std::string_view>> kUnbuiltSubsystems = {
    {"quadtree", {}},
    {"sub-grid", {}},
    {"advection-dispersion", {}},
    {"morphology", {}},
    {"fast engine", {}},
    {"legacy GPU library", {}},
    {"model packaging and mesh import", {}},
};

// Services of built subsystems whose routine is not connected yet, each with the work that
// connects it. This list only shrinks.
const std::map<std::string_view, std::string_view> kConnectedByLaterWork = {
};

struct Field {
  std::string name;
  const void* address;
  bool set;
};

std::vector<Field> walk_records() {
  struct Collect : core::ServiceVisitor {
    std::string record;
    std::vector<Field> fields;
    void field(std::string_view name, const void* address, bool set) override {
      fields.push_back({name == record ? record : record + "." + std::string(name), address, set});
    }
  } collect;
  for (const core::ServiceRecord& r : core::service_records()) {
    collect.record = std::string(r.name);
    r.walk(collect);
  }
  return collect.fields;
}

class WiringList : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    stages::install_run_services();
    fields_ = walk_records();  // before the messages go back to the console
    gis::remove_gis_message_hooks();
  }
  std::vector<Field> fields_;
};

namespace gsc = grid_solver_coupling;
namespace ns = network_setup;

TEST_F(WiringList, EveryServiceIsInstalledOrListedAsNotYetBuilt) {
  std::map<std::string, std::string> listed;  // name -> the list naming it
  for (const auto& [subsystem, names] : kUnbuiltSubsystems)
    for (std::string_view n : names)
      EXPECT_TRUE(listed.emplace(n, "unbuilt " + std::string(subsystem)).second) << n << " is listed twice";
  for (const auto& [n, reason] : kConnectedByLaterWork) {
    EXPECT_FALSE(reason.empty()) << n;
    EXPECT_TRUE(listed.emplace(n, "later work").second) << n << " is listed twice";
  }
  std::set<std::string> walked;
  for (const Field& f : fields_) {
    EXPECT_TRUE(walked.insert(f.name).second) << f.name << " is walked twice";
    const auto l = listed.find(f.name);
    if (f.set)
      EXPECT_EQ(l, listed.end()) << f.name << " is installed: take it off the " << l->second << " list";
    else
      EXPECT_NE(l, listed.end()) << f.name << " is installed nowhere";
  }
  for (const auto& [n, list] : listed) EXPECT_TRUE(walked.count(n)) << n << " (" << list << ") is no service";
}

// A field filled twice depends on the order of its installs; a field outside every record is
// one the walk above cannot see.
TEST_F(WiringList, EachInstallFillsOneWalkedFieldOnce) {
  std::map<const void*, std::string> by_address;
  for (const Field& f : fields_) by_address.emplace(f.address, f.name);
  std::set<const void*> seen;
  const std::span<const void* const> installed = core::installed_fields();
  EXPECT_GT(installed.size(), 100u);
  for (const void* a : installed) {
    const auto f = by_address.find(a);
    EXPECT_NE(f, by_address.end()) << "an install fills a field of no registered record";
    if (f != by_address.end()) EXPECT_TRUE(seen.insert(a).second) << f->second << " is installed twice";
  }
}

// Wiring twice (a second run in one process) fills the same fields again, nothing more.
TEST_F(WiringList, ASecondWiringInstallsTheSameFields) {
  const std::vector<const void*> first(core::installed_fields().begin(), core::installed_fields().end());
  stages::install_run_services();
  EXPECT_EQ(std::vector<const void*>(core::installed_fields().begin(), core::installed_fields().end()), first);
}


// The link exchange as a run wires it: the 1D network's own nodes fill the first rows of the
// link index, an external scheme's matched nodes the rows after them.
TEST_F(WiringList, AnExternalSchemesNodeIsFoundAfterTheNetworksOwnNodes) {
  network_reader::network_1d().total_node_count = 3;
  commands::control_settings().domains.two_d_domain_count = 1;
  commands::control_settings().limits.index_1d2d_link = true;
  // Domain 1's SX cells: network node 2 at list position 1, row 4 (external node 1) at 2.
  const std::vector<std::int32_t> sx = {2, 4};
  const ns::DomainLinkLists lists{{}, sx};
  ns::fill_link_index(4, lists);
  ns::alloc_hx_sx_link_index(0, 4, 1);
  ns::check_link_limits(4, 1, lists);
  ns::link_index().x1d_link_node = {1};
  static std::vector<std::int32_t> g_positions;
  g_positions.clear();
  ns::link_jolda_services().indexed = [](ns::LinkJoldaCall&, std::int32_t, const ns::NodeLinkRows* rows, bool&) {
    g_positions.assign(rows->sx.begin(), rows->sx.end());
  };
  ns::LinkJoldaCall call;
  call.external_node = true;
  call.node_number = 1;
  call.domain_list = {-1, 0};
  ns::kd_link_jolda(call, ns::link_jolda_run());
  EXPECT_EQ(g_positions, (std::vector<std::int32_t>{2}));
  // The time step's side of the exchange counts the same network.
  EXPECT_EQ(time_step::link_settings_from_run(1).network_nodes, 3);
}

// The grid solver's coupling step as wired: the network's SX and HX links go to the library
// before its steps and come back after them, around every 1D step.
std::vector<real> g_pushed_flows, g_pushed_levels;
std::vector<real> g_levels_seen;

TEST_F(WiringList, TheGridSolverExchangesTheNetworksLinksAroundEachOneDStep) {
  scripted() = ScriptedLibrary{};
  gsc::SolverExchange x = scripted_exchange();
  g_pushed_flows.clear(), g_pushed_levels.clear(), g_levels_seen.clear();
  x.push_sx_sources = [](real* flow, real*) { g_pushed_flows.push_back(flow[0]); };
  x.push_hx_levels = [](real* level) { g_pushed_levels.push_back(level[0]); };
  x.pull_sx_depths = [](real* depth, real*, real*) { depth[0] = real(0.5); };
  x.pull_hx_sources = [](real* inflow) { inflow[0] = real(0.25); };
  gsc::solver_exchange() = x;
  // The network: one SX link and one HX link in domain 1; its step sends 2 m3/s into the SX
  // cell and notes the level it was given.
  time_step::DomainLinks& links = time_step::domain_links(1);
  links.sx.assign(1, time_step::SxLink{});
  links.sx[0].node = 1, links.sx[0].i = 2, links.sx[0].j = 1;
  links.hx.assign(1, time_step::HxLink{});
  links.hx[0].i = 1, links.hx[0].j = 2;
  links.hx[0].level_a = 3, links.hx[0].level_b = 5, links.hx[0].weight_b = real(0.25);
  gsc::coupling_step_services().jolda_step = [](bool, bool, bool first, double, bool, const std::string&, double) {
    time_step::DomainLinks& l = time_step::domain_links(1);
    if (first) g_levels_seen.push_back(l.sx[0].level);
    l.sx[0].w[0] = 2;
    return 0;
  };
  // The hand-over left the library holding the SX cell.
  gsc::VelixModel model;
  model.domain.non_vp_sx = {1};
  grid_solver_run::keep_velix_link_order(model);
  gsc::solver_run_stats().reset();
  gsc::CouplingRun& r = gsc::coupling_run();
  r.reset();
  r.has_1d = true;
  r.time_step_1d = 5;
  r.end_time = 10;
  r.guard_step = 1.0 / 3600.0;
  r.next_write_time = 10.0 / 3600.0;
  // The work arrays as wide as the step reads them (a[16], l[15]).
  real a[20] = {};
  std::int32_t ia[10] = {};
  logical4 l[20] = {};
  double d[10] = {};
  logical4 stop = kFalse4, done = kFalse4;
  double t = 0;
  gsc::solver_s4c(t, a, ia, l, d, stop, done);
  ASSERT_GE(g_pushed_flows.size(), 2u);
  EXPECT_EQ(g_pushed_flows.front(), real(0));  // nothing from the network before its first step
  // Then what the network's steps booked (2 m3/s over the exchange it stepped), over the
  // next exchange's expected length, the network's step of 5 s at least.
  EXPECT_GT(g_pushed_flows.back(), real(1.8));
  EXPECT_LE(g_pushed_flows.back(), real(2));
  // (1 - 0.25) 3 + 0.25 5, well above the cell's bed.
  for (real level : g_pushed_levels) EXPECT_FLOAT_EQ(level, real(3.5));
  ASSERT_FALSE(g_levels_seen.empty());
  for (real level : g_levels_seen) EXPECT_FLOAT_EQ(level, real(0.5));  // the depth over a bed at 0
  EXPECT_FLOAT_EQ(links.hx[0].value, real(0.25));
  EXPECT_FALSE(is_true(stop));
}

// A quadtree run and then a grid-solver run in one process, each started as the run's start
// chooses its library: the coupling step advances the quadtree library in the first (its
// steps, statistics and restart file), the grid solver library in the second, and the grid
// solver's table is the one it was before the quadtree run.
int g_quadtree_steps = 0, g_quadtree_stats = 0;
std::string g_quadtree_restart;

TEST_F(WiringList, AQuadtreeRunThenAGridSolverRunEachStepTheirOwnLibrary) {
  scripted() = ScriptedLibrary{};
  const gsc::SolverExchange grid = scripted_exchange();
  gsc::solver_exchange() = grid;
  g_quadtree_steps = g_quadtree_stats = 0;
  g_quadtree_restart.clear();
  quadtree_coupling::OrtisRunLibrary& qt = quadtree_coupling::ortis_run_library();
  qt.run_model = [](double* t_end, double*, double* t_max, double* advanced, std::int32_t* err) {
    ++g_quadtree_steps;
    *advanced = *t_end;
    *t_max = 0;
    *err = 0;
  };
  qt.run_stats = [](std::int32_t*, double*) { ++g_quadtree_stats; };
  qt.save_restart = [](const char* name, std::int32_t* err, std::int32_t length) {
    g_quadtree_restart.assign(name, static_cast<std::size_t>(length));
    *err = 0;
  };
  const auto run_step = [](const std::string& restart) {
    gsc::CouplingRun& r = gsc::coupling_run();
    r.solver_time = 60;
    double advance = -1;
    EXPECT_EQ(gsc::velix_run_to_time(r, advance), 0);
    gsc::write_solver_run_stats(0, 0.0);
    gsc::velix_write_restart((scratch_dir() / restart).string());
  };

  commands::control_settings().solver_select = 3;
  grid_solver_run::select_run_library();
  run_step("quadtree.krf");
  EXPECT_EQ(g_quadtree_steps, 1);
  EXPECT_EQ(g_quadtree_stats, 1);
  EXPECT_NE(g_quadtree_restart.find("quadtree.krf"), std::string::npos);
  EXPECT_EQ(scripted().run_calls, 0);
  EXPECT_TRUE(scripted().saved.empty());
  EXPECT_EQ(gsc::solver_exchange().run_model, grid.run_model);
  EXPECT_EQ(gsc::solver_exchange().run_stats, grid.run_stats);
  EXPECT_EQ(gsc::solver_exchange().save_restart, grid.save_restart);

  commands::control_settings().solver_select = 2;
  grid_solver_run::select_run_library();
  run_step("grid.krf");
  EXPECT_EQ(g_quadtree_steps, 1);
  EXPECT_EQ(g_quadtree_stats, 1);
  EXPECT_EQ(scripted().run_calls, 1);
  ASSERT_EQ(scripted().saved.size(), 1u);
  EXPECT_NE(scripted().saved[0].find("grid.krf"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
