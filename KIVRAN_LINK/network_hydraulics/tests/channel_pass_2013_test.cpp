// The channel passes and level updates of the 2013 structure routines through the 1D step:
// a chain of rectangular channels carried to normal depth under both passes, and a sluice
// under operating control following its rule through a run.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "geometry_control/support_misc.h"
#include "network_fixture.h"
#include "network_hydraulics/channel_pass_2013.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/level_update_2013.h"
#include "network_hydraulics/oc_movement.h"
#include "network_hydraulics/oc_reader.h"
#include "network_hydraulics/results_pass.h"
#include "network_outputs/csv_1d_output.h"
#include "network_reader/results_1d.h"
#include "network_reader/operating_controls.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;
namespace sh = kivran::structure_hydraulics;
namespace no = kivran::network_outputs;

// A rectangular section from bed z: width w, depth 0 to `height`.
nh::SectionTable rectangle(double z, double w, double n, double height = 5.0) {
  nh::SectionTable t;
  t.set_linear({real(z), real(z + height)},
               {{{real(w), real(w)}, {real(w), real(w)}, {real(0), real(w * height)}, {real(w), real(w + 2 * height)},
                 {real(n), real(n)}}});
  return t;
}

// A chain of `channels` open channels between `channels + 1` nodes of plan area `plan`: node
// 1 takes `inflow`, the last node is held at `held` above its bed.
class ChainNetwork : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nh::JoldaPhases& ph = nh::jolda_phases();
    ph.reset();
    ph.connection_setup = [](nh::JoldaState&, bool) {};
    ph.start_results = [](nh::JoldaState&) {};
    ph.results_pass = [](nh::JoldaState&) {};
    ph.hx_level = [](std::int32_t, std::int32_t, double, double) {};
    ph.sx_flow = [](std::int32_t, std::int32_t, double, double, double) {};
  }
  void TearDown() override {
    nh::jolda_phases().reset();
    nh::jolda_state().reset();
    nh::head_solve_data().reset();
    nh::channel_pass_data().reset();
    NetworkReaderTest::TearDown();
  }

  void build(int channels, double width, double length, double n, double slope, double inflow, double held,
             double plan = 500.0, double start_depth = 0.5) {
    const int nodes = channels + 1;
    nh::JoldaState& s = nh::jolda_state();
    nh::HeadSolveData& h = nh::head_solve_data();
    nh::ChannelPassData& p = nh::channel_pass_data();
    s.reset();
    s.allocate(nodes, channels, 2);
    h.reset();
    h.allocate(nodes, channels, 0);
    p.reset();
    p.allocate(nodes, channels, 2);
    s.time_series_output = false;
    s.empty_depth = 0.001;
    const auto bed = [&](int k) { return (nodes - k) * slope * length; };
    for (int k = 1; k <= nodes; ++k) {
      const auto i = static_cast<std::size_t>(k - 1);
      s.node_bottom[i] = bed(k);
      s.node_level[i] = s.node_level_predictor[i] = bed(k) + start_depth;
      s.node_channel_list[2 * i] = k > 1 ? k - 1 : 0;
      s.node_channel_list[2 * i + 1] = k <= channels ? k : 0;
      nh::NodeStorage& st = h.storage[i];
      st.level = {real(bed(k)), real(bed(k) + 10)};
      st.area = {real(plan), real(plan)};
      st.area_b = st.area_c = st.area_d = {real(0), real(0)};
      st.volume = {real(0), real(10 * plan)};
      p.node_id[i] = "N" + std::to_string(k);
    }
    h.bc_type.front() = 2;
    h.bc_entries.front()[0] = 1;
    h.boundaries.constant_flow = {{inflow, 0.0}};
    h.bc_type.back() = 1;
    h.bc_entries.back()[0] = 1;
    h.boundaries.harmonic = {{bed(nodes) + held, 0, 0, 0, 0, 0, 0}};
    for (int c = 1; c <= channels; ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      s.channel_us_node[i] = c;
      s.channel_ds_node[i] = c + 1;
      h.channel_type_code[i] = -1;
      p.channel_id[i] = "C" + std::to_string(c);
      p.type_code[i] = -1;
      p.length[i] = length;
      p.slope[i] = slope;
      p.invert1[i] = bed(c);
      p.invert2[i] = bed(c + 1);
      p.section[i] = rectangle((bed(c) + bed(c + 1)) / 2, width, n);
    }
  }

  // Run start, then `steps` predictor and full step calls of `dt` seconds, `each` after each
  // full step.
  void run(nh::JoldaVariant v, double dt, int steps, const std::function<void(int)>& each = {}) {
    nh::JoldaState& s = nh::jolda_state();
    s.variant = v;
    s.clock.dt = dt;
    s.clock.end_time = 1e9;
    std::int32_t warnings = 0;
    nh::JoldaCall start;
    start.run_start = true;
    ASSERT_EQ(nh::jolda_step(s, start, warnings), 0);
    nh::JoldaCall pred, full;
    pred.predictor = true;
    for (int k = 0; k < steps; ++k) {
      ASSERT_EQ(nh::jolda_step(s, pred, warnings), 0) << "predictor " << k;
      ASSERT_EQ(nh::jolda_step(s, full, warnings), 0) << "step " << k;
      if (each) each(k);
    }
  }
};

class NetworkRun : public ChainNetwork, public ::testing::WithParamInterface<nh::JoldaVariant> {};

TEST_P(NetworkRun, TenRectangularChannelsSettleAtManningsDepth) {
  // Q = A R^(2/3) S^(1/2) / n with A = 10 y, R = A / (10 + 2 y): 10 m3/s at y = 1.045 m. The
  // network as the set-up finishes it, from half a metre of water everywhere; the passes load
  // their data from it at the run-start call.
  ChainLayout layout;
  layout.initial_depth = 0.5;
  layout.dt = 5.0;
  build_chain_network(layout);
  ASSERT_TRUE(nh::channel_pass_data().type_code.empty());
  run(GetParam(), 5.0, 2 * 720);
  const nh::JoldaState& s = nh::jolda_state();
  for (int k = 1; k <= 11; ++k) {
    const auto i = static_cast<std::size_t>(k - 1);
    EXPECT_NEAR(s.node_level[i] - s.node_bottom[i], 1.045, 0.01045) << "node " << k;
  }
  for (int c = 1; c <= 10; ++c) {
    const auto i = static_cast<std::size_t>(c - 1);
    EXPECT_NEAR(s.channel_velocity[i] * s.channel_area[i], 10.0, 0.1) << "channel " << c;
    EXPECT_EQ(std::string(nh::channel_pass_data().regime[i].data(), 2), "  ") << "channel " << c;
  }
}

// Two tanks (10,000 and 5,000 m2) on a frictionless 1 km channel 10 m wide, 2 m deep, 0.1 m
// apart at rest: the level difference swings with period 2 pi / omega,
// omega^2 = g A / L (1 / S1 + 1 / S2), about 819 s.
TEST_P(NetworkRun, TwoTanksSwingAtTheirNaturalPeriod) {
  const TwoTankLayout layout;
  build_two_tank_network(layout);
  nh::JoldaState& s = nh::jolda_state();
  s.variant = GetParam();
  s.clock.dt = layout.dt;
  std::int32_t warnings = 0;
  nh::JoldaCall start, pred, full;
  start.run_start = true;
  pred.predictor = true;
  ASSERT_EQ(nh::jolda_step(s, start, warnings), 0);
  std::vector<double> crossings;
  double before = s.node_level[0] - s.node_level[1];
  for (int k = 1; k <= 3000; ++k) {
    ASSERT_EQ(nh::jolda_step(s, pred, warnings), 0);
    ASSERT_EQ(nh::jolda_step(s, full, warnings), 0);
    const double now = s.node_level[0] - s.node_level[1];
    if (before < 0.0 && now >= 0.0) crossings.push_back(k - now / (now - before));
    before = now;
  }
  ASSERT_GE(crossings.size(), 3u);
  const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1) * layout.dt;
  EXPECT_NEAR(period, two_tank_period(layout), 0.02 * two_tank_period(layout));
}

INSTANTIATE_TEST_SUITE_P(BothPasses, NetworkRun,
                         ::testing::Values(nh::JoldaVariant::routines_2013, nh::JoldaVariant::method_f),
                         [](const auto& i) {
                           return i.param == nh::JoldaVariant::method_f ? std::string("MethodF")
                                                                        : std::string("Routines2013");
                         });

// Reads one operating-control file and readies its definitions as the network set-up does.
void read_controls(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
  nh::OcReadContext ctx;
  ctx.folder = file.parent_path().string() + "/";
  bool in_file = false;
  int level = 0;
  nh::read_operating_controls(ctx, file.filename().string(), in_file, level);
  for (nr::OperatingControl& d : nr::operating_controls().definitions) {
    d.live_variables = d.variables;
    d.current_settings = d.default_settings;
  }
}

class ControlledStructures : public ChainNetwork {
 protected:
  // A 5 m wide sluice from a 2000 m2 pond fed `inflow` to a node held at 0.3 m, 0.2 m open at
  // the start. Under the pond's rule (fed 6 m3/s): 0.2 m open it passes about 3.3 m3/s at
  // 1.5 m and the pond rises; 1.0 m open about 16 m3/s and it falls.
  void build_sluice(double inflow = 6.0,
                    const std::string& definition =
                        "Define Sluice Control == Pond Gate\n  Method == HEC-RAS\n  Cd Gate == 0.6\n"
                        "  Cd Gate Submerged == 0.8\n  Gate Speed == 0.01\n  Gate Height Fully Open == 2\n"
                        "  Level == HU\n  Gate Opening == 0.2\n  If Level > 1.5\n    Gate Opening == 1.0\n  End If\n"
                        "End Define\n") {
    build(1, 5.0, 10.0, 0.6, 0.0, inflow, 0.3, 2000.0, 1.0);
    nh::ChannelPassData& p = nh::channel_pass_data();
    p.type_code[0] = 9;
    nh::head_solve_data().channel_type_code[0] = 9;
    p.section[0] = rectangle(0.0, 5.0, 0.6, 2.0);
    // Opened clear of the water the gate is a broad-crested weir, as the set-up's row says.
    sh::WeirRow& weir = p.structure_f[0].weir;
    weir.word(1) = 1.0, weir.word(2) = 1.0, weir.word(4) = 1.5, weir.word(7) = 1.5, weir.word(8) = 0.385;
    weir.word(9) = 20;
    read_controls(dir_ / "sluice.toc", definition);
    ASSERT_EQ(nr::operating_controls().count(), 1);
    p.control_index[0] = 1;
    nr::operating_controls().at(1).actual_value_1() = 0.2;
  }
  // A wet well of 20 m2 at 2.5 m fed 0.2 m3/s, its pump lifting to a node held at 5 m.
  void build_wet_well() {
    build(1, 1.0, 10.0, 0.015, 0.0, 0.2, 5.0, 20.0, 2.5);
    nh::ChannelPassData& p = nh::channel_pass_data();
    nh::JoldaState& s = nh::jolda_state();
    for (nh::NodeStorage& st : nh::head_solve_data().storage) st.level = {0, 10};
    s.node_bottom = {0.0, 0.0};
    s.node_level = s.node_level_predictor = {2.5, 5.0};
    p.type_code[0] = 5;
    nh::head_solve_data().channel_type_code[0] = 5;
    p.section[0] = rectangle(0.0, 1.0, 0.015, 0.3);
    read_controls(dir_ / "pump.toc",
                  "Define Pump Control == Wet Well\n  Pump Capacity == 0.5\n  Pump Number == 1\n  Level == HU\n"
                  "  Pump Operation == Off\n  If Level > 3.0\n    Pump Operation == On\n"
                  "  Else If Level < 2.0\n    Pump Operation == Off\n  Else\n    Pump Operation == No Change\n"
                  "  End If\nEnd Define\n");
    ASSERT_EQ(nr::operating_controls().count(), 1);
    nr::OperatingControl& pump = nr::operating_controls().at(1);
    // The area of the 1 m outlet in every setting and the pump at rest, as the set-up leaves
    // them: the level update gives the channel the same area, so the flow stored is the pump's.
    const double outlet = 0.7853975;
    pump.default_settings.parameter(2) = pump.current_settings.parameter(2) = outlet;
    for (nr::OcBlock& b : pump.blocks) b.settings.parameter(2) = outlet;
    pump.actual_value_1() = 0.0;
    p.control_index[0] = 1;
  }
};

TEST_F(ControlledStructures, FollowsItsRuleAtItsSpeedThroughARun) {
  build_sluice();
  nh::JoldaState& s = nh::jolda_state();
  nr::OperatingControl& gate = nr::operating_controls().at(1);
  int openings = 0, closings = 0;
  double low = 99.0, high = -99.0;
  double before = gate.actual_value_1();
  run(nh::JoldaVariant::method_f, 20.0, 540, [&](int k) {
    const double pond = s.node_level[0];
    // The rule as the last evaluation saw the pond, and each half step's travel of 0.01 m/s x 10 s.
    const double target = gate.current_settings.parameter(4);
    EXPECT_DOUBLE_EQ(target, pond > 1.5 ? 1.0 : 0.2) << "step " << k << " pond " << pond;
    const double moved = gate.actual_value_1() - before;
    EXPECT_LE(std::fabs(moved), 0.2 + 1e-9) << "step " << k;
    if (moved > 1e-9) ++openings;
    if (moved < -1e-9) ++closings;
    before = gate.actual_value_1();
    EXPECT_GE(before, 0.2 - 1e-9);
    EXPECT_LE(before, 1.0 + 1e-9);
    EXPECT_GT(s.channel_velocity[0], 0.0) << "step " << k;
    if (k > 300) {
      low = std::min(low, pond);
      high = std::max(high, pond);
    }
  });
  // The gate keeps opening and closing about the rule's level once the pond has reached it.
  EXPECT_GT(openings, 4);
  EXPECT_GT(closings, 4);
  EXPECT_GT(low, 1.3);
  EXPECT_LT(high, 1.7);
}

// A wet well of 20 m2 fed 0.2 m3/s, its pump (0.5 m3/s) lifting to a node held at 5 m: on
// above 3.0 m, off below 2.0 m, no change between.
TEST_F(ControlledStructures, WetWellPumpCyclesBetweenItsLevels) {
  build_wet_well();
  nh::JoldaState& s = nh::jolda_state();
  nr::OperatingControl& pump = nr::operating_controls().at(1);
  bool on = false;
  int starts = 0, stops = 0;
  double low = 99.0, high = -99.0;
  run(nh::JoldaVariant::method_f, 2.0, 1800, [&](int k) {
    const double well = s.node_level[0];
    const bool was = on;
    if (well > 3.0) on = true;
    else if (well < 2.0) on = false;
    if (on && !was) ++starts;
    if (!on && was) ++stops;
    ASSERT_EQ(pump.current_settings.mode(1), on ? 1 : 0) << "step " << k << " well " << well;
    EXPECT_GE(s.channel_velocity[0], 0.0);
    if (k > 200) {
      low = std::min(low, well);
      high = std::max(high, well);
    }
  });
  EXPECT_GE(starts, 4);
  EXPECT_GE(stops, 4);
  EXPECT_LT(low, 2.0);
  EXPECT_GT(low, 1.8);
  EXPECT_GT(high, 3.0);
  EXPECT_LT(high, 3.2);
}

// The same structures through the real results pass and the operating-control results file:
// one record per step, the file read back.
class ControlledStructureOutputs : public ControlledStructures {
 protected:
  struct Row {
    double seconds = 0.0;
    std::string status;
    double variable = 0.0, geometry = 0.0, flow = 0.0;
  };
  void TearDown() override {
    nr::results_1d().reset();
    nr::output_file_names().reset();
    nh::results_sampling().reset();
    ControlledStructures::TearDown();
  }
  // Records every step of `dt` seconds for `records` records; the writer sees the channel as
  // C1 between N1 and N2 under control 1.
  void record_every_step(double dt, int records) {
    nh::jolda_phases().start_results = &nh::start_results_phase;
    nh::jolda_phases().results_pass = &nh::results_phase;
    nh::JoldaState& s = nh::jolda_state();
    s.time_series_output = true;
    s.clock.output_start = 0.0;
    s.clock.output_interval = dt / 3600.0;
    s.clock.output_slot_count = records;
    nr::Results1d& r = nr::results_1d();
    r.n_channels = 1;
    r.n_nodes = r.n_output_nodes = 2;
    r.max_records = records;
    r.first_record_time = real(0);
    r.record_interval = static_cast<real>(dt / 3600.0);
    r.allocate();
    nr::Network1d& net = nr::network_1d();
    net.allocate(2, 1, 2);
    net.node(1).id = "N1", net.node(2).id = "N2";
    net.channel(1).id = "C1";
    net.channel(1).oc_number = 1;
    net.channel(1).us_node = 1, net.channel(1).ds_node = 2;
    nr::output_file_names().prefix_1d = (dir_ / "M").string();
  }
  // A run of `steps` steps of `dt` seconds under method F, a record each step, then the file.
  std::vector<Row> run_and_read(double dt, int steps, std::string& header) {
    record_every_step(dt, steps + 1);
    run(nh::JoldaVariant::method_f, dt, steps);
    return written(header);
  }
  // Writes the files as a run-time output call does and reads the operating-control file:
  // its header, then one row per record.
  std::vector<Row> written(std::string& header) {
    no::Csv1dSettings set;
    set.plot_folder = false;
    set.layout_2013 = false;
    int unit = 0;
    no::wrcsvf(unit, nr::results_1d().n_records, 0, false, set);
    std::ifstream in(dir_ / "M_1d_O.csv");
    std::getline(in, header);
    std::vector<Row> rows;
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> cells;
      std::stringstream cs(line);
      for (std::string cell; std::getline(cs, cell, ',');) cells.push_back(cell);
      Row w;
      w.seconds = std::stod(cells.at(1)) * 3600.0;
      w.status = cells.at(2);
      w.variable = std::stod(cells.at(3));
      if (cells.size() > 5) w.geometry = std::stod(cells.at(4));
      w.flow = std::stod(cells.back());
      rows.push_back(w);
    }
    return rows;
  }
};

// Filled at 0.01 m/s from 2.5 m the well passes 3.0 m after 50 s. The pump's discharge ramps
// to 0.5 m3/s over 30 s (1/60 m3/s per half-step move, two moves a step), "Starting" while it
// does; the well then falls at up to 0.015 m/s to below 2.0 m, and the discharge ramps down,
// "Stopping", to nothing.
TEST_F(ControlledStructureOutputs, WetWellPumpStartsAndStopsInItsResultsFile) {
  build_wet_well();
  const double dt = 2.0;
  const int steps = 300;
  std::string header;
  const std::vector<Row> rows = run_and_read(dt, steps, header);
  EXPECT_EQ(header, "\"\",\"Time\",\"C1 Status\",\"C1 Level\",\"C1 Flow\"");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(steps + 1));
  const std::string starting = "\"Starting    \"", stopping = "\"Stopping    \"", off = "\"Off         \"";
  const auto first = [&](const std::string& word, std::size_t from) {
    for (std::size_t k = from; k < rows.size(); ++k)
      if (rows[k].status == word) return k;
    return rows.size();
  };
  const std::size_t start = first(starting, 0);
  ASSERT_LT(start, rows.size());
  // Off and still until the well has passed 3.0 m; the evaluation after 50 s turns it on and
  // the next channel pass finds it running.
  for (std::size_t k = 1; k < start; ++k) {
    EXPECT_EQ(rows[k].status, off) << rows[k].seconds;
    EXPECT_NEAR(rows[k].flow, 0.0, 1e-9) << rows[k].seconds;
    EXPECT_NEAR(rows[k].variable, 2.5 + 0.01 * rows[k].seconds, 1e-3) << rows[k].seconds;
  }
  // 2.5 m + 0.01 m/s x 50 s: the step after 50 s starts it (a step later should the sum
  // round below 3.0).
  EXPECT_NEAR(rows[start].seconds, 52.0, 2.0 + 0.01);
  EXPECT_NEAR(rows[start - 1].variable, 3.0, 0.01);
  EXPECT_GT(rows[start].variable, 3.0);
  // The ramp up: 1/30 m3/s a step from nothing until the capacity, 30 s after the last row
  // without flow.
  std::size_t k = start;
  for (; k < rows.size() && rows[k].status == starting; ++k)
    EXPECT_NEAR(rows[k].flow - rows[k - 1].flow, 1.0 / 30.0, 1.5e-3) << rows[k].seconds;
  ASSERT_LT(k, rows.size());
  EXPECT_EQ(rows[k].status, "\"Constant    \"");
  EXPECT_NEAR(rows[k].flow, 0.5, 1e-3);
  EXPECT_NEAR(rows[k].seconds - rows[start - 1].seconds, 30.0, 0.01);
  // It stops once the well is below 2.0 m and ramps down, 1/30 m3/s a step, to nothing.
  const std::size_t stop = first(stopping, k);
  ASSERT_LT(stop, rows.size());
  EXPECT_GT(rows[stop - 1].variable, 2.0);
  EXPECT_LT(rows[stop].variable, 2.0);
  for (std::size_t j = k; j < stop; ++j) EXPECT_NEAR(rows[j].flow, 0.5, 1e-3) << rows[j].seconds;
  EXPECT_GE(rows[stop].flow, 0.5 - 1.0 / 30.0 - 1.5e-3);
  EXPECT_LE(rows[stop].flow, 0.5 - 1.0 / 60.0 + 1.5e-3);
  std::size_t end = stop + 1;
  for (; end < rows.size() && rows[end].status == stopping; ++end)
    EXPECT_NEAR(rows[end - 1].flow - rows[end].flow, 1.0 / 30.0, 1.5e-3) << rows[end].seconds;
  ASSERT_LT(end, rows.size());
  EXPECT_NEAR(rows[end].seconds - rows[stop - 1].seconds, 32.0, 2.0 + 0.01);
  EXPECT_EQ(rows[end].status, off);
  EXPECT_NEAR(rows[end].flow, 0.0, 1e-9);
  // And starts again above 3.0 m.
  const std::size_t again = first(starting, end);
  ASSERT_LT(again, rows.size());
  EXPECT_GT(rows[again - 1].variable, 3.0);
}

// Written online, the 1D files are rewritten after each stored record with every record so
// far, and not between records.
TEST_F(ControlledStructureOutputs, OnlineFilesFollowEachRecord) {
  build_wet_well();
  static std::vector<int> counts;
  counts.clear();
  geometry_control::one_d_output_hooks().output_count = &no::stored_1d_records;
  geometry_control::one_d_output_hooks().wrcsvf = [](int count, std::span<double>, std::span<std::int32_t>) {
    counts.push_back(count);
  };
  record_every_step(4.0, 6);
  nh::jolda_state().csv_online = true;
  run(nh::JoldaVariant::method_f, 2.0, 12);  // a record every other step
  ASSERT_EQ(nr::results_1d().n_records, 6);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// A timed sluice of 2 m full travel opens from 0.2 m to 1.0 m after 198 s and closes after
// 378 s, at 0.01 m/s: 0.1 m a move, a move in each of a 20 s step's two level updates, so
// 0.2 m a step, and it stops at its targets. The state is that of the step's last move.
TEST_F(ControlledStructureOutputs, SluiceMovesAtItsSpeedAndStopsAtItsTargets) {
  build_sluice(1.0,
               "Define Sluice Control == Timed Gate\n  Method == HEC-RAS\n  Cd Gate == 0.6\n"
               "  Cd Gate Submerged == 0.8\n  Gate Speed == 0.01\n  Gate Height Fully Open == 2\n"
               "  Clock == TIME MODEL\n  Gate Opening == 0.2\n  If Clock > 0.055 AND Clock < 0.105\n"
               "    Gate Opening == 1.0\n  Else If Clock > 0.105\n    Gate Opening == Close\n  End If\n"
               "End Define\n");
  const double dt = 20.0;
  const int steps = 30;
  std::string header;
  const std::vector<Row> rows = run_and_read(dt, steps, header);
  EXPECT_EQ(header, "\"\",\"Time\",\"C1 Status\",\"C1 Clock\",\"C1 Gate Opening\",\"C1 Flow\"");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(steps + 1));
  struct Expected {
    double seconds, opening;
    const char* status;
  };
  const Expected table[] = {
      {180, 0.2, "Steady      "}, {200, 0.3, "Opening     "}, {220, 0.5, "Opening     "},
      {260, 0.9, "Opening     "}, {280, 1.0, "Steady      "}, {360, 1.0, "Steady      "},
      {380, 0.9, "Closing     "}, {400, 0.7, "Closing     "}, {460, 0.1, "Closing     "},
      {480, 0.0, "Closed      "}, {600, 0.0, "Closed      "},
  };
  for (const Expected& e : table) {
    const Row& w = rows[static_cast<std::size_t>(e.seconds / dt)];
    EXPECT_NEAR(w.seconds, e.seconds, 0.01);
    EXPECT_NEAR(w.geometry, e.opening, 1e-6) << e.seconds;
    EXPECT_EQ(w.status, std::string("\"") + e.status + "\"") << e.seconds;
    EXPECT_NEAR(w.variable, e.seconds / 3600.0, 1e-6) << e.seconds;
  }
  // Open it passes the inflow and more; shut, nothing.
  EXPECT_GT(rows[15].flow, 1.0);
  EXPECT_NEAR(rows[30].flow, 0.0, 1e-3);
}

// The node and channel checks of both level updates.
class LevelUpdateChecks : public ChainNetwork {
 protected:
  std::int32_t update(nh::LevelUpdateKind kind, bool predictor = false, double hours = 2.0) {
    std::int32_t status = predictor ? 1 : 0;
    nh::level_update_2013(kind, nh::jolda_state(), nh::channel_pass_data(), nh::head_solve_data(),
                          nh::PhaseForm{!predictor, 10.0, hours * 3600.0, 0.0}, status);
    return status;
  }
  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++n;
    return n;
  }
};

TEST_F(LevelUpdateChecks, NodeRangeIsStrictAgainstItsOwnTopAndTheTenthReportFails) {
  for (const nh::LevelUpdateKind kind : {nh::LevelUpdateKind::routines_2013, nh::LevelUpdateKind::method_f}) {
    build(2, 10.0, 100.0, 0.03, 0.0, 1.0, 1.0);
    nh::JoldaState& s = nh::jolda_state();
    // Node 2's curve has three rows 1 m apart: out of range above 10 x 2 m over its bed.
    nh::NodeStorage& st = nh::head_solve_data().storage[1];
    st.level = {0, 1, 2};
    st.area = st.area_b = st.area_c = st.area_d = st.volume = {500, 500, 500};
    st.area_b = st.area_c = st.area_d = {0, 0, 0};
    s.node_level = {1.0, 20.0, 1.0};
    out_.str("");
    EXPECT_EQ(update(kind), 0);
    EXPECT_EQ(count(out_.str(), "UNSTABLE 1998"), 0u) << out_.str();
    EXPECT_EQ(nh::channel_pass_data().node_status[1][1], 'F');
    s.node_level[1] = 20.01;
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(update(kind), k == 10 ? 1 : 0) << "report " << k;
    EXPECT_EQ(count(out_.str(), "UNSTABLE 1998 - Water level of 20.01 exceeds range in Node N2 at "), 10u)
        << out_.str();
    // Reports of different nodes do not add up.
    build(2, 10.0, 100.0, 0.03, 0.0, 1.0, 1.0);
    nh::jolda_state().node_level = {200.0, 200.0, 1.0};
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(update(kind), 0);
  }
}

TEST_F(LevelUpdateChecks, PredictorWithANanLevelFailsWithoutRangeReportsOrLetters) {
  build(2, 10.0, 100.0, 0.03, 0.0, 1.0, 1.0);
  nh::JoldaState& s = nh::jolda_state();
  s.node_level_predictor = {std::nan(""), 500.0, 1.0};
  out_.str("");
  EXPECT_EQ(update(nh::LevelUpdateKind::method_f, true), 1);
  EXPECT_NE(out_.str().find("UNSTABLE 1996 - Water level in Node N1 is infinity at "), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("1998"), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("1999"), std::string::npos) << out_.str();
  EXPECT_EQ(nh::channel_pass_data().node_status[1][1], ' ');
}

TEST_F(LevelUpdateChecks, ChannelOutOfRangeTenTimesFailsAndAShallowOneIsEmpty) {
  build(1, 10.0, 100.0, 0.03, 0.0, 1.0, 1.0);
  nh::JoldaState& s = nh::jolda_state();
  // The section is 5 m high: past 50 m of depth it is out of range; the nodes' curves allow 100 m.
  s.node_level = {60.0, 60.0};
  out_.str("");
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(update(nh::LevelUpdateKind::routines_2013), k == 10 ? 1 : 0);
  EXPECT_EQ(count(out_.str(), "UNSTABLE 1999 - Water level of 60. exceeds range in Channel C1 at "), 10u)
      << out_.str();
  EXPECT_EQ(nh::channel_pass_data().regime[0][1], 'F');
  s.node_level = {0.0005, 0.0005};
  nh::channel_pass_data().regime[0] = {' ', ' '};
  EXPECT_EQ(update(nh::LevelUpdateKind::routines_2013), 0);  // only an excess fails
  EXPECT_EQ(nh::channel_pass_data().regime[0][1], 'E');
}

// The representative level by channel type, read back from the rectangle's area (10 m wide
// from its bed at 0) or from the culvert formulas.
TEST_F(LevelUpdateChecks, RepresentativeLevelsAndGeometryByType) {
  struct Case {
    const char* what;
    std::int32_t code;
    double a, b;  // node 1 and node 2 levels
    double level;  // expected representative level (area / 10)
  };
  // G channels fall 1 m over their length (e = 0.5): beds 0.5 and -0.5 at the two ends.
  const Case cases[] = {
      {"G equal depths", -3, 1.5, 0.5, 1.0},
      {"G deep upstream, dry downstream", -3, 2.5, -0.5, 1.0},
      {"G dry upstream: all weight on the zero depth", -3, 0.5, 1.5, 0.0},
      {"G below its higher bed", -3, 0.4, -0.4, 0.0},
      {"bridge, equal levels", 1, 2.0, 2.0, 2.0},
      {"bridge above its top", 1, 7.0, 7.0, 5.0},
      {"bridge, unequal levels", 1, 3.0, 1.0, 0.5 * 2.0 * (4.0 / 5.0) * (4.0 / 5.0) + 1.0},
      {"W weir at the higher level", 11, 1.0, 3.0, 3.0},
  };
  for (const Case& c : cases) {
    build(1, 10.0, 100.0, 0.03, 0.01, 1.0, 1.0);
    nh::ChannelPassData& p = nh::channel_pass_data();
    p.type_code[0] = c.code;
    p.is_g[0] = c.code == -3;
    p.section[0] = rectangle(0.0, 10.0, 0.03);
    nh::jolda_state().node_level = {c.a, c.b};
    update(nh::LevelUpdateKind::method_f);
    EXPECT_NEAR(p.momentum_area[0], std::max(10.0 * c.level, 0.001), 1e-6) << c.what;
  }
  // N culverts under method F: a full circle, a box above and below its soffit.
  build(1, 10.0, 100.0, 0.03, 0.0, 1.0, 1.0);
  nh::ChannelPassData& p = nh::channel_pass_data();
  nh::JoldaState& s = nh::jolda_state();
  p.type_code[0] = 27;
  p.section[0] = rectangle(0.0, 1.2, 0.015, 1.2);
  s.node_level = {2.0, 2.0};
  update(nh::LevelUpdateKind::method_f);
  const double pi = 3.14159265358979;
  EXPECT_NEAR(s.channel_area[0], 0.25 * pi * 1.44, 1e-6);
  EXPECT_NEAR(p.perimeter[0], pi * 1.2, 1e-6);
  EXPECT_NEAR(p.flow_width[0], 0.0, 1e-9);
  p.type_code[0] = 29;
  p.section[0] = rectangle(0.0, 2.0, 0.015, 1.0);
  update(nh::LevelUpdateKind::method_f);
  EXPECT_NEAR(p.perimeter[0], 2 * 2.0 + 2 * 1.0, 1e-9);
  EXPECT_NEAR(s.channel_area[0], 2.0, 1e-9);
  s.node_level = {0.5, 0.5};
  update(nh::LevelUpdateKind::method_f);
  EXPECT_NEAR(p.perimeter[0], 2.0 + 2 * 0.5, 1e-9);
  // A pipe channel's area with the written constant, not pi / 4 to full precision.
  p.type_code[0] = 5;
  p.section[0].set_linear({0, 1}, {{{real(0.6), real(0.6)}, {real(1), real(2)}, {0, 1}, {0, 1}, {0, 0}}});
  update(nh::LevelUpdateKind::routines_2013);
  EXPECT_DOUBLE_EQ(s.channel_area[0], 0.7853975 * static_cast<double>(real(0.6)) * static_cast<double>(real(0.6)) * 2);
}

// The lower-end control levels of sloping channels: a channel 100 m long on a 0.01 slope
// (half fall 0.5 m) with its mid bed at 0.
TEST_F(LevelUpdateChecks, ControlLevelsOfTheLowerEnd) {
  struct Case {
    const char* what;
    std::int32_t code, s_state;
    bool at_bed, damped;
    double U, D;
    std::int32_t ds_end;
    double level;
  };
  const Case cases[] = {
      {"blank: between bed and the higher level", -1, 0, false, false, 2.0, 0.5, 2, 7.0 * 2.0 / 13.0},
      {"S at its bed", -2, 1, true, false, 2.0, 0.5, 2, -0.5},
      {"S damped, flowing to node 1", -2, 1, false, true, 0.5, 2.0, 1, 0.8 * 1.5 + 0.5},
      {"S below its higher bed", -2, 1, false, false, 0.3, 0.0, 2, -0.5},
  };
  for (const Case& c : cases) {
    build(1, 10.0, 100.0, 0.03, 0.01, 1.0, 1.0);
    nh::ChannelPassData& p = nh::channel_pass_data();
    p.type_code[0] = c.code;
    p.s_state[0] = c.s_state;
    p.set.control_level_at_bed = c.at_bed;
    p.set.control_level_damped = c.damped;
    p.section[0] = rectangle(0.0, 10.0, 0.03);
    const std::vector<double> levels = {c.U, c.D};
    nh::channel_control_levels(nh::LevelUpdateKind::routines_2013, nh::jolda_state(), p, levels);
    EXPECT_EQ(p.ds_end[0], c.ds_end) << c.what;
    EXPECT_NEAR(p.min_ds_level[0], c.level, 1e-12) << c.what;
  }
  // Otherwise the depth over the lower bed at which normal flow carries what the higher end
  // offers: a fixed point of K = (F sqrt(J - K) (d + K)^(5/3))^(2/3), F = 0.57866 c1 / (sqrt(L) n),
  // here (n 0.3) inside the 1 m fall of the higher level over the crest.
  build(1, 10.0, 100.0, 0.03, 0.01, 1.0, 1.0);
  nh::ChannelPassData& p = nh::channel_pass_data();
  p.type_code[0] = -2;
  p.s_state[0] = 1;
  p.n_or_cd[0] = 0.3;
  p.section[0] = rectangle(0.0, 10.0, 0.3);
  const std::vector<double> levels = {1.5, -0.4};
  nh::channel_control_levels(nh::LevelUpdateKind::routines_2013, nh::jolda_state(), p, levels);
  const double d = 1.5 - 0.5, J = 2 * 0.5 + d, F = 0.57866 * p.set.c1 / (10.0 * 0.3);
  const double O = p.min_ds_level[0] + 0.5;
  EXPECT_GT(O, 0.0);
  EXPECT_LT(O, d);
  EXPECT_NEAR(std::pow(F * std::sqrt(J - O) * std::pow(d + O, 5.0 / 3.0), 2.0 / 3.0), O, 0.002);
  // An N culvert takes a control level only under method F.
  p.type_code[0] = 29;
  p.min_ds_level[0] = -99999.0;
  nh::channel_control_levels(nh::LevelUpdateKind::routines_2013, nh::jolda_state(), p, levels);
  EXPECT_EQ(p.min_ds_level[0], -99999.0);
  nh::channel_control_levels(nh::LevelUpdateKind::method_f, nh::jolda_state(), p, levels);
  EXPECT_NEAR(p.min_ds_level[0] + 0.5, O, 1e-12);
}

// A W weir breaching: triggered once when its level first passes 11 m, then bottom width 0,
// 5, 10 m, side slope 1 and invert 10, 8, 6 m at 0, 1 and 2 hours after the trigger.
TEST_F(LevelUpdateChecks, BreachingWeirFollowsItsTableFromTheTrigger) {
  for (const nh::LevelUpdateKind kind : {nh::LevelUpdateKind::routines_2013, nh::LevelUpdateKind::method_f}) {
    build(1, 10.0, 10.0, 0.03, 0.0, 1.0, 1.0);
    nh::ChannelPassData& p = nh::channel_pass_data();
    nh::JoldaState& s = nh::jolda_state();
    p.type_code[0] = 11;
    p.variable_geometry[0] = true;
    p.section[0].set_linear({10, 11, 12}, {{{0, 5, 10}, {1, 1, 1}, {0, 0, 0}, {0, 1, 2}, {11, 99999, 0}}});
    p.section[0].extra = {10, 8, 6};
    struct Step {
      double hours, level, area, width;
      char letter;
    };
    const Step steps[] = {
        {4.0, 10.5, 0.25, 1.0, ' '},           // before: row 1, 0.5 m deep
        {5.0, 11.5, 2.25, 3.0, ' '},           // the trigger at 5 h: still row 1
        {5.5, 11.5, 12.5, 7.5, ' '},           // halfway to row 2: B 2.5, invert 9, 2.5 m deep
        {6.0, 10.2, (2.2 + 5) * 2.2, 9.4, ' '},  // row 2, not triggered again by the fall
        {8.0, 11.5, (5.5 + 10) * 5.5, 21.0, 'F'},  // past the table: its last row
    };
    for (const Step& st : steps) {
      s.node_level = {st.level, st.level - 1.0};
      p.regime[0] = {' ', ' '};
      update(kind, false, st.hours);
      EXPECT_NEAR(s.channel_area[0], st.area, 1e-4) << st.hours;
      EXPECT_NEAR(p.flow_width[0], st.width, 1e-4) << st.hours;
      EXPECT_EQ(p.regime[0][1], st.letter) << st.hours;
      EXPECT_EQ(p.n_or_cd[0], 99.999);
    }
    EXPECT_EQ(p.section[0].v[4][1], real(5));
    EXPECT_EQ(p.section[0].level[0], real(6));
  }
}

// An erodible channel running at 2 m/s, above its critical velocities, has its section
// deepened and widened before its friction is formed, with its flow kept.
TEST_F(LevelUpdateChecks, ErodibleChannelChangesItsSectionAndKeepsItsFlow) {
  build(1, 10.0, 100.0, 0.03, 0.0, 1.0, 1.0);
  nh::ChannelPassData& p = nh::channel_pass_data();
  nh::JoldaState& s = nh::jolda_state();
  p.variable_geometry[0] = true;
  p.variable_geometry_record[0] = {real(-1), real(20), real(1), real(1.5), real(0.001), real(0.001), real(1), real(1)};
  s.node_level = {1.0, 1.0};
  s.channel_velocity = {2.0};
  update(nh::LevelUpdateKind::method_f);
  EXPECT_LT(p.section[0].level[0], real(0));
  EXPECT_GT(p.section[0].v[0][0], real(10));
  EXPECT_GT(s.channel_area[0], 10.0);
  EXPECT_NEAR(s.channel_velocity[0] * s.channel_area[0], 20.0, 1e-4);
}

// A pipe failure on its channel: the original level update opens it a move at a time and
// reports its start at the channel; the method F update leaves it to the channel passes.
TEST_F(LevelUpdateChecks, OnlyTheOriginalUpdateMovesAFailure) {
  build(1, 10.0, 100.0, 0.03, 0.0, 1.0, 1.0);
  nh::ChannelPassData& p = nh::channel_pass_data();
  p.channel_x[0] = 5.0, p.channel_y[0] = 6.0;
  read_controls(dir_ / "pf.toc",
                "Define Pipe Failure Control == P\n  Orifice Shape == CIRC\n  Orifice Height Fully Open == 0.6\n"
                "  Orifice Opening == Open\n  Period Failure (min) == 1\nEnd Define\n");
  p.control_index[0] = 1;
  nh::jolda_state().clock.dt = 10.0;
  nr::OperatingControl& pf = nr::operating_controls().at(1);
  update(nh::LevelUpdateKind::method_f);
  EXPECT_LT(pf.actual_value_1(), -99998.0);
  update(nh::LevelUpdateKind::routines_2013);
  // 0.6 m over 60 s, for half of the 10 s step.
  EXPECT_NEAR(pf.actual_value_1(), 0.05, 1e-12);
  EXPECT_NEAR(pf.actual_value_3(), 0.05 / 0.6, 1e-12);
  EXPECT_EQ(pf.status, nr::kOcOpening);
  EXPECT_NE(out_.str().find("JOLDA - Pipe Failure update triggered in Channel C1 at "), std::string::npos)
      << out_.str();
}

// A structure moving toward its target at full travel / travel time: 1/60 per second of a
// 60 s travel, one second (half of a 2 s step) per move, opening until it is within 1e-6 of
// full travel, then fully open; closing, then closed.
TEST(RampValue, StatesOfAFullTravel) {
  double v = 0.0;
  int moves = 0;
  std::int32_t state = 0;
  while ((state = nh::move_to_target(v, 1.0, 1.0 / 60.0, 1.0, 1.0)) == 3) ++moves;
  EXPECT_EQ(moves, 60);
  EXPECT_EQ(state, 7);
  EXPECT_NEAR(v, 1.0, 1e-12);
  EXPECT_EQ(nh::move_to_target(v, 0.5, 1.0, 1.0, 1.0), 4);
  EXPECT_EQ(nh::move_to_target(v, 0.5, 1.0, 1.0, 1.0), 5);
  EXPECT_EQ(nh::move_to_target(v, 0.0, 1.0, 1.0, 1.0), 4);
  EXPECT_EQ(nh::move_to_target(v, 0.0, 1.0, 1.0, 1.0), 6);
  v = 0.2;
  EXPECT_EQ(nh::move_to_target_unit(v, 0.9, 0.25, 2.0), 3);
  EXPECT_DOUBLE_EQ(v, 0.7);
}

// One channel pass of either kind over hand-set geometry.
class ChannelPassCases : public ChainNetwork {
 protected:
  void pass(nh::JoldaVariant v, double dt = 10.0) {
    nh::JoldaState& s = nh::jolda_state();
    const nh::PhaseForm f{true, dt, 3600.0, dt};
    if (v == nh::JoldaVariant::method_f)
      nh::channel_velocity_pass(s, nh::channel_pass_data(), nh::head_solve_data(), f);
    else
      nh::manhole_losses(s, nh::channel_pass_data(), nh::head_solve_data(), f);
  }
  // An S channel 100 m long falling 1 m (beds 0.5 and -0.5, mid bed 0), 10 m wide, n 0.03,
  // its geometry at 1 m depth and no friction; the upstream node 1 m deep.
  void s_channel(double slope, double v0, double downstream) {
    build(1, 10.0, 100.0, 0.03, 0.0, 1.0, 1.0);
    nh::ChannelPassData& p = nh::channel_pass_data();
    nh::JoldaState& s = nh::jolda_state();
    p.type_code[0] = -2;
    p.s_state[0] = 1;
    p.slope[0] = slope;
    s.node_bottom = {0.5, -0.5};
    s.node_level = s.node_level_predictor = {1.5, downstream};
    s.channel_velocity = s.channel_velocity_predictor = {v0};
    s.channel_area = {10.0};
    p.momentum_area = {10.0};
    p.storage_width = p.flow_width = {10.0};
  }
};

TEST_F(ChannelPassCases, SChannelTakesManningsVelocityUnderUpstreamControl) {
  // Control depth 1 m: A 10, P 12, Vn = (10/12)^(2/3) 0.1 / 0.03 = 2.95183 m/s, Froude 1.032:
  // the 0.01 slope is above the critical 0.00938 and the dynamic flow above the normal one.
  const double Vn = std::pow(10.0 / 12.0, 2.0 / 3.0) * 0.1 / 0.03;
  for (const nh::JoldaVariant v : {nh::JoldaVariant::routines_2013, nh::JoldaVariant::method_f}) {
    s_channel(0.01, 4.0, -0.3);
    pass(v);
    nh::ChannelPassData& p = nh::channel_pass_data();
    nh::JoldaState& s = nh::jolda_state();
    EXPECT_NEAR(s.channel_velocity[0], Vn, 1e-6);
    EXPECT_EQ(p.s_state[0], 2);
    EXPECT_EQ(std::string(p.regime[0].data(), 2), " S");
    EXPECT_NEAR(p.flow[0], 10.0 * Vn, 1e-5);
    // A dynamic flow below the normal one keeps its own velocity and state 1.
    s_channel(0.01, 1.0, -0.3);
    pass(v);
    EXPECT_EQ(nh::channel_pass_data().s_state[0], 1);
    EXPECT_GT(nh::jolda_state().channel_velocity[0], 1.0);
    EXPECT_LT(nh::jolda_state().channel_velocity[0], Vn);
    // State 3 applies upstream control without the slope test: a mild 0.001 slope, whose half
    // fall of 0.05 m puts the control depth at 1.45 m.
    s_channel(0.001, 4.0, -0.3);
    nh::channel_pass_data().s_state[0] = 3;
    pass(v);
    EXPECT_EQ(nh::channel_pass_data().s_state[0], 4);
    EXPECT_NEAR(nh::jolda_state().channel_velocity[0], std::pow(14.5 / 12.9, 2.0 / 3.0) * std::sqrt(0.001) / 0.03,
                1e-6);
    EXPECT_EQ(nh::channel_pass_data().regime[0][1], 'N');
    // On an adverse slope: its dynamic velocity and "A".
    s_channel(-0.01, 4.0, -0.3);
    pass(v);
    EXPECT_EQ(nh::channel_pass_data().s_state[0], 1);
    EXPECT_EQ(nh::channel_pass_data().regime[0][1], 'A');
    EXPECT_GT(nh::jolda_state().channel_velocity[0], 4.0);
  }
}

TEST_F(ChannelPassCases, DryAndOneWayChannelsCarryNothing) {
  for (const nh::JoldaVariant v : {nh::JoldaVariant::routines_2013, nh::JoldaVariant::method_f}) {
    build(1, 10.0, 100.0, 0.03, 0.001, 1.0, 1.0);
    nh::JoldaState& s = nh::jolda_state();
    nh::ChannelPassData& p = nh::channel_pass_data();
    s.channel_velocity = {1.0};
    s.node_level = s.node_level_predictor = {s.node_bottom[0] + 0.0005, s.node_bottom[1] + 0.0005};
    pass(v);
    EXPECT_EQ(s.channel_velocity[0], 0.0);
    EXPECT_EQ(p.flow[0], 0.0);
    EXPECT_EQ(std::string(p.regime[0].data(), 2), " E");
    // Flow towards node 1 in a one-way channel is stopped.
    s.node_level = s.node_level_predictor = {s.node_bottom[0] + 1.0, s.node_bottom[0] + 2.0};
    s.channel_area = {10.0};
    p.momentum_area = {10.0};
    p.flow_width = p.storage_width = {10.0};
    p.one_way[0] = true;
    pass(v);
    EXPECT_EQ(s.channel_velocity[0], 0.0);
    EXPECT_EQ(p.flow[0], 0.0);
    EXPECT_EQ(std::string(p.regime[0].data(), 2), " U");
  }
}

// A culvert entering a manhole node: the fixed approach splits its loss between the culvert's
// entry loss (at most 0.5) and the rest; Engelund's and the others by their own rules.
class ManholeLosses : public ChannelPassCases {
 protected:
  nh::StructureLosses losses(nh::ManholeApproach approach, std::int32_t mh_kind, double kf, double km, double v0) {
    build(2, 2.0, 20.0, 0.015, 0.0, 1.0, 1.0);
    nh::ChannelPassData& p = nh::channel_pass_data();
    nh::JoldaState& s = nh::jolda_state();
    p.set.manholes_on = true;
    p.set.manhole_approach = approach;
    p.type_code[0] = 2;
    p.form_loss[0] = kf;
    p.manhole_flags[0] = {true, true, true};
    p.node_manhole[0].approach = mh_kind;
    p.node_manhole[0].km = km;
    s.channel_velocity = {v0, 0.0};
    return nh::structure_losses(s, p, nh::head_solve_data(), nh::PhaseForm{true, 1.0, 0.0, 1.0}, 1);
  }
};

TEST_F(ManholeLosses, FixedApproachSplitsTheLoss) {
  struct Case {
    nh::ManholeApproach approach;
    double kf, km, kme, k;
  };
  const Case cases[] = {
      {nh::ManholeApproach::a, 0.1, 0.2, 0.3, 0.0},
      {nh::ManholeApproach::a, 0.3, 0.5, 0.5, 0.3},
      // 2 g kf + Km = 0.3962 under the g-based methods: all of it the entry loss.
      {nh::ManholeApproach::b, 0.01, 0.2, 0.3962, 0.0},
      {nh::ManholeApproach::c, 0.05, 0.2, 0.5, (2 * 9.81 * 0.05 + 0.2 - 0.5) * 0.5 / 9.81},
  };
  for (const Case& c : cases) {
    const nh::StructureLosses l = losses(c.approach, 1, c.kf, c.km, 1.0);
    EXPECT_NEAR(l.coef[2], c.kme, 1e-6) << c.kf << " " << c.km;
    EXPECT_NEAR(l.K, c.k, 1e-9) << c.kf << " " << c.km;
    EXPECT_TRUE(l.entrance);
    EXPECT_EQ(l.fe, 1.0);
  }
  // Too slow a culvert takes no manhole loss.
  const nh::StructureLosses still = losses(nh::ManholeApproach::a, 1, 0.3, 0.5, 1e-4);
  EXPECT_FALSE(still.entrance);
  EXPECT_EQ(still.K, 0.3);
  EXPECT_EQ(still.coef[2], 0);
}

// Engelund's bend and drop losses at a manhole: C1 brings 2 m3/s (1 m/s over 2 m2) into the
// manhole at N2, which C2 leaves at 2 m/s and which passes 2 m3/s in all; C2's exit at N3 is
// a manhole of the same kind passing 1.5 m3/s. The manholes are 1.5 m wide, Km 0.2, Kmax 3,
// Ke 0.5, their water 1 m deep; C2's own loss kf is 0.1. By hand, with the inflow's share
// r = 1 and C2's invert z and C1's zj at the manhole, both channels d deep:
//   bend B = min((angle / 90)^2, 4) r, drop D = max((z - zj) r (z + d - zj - d) / d / d, 0);
//   METHOD A: K = kf + Km + min(B + D, Kmax); B and C: K = kf + (min(B + D, Kmax) + Km) / 2g;
//   entry loss Ke (1 - min(Qin / (|V| W depth), 1)), but 0 under METHOD B;
//   exit loss 1 - e^2 with e = 1 - min(Qm / (W depth) / |V|, 1).
TEST_F(ManholeLosses, EngelundBendAndDropLossesByApproach) {
  struct Case {
    nh::ManholeApproach approach;
    double angle, zj;
  };
  const Case cases[] = {{nh::ManholeApproach::a, 90, 0.5},  {nh::ManholeApproach::c, 90, 0.5},
                        {nh::ManholeApproach::b, 45, 0.5},  {nh::ManholeApproach::a, 180, 0.5},
                        {nh::ManholeApproach::c, 270, 0.5}, {nh::ManholeApproach::a, 0, 0.2},
                        {nh::ManholeApproach::c, 90, 0.2}};
  constexpr double g = 9.81, kf = 0.1, km = 0.2, kmax = 3.0, ke = 0.5, w = 1.5, v0 = 2.0, qin = 2.0, qx = 1.5;
  for (const Case& c : cases) {
    build(2, 2.0, 20.0, 0.015, 0.0, 1.0, 1.0);
    nh::ChannelPassData& p = nh::channel_pass_data();
    nh::JoldaState& s = nh::jolda_state();
    nh::HeadSolveData& h = nh::head_solve_data();
    p.set.manholes_on = true;
    p.set.manhole_approach = c.approach;
    p.type_code = {2, 2};
    p.form_loss[1] = kf;
    p.manhole_flags = {std::array<bool, 3>{true, true, true}, std::array<bool, 3>{true, true, true}};
    for (const std::size_t n : {1u, 2u}) p.node_manhole[n] = {-1, 2, km, ke, kmax, w, 99999.0};
    // The angle between C2 and C1, first in N2's list, for a channel flowing in at its node 2.
    p.manhole_angles[(1 * 2 + 0) * 2 + 0] = c.angle;
    const double z = 0.5, d = p.section[1].level.back() - p.section[1].level.front();
    p.invert1[1] = z;
    p.invert2[0] = c.zj;
    s.channel_velocity = {1.0, v0};
    s.channel_area = s.channel_area_prev = {2.0, 2.0};
    h.manhole_through.assign(3, 0.0);
    h.manhole_through[1] = qin;
    h.manhole_through[2] = qx;
    for (const std::size_t n : {1u, 2u}) s.node_level[n] = s.node_level_predictor[n] = s.node_bottom[n] + 1.0;
    const nh::StructureLosses l = nh::structure_losses(s, p, h, nh::PhaseForm{true, 1.0, 0.0, 1.0}, 2);

    const double bend = std::min(std::pow(c.angle / 90.0, 2.0), 4.0);
    const double drop = std::max((z - c.zj) * (z + d - c.zj - d) / d / d, 0.0);
    const double bends = std::min(bend + std::min(drop, 2.0), kmax);
    const double k = c.approach == nh::ManholeApproach::a ? kf + km + bends : kf + (bends + km) * 0.5 / g;
    const double entry =
        c.approach == nh::ManholeApproach::b ? 0.0 : (1.0 - std::min(qin / (v0 * w * 1.0), 1.0)) * ke;
    const double e = 1.0 - std::min(qx / (w * 1.0) / v0, 1.0);
    SCOPED_TRACE(::testing::Message() << "approach " << static_cast<int>(c.approach) << " angle " << c.angle
                                      << " zj " << c.zj);
    EXPECT_NEAR(l.K, k, 1e-9);
    EXPECT_NEAR(l.coef[2], entry, 1e-6);
    EXPECT_NEAR(l.coef[3], 1.0 - e * e, 1e-6);
    EXPECT_TRUE(l.entrance);
    EXPECT_TRUE(l.exit);
  }
}

TEST_F(ManholeLosses, AnApproachWithoutARuleEndsTheRun) {
  for (const auto& [kind, text] : {std::pair{3, "MW manhole losses not yet implemented - please contact "},
                                   std::pair{7, "Should not be here - mh_typ[1] - please contact "}}) {
    gis::reset_gis_exits_guard();
    const std::string out = fatal_console_text(out_, [&] { losses(nh::ManholeApproach::c, kind, 0.1, 0.2, 1.0); });
    EXPECT_NE(out.find(text), std::string::npos) << out;
  }
}

// Box culverts between two held levels (heads over the upstream and the downstream invert),
// n 0.015, Ch 0.8, through culvert_flow_a (nodal pass) and culvert_flow_c (method F):
// - 1.5 x 1.0, 20 m level, Ke 0.5, heads 2.0 and 1.7: full and outlet-submerged,
//   V = sqrt(dH / ((Ke + 1)/2g + L n^2 / R^1.333)) with R = 0.3: 2.61 m3/s;
// - 2.0 x 1.0, 30 m at 0.02, Ke 0.2, head 1.3 over a free outfall: orifice inlet control,
//   Ch D W sqrt(2g (H - Ch D)) = 5.01 m3/s.
struct BoxCase {
  const char* label;
  double w, d, length, slope, head1, head2, ke;
  char regime;
  double q;
};
class CulvertBetweenHeldLevels : public ChainNetwork,
                                 public ::testing::WithParamInterface<std::tuple<nh::JoldaVariant, BoxCase>> {};

TEST_P(CulvertBetweenHeldLevels, BoxPassesItsControllingFlow) {
  const auto& [variant, c] = GetParam();
  sh::structure_settings().culvert_depth_ratio = {real(1.5), real(1.5), real(1.5)};
  build(1, c.w, c.length, 0.015, 0.0, 0.0, 1.0);
  nh::JoldaState& s = nh::jolda_state();
  nh::HeadSolveData& h = nh::head_solve_data();
  nh::ChannelPassData& p = nh::channel_pass_data();
  const double z1 = 10 + c.slope * c.length / 2, z2 = 10 - c.slope * c.length / 2;
  const double h1 = z1 + c.head1, h2 = z2 + c.head2;
  s.node_bottom = {z1, std::min(z2, h2)};
  s.node_level = s.node_level_predictor = {h1, h2};
  for (int k = 0; k < 2; ++k) h.storage[static_cast<std::size_t>(k)].level = {real(s.node_bottom[static_cast<std::size_t>(k)]), real(20)};
  h.bc_type = {1, 1};
  h.bc_entries[0][0] = 1;
  h.bc_entries[1][0] = 2;
  h.boundaries.constant_flow.clear();
  h.boundaries.harmonic = {{h1, 0, 0, 0, 0, 0, 0}, {h2, 0, 0, 0, 0, 0, 0}};
  p.type_code[0] = 7;
  h.channel_type_code[0] = 7;
  p.slope[0] = c.slope;
  p.invert1[0] = z1;
  p.invert2[0] = z2;
  p.section[0] = rectangle(10.0, c.w, 0.015, c.d);
  p.n_or_cd[0] = 0.015;
  sh::CulvertInput& in = p.culvert[0];
  in.mid_invert = 10;
  in.mid_obvert = real(10 + c.d);
  in.width = real(c.w);
  in.length = real(c.length);
  in.slope = real(c.slope);
  in.manning_n = real(0.015);
  in.coef = {real(0.8), real(1), real(c.ke), real(0)};
  in.type = "R";
  run(variant, 2.0, 300);
  EXPECT_NEAR(s.channel_velocity[0] * s.channel_area[0], c.q, 0.005 * c.q) << c.label;
  EXPECT_EQ(p.regime[0][1], c.regime) << c.label;
}

const BoxCase kBoxes[] = {
    {"outlet control, full", 1.5, 1.0, 20, 0.0, 2.0, 1.7, 0.5, 'F', 2.61},
    {"orifice inlet", 2.0, 1.0, 30, 0.02, 1.3, -3.0, 0.2, 'B', 0.8 * 1.0 * 2 * std::sqrt(2 * 9.81 * (1.3 - 0.8))},
};

INSTANTIATE_TEST_SUITE_P(BothPasses, CulvertBetweenHeldLevels,
                         ::testing::Combine(::testing::Values(nh::JoldaVariant::routines_2013,
                                                              nh::JoldaVariant::method_f),
                                            ::testing::ValuesIn(kBoxes)),
                         [](const auto& i) {
                           return std::string(std::get<0>(i.param) == nh::JoldaVariant::method_f ? "MethodF"
                                                                                                 : "Routines2013") +
                                  (std::get<1>(i.param).regime == 'F' ? "Full" : "Orifice");
                         });

}  // namespace
}  // namespace kivran::testing
